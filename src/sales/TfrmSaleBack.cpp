/*
 * Runs the return window on top of the shared ticket window. The constructor lays out the lines
 * grid, member frame, entry box and the total and last-return panels, then starts a ticket. Text
 * in the goods field is tried first as an earlier sale ticket number, whose returnable lines are
 * added at once. Otherwise it is read as goods and priced by the price switch, the rate switch or
 * the pricing rules. settle() shows the total on the customer display, runs TfrmSaleBackJZ, posts
 * the return, prints and starts a new ticket, then fills the last-return panel; parked returns go
 * through ParkReturn and FetchReturn.
 */
#include "TfrmSaleBack.h"
#include "TfrmSaleBackJZ.h"
#include "app/TDM.h"
#include "devices/CustomerDisplay.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include "sales/DisplayFeed.h"
#include "sales/SaleReceipt.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace vt;

namespace {

// Both the gift price and the empty last-return panel show this text, and enterGoodsNumber
// compares the price field with it to tell a gift return from a priced one.
const QString kZero = QStringLiteral("0.00");

// Captions, key labels and questions for the shared ticket window, worded for returns; the Ctrl+S
// key leads to the "销售管理" command.
TfrmTicketWindow::Texts returnTexts()
{
    TfrmTicketWindow::Texts t;
    t.title = QStringLiteral("商品退售管理");
    t.entryBox = QStringLiteral("退货录入");
    t.goodsCaption = QStringLiteral("商品或单号【F3】：");
    t.goodsPlaceholder = QStringLiteral("[商品/销售单号 回车]");
    t.priceCaption = QStringLiteral("退货单价【F6】￥:");
    t.rateCaption = QStringLiteral("退货折率【F7】%:");
    t.goodsKey = QStringLiteral("商品或单号　　　【F3】");
    t.giftKey = QStringLiteral("赠品退货　　　　【F5】");
    t.priceKey = QStringLiteral("指定退货单价　　【F6】");
    t.rateKey = QStringLiteral("指定退货折率　　【F7】");
    t.linesKey = QStringLiteral("移到退货列表　　【F8】");
    t.settleKey = QStringLiteral("退　　款　　　　【F10】");
    t.cancelKey = QStringLiteral("取消当前退单　　【Del】");
    t.todayKey = QStringLiteral("今日已结退单　　【Ctrl + F】");
    t.todayCommand = QStringLiteral("今日销售退货信息报表");
    t.otherKey = QStringLiteral("销售管理　　　　【Ctrl + S】");
    t.otherSequence = QKeySequence(Qt::CTRL | Qt::Key_S);
    t.otherCommand = QStringLiteral("销售管理");
    t.leaveKey = QStringLiteral("退出退售窗口　　【Esc】");
    t.memberSwitch = kMsgReturnMemberSwitch;
    t.cancelQuestion = kMsgReturnCancelTicket;
    t.closeQuestion = kMsgReturnCloseQuestion;
    return t;
}

} // namespace

// m_rules is built from dm.params once, here, and every later priced line of this window uses that
// copy.
TfrmSaleBack::TfrmSaleBack(TDM &dm, CommandHost *host, QWidget *parent)
    : TfrmTicketWindow(dm, host, returnTexts(), parent), m_rules(PricingRules::from(dm.params))
{
    setObjectName(QStringLiteral("TfrmSaleBack"));

    using M = TicketLinesModel;
    const QList<M::Column> columns{
        {M::No, QStringLiteral("序号")},          {M::Goods, QStringLiteral("商品编号")},
        {M::Barcode, QStringLiteral("商品条形码")}, {M::AuxBarcode, QStringLiteral("商品辅助条码")},
        {M::Name, QStringLiteral("商品名称")},     {M::Attribute, QStringLiteral("商品属性")},
        {M::Category, QStringLiteral("商品类型")}, {M::Price, QStringLiteral("单价")},
        {M::Quantity, QStringLiteral("数量")},     {M::Amount, QStringLiteral("合计金额")},
        {M::Retail, QStringLiteral("原零售价")},   {M::RetailAmount, QStringLiteral("原合计金额")},
        {M::Cost, QStringLiteral("进货价")},       {M::Profit, QStringLiteral("减少利润")},
        {M::Points, QStringLiteral("参与积分")},   {M::Discountable, QStringLiteral("参与打折")},
        {M::Counted, QStringLiteral("参与计次")}};
    // The model reads rows straight from m_ticket through the two lambdas and holds no lines of
    // its own, so each change to the ticket's lines needs m_model->reset() before the grid shows
    // it.
    buildLines(new M(
                   columns, [this] { return int(m_ticket.lines().size()); },
                   [this](int r) -> const SaleLine & { return m_ticket.lines().at(r).line; }, this),
               {M::AuxBarcode, M::Attribute, M::Category, M::Cost, M::Profit});
    buildMemberFrame();
    QGroupBox *entry = buildEntry(nullptr);

    auto *totals = new QGroupBox(QStringLiteral("本单合计"), this);
    auto *tg = new QGridLayout(totals);
    addValue(tg, 0, 0, QStringLiteral("总数量:"), QStringLiteral("总数量"));
    addValue(tg, 1, 0, QStringLiteral("总　额:"), QStringLiteral("总额"), true);
    auto *last = new QGroupBox(QStringLiteral("上一退单"), this);
    auto *lg = new QGridLayout(last);
    addValue(lg, 0, 0, QStringLiteral("应退:"), QStringLiteral("上一退单应退"));
    addValue(lg, 1, 0, QStringLiteral("付现:"), QStringLiteral("上一退单付现"));
    addValue(lg, 1, 2, QStringLiteral("返卡:"), QStringLiteral("上一退单返卡"));
    // The last-return panel reads 0.00 until the first return is settled in this window.
    for (const char *n : {"上一退单应退", "上一退单付现", "上一退单返卡"})
        m_labels.value(QString::fromUtf8(n))->setText(kZero);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(totals, 3);
    bottom->addWidget(buildHeaderBox(), 4);
    bottom->addWidget(last, 3);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(m_view, 1);
    left->addWidget(m_frame);
    left->addWidget(entry);
    left->addLayout(bottom);
    finish(left, [this] {
        // A gift comes back for nothing: the return price is 0.00.
        const QSignalBlocker block(m_priceSwitch);
        m_priceSwitch->setChecked(true);
        toggleSwitch(m_priceSwitch);
        m_price->setText(kZero);
    });

    connect(m_frame, &MemberFrame::memberFound, this, &TfrmSaleBack::memberFound);
    // Runs last because newTicket needs the model, the price switch and the total labels built
    // above.
    newTicket();
}

TfrmSaleBack::~TfrmSaleBack() = default;

// ---- ticket ----

void TfrmSaleBack::newTicket()
{
    QDateTime now;
    const QString number = startHeader(QStringLiteral("退货单"), &now);
    // startHeader gives the next number for the "退货单" table and fills now; the till and operator
    // names are trimmed before they go on the ticket.
    m_ticket.start(number, now, m_dm.TillNo.trimmed(), m_dm.CurrentOperatorName.trimmed());
    m_model->reset();
    showHeader(m_ticket);
    // The return price switch is on at every new return ticket.
    const QSignalBlocker block(m_priceSwitch);
    m_priceSwitch->setChecked(true);
    // Shows the zero totals of the fresh, empty ticket.
    refreshTotals();
}

void TfrmSaleBack::refreshTotals()
{
    m_labels.value(QStringLiteral("总数量"))->setText(m_ticket.totalQuantity().toString());
    m_labels.value(QStringLiteral("总额"))->setText(m_ticket.total().toString());
}

Money TfrmSaleBack::lastLineAmount() const
{
    // An empty ticket gives a default Money rather than reading past the list.
    return m_ticket.lines().isEmpty() ? Money() : m_ticket.lines().last().line.amount;
}

// ---- member ----

bool TfrmSaleBack::setTicketMember(const TicketMember &m)
{
    // True only when the ticket accepts the member.
    return bool(m_ticket.setMember(m));
}

void TfrmSaleBack::memberFound(const MemberRow &row)
{
    // Members of any status may bring goods back.
    if (refuseMemberChange())
        return;
    if (const auto m = admitMember(row))
        acceptMember(*m, row);
}

// ---- goods or ticket ----

OpResult TfrmSaleBack::checkEntry(Quantity *q) const
{
    return m_ticket.checkEntry(m_quantity->text(), q);
}

void TfrmSaleBack::enterGoods()
{
    // No line can be entered, by goods or by ticket number, until the ticket has a member.
    if (!m_ticket.hasMember()) {
        showRefusal(OpResult::fail(kMsgReturnNoMember, kSaleFieldMember));
        return;
    }
    const QString text = m_goods->text().trimmed();
    // An empty goods field does nothing.
    if (text.isEmpty())
        return;
    try {
        bool found = false;
        QStringList services;
        // The text is first tried as a sale ticket number: found says whether such a ticket
        // exists, lines holds what can still be returned from it and services collects the entries
        // shown in the service notice.
        const QList<ReturnLine> lines = LoadReturnableLines(m_dm.db(), text, &found, &services);
        // A matched ticket ends the entry even with nothing left to add; the service notice, when
        // present, is shown instead of the used-up notice.
        if (found) {
            if (!lines.isEmpty()) {
                m_ticket.addLines(lines);
                linesChanged(true);
            }
            if (!services.isEmpty())
                ui::showInfo(this, kMsgReturnServiceNotice + QStringLiteral("\n\n") + services.join(QLatin1Char('\n')));
            else if (lines.isEmpty())
                ui::showInfo(this, kMsgReturnTicketUsedUp);
            focusField(m_goods);
            return;
        }
        Quantity q;
        // The quantity field is checked only on the goods path; a whole ticket brings its own
        // quantities.
        const OpResult entry = checkEntry(&q);
        if (!entry) {
            showRefusal(entry);
            return;
        }
        // findGoods is handed the not-found message; an empty number stops the entry here.
        const QString number = findGoods(FindGoodsSql(m_dm, text), kMsgReturnGoodsNotFound);
        if (!number.isEmpty())
            enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSaleBack::pickGoods()
{
    // The pick list leaves out deregistered goods and the "服务类" attribute, the same goods
    // enterGoodsNumber would refuse.
    pickFrom(GoodsQuery(QStringLiteral("是否注销=? AND 属性<>?"), {false, QStringLiteral("服务类")}));
}

void TfrmSaleBack::enterGoodsNumber(const QString &number, Quantity q)
{
    const auto goods = LoadGoods(m_dm.db(), number);
    if (!goods) {
        showRefusal(OpResult::fail(kMsgReturnGoodsNotFound, kSaleFieldGoods));
        return;
    }
    // Service goods are refused here too, for numbers that come from a scan or the keyboard.
    if (goods->isService()) {
        showRefusal(OpResult::fail(kMsgReturnService, kSaleFieldGoods));
        return;
    }
    // The price switch wins over the rate switch; either one leaves the goods pending until
    // enterPrice or enterRate completes the line through enterTyped.
    if (m_priceSwitch->isChecked()) {
        m_ticket.setPending(*goods, q);
        // A gift return keeps its 0.00; otherwise the retail price is offered.
        if (m_price->text().trimmed() != kZero)
            m_price->setText(goods->retail.toString());
        focusField(m_price);
        return;
    }
    // The rate field is offered at 100.
    if (m_rateSwitch->isChecked()) {
        m_ticket.setPending(*goods, q);
        m_rate->setText(QStringLiteral("100"));
        focusField(m_rate);
        return;
    }
    // A category promotion rate is looked up only when promotion is on with promotionMode 1; in
    // every other case 100 is passed.
    const double categoryRate = m_rules.promotion && m_rules.promotionMode == 1
                                    ? CategoryPromotionRate(m_dm.db(), goods->attribute, goods->category)
                                    : 100.0;
    // addPriced may refuse the line, and then the ticket is left as it was.
    const OpResult added = m_ticket.addPriced(m_rules, *goods, q, categoryRate);
    if (!added) {
        showRefusal(added);
        return;
    }
    linesChanged(true);
}

void TfrmSaleBack::linesChanged(bool added)
{
    // The grid is reset before the shared handler runs; clearing the price only after an added
    // line means a gift's 0.00 covers that one line, and the next goods is offered its retail
    // price again.
    m_model->reset();
    if (added)
        m_price->clear();
    TfrmTicketWindow::linesChanged(added);
}

void TfrmSaleBack::enterQuantity()
{
    // With no lines there is no quantity to change, so focus goes back to the goods field.
    if (m_ticket.isEmpty()) {
        focusField(m_goods);
        return;
    }
    // Only the last line's quantity changes; a refused text leaves it as it was.
    const OpResult r = m_ticket.changeLastQuantity(m_quantity->text());
    if (!r) {
        showRefusal(r);
        return;
    }
    linesChanged(false);
}

void TfrmSaleBack::enterPrice()
{
    enterTyped(m_priceSwitch, [this] { return m_ticket.enterPrice(m_price->text()); });
}

void TfrmSaleBack::enterRate()
{
    enterTyped(m_rateSwitch, [this] { return m_ticket.enterRate(m_rate->text()); });
}

void TfrmSaleBack::removeSelectedLine()
{
    const QModelIndex current = m_view->currentIndex();
    // -1 stands for no current row, and removeLine decides what that means; false leaves the grid
    // and totals untouched.
    const int row = current.isValid() ? current.row() : -1;
    if (!m_ticket.removeLine(row))
        return;
    m_model->reset();
    refreshTotals();
    if (!m_ticket.isEmpty())
        m_view->selectRow(std::min(row, int(m_ticket.lines().size()) - 1));
}

// ---- parked tickets ----

void TfrmSaleBack::parkTicket()
{
    parkWith([this] { return ParkReturn(m_dm, m_ticket, nullptr); });
}

void TfrmSaleBack::fetchTicket()
{
    // fetchWith asks kMsgFetchReturnQuestion and hands the chosen parked number to FetchReturn,
    // which loads it into m_ticket.
    fetchWith(kMsgFetchReturnQuestion, ParkKind::Return,
              [this](const QString &number) { return FetchReturn(m_dm, number, &m_ticket); });
}

// ---- settlement ----

void TfrmSaleBack::settle()
{
    // An empty ticket has nothing to refund.
    if (m_ticket.isEmpty())
        return;
    m_display->show(kDisplayTicketTotal, m_ticket.total());
    const TicketMember &m = m_ticket.member();
    // The walk-in flag and the member's balance decide whether the dialog lets any part of the
    // refund go onto the card.
    TfrmSaleBackJZ dialog(m_ticket.total(), m.isWalkIn(), m.balance, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ReturnSettlement payment = dialog.settlement();
    // A refused post shows its status and keeps the ticket, so it can be settled again.
    const PostReturnResult posted = PostReturn(m_dm, m_ticket, payment);
    if (!posted) {
        showRefusal(posted.status);
        return;
    }
    // The receipt is printed from the posted record, not from m_ticket.
    drawerAndReceipt([&] { return PrintReturnReceipt(m_devices, posted.record); });
    // The new ticket starts first; the last-return panel is then filled from the local posted and
    // payment values, which the restarted ticket cannot touch.
    newTicket();
    m_labels.value(QStringLiteral("上一退单应退"))->setText(posted.record.total.toString());
    m_labels.value(QStringLiteral("上一退单付现"))->setText(payment.cash.toString());
    m_labels.value(QStringLiteral("上一退单返卡"))->setText(payment.card.toString());
}
