/*
 * Shows the open parked tickets of one kind in an upper grid and the lines of the current ticket
 * in a lower grid, then hands back the chosen ticket's number. The constructor builds the widgets
 * and ends with load(), which marks expired tickets, fills the ticket grid and connects row
 * changes to showLines(). Each change of current row re-queries that ticket's lines, using the
 * number in column 0. confirm() stores the trimmed number and accepts, and pick() runs the dialog
 * modally and returns that number or an empty string.
 */
#include "TfrmSaleUp.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/GridFormat.h"
#include "framework/widgets/Messages.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace vt;

namespace {

// Read-only grid with single, whole-row selection, used for both the ticket view and the line
// view.
QTableView *grid(QWidget *parent, const QString &name)
{
    auto *v = new QTableView(parent);
    v->setObjectName(name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(22);
    return v;
}

} // namespace

void TfrmSaleUp::fillModel(QStandardItemModel *model, QSqlQuery &q, const QStringList &skip)
{
    // The model is cleared, headers included, so a refill never keeps columns from an earlier
    // query.
    model->clear();
    const QSqlRecord rec = q.record();
    QList<int> columns;
    QStringList headers;
    // Field names in skip match case-insensitively, and columns keeps the record index of each
    // kept field for the row loop. For example, with fields ID, 挂单单号 and 商品 and skip {ID, 挂单单号},
    // columns is {2} and the model gets one column.
    for (int i = 0; i < rec.count(); ++i) {
        if (skip.contains(rec.fieldName(i), Qt::CaseInsensitive))
            continue;
        columns << i;
        headers << rec.fieldName(i);
    }
    model->setHorizontalHeaderLabels(headers);
    // Rows are read from the query's current position onward, so any rows already consumed by the
    // caller are not shown. Each value is stored as display data.
    while (q.next()) {
        QList<QStandardItem *> row;
        for (int c : columns) {
            auto *item = new QStandardItem;
            item->setData(q.value(c), Qt::DisplayRole);
            row << item;
        }
        model->appendRow(row);
    }
}

TfrmSaleUp::TfrmSaleUp(TDM &dm, ParkKind kind, QWidget *parent) : QDialog(parent), m_dm(dm), m_kind(kind)
{
    const bool sale = kind == ParkKind::Sale;
    setObjectName(sale ? QStringLiteral("TfrmSaleUp") : QStringLiteral("TfrmSaleBackUp"));
    setWindowTitle(sale ? QStringLiteral("销售挂单信息") : QStringLiteral("销售退货挂单信息"));
    m_ticketModel = new QStandardItemModel(this);
    m_lineModel = new QStandardItemModel(this);
    m_tickets = grid(this, QStringLiteral("tickets"));
    m_tickets->setModel(m_ticketModel);
    m_lines = grid(this, QStringLiteral("lines"));
    m_lines->setModel(m_lineModel);
    m_lines->setFocusPolicy(Qt::NoFocus);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(sale ? QStringLiteral("挂起的销售单:") : QStringLiteral("挂起的退货单:"), this));
    lay->addWidget(m_tickets, 3);
    lay->addWidget(new QLabel(QStringLiteral("商品明细:"), this));
    lay->addWidget(m_lines, 2);
    lay->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &TfrmSaleUp::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tickets, &QTableView::doubleClicked, this, &TfrmSaleUp::confirm);
    ui::PrepareForm(this);
    resize(1000, 560);
    // load() comes last because it fills the views and sets the OK button built above.
    load();
}

void TfrmSaleUp::load()
{
    try {
        Database &db = m_dm.db();
        // Expired tickets are marked before the select, so the grid lists only rows whose 是否失效 is
        // still false, oldest first.
        ExpireParked(db, m_kind);
        QSqlQuery q = db.run(QStringLiteral("SELECT 单号,挂单时间,操作员,会员编号,会员卡号,会员姓名,会员类型,会员级别,卡内金额,卡内次数,"
                                            "累计积分,会员打折率,总数量,总金额 FROM ") +
                                 ParkedTable(m_kind) + QStringLiteral(" WHERE 是否失效=? ORDER BY 挂单时间,ID"),
                             {false});
        fillModel(m_ticketModel, q, {});
        ui::formatGrid(m_tickets, ParkedTable(m_kind));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    // With no tickets, or after a database error, the OK button stays disabled.
    m_ok->setEnabled(m_ticketModel->rowCount() > 0);
    // This is connected before selectRow(0) so that selecting the first row already fills the line
    // grid.
    connect(m_tickets->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TfrmSaleUp::showLines);
    if (m_ticketModel->rowCount() > 0)
        m_tickets->selectRow(0);
    m_tickets->setFocus();
}

void TfrmSaleUp::showLines()
{
    const QModelIndex current = m_tickets->currentIndex();
    if (!current.isValid())
        return;
    // Column 0 holds 单号, the first field of the ticket select.
    const QString number = m_ticketModel->index(current.row(), 0).data().toString();
    try {
        QSqlQuery q = m_dm.db().run(QStringLiteral("SELECT * FROM ") + ParkedLineTable(m_kind) +
                                        QStringLiteral(" WHERE 挂单单号=? ORDER BY ID"),
                                    {number});
        // The row ID and the ticket number are left out of the line grid.
        fillModel(m_lineModel, q, {QStringLiteral("ID"), QStringLiteral("挂单单号")});
        ui::formatGrid(m_lines, ParkedLineTable(m_kind));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSaleUp::confirm()
{
    const QModelIndex current = m_tickets->currentIndex();
    // Nothing happens without a current row, for example on a double click in an empty grid.
    if (!current.isValid() || m_ticketModel->rowCount() == 0)
        return;
    m_number = m_ticketModel->index(current.row(), 0).data().toString().trimmed();
    accept();
}

QString TfrmSaleUp::pick(TDM &dm, ParkKind kind, QWidget *parent)
{
    TfrmSaleUp dialog(dm, kind, parent);
    // The dialog lives on the stack, so its number is read after exec() returns and before the
    // dialog is destroyed.
    return dialog.exec() == QDialog::Accepted ? dialog.number() : QString();
}
