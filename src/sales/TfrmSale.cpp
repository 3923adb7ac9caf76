/*
 * The sale till window, built on TfrmTicketWindow, with one SaleTicket (m_ticket) as its whole
 * state and the lines model reading straight from it. A member found in the member frame passes
 * refuseMemberChange, CheckSaleMember and admitMember before the ticket takes it. Goods text is
 * checked for quantity, resolved through ScanGoods or FindGoodsSql, checked by the ticket, then
 * either parked as pending for a typed price or rate or added priced by m_rules. Every ticket
 * change must be followed by the matching model notification and refreshTotals. Settling runs the
 * TfrmSaleJZ payment dialog, posts the ticket, prints, and starts a fresh ticket.
 */
#include "TfrmSale.h"
#include "ScanGoods.h"
#include "TfrmSaleJZ.h"
#include "app/Operators.h"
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

// Starting text of the four last-ticket labels before any ticket has been settled here.
const QString kZero = QStringLiteral("0.00");

// Wording handed to the shared ticket window; the Ctrl+E hint and key sequence lead to the 销售退货
// command, and the three questions come from the till's message constants.
TfrmTicketWindow::Texts saleTexts()
{
    TfrmTicketWindow::Texts t;
    t.title = QStringLiteral("商品销售管理");
    t.entryBox = QStringLiteral("商品录入");
    t.goodsCaption = QStringLiteral("商　品【F3】:");
    t.goodsPlaceholder = QStringLiteral("[回车/扫描]");
    t.priceCaption = QStringLiteral("指定单价【F6】￥:");
    t.rateCaption = QStringLiteral("指定折率【F7】%:");
    t.goodsKey = QStringLiteral("商　　品　　　　【F3】");
    t.giftKey = QStringLiteral("赠　　送　　　　【F5】");
    t.priceKey = QStringLiteral("指定销售单价　　【F6】");
    t.rateKey = QStringLiteral("指定销售折率　　【F7】");
    t.linesKey = QStringLiteral("移到销售列表　　【F8】");
    t.settleKey = QStringLiteral("收　　款　　　　【F10】");
    t.cancelKey = QStringLiteral("取消当前售单　　【Del】");
    t.todayKey = QStringLiteral("今日已结售单　　【Ctrl + F】");
    t.todayCommand = QStringLiteral("今日销售信息报表");
    t.otherKey = QStringLiteral("销售退货　　　　【Ctrl + E】");
    t.otherSequence = QKeySequence(Qt::CTRL | Qt::Key_E);
    t.otherCommand = QStringLiteral("销售退货");
    t.leaveKey = QStringLiteral("退出销售窗口　　【Esc】");
    t.memberSwitch = kMsgSaleMemberSwitch;
    t.cancelQuestion = kMsgSaleCancelTicket;
    t.closeQuestion = kMsgSaleCloseQuestion;
    return t;
}

} // namespace

TfrmSale::TfrmSale(TDM &dm, CommandHost *host, QWidget *parent)
    : TfrmTicketWindow(dm, host, saleTexts(), parent), m_rules(TicketRules::from(dm.params))
{
    setObjectName(QStringLiteral("TfrmSale"));

    using M = TicketLinesModel;
    const QList<M::Column> columns{
        {M::No, QStringLiteral("序号")},          {M::Goods, QStringLiteral("商品编号")},
        {M::Barcode, QStringLiteral("商品条形码")}, {M::AuxBarcode, QStringLiteral("商品辅助条码")},
        {M::Name, QStringLiteral("商品名称")},     {M::Attribute, QStringLiteral("商品属性")},
        {M::Category, QStringLiteral("商品类型")}, {M::Price, QStringLiteral("单价")},
        {M::Quantity, QStringLiteral("数量")},     {M::Amount, QStringLiteral("合计金额")},
        {M::Retail, QStringLiteral("原单价")},     {M::RetailAmount, QStringLiteral("原合计金额")},
        {M::Rate, QStringLiteral("打折率")},       {M::Discount, QStringLiteral("折让金额")},
        {M::Cost, QStringLiteral("进货价")},       {M::Profit, QStringLiteral("利润")},
        {M::Minimum, QStringLiteral("最低售价")},  {M::Points, QStringLiteral("参与积分")},
        {M::Discountable, QStringLiteral("参与打折")}, {M::Counted, QStringLiteral("参与计次")},
        {M::CountsTaken, QStringLiteral("扣计次数")}, {M::Gift, QStringLiteral("是否赠送")}};
    // The model keeps no rows of its own: it asks m_ticket for the count and each line through
    // these lambdas, so it is only correct while every ticket change is announced to it (reset,
    // appended, lastChanged, aboutToRemove/removed).
    buildLines(new M(
                   columns, [this] { return int(m_ticket.lines().size()); },
                   [this](int r) -> const SaleLine & { return m_ticket.lines().at(r); }, this),
               {M::AuxBarcode, M::Attribute, M::Category, M::Cost, M::Profit});
    buildMemberFrame();
    // Registered in m_labels like the other values, and hidden until a monthly member is on the
    // ticket.
    m_monthly = new QLabel(QStringLiteral("会员属性：包月会员"), this);
    m_monthly->setObjectName(QStringLiteral("monthly"));
    m_monthly->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    m_monthly->hide();
    m_labels.insert(QStringLiteral("包月"), m_monthly);

    m_giftSwitch = new QCheckBox(QStringLiteral("赠送【F5】"), this);
    m_giftSwitch->setObjectName(QStringLiteral("gift"));
    QGroupBox *entry = buildEntry(m_giftSwitch);

    auto *totals = new QGroupBox(QStringLiteral("本单合计"), this);
    auto *tg = new QGridLayout(totals);
    addValue(tg, 0, 0, QStringLiteral("总数量:"), QStringLiteral("总数量"));
    addValue(tg, 1, 0, QStringLiteral("扣计次:"), QStringLiteral("扣计次"));
    // 总额 is placed by addValue and then re-added spanning two rows of the fourth column.
    addValue(tg, 0, 2, QStringLiteral("总　额:"), QStringLiteral("总额"), true);
    tg->addWidget(m_labels.value(QStringLiteral("总额")), 0, 3, 2, 1);

    auto *last = new QGroupBox(QStringLiteral("上一售单"), this);
    auto *lg = new QGridLayout(last);
    addValue(lg, 0, 0, QStringLiteral("应收:"), QStringLiteral("上一售单应收"));
    addValue(lg, 0, 2, QStringLiteral("现付:"), QStringLiteral("上一售单现付"));
    addValue(lg, 1, 0, QStringLiteral("卡付:"), QStringLiteral("上一售单卡付"));
    addValue(lg, 1, 2, QStringLiteral("找零:"), QStringLiteral("上一售单找零"));
    for (const char *n : {"上一售单应收", "上一售单现付", "上一售单卡付", "上一售单找零"})
        m_labels.value(QString::fromUtf8(n))->setText(kZero);

    auto *memberRow = new QHBoxLayout;
    memberRow->addWidget(m_frame, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(m_monthly);
    side->addStretch();
    memberRow->addLayout(side);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(totals, 3);
    bottom->addWidget(buildHeaderBox(), 4);
    bottom->addWidget(last, 3);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(m_view, 1);
    left->addLayout(memberRow);
    left->addWidget(entry);
    left->addLayout(bottom);
    // The callback given to finish toggles the gift switch only when the operator's right has
    // enabled it.
    finish(left, [this] {
        if (m_giftSwitch->isEnabled())
            m_giftSwitch->toggle();
    });

    connect(m_frame, &MemberFrame::memberFound, this, &TfrmSale::memberFound);
    // Switches and typed prices need their rights; without them the fields stay read-only too.
    m_giftSwitch->setEnabled(dm.HasRight(kSaleGiftRight));
    m_priceSwitch->setEnabled(dm.HasRight(kSalePriceRight));
    m_rateSwitch->setEnabled(dm.HasRight(kSaleRateRight));
    m_price->setReadOnly(!dm.HasRight(kSalePriceRight));
    m_rate->setReadOnly(!dm.HasRight(kSaleRateRight));
    // Runs last, once the model, labels and header box it fills exist.
    newTicket();
}

TfrmSale::~TfrmSale() = default;

// ---- ticket ----

void TfrmSale::newTicket()
{
    QDateTime now;
    // The ticket number and its start time come from the same call, so the header shows the moment
    // the number was made for.
    const QString number = startHeader(QStringLiteral("销售单"), &now);
    m_ticket.start(number, now, m_dm.TillNo.trimmed(), m_dm.CurrentOperatorName.trimmed());
    // Lets the view re-read the ticket from scratch instead of keeping rows of the previous one.
    m_model->reset();
    showHeader(m_ticket);
    refreshTotals();
}

void TfrmSale::refreshTotals()
{
    m_labels.value(QStringLiteral("总数量"))->setText(m_ticket.totalQuantity().toString());
    m_labels.value(QStringLiteral("扣计次"))->setText(QString::number(m_ticket.countsTotal()));
    m_labels.value(QStringLiteral("总额"))->setText(m_ticket.total().toString());
}

Money TfrmSale::lastLineAmount() const
{
    // Default Money when the ticket has no lines yet.
    return m_ticket.lines().isEmpty() ? Money() : m_ticket.lines().last().amount;
}

// ---- member ----

void TfrmSale::clearMember()
{
    TfrmTicketWindow::clearMember();
    m_monthly->hide();
}

bool TfrmSale::setTicketMember(const TicketMember &m)
{
    // The ticket refuses a member while it holds lines; then the monthly label keeps its old state
    // and false is returned.
    if (!m_ticket.setMember(m))
        return false;
    m_monthly->setVisible(m.monthly);
    return true;
}

void TfrmSale::memberFound(const MemberRow &row)
{
    // A refused change stops here, before the card's status is even checked.
    if (refuseMemberChange())
        return;
    // Cancelled, lost and expired are checked in that order, so a card both lost and expired
    // reports lost.
    const OpResult status = CheckSaleMember(row);
    if (!status) {
        memberRefused(status.message);
        return;
    }
    // acceptMember runs only when admitMember hands back a member.
    if (const auto m = admitMember(row))
        acceptMember(*m, row);
}

// ---- goods ----

OpResult TfrmSale::checkEntry(Quantity *q) const
{
    return m_ticket.checkEntry(m_quantity->text(), q);
}

void TfrmSale::enterGoods()
{
    Quantity q;
    // The quantity is checked before any database lookup, so a blank or bad quantity is refused
    // without a query.
    const OpResult entry = checkEntry(&q);
    if (!entry) {
        showRefusal(entry);
        return;
    }
    try {
        // A scanned code comes with its goods row in one statement.
        const ScannedGoods scanned = ScanGoods(m_dm, m_goods->text());
        // A decided scan skips LoadGoods entirely: its goods row arrived with the scan, and a
        // decided scan without goods is refused as not found.
        if (scanned.decided) {
            if (scanned.goods)
                enterGoodsItem(*scanned.goods, q);
            else
                showRefusal(OpResult::fail(kMsgSaleGoodsNotFound, kSaleFieldGoods));
            return;
        }
        // A cancelled item named exactly by an earlier term is still found, and then
        // refused as cancelled below.
        GoodsQuery query = FindGoodsSql(m_dm, m_goods->text());
        query.append(QStringLiteral(" AND 是否注销=?"), {false});
        // An empty number means nothing was settled and the entry ends here.
        const QString number = findGoods(query, kMsgSaleGoodsNotFound);
        if (!number.isEmpty())
            enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSale::pickGoods()
{
    // The picker offers only goods that are not cancelled.
    pickFrom(GoodsQuery(QStringLiteral("是否注销=?"), {false}));
}

void TfrmSale::enterGoodsNumber(const QString &number, Quantity q)
{
    // Re-reads the goods by the number chosen, so a row gone since the search is refused as not
    // found.
    const auto goods = LoadGoods(m_dm.db(), number);
    if (!goods) {
        showRefusal(OpResult::fail(kMsgSaleGoodsNotFound, kSaleFieldGoods));
        return;
    }
    enterGoodsItem(*goods, q);
}

void TfrmSale::enterGoodsItem(const GoodsItem &item, Quantity q)
{
    const GoodsItem *goods = &item;
    const bool typed = m_priceSwitch->isChecked() || m_rateSwitch->isChecked();
    // Counts need whole quantities only for a plain priced entry: with the gift, price or rate
    // switch on, takesCounts is false. A counted goods at quantity 1.5 is therefore refused only
    // when all three switches are off.
    const OpResult check = m_ticket.checkGoods(m_rules, *goods, q, !typed && !m_giftSwitch->isChecked());
    if (!check) {
        showRefusal(check);
        return;
    }
    // The price switch is tested first, so it wins when both typed switches are checked. The goods
    // wait as pending and the price field is prefilled with the retail price for Enter to
    // complete.
    if (m_priceSwitch->isChecked()) {
        m_ticket.setPending(*goods, q);
        m_price->setText(goods->retail.toString());
        focusField(m_price);
        return;
    }
    if (m_rateSwitch->isChecked()) {
        m_ticket.setPending(*goods, q);
        m_price->setText(goods->retail.toString());
        const QString rate = m_rate->text().trimmed();
        // A blank rate or "0" becomes 100, so Enter without typing keeps the full price.
        if (rate.isEmpty() || rate == QStringLiteral("0"))
            m_rate->setText(QStringLiteral("100"));
        focusField(m_rate);
        return;
    }
    // The category promotion is read from the database only when promotion is on with mode 1;
    // otherwise 100 is passed.
    const double categoryRate = m_rules.pricing.promotion && m_rules.pricing.promotionMode == 1
                                    ? CategoryPromotionRate(m_dm.db(), goods->attribute, goods->category)
                                    : 100.0;
    const OpResult added = m_ticket.addPriced(m_rules, *goods, q, m_giftSwitch->isChecked(), categoryRate);
    if (!added) {
        showRefusal(added);
        return;
    }
    // True marks an appended line rather than a changed last one.
    linesChanged(true);
}

void TfrmSale::linesChanged(bool added)
{
    // The model is told first, so the base class works with a view that already shows the change.
    if (added)
        m_model->appended();
    else
        m_model->lastChanged();
    TfrmTicketWindow::linesChanged(added);
}

void TfrmSale::enterQuantity()
{
    // With no lines, Enter in the quantity field just moves on to the goods field.
    if (m_ticket.isEmpty()) {
        focusField(m_goods);
        return;
    }
    const OpResult r = m_ticket.changeLastQuantity(m_rules, m_quantity->text());
    if (!r) {
        showRefusal(r);
        return;
    }
    linesChanged(false);
}

void TfrmSale::enterPrice()
{
    // enterTyped receives the switch the field belongs to and the ticket call that completes
    // pending goods or re-prices the last line.
    enterTyped(m_priceSwitch, [this] { return m_ticket.enterPrice(m_price->text()); });
}

void TfrmSale::enterRate()
{
    enterTyped(m_rateSwitch, [this] { return m_ticket.enterRate(m_rate->text()); });
}

void TfrmSale::removeSelectedLine()
{
    const QModelIndex current = m_view->currentIndex();
    // -1 for no current row, so the bounds test below covers both an unset index and a stale one.
    const int row = current.isValid() ? current.row() : -1;
    if (row < 0 || row >= m_ticket.lines().size())
        return;
    // The remove notifications bracket the ticket change; the bounds test above guarantees they
    // never see a row the ticket lacks.
    m_model->aboutToRemove(row);
    m_ticket.removeLine(row);
    m_model->removed(row);
    refreshTotals();
    if (!m_ticket.isEmpty())
        m_view->selectRow(std::min(row, int(m_ticket.lines().size()) - 1));
}

// ---- settlement ----

void TfrmSale::settle()
{
    if (m_ticket.isEmpty())
        return;
    // The customer display shows the total before the payment dialog opens.
    m_display->show(kDisplayTicketTotal, m_ticket.total());
    const TicketMember &m = m_ticket.member();
    // The dialog gets the total, the counts to deduct, whether the member is the walk-in, and the
    // member's balance and counts.
    TfrmSaleJZ dialog(m_dm, m_ticket.total(), m_ticket.countsTotal(), m.isWalkIn(), m.balance, m.counts, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const Settlement payment = dialog.settlement();
    const PostSaleResult posted = PostSale(m_dm, m_ticket, payment);
    if (!posted) {
        // Nothing was stored: the ticket stays as it is for another try.
        ui::showError(this, posted.status.message);
        focusField(m_goods);
        return;
    }
    // Printing follows a successful post only, so a failed print cannot undo the stored ticket.
    drawerAndReceipt([&] { return PrintSaleReceipt(m_devices, posted.record); });
    // The last-ticket values come from the posted record and the payment, both held apart from
    // m_ticket, so starting the new ticket first loses nothing.
    newTicket();
    m_labels.value(QStringLiteral("上一售单应收"))->setText(posted.record.total.toString());
    m_labels.value(QStringLiteral("上一售单现付"))->setText(payment.cash.toString());
    m_labels.value(QStringLiteral("上一售单卡付"))->setText(payment.card.toString());
    m_labels.value(QStringLiteral("上一售单找零"))->setText(payment.change.toString());
}

// ---- parked tickets ----

void TfrmSale::parkTicket()
{
    parkWith([this] { return ParkSale(m_dm, m_ticket, nullptr); });
}

void TfrmSale::fetchTicket()
{
    // FetchSale writes the parked ticket into m_ticket, so the monthly label must be set again
    // afterwards from the fetched member.
    fetchWith(kMsgFetchSaleQuestion, ParkKind::Sale,
              [this](const QString &number) { return FetchSale(m_dm, number, &m_ticket); });
    m_monthly->setVisible(m_ticket.hasMember() && m_ticket.member().monthly);
}
