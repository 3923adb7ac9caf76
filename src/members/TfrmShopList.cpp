/*
 * Shows the rows of 店面信息 in a modal dialog and returns the chosen shop's 编号. The filter text
 * refills the grid on each change, as a prefix match on 编号 or 名称. A double click or OK stores the
 * trimmed 编号 from column 0 and accepts the dialog. pick() builds the dialog just below an anchor
 * widget and returns an empty string on cancel.
 */
#include "TfrmShopList.h"
#include "framework/Database.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt;

namespace {
// These serve both as the header labels and as the result columns read by name in fill(); 编号 must
// stay first because choose() reads the number from column 0.
const QStringList kColumns{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("地址"), QStringLiteral("分店地址"),
                           QStringLiteral("联系人"), QStringLiteral("联系电话"), QStringLiteral("联系手机"),
                           QStringLiteral("传真号码"), QStringLiteral("联系邮箱"), QStringLiteral("备注")};
}

TfrmShopList::TfrmShopList(const Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("TfrmShopList"));
    setWindowTitle(QStringLiteral("连锁/加盟店面信息列表"));
    setModal(true);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("编号/名称："), this));
    top->addWidget(m_filter, 1);

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setColumnCount(kColumns.size());
    m_grid->setHorizontalHeaderLabels(kColumns);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(m_grid, 1);
    lay->addLayout(buttons);
    resize(640, 360);

    // Every keystroke in the filter runs a fresh query and rebuilds the grid.
    connect(m_filter, &QLineEdit::textChanged, this, &TfrmShopList::fill);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TfrmShopList::choose);
    connect(m_ok, &QPushButton::clicked, this, &TfrmShopList::choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this);
    fill();
    m_filter->setFocus();
}

void TfrmShopList::fill()
{
    const QString text = m_filter->text().trimmed();
    // Rows are cleared before the query, so a failing query leaves an empty grid and a disabled OK
    // button.
    m_grid->setRowCount(0);
    try {
        // The text is bound as a prefix to both placeholders, e.g. "A1" becomes "A1%" and matches
        // 编号 A100 as well as a 名称 beginning with A1.
        QSqlQuery q = text.isEmpty()
                          ? m_db.run(QStringLiteral("SELECT * FROM 店面信息 ORDER BY 编号"))
                          : m_db.run(QStringLiteral("SELECT * FROM 店面信息 WHERE 编号 LIKE ? OR 名称 LIKE ? ORDER BY 编号"),
                                     {text + QLatin1Char('%'), text + QLatin1Char('%')});
        while (q.next()) {
            const int r = m_grid->rowCount();
            m_grid->insertRow(r);
            for (int c = 0; c < kColumns.size(); ++c) {
                // Values are fetched by column name, so every label in kColumns must exist in the
                // table; a NULL shows as an empty cell.
                const QVariant v = q.value(kColumns.at(c));
                m_grid->setItem(r, c, new QTableWidgetItem(v.isNull() ? QString() : v.toString()));
            }
        }
    } catch (const DbError &e) {
        // On a database error, any rows already added stay in the grid.
        ui::showError(this, e.message());
    }
    // The first row is selected so that Enter, through the default OK button, picks it without a
    // click.
    if (m_grid->rowCount() > 0)
        m_grid->selectRow(0);
    m_ok->setEnabled(m_grid->rowCount() > 0);
}

void TfrmShopList::choose()
{
    const int r = m_grid->currentRow();
    if (r < 0)
        return;
    // A missing cell gives an empty number, yet the dialog is still accepted, which pick() cannot
    // tell apart from a cancel.
    m_number = m_grid->item(r, 0) ? m_grid->item(r, 0)->text().trimmed() : QString();
    accept();
}

QString TfrmShopList::pick(const Database &db, QWidget *anchor)
{
    // The dialog is parented to the anchor's top-level window and placed at the anchor's
    // bottom-left corner in global coordinates.
    TfrmShopList dlg(db, anchor ? anchor->window() : nullptr);
    if (anchor)
        dlg.move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return dlg.exec() == QDialog::Accepted ? dlg.number() : QString();
}
