#include "TfrmSale.h"
#include "TfrmSaleJZ.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/CustomerDisplay.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include "sales/DisplayFeed.h"
#include "sales/SaleReceipt.h"
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

using namespace vt;

namespace vt {

// The ticket's lines as the grid shows them: the row number, then the line's columns.
class SaleLinesModel : public QAbstractTableModel {
public:
    explicit SaleLinesModel(const SaleTicket &t, QObject *parent) : QAbstractTableModel(parent), m_ticket(t) {}

    enum Column {
        No, Goods, Barcode, AuxBarcode, Name, Attribute, Category, Price, Quantity, Amount, Retail, RetailAmount, Rate,
        Discount, Cost, Profit, Minimum, Points, Discountable, Counted, CountsTaken, Gift, ColumnCount
    };

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_ticket.lines().size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const QStringList names{
            QStringLiteral("序号"), QStringLiteral("商品编号"), QStringLiteral("商品条形码"), QStringLiteral("商品辅助条码"),
            QStringLiteral("商品名称"), QStringLiteral("商品属性"), QStringLiteral("商品类型"), QStringLiteral("单价"),
            QStringLiteral("数量"), QStringLiteral("合计金额"), QStringLiteral("原单价"), QStringLiteral("原合计金额"),
            QStringLiteral("打折率"), QStringLiteral("折让金额"), QStringLiteral("进货价"), QStringLiteral("利润"),
            QStringLiteral("最低售价"), QStringLiteral("参与积分"), QStringLiteral("参与打折"), QStringLiteral("参与计次"),
            QStringLiteral("扣计次数"), QStringLiteral("是否赠送")};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < names.size())
            return names.at(section);
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_ticket.lines().size())
            return {};
        const SaleLine &l = m_ticket.lines().at(index.row());
        const int c = index.column();
        if (role == Qt::TextAlignmentRole) {
            const bool right = c == No || (c >= Price && c <= Minimum) || c == CountsTaken;
            const bool centre = c >= Points && c != CountsTaken;
            return QVariant::fromValue(Qt::Alignment(right ? Qt::AlignRight | Qt::AlignVCenter
                                                     : centre ? Qt::AlignCenter
                                                              : Qt::AlignLeft | Qt::AlignVCenter));
        }
        if (role != Qt::DisplayRole)
            return {};
        auto mark = [](bool b) { return b ? QStringLiteral("√") : QString(); };
        switch (c) {
        case No: return index.row() + 1;
        case Goods: return l.goodsNumber;
        case Barcode: return l.barcode;
        case AuxBarcode: return l.auxBarcode;
        case Name: return l.name;
        case Attribute: return l.attribute;
        case Category: return l.category;
        case Price: return l.price.toString();
        case Quantity: return l.quantity.toString();
        case Amount: return l.amount.toString();
        case Retail: return l.retail.toString();
        case RetailAmount: return l.retailAmount.toString();
        case Rate: return l.rate;
        case Discount: return l.discountAmount.toString();
        case Cost: return l.cost.toString();
        case Profit: return l.profit.toString();
        case Minimum: return l.minimum.toString();
        case Points: return mark(l.points);
        case Discountable: return mark(l.discount);
        case Counted: return mark(l.counts);
        case CountsTaken: return QString::number(l.countsTaken);
        case Gift: return mark(l.gift);
        default: return {};
        }
    }

    void appended()
    {
        const int r = int(m_ticket.lines().size()) - 1;
        beginInsertRows({}, r, r);
        endInsertRows();
    }
    void lastChanged()
    {
        const int r = int(m_ticket.lines().size()) - 1;
        if (r >= 0)
            emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
    }
    void aboutToRemove(int r) { beginRemoveRows({}, r, r); }
    void removed(int r)
    {
        endRemoveRows();
        // The row numbers of the lines below change.
        if (r < rowCount())
            emit dataChanged(index(r, No), index(rowCount() - 1, No));
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const SaleTicket &m_ticket;
};

} // namespace vt

namespace {

const QString kZero = QStringLiteral("0.00");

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

    m_model = new SaleLinesModel(m_ticket, this);
    buildLines(m_model,
               {SaleLinesModel::AuxBarcode, SaleLinesModel::Attribute, SaleLinesModel::Category, SaleLinesModel::Cost,
                SaleLinesModel::Profit},
               SaleLinesModel::No, SaleLinesModel::Name);
    buildMemberFrame();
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
    newTicket();
}

TfrmSale::~TfrmSale() = default;

// ---- ticket ----

void TfrmSale::newTicket()
{
    QDateTime now;
    const QString number = startHeader(QStringLiteral("销售单"), &now);
    m_ticket.start(number, now, m_dm.TillNo.trimmed(), m_dm.CurrentOperatorName.trimmed());
    m_model->reset();
    showHeader(m_ticket);
    refreshTotals();
}

void TfrmSale::resetLines()
{
    m_model->reset();
}

void TfrmSale::refreshTotals()
{
    m_labels.value(QStringLiteral("总数量"))->setText(m_ticket.totalQuantity().toString());
    m_labels.value(QStringLiteral("扣计次"))->setText(QString::number(m_ticket.countsTotal()));
    m_labels.value(QStringLiteral("总额"))->setText(m_ticket.total().toString());
}

Money TfrmSale::lastLineAmount() const
{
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
    if (!m_ticket.setMember(m))
        return false;
    m_monthly->setVisible(m.monthly);
    return true;
}

void TfrmSale::memberFound(const MemberRow &row)
{
    if (refuseMemberChange())
        return;
    const OpResult status = CheckSaleMember(row);
    if (!status) {
        memberRefused(status.message);
        return;
    }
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
    const OpResult entry = checkEntry(&q);
    if (!entry) {
        showRefusal(entry);
        return;
    }
    try {
        // A cancelled item named exactly by an earlier term is still found, and then
        // refused as cancelled below.
        GoodsQuery query = FindGoodsSql(m_dm, m_goods->text());
        query.append(QStringLiteral(" AND 是否注销=?"), {false});
        const QString number = findGoods(query, kMsgSaleGoodsNotFound);
        if (!number.isEmpty())
            enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSale::pickGoods()
{
    pickFrom(GoodsQuery(QStringLiteral("是否注销=?"), {false}));
}

void TfrmSale::enterGoodsNumber(const QString &number, Quantity q)
{
    const auto goods = LoadGoods(m_dm.db(), number);
    if (!goods) {
        showRefusal(OpResult::fail(kMsgSaleGoodsNotFound, kSaleFieldGoods));
        return;
    }
    const bool typed = m_priceSwitch->isChecked() || m_rateSwitch->isChecked();
    const OpResult check = m_ticket.checkGoods(m_rules, *goods, q, !typed && !m_giftSwitch->isChecked());
    if (!check) {
        showRefusal(check);
        return;
    }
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
        if (rate.isEmpty() || rate == QStringLiteral("0"))
            m_rate->setText(QStringLiteral("100"));
        focusField(m_rate);
        return;
    }
    const double categoryRate = m_rules.pricing.promotion && m_rules.pricing.promotionMode == 1
                                    ? CategoryPromotionRate(m_dm.db(), goods->attribute, goods->category)
                                    : 100.0;
    const OpResult added = m_ticket.addPriced(m_rules, *goods, q, m_giftSwitch->isChecked(), categoryRate);
    if (!added) {
        showRefusal(added);
        return;
    }
    linesChanged(true);
}

void TfrmSale::linesChanged(bool added)
{
    if (added)
        m_model->appended();
    else
        m_model->lastChanged();
    TfrmTicketWindow::linesChanged(added);
}

void TfrmSale::enterQuantity()
{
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
    enterTyped(m_priceSwitch, [this] { return m_ticket.enterPrice(m_price->text()); });
}

void TfrmSale::enterRate()
{
    enterTyped(m_rateSwitch, [this] { return m_ticket.enterRate(m_rate->text()); });
}

void TfrmSale::removeSelectedLine()
{
    const QModelIndex current = m_view->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    if (row < 0 || row >= m_ticket.lines().size())
        return;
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
    m_display->show(kDisplayTicketTotal, m_ticket.total());
    const TicketMember &m = m_ticket.member();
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
    drawerAndReceipt([&] { return PrintSaleReceipt(m_devices, posted.record); });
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
    fetchWith(kMsgFetchSaleQuestion, ParkKind::Sale,
              [this](const QString &number) { return FetchSale(m_dm, number, &m_ticket); });
    m_monthly->setVisible(m_ticket.hasMember() && m_ticket.member().monthly);
}
