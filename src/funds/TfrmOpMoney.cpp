/*
 * Shows the funds totals of this shop for each operator over a date range, with one tab for each
 * group of totals. A static page table gives each tab's columns as a caption plus a function that
 * formats one FundsTotals. The constructor builds one QTableWidget per page from that table, and
 * refresh fills every table from a single computeFundsTotals call with byOperator set. setMode
 * sets the caption and the dates for a named period and refreshes at once. page(i) relies on tab i
 * matching pages()[i], so the two must stay in the same order.
 */
#include "TfrmOpMoney.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "funds/FundsTotals.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

using namespace vt;

namespace {

// One column of a page: its header text and how to render it from one operator's totals.
struct Col {
    QString caption;
    std::function<QString(const FundsTotals &)> text;
};
struct Page {
    QString caption;
    QList<Col> cols;
};

// Short helper for the count columns, formatted through countText.
QString c(double v) { return countText(v); }

const QList<Page> &pages()
{
    // Built once on first use and shared by the constructor and refresh. Its order fixes the tab
    // order and the column order of every table.
    static const QList<Page> p{
        {QStringLiteral("销售信息汇总＞＞＞"),
         {{QStringLiteral("销售总数"), [](const FundsTotals &t) { return c(t.销售总数); }},
          {QStringLiteral("销售总额"), [](const FundsTotals &t) { return t.销售总额.toString(); }},
          {QStringLiteral("退货总数"), [](const FundsTotals &t) { return c(t.退货总数); }},
          {QStringLiteral("退货总额"), [](const FundsTotals &t) { return t.退货总额.toString(); }},
          {QStringLiteral("实售总数"), [](const FundsTotals &t) { return c(t.实售总数()); }},
          {QStringLiteral("实售总额"), [](const FundsTotals &t) { return t.实售总额().toString(); }},
          {QStringLiteral("现金支付金额"), [](const FundsTotals &t) { return t.现金实付金额().toString(); }},
          {QStringLiteral("卡内支付金额"), [](const FundsTotals &t) { return t.卡内实付金额().toString(); }},
          {QStringLiteral("扣计次总次数"), [](const FundsTotals &t) { return c(t.扣计次总次数()); }},
          {QStringLiteral("利润总额"), [](const FundsTotals &t) { return t.利润总额().toString(); }}}},
        {QStringLiteral("进货信息汇总＞＞＞"),
         {{QStringLiteral("进货总数"), [](const FundsTotals &t) { return c(t.进货总数); }},
          {QStringLiteral("进货总额"), [](const FundsTotals &t) { return t.进货总额.toString(); }},
          {QStringLiteral("退货总数"), [](const FundsTotals &t) { return c(t.进货退货总数); }},
          {QStringLiteral("退货总额"), [](const FundsTotals &t) { return t.进货退货总额.toString(); }}}},
        {QStringLiteral("会员相关信息汇总＞＞＞"),
         {{QStringLiteral("办卡数量"), [](const FundsTotals &t) { return QString::number(t.办卡数量); }},
          {QStringLiteral("办卡押金"), [](const FundsTotals &t) { return t.办卡押金总额.toString(); }},
          {QStringLiteral("销卡数量"), [](const FundsTotals &t) { return QString::number(t.销卡数量); }},
          {QStringLiteral("销卡退额"), [](const FundsTotals &t) { return t.销卡退还总额.toString(); }},
          {QStringLiteral("复卡数量"), [](const FundsTotals &t) { return QString::number(t.复卡数量); }},
          {QStringLiteral("复卡收款"), [](const FundsTotals &t) { return t.复卡收取总额.toString(); }},
          {QStringLiteral("充值总额"), [](const FundsTotals &t) { return t.充值总额.toString(); }},
          {QStringLiteral("充次总额"), [](const FundsTotals &t) { return t.充次总额.toString(); }}}},
        {QStringLiteral("盘点信息汇总＞＞＞"),
         {{QStringLiteral("盘盈总数"), [](const FundsTotals &t) { return c(t.盘盈总数); }},
          {QStringLiteral("盘盈总额"), [](const FundsTotals &t) { return t.盘盈总额.toString(); }},
          {QStringLiteral("盘亏总数"), [](const FundsTotals &t) { return c(t.盘亏总数); }},
          {QStringLiteral("盘亏总额"), [](const FundsTotals &t) { return t.盘亏总额.toString(); }}}},
        {QStringLiteral("报损信息汇总＞＞＞"),
         {{QStringLiteral("损失总数"), [](const FundsTotals &t) { return c(t.损失总数); }},
          {QStringLiteral("损失总额"), [](const FundsTotals &t) { return t.损失总额.toString(); }}}},
        {QStringLiteral("日常收支信息汇总＞＞＞"),
         {{QStringLiteral("日常收入"), [](const FundsTotals &t) { return t.日常收入.toString(); }},
          {QStringLiteral("日常支出"), [](const FundsTotals &t) { return t.日常支出().toString(); }},
          {QStringLiteral("日常汇总"), [](const FundsTotals &t) { return t.汇总金额.toString(); }}}},
        {QStringLiteral("综合资金汇总＞＞＞"),
         {{QStringLiteral("合计金额"), [](const FundsTotals &t) { return t.合计金额().toString(); }},
          {QStringLiteral("合计现金总额"), [](const FundsTotals &t) { return t.合计现金总额().toString(); }},
          {QStringLiteral("合计卡付总额"), [](const FundsTotals &t) { return t.合计卡付总额().toString(); }}}},
    };
    return p;
}

} // namespace

TfrmOpMoney::TfrmOpMoney(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmOpMoney"));
    setWindowTitle(QStringLiteral("操作员资金汇总"));
    auto *top = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    // Both dates start at today, so a refresh before setMode covers the current day.
    const QString today = dateText(QDate::currentDate());
    m_d1 = new QLineEdit(today, this);
    m_d1->setObjectName(QStringLiteral("d1"));
    m_d2 = new QLineEdit(today, this);
    m_d2->setObjectName(QStringLiteral("d2"));
    head->addWidget(new QLabel(QStringLiteral("统计期段：从"), this));
    head->addWidget(m_d1);
    head->addWidget(new QLabel(QStringLiteral("到"), this));
    head->addWidget(m_d2);
    for (QLineEdit *e : {m_d1, m_d2}) {
        // The mask accepts only digits in a yyyy-MM-dd shape, with underscores for blanks. refresh
        // still parses the text and rejects an incomplete date.
        e->setInputMask(QStringLiteral("9999-99-99;_"));
        e->setMaximumWidth(110);
    }
    head->addStretch();
    auto *refresh = new QPushButton(QStringLiteral("刷新(&R)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出统计(&E)"), this);
    head->addWidget(refresh);
    head->addWidget(quit);
    connect(refresh, &QPushButton::clicked, this, [this] { this->refresh(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    top->addLayout(head);

    m_tabs = new QTabWidget(this);
    for (const Page &p : pages()) {
        // One column more than the page lists, because column 0 holds the operator name.
        auto *t = new QTableWidget(0, int(p.cols.size()) + 1, m_tabs);
        QStringList heads{QStringLiteral("操作员")};
        for (const Col &col : p.cols)
            heads << col.caption;
        t->setHorizontalHeaderLabels(heads);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->verticalHeader()->hide();
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        m_tabs->addTab(t, p.caption);
    }
    top->addWidget(m_tabs);
    resize(1000, 520);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    ui::PrepareForm(this);
}

// Returns null when tab i is not a table, which is how qobject_cast behaves.
QTableWidget *TfrmOpMoney::page(int i) const { return qobject_cast<QTableWidget *>(m_tabs->widget(i)); }

void TfrmOpMoney::setMode(const QString &mode, const QDate &today)
{
    // The mode is trimmed and upper-cased before matching, and any word not listed gets the 今日
    // caption. periodForMode receives the same normalized mode.
    const QString m = mode.trimmed().toUpper();
    const QString word = m == QStringLiteral("WEEK")    ? QStringLiteral("本周")
                         : m == QStringLiteral("MONTH") ? QStringLiteral("本月")
                         : m == QStringLiteral("LISU")  ? QStringLiteral("历史")
                                                        : QStringLiteral("今日");
    setWindowTitle(word + QStringLiteral("操作员资金信息汇总"));
    const Period p = periodForMode(m, today);
    m_d1->setText(dateText(p.first));
    m_d2->setText(dateText(p.last));
    // Only LISU (history) lets the user type dates; the fixed periods keep both fields read-only.
    const bool editable = m == QStringLiteral("LISU");
    m_d1->setReadOnly(!editable);
    m_d2->setReadOnly(!editable);
    refresh();
}

bool TfrmOpMoney::refresh()
{
    const QDate d1 = QDate::fromString(m_d1->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    const QDate d2 = QDate::fromString(m_d2->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    // A partly filled mask still holds underscores, so parsing fails and the error below is shown.
    if (!d1.isValid() || !d2.isValid()) {
        ui::showError(this, QStringLiteral("统计期段不能为空，请您重新输入"));
        (d1.isValid() ? m_d2 : m_d1)->setFocus();
        return false;
    }
    FundsRequest r;
    r.period = {d1, d2};
    // The shop code from the parameters is trimmed, and the totals are limited to that shop.
    r.shop = m_dm.params.店铺编号.trimmed();
    r.byOperator = true;
    // With no cancel button and a 0..0 range, this is a busy indicator set to appear only after
    // 300 ms.
    QProgressDialog progress(QStringLiteral("正在进行资金汇总操作,请稍候......"), QString(), 0, 0, this);
    progress.setMinimumDuration(300);
    QStringList operators;
    QMap<QString, FundsTotals> totals;
    // Override cursors stack, so the wait cursor is restored on the error path and on the success
    // path alike.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        QSqlQuery q = m_dm.db().run(QStringLiteral("SELECT 姓名 FROM 管理员档案 ORDER BY 编号"));
        while (q.next())
            operators << q.value(0).toString().trimmed();
        // The map is later looked up with the trimmed names read above.
        totals = computeFundsTotals(m_dm.db(), r);
    } catch (const DbError &e) {
        QApplication::restoreOverrideCursor();
        ui::showError(this, e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    for (int p = 0; p < pages().size(); ++p) {
        QTableWidget *t = page(p);
        // Each table gets one row per operator. setItem replaces any item left over from an
        // earlier refresh.
        t->setRowCount(int(operators.size()));
        for (int row = 0; row < operators.size(); ++row) {
            // An operator without an entry in the map gets a default FundsTotals, so the row still
            // appears, showing default values.
            const FundsTotals f = totals.value(operators[row]);
            t->setItem(row, 0, new QTableWidgetItem(operators[row]));
            for (int col = 0; col < pages()[p].cols.size(); ++col) {
                auto *item = new QTableWidgetItem(pages()[p].cols[col].text(f));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                t->setItem(row, col + 1, item);
            }
        }
    }
    return true;
}
