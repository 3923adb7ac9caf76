/*
 * Fills a one-pick dialog with the rows of a value-list statement that valueListQuery builds from
 * the field, the source and the filter text, and returns one column of the chosen row. The
 * constructor builds the filter box, the read-only single-row grid and the buttons, wires them
 * together and loads once. Each later load goes through reload(), which typing reaches only
 * through a 250 ms single-shot timer. pick() reads the current row at the column the last query
 * named as its return column, stores that value and accepts.
 */
#include "TfrmItemSel.h"
#include "framework/FieldLookup.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace vt {

TfrmItemSel::TfrmItemSel(const Database &db, const QString &field, const QString &source, bool isStatement,
                         QWidget *parent)
    : QDialog(parent), m_db(db), m_field(field), m_source(source), m_isStatement(isStatement)
{
    setObjectName(QStringLiteral("frmItemSel"));
    setWindowTitle(QStringLiteral("可选条件"));

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("edFilter"));
    m_model = new QStandardItemModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto *ok = new QPushButton(QStringLiteral("选择(&S)"), this);
    ok->setObjectName(QStringLiteral("btnSelect"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("过　滤："), this));
    top->addWidget(m_filter, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(m_grid, 1);
    main->addLayout(buttons);
    resize(520, 380);

    // Each keystroke would query again; wait until typing pauses.
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(250);
    connect(m_delay, &QTimer::timeout, this, &TfrmItemSel::reload);
    // Each textChanged restarts the single-shot timer, so a burst of keystrokes ends in one reload
    // 250 ms after the last key. Three characters typed 100 ms apart run one query, not three.
    connect(m_filter, &QLineEdit::textChanged, m_delay, qOverload<>(&QTimer::start));
    connect(m_grid, &QTableView::doubleClicked, this, &TfrmItemSel::pick);
    connect(ok, &QPushButton::clicked, this, &TfrmItemSel::pick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    ui::PrepareForm(this);
    reload();
}

void TfrmItemSel::reload()
{
    // Stopping the timer means a pending timeout cannot run the same query again after a direct
    // call.
    m_delay->stop();
    // clear() also drops the headers, so each load sets them again from the query's columns. After
    // a database error the grid stays empty and no row is selected.
    m_model->clear();
    try {
        const ValueListQuery q = valueListQuery(m_db, m_field, m_source, m_isStatement, m_filter->text());
        // The return column is taken from each new query, so pick() reads the right column of the
        // list now shown.
        m_returnColumn = q.returnColumn;
        m_model->setHorizontalHeaderLabels(q.columns);
        QSqlQuery r = m_db.run(q.sql, q.binds);
        while (r.next()) {
            QList<QStandardItem *> row;
            // Only as many values per row as the query names columns are read, and each value is
            // shown as text.
            for (int c = 0; c < q.columns.size(); ++c)
                row << new QStandardItem(r.value(c).toString());
            m_model->appendRow(row);
        }
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return;
    }
    // Selecting the first row gives pick() a row to use at once, without a click.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    m_grid->resizeColumnsToContents();
}

void TfrmItemSel::pick()
{
    const QModelIndex cur = m_grid->currentIndex();
    // With no current row, as in an empty list, the dialog stays open and nothing is stored.
    if (!cur.isValid())
        return;
    // The value comes from the return column of the current row, not from the clicked cell, so a
    // double click on any column picks the same value.
    m_value = m_model->index(cur.row(), m_returnColumn).data().toString();
    accept();
}

} // namespace vt
