#include "TfrmSaleBack.h"
#include "TfrmSaleBackJZ.h"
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

// The return ticket's lines as the grid shows them.
class ReturnLinesModel : public QAbstractTableModel {
public:
    explicit ReturnLinesModel(const ReturnTicket &t, QObject *parent) : QAbstractTableModel(parent), m_ticket(t) {}

    enum Column {
        No, Goods, Barcode, AuxBarcode, Name, Attribute, Category, Price, Quantity, Amount, Retail, RetailAmount, Cost,
        Profit, Points, Discountable, Counted, ColumnCount
    };

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_ticket.lines().size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const QStringList names{
            QStringLiteral("序号"), QStringLiteral("商品编号"), QStringLiteral("商品条形码"), QStringLiteral("商品辅助条码"),
            QStringLiteral("商品名称"), QStringLiteral("商品属性"), QStringLiteral("商品类型"), QStringLiteral("单价"),
            QStringLiteral("数量"), QStringLiteral("合计金额"), QStringLiteral("原零售价"), QStringLiteral("原合计金额"),
            QStringLiteral("进货价"), QStringLiteral("减少利润"), QStringLiteral("参与积分"), QStringLiteral("参与打折"),
            QStringLiteral("参与计次")};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < names.size())
            return names.at(section);
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_ticket.lines().size())
            return {};
        const SaleLine &l = m_ticket.lines().at(index.row()).line;
        const int c = index.column();
        if (role == Qt::TextAlignmentRole) {
            const bool right = c == No || (c >= Price && c <= Profit);
            const bool centre = c >= Points;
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
        case Cost: return l.cost.toString();
        case Profit: return l.profit.toString();
        case Points: return mark(l.points);
        case Discountable: return mark(l.discount);
        case Counted: return mark(l.counts);
        default: return {};
        }
    }

    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const ReturnTicket &m_ticket;
};

} // namespace vt

namespace {

const QString kZero = QStringLiteral("0.00");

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

TfrmSaleBack::TfrmSaleBack(TDM &dm, CommandHost *host, QWidget *parent)
    : TfrmTicketWindow(dm, host, returnTexts(), parent), m_rules(PricingRules::from(dm.params))
{
    setObjectName(QStringLiteral("TfrmSaleBack"));

    m_model = new ReturnLinesModel(m_ticket, this);
    buildLines(m_model,
               {ReturnLinesModel::AuxBarcode, ReturnLinesModel::Attribute, ReturnLinesModel::Category,
                ReturnLinesModel::Cost, ReturnLinesModel::Profit},
               ReturnLinesModel::No, ReturnLinesModel::Name);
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
    newTicket();
}

TfrmSaleBack::~TfrmSaleBack() = default;

// ---- ticket ----

void TfrmSaleBack::newTicket()
{
    QDateTime now;
    const QString number = startHeader(QStringLiteral("退货单"), &now);
    m_ticket.start(number, now, m_dm.TillNo.trimmed(), m_dm.CurrentOperatorName.trimmed());
    m_model->reset();
    showHeader(m_ticket);
    // The return price switch is on at every new return ticket.
    const QSignalBlocker block(m_priceSwitch);
    m_priceSwitch->setChecked(true);
    refreshTotals();
}

void TfrmSaleBack::resetLines()
{
    m_model->reset();
}

void TfrmSaleBack::refreshTotals()
{
    m_labels.value(QStringLiteral("总数量"))->setText(m_ticket.totalQuantity().toString());
    m_labels.value(QStringLiteral("总额"))->setText(m_ticket.total().toString());
}

Money TfrmSaleBack::lastLineAmount() const
{
    return m_ticket.lines().isEmpty() ? Money() : m_ticket.lines().last().line.amount;
}

// ---- member ----

bool TfrmSaleBack::setTicketMember(const TicketMember &m)
{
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
    if (!m_ticket.hasMember()) {
        showRefusal(OpResult::fail(kMsgReturnNoMember, kSaleFieldMember));
        return;
    }
    const QString text = m_goods->text().trimmed();
    if (text.isEmpty())
        return;
    try {
        bool found = false;
        QStringList services;
        const QList<ReturnLine> lines = LoadReturnableLines(m_dm.db(), text, &found, &services);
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
        const OpResult entry = checkEntry(&q);
        if (!entry) {
            showRefusal(entry);
            return;
        }
        const QString number = findGoods(FindGoodsSql(m_dm, text), kMsgReturnGoodsNotFound);
        if (!number.isEmpty())
            enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSaleBack::pickGoods()
{
    pickFrom(GoodsQuery(QStringLiteral("是否注销=? AND 属性<>?"), {false, QStringLiteral("服务类")}));
}

void TfrmSaleBack::enterGoodsNumber(const QString &number, Quantity q)
{
    const auto goods = LoadGoods(m_dm.db(), number);
    if (!goods) {
        showRefusal(OpResult::fail(kMsgReturnGoodsNotFound, kSaleFieldGoods));
        return;
    }
    if (goods->isService()) {
        showRefusal(OpResult::fail(kMsgReturnService, kSaleFieldGoods));
        return;
    }
    if (m_priceSwitch->isChecked()) {
        m_ticket.setPending(*goods, q);
        // A gift return keeps its 0.00; otherwise the retail price is offered.
        if (m_price->text().trimmed() != kZero)
            m_price->setText(goods->retail.toString());
        focusField(m_price);
        return;
    }
    if (m_rateSwitch->isChecked()) {
        m_ticket.setPending(*goods, q);
        m_rate->setText(QStringLiteral("100"));
        focusField(m_rate);
        return;
    }
    const double categoryRate = m_rules.promotion && m_rules.promotionMode == 1
                                    ? CategoryPromotionRate(m_dm.db(), goods->attribute, goods->category)
                                    : 100.0;
    const OpResult added = m_ticket.addPriced(m_rules, *goods, q, categoryRate);
    if (!added) {
        showRefusal(added);
        return;
    }
    linesChanged(true);
}

void TfrmSaleBack::linesChanged(bool added)
{
    m_model->reset();
    if (added)
        m_price->clear();
    TfrmTicketWindow::linesChanged(added);
}

void TfrmSaleBack::enterQuantity()
{
    if (m_ticket.isEmpty()) {
        focusField(m_goods);
        return;
    }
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
    fetchWith(kMsgFetchReturnQuestion, ParkKind::Return,
              [this](const QString &number) { return FetchReturn(m_dm, number, &m_ticket); });
}

// ---- settlement ----

void TfrmSaleBack::settle()
{
    if (m_ticket.isEmpty())
        return;
    m_display->show(kDisplayTicketTotal, m_ticket.total());
    const TicketMember &m = m_ticket.member();
    TfrmSaleBackJZ dialog(m_ticket.total(), m.isWalkIn(), m.balance, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ReturnSettlement payment = dialog.settlement();
    const PostReturnResult posted = PostReturn(m_dm, m_ticket, payment);
    if (!posted) {
        showRefusal(posted.status);
        return;
    }
    drawerAndReceipt([&] { return PrintReturnReceipt(m_devices, posted.record); });
    newTicket();
    m_labels.value(QStringLiteral("上一退单应退"))->setText(posted.record.total.toString());
    m_labels.value(QStringLiteral("上一退单付现"))->setText(payment.cash.toString());
    m_labels.value(QStringLiteral("上一退单返卡"))->setText(payment.card.toString());
}
