#include "TfrmSaleBack.h"
#include "TfrmSaleBackJZ.h"
#include "TfrmSaleUp.h"
#include "app/Commands.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "devices/CustomerDisplay.h"
#include "devices/Receipt.h"
#include "framework/Database.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/TfrmInput.h"
#include "members/widgets/MemberFrame.h"
#include "sales/DisplayFeed.h"
#include "sales/ParkedTickets.h"
#include "sales/SaleReceipt.h"
#include "stock/GoodsLookup.h"
#include "stock/TfrmInfoSel.h"
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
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

QLabel *valueLabel(QWidget *parent, const QString &name, bool big = false)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(big ? 150 : 90);
    l->setStyleSheet(big ? QStringLiteral("QLabel { color: #c00000; background: #fff6d5; font-weight: bold; font-size: 20pt; }")
                         : QStringLiteral("QLabel { background: palette(base); }"));
    return l;
}

MemberRow shownRow(const TicketMember &m)
{
    return {{QStringLiteral("编号"), m.number},          {QStringLiteral("卡号"), m.card},
            {QStringLiteral("姓名"), m.name},            {QStringLiteral("类型"), m.type},
            {QStringLiteral("级别"), m.level},           {QStringLiteral("卡内金额"), m.balance.toDouble()},
            {QStringLiteral("卡内次数"), qint64(m.counts)}, {QStringLiteral("积分"), m.points}};
}

} // namespace

TfrmSaleBack::TfrmSaleBack(TDM &dm, CommandHost *host, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_host(host), m_devices(DeviceSettings::from(dm)), m_rules(PricingRules::from(dm.params))
{
    setObjectName(QStringLiteral("TfrmSaleBack"));
    setWindowTitle(QStringLiteral("商品退售管理"));

    m_model = new ReturnLinesModel(m_ticket, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("lines"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->horizontalHeader()->setStretchLastSection(true);
    for (int c : {ReturnLinesModel::AuxBarcode, ReturnLinesModel::Attribute, ReturnLinesModel::Category,
                  ReturnLinesModel::Cost, ReturnLinesModel::Profit})
        m_view->setColumnHidden(c, true);
    m_view->setColumnWidth(ReturnLinesModel::No, 44);
    m_view->setColumnWidth(ReturnLinesModel::Name, 200);

    const QList<MemberFrame::PanelField> panel{
        {QStringLiteral("编号:"), QStringLiteral("编号")},   {QStringLiteral("卡号:"), QStringLiteral("卡号")},
        {QStringLiteral("姓名:"), QStringLiteral("姓名")},   {QStringLiteral("类型:"), QStringLiteral("类型")},
        {QStringLiteral("级别:"), QStringLiteral("级别")},   {QStringLiteral("卡内金额:"), QStringLiteral("卡内金额"), true},
        {QStringLiteral("卡内次数:"), QStringLiteral("卡内次数")}, {QStringLiteral("积分:"), QStringLiteral("积分")},
    };
    m_frame = new MemberFrame(dm, QString(), this, panel);
    m_frame->panel()->setTitle(QStringLiteral("会员信息"));

    auto *entry = new QGroupBox(QStringLiteral("退货录入"), this);
    auto *eg = new QGridLayout(entry);
    auto *goodsLabel = new QLabel(QStringLiteral("商品或单号【F3】："), entry);
    m_goods = new QLineEdit(entry);
    m_goods->setObjectName(QStringLiteral("goods"));
    m_goods->setPlaceholderText(QStringLiteral("[商品/销售单号 回车]"));
    m_goods->setMinimumWidth(200);
    goodsLabel->setBuddy(m_goods);
    m_goodsPick = new QToolButton(entry);
    m_goodsPick->setObjectName(QStringLiteral("goodsPick"));
    m_goodsPick->setText(QStringLiteral("…"));
    m_goodsPick->setFocusPolicy(Qt::NoFocus);
    m_goodsPick->setToolTip(QStringLiteral("商品信息列表"));
    auto *qtyLabel = new QLabel(QStringLiteral("数　量【F4】:"), entry);
    m_quantity = new QLineEdit(QStringLiteral("1"), entry);
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_quantity->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_quantity->setMaximumWidth(90);
    qtyLabel->setBuddy(m_quantity);
    m_priceSwitch = new QCheckBox(QStringLiteral("退货单价【F6】￥:"), entry);
    m_priceSwitch->setObjectName(QStringLiteral("priceSwitch"));
    m_price = new QLineEdit(entry);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_price->setMaximumWidth(100);
    m_rateSwitch = new QCheckBox(QStringLiteral("退货折率【F7】%:"), entry);
    m_rateSwitch->setObjectName(QStringLiteral("rateSwitch"));
    m_rate = new QLineEdit(entry);
    m_rate->setObjectName(QStringLiteral("rate"));
    m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_rate->setMaximumWidth(80);
    auto *numberKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    m_price->setValidator(numberKeys);
    m_rate->setValidator(numberKeys);
    for (QCheckBox *b : {m_priceSwitch, m_rateSwitch})
        b->setFocusPolicy(Qt::NoFocus);
    QFont entryFont = m_goods->font();
    entryFont.setPointSizeF(entryFont.pointSizeF() * 1.3);
    m_goods->setFont(entryFont);
    m_quantity->setFont(entryFont);
    eg->addWidget(goodsLabel, 0, 0);
    eg->addWidget(m_goods, 0, 1);
    eg->addWidget(m_goodsPick, 0, 2);
    eg->addWidget(qtyLabel, 0, 3);
    eg->addWidget(m_quantity, 0, 4);
    eg->addWidget(m_priceSwitch, 0, 5);
    eg->addWidget(m_price, 0, 6);
    eg->addWidget(m_rateSwitch, 0, 7);
    eg->addWidget(m_rate, 0, 8);
    eg->setColumnStretch(1, 1);

    auto addValue = [this](QGridLayout *g, int row, int col, const QString &caption, const QString &name, bool big = false) {
        auto *cap = new QLabel(caption, g->parentWidget());
        QLabel *v = valueLabel(g->parentWidget(), name, big);
        g->addWidget(cap, row, col, Qt::AlignRight);
        g->addWidget(v, row, col + 1);
        m_labels.insert(name, v);
        return v;
    };
    auto *totals = new QGroupBox(QStringLiteral("本单合计"), this);
    auto *tg = new QGridLayout(totals);
    addValue(tg, 0, 0, QStringLiteral("总数量:"), QStringLiteral("总数量"));
    addValue(tg, 1, 0, QStringLiteral("总　额:"), QStringLiteral("总额"), true);
    auto *header = new QGroupBox(QStringLiteral("单据信息"), this);
    auto *hg = new QGridLayout(header);
    addValue(hg, 0, 0, QStringLiteral("单号:"), QStringLiteral("单号"));
    addValue(hg, 1, 0, QStringLiteral("时间:"), QStringLiteral("时间"));
    addValue(hg, 0, 2, QStringLiteral("收款机:"), QStringLiteral("收款机"));
    addValue(hg, 1, 2, QStringLiteral("收银员:"), QStringLiteral("收银员"));
    for (const char *n : {"单号", "时间", "收款机", "收银员"})
        m_labels.value(QString::fromUtf8(n))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *last = new QGroupBox(QStringLiteral("上一退单"), this);
    auto *lg = new QGridLayout(last);
    addValue(lg, 0, 0, QStringLiteral("应退:"), QStringLiteral("上一退单应退"));
    addValue(lg, 1, 0, QStringLiteral("付现:"), QStringLiteral("上一退单付现"));
    addValue(lg, 1, 2, QStringLiteral("返卡:"), QStringLiteral("上一退单返卡"));
    for (const char *n : {"上一退单应退", "上一退单付现", "上一退单返卡"})
        m_labels.value(QString::fromUtf8(n))->setText(kZero);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(totals, 3);
    bottom->addWidget(header, 4);
    bottom->addWidget(last, 3);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(m_view, 1);
    left->addWidget(m_frame);
    left->addWidget(entry);
    left->addLayout(bottom);

    buildCommands();
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addLayout(left, 1);
    lay->addWidget(buildCommandPanel());

    connect(m_frame, &MemberFrame::memberFound, this, &TfrmSaleBack::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] {
        if (refuseMemberChange())
            return;
        ui::showError(this, kMsgMemberNotFound);
        clearMember();
        m_frame->focusMemberField();
    });
    connect(m_goods, &QLineEdit::returnPressed, this, &TfrmSaleBack::enterGoods);
    connect(m_goodsPick, &QToolButton::clicked, this, &TfrmSaleBack::pickGoods);
    connect(m_quantity, &QLineEdit::returnPressed, this, &TfrmSaleBack::enterQuantity);
    connect(m_price, &QLineEdit::returnPressed, this, &TfrmSaleBack::enterPrice);
    connect(m_rate, &QLineEdit::returnPressed, this, &TfrmSaleBack::enterRate);
    for (QCheckBox *b : {m_priceSwitch, m_rateSwitch})
        connect(b, &QCheckBox::toggled, this, [this, b](bool on) {
            m_ticket.clearPending();
            if (on)
                toggleSwitch(b);
        });

    setTabOrder(m_frame->memberEdit(), m_goods);
    setTabOrder(m_goods, m_quantity);
    setTabOrder(m_quantity, m_price);
    setTabOrder(m_price, m_rate);
    setTabOrder(m_rate, m_view);
    ui::PrepareForm(this);
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    m_display = std::make_unique<DisplayFeed>(m_devices, this, [this](const QString &m) { ui::showError(this, m); });
    setMinimumSize(1000, 540);
    resize(1340, 600);
    newTicket();
}

TfrmSaleBack::~TfrmSaleBack() = default;

void TfrmSaleBack::buildCommands()
{
    auto local = [this](const QString &caption, const QKeySequence &key, std::function<void()> run) {
        m_commands.append(Command{caption, key, QString(), std::move(run)});
    };
    auto window = [this](const QString &caption, const QKeySequence &key, const QString &menuCommand) {
        m_commands.append(Command{caption, key, menuCommand, [this, menuCommand] {
                                      if (m_host)
                                          m_host->runCommand(menuCommand);
                                  }});
    };
    window(QStringLiteral("查询商品档案　　【Ctrl+F1】"), QKeySequence(Qt::CTRL | Qt::Key_F1), QStringLiteral("商品信息报表"));
    window(QStringLiteral("查询会员档案　　【Ctrl+F2】"), QKeySequence(Qt::CTRL | Qt::Key_F2), QStringLiteral("会员档案"));
    window(QStringLiteral("会员充值管理　　【Ctrl+F3】"), QKeySequence(Qt::CTRL | Qt::Key_F3), QStringLiteral("会员充值管理"));
    window(QStringLiteral("会员充次管理　　【Ctrl+F4】"), QKeySequence(Qt::CTRL | Qt::Key_F4), QStringLiteral("会员充次管理"));
    window(QStringLiteral("会员积分送礼　　【Ctrl+F5】"), QKeySequence(Qt::CTRL | Qt::Key_F5), QStringLiteral("会员积分送礼管理"));
    window(QStringLiteral("会员押金处理　　【Ctrl+F6】"), QKeySequence(Qt::CTRL | Qt::Key_F6), QStringLiteral("会员办卡押金处理"));
    local(QStringLiteral("无卡会员　　　　【Home】"), QKeySequence(Qt::Key_Home), [this] { walkIn(); });
    local(QStringLiteral("读会员卡　　　　【F1】"), QKeySequence(Qt::Key_F1), [this] {
        if (m_frame->readButton()->isEnabled())
            m_frame->readButton()->click();
    });
    local(QStringLiteral("有卡会员　　　　【F2】"), QKeySequence(Qt::Key_F2), [this] { m_frame->focusMemberField(); });
    local(QStringLiteral("商品或单号　　　【F3】"), QKeySequence(Qt::Key_F3), [this] { focusField(m_goods); });
    local(QStringLiteral("数　　量　　　　【F4】"), QKeySequence(Qt::Key_F4), [this] { focusField(m_quantity); });
    local(QStringLiteral("赠品退货　　　　【F5】"), QKeySequence(Qt::Key_F5), [this] {
        // A gift comes back for nothing: the return price is 0.00.
        const QSignalBlocker block(m_priceSwitch);
        m_priceSwitch->setChecked(true);
        toggleSwitch(m_priceSwitch);
        m_price->setText(kZero);
    });
    local(QStringLiteral("指定退货单价　　【F6】"), QKeySequence(Qt::Key_F6), [this] { m_priceSwitch->toggle(); });
    local(QStringLiteral("指定退货折率　　【F7】"), QKeySequence(Qt::Key_F7), [this] { m_rateSwitch->toggle(); });
    local(QStringLiteral("移到退货列表　　【F8】"), QKeySequence(Qt::Key_F8), [this] {
        m_view->setFocus(Qt::ShortcutFocusReason);
        if (!m_ticket.isEmpty())
            m_view->selectRow(int(m_ticket.lines().size()) - 1);
    });
    local(QStringLiteral("取消被选商品　　【F9】"), QKeySequence(Qt::Key_F9), [this] { removeSelectedLine(); });
    local(QStringLiteral("退　　款　　　　【F10】"), QKeySequence(Qt::Key_F10), [this] { settle(); });
    local(QStringLiteral("取消当前退单　　【Del】"), QKeySequence(Qt::Key_Delete), [this] { cancelTicket(); });
    local(QStringLiteral("挂　　单　　　　【Ctrl + U】"), QKeySequence(Qt::CTRL | Qt::Key_U), [this] { parkTicket(); });
    local(QStringLiteral("取　　单　　　　【Ctrl + G】"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { fetchTicket(); });
    local(QStringLiteral("打开钱箱　　　　【End】"), QKeySequence(Qt::Key_End), [this] {
        const OpResult r = OpenCashDrawer(m_devices);
        if (!r)
            ui::showError(this, r.message.isEmpty() ? kCashDrawerMissing : r.message);
    });
    window(QStringLiteral("今日已结退单　　【Ctrl + F】"), QKeySequence(Qt::CTRL | Qt::Key_F), QStringLiteral("今日销售退货信息报表"));
    window(QStringLiteral("离开锁屏　　　　【Ctrl + K】"), QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("离开挂起"));
    local(QStringLiteral("取消表格格线　　【Ctrl + T】"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        const bool show = !m_view->showGrid();
        m_view->setShowGrid(show);
        if (QPushButton *b = commandButton(QStringLiteral("取消表格格线　　【Ctrl + T】")))
            b->setText(show ? QStringLiteral("取消表格格线　　【Ctrl + T】") : QStringLiteral("显示表格格线　　【Ctrl + T】"));
    });
    window(QStringLiteral("销售管理　　　　【Ctrl + S】"), QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("销售管理"));
    window(QStringLiteral("进货管理　　　　【Ctrl + I】"), QKeySequence(Qt::CTRL | Qt::Key_I), QStringLiteral("进货管理"));
    window(QStringLiteral("退货管理　　　　【Ctrl + O】"), QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("退货管理"));
    local(QStringLiteral("退出退售窗口　　【Esc】"), QKeySequence(Qt::Key_Escape), [this] { close(); });
}

QWidget *TfrmSaleBack::buildCommandPanel()
{
    auto *box = new QGroupBox(QStringLiteral("操作"), this);
    box->setObjectName(QStringLiteral("commands"));
    auto *v = new QVBoxLayout(box);
    v->setSpacing(1);
    v->setContentsMargins(4, 6, 4, 4);
    const CommandTable &table = CommandTable::installed();
    for (Command &c : m_commands) {
        auto *b = new QPushButton(c.caption, box);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 6px; }"));
        b->setFixedHeight(21);
        c.button = b;
        if (!c.menuCommand.isEmpty()) {
            const vt::Command *menu = m_host ? table.find(c.menuCommand) : nullptr;
            if (!menu) {
                b->hide();
            } else {
                bool allowed = menu->rights.isEmpty();
                for (const QString &r : menu->rights)
                    allowed = allowed || m_dm.HasRight(r);
                b->setEnabled(allowed);
            }
        }
        const auto run = c.run;
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        v->addWidget(b);
    }
    v->addStretch();
    return box;
}

QPushButton *TfrmSaleBack::commandButton(const QString &caption) const
{
    for (const Command &c : m_commands)
        if (c.caption == caption)
            return c.button;
    return nullptr;
}

QLabel *TfrmSaleBack::panelLabel(const QString &name) const
{
    return m_labels.value(name);
}

bool TfrmSaleBack::runKey(const QKeySequence &key)
{
    for (const Command &c : m_commands) {
        if (c.key != key)
            continue;
        if (!c.menuCommand.isEmpty() && c.button->isHidden())
            return true;
        c.run();
        return true;
    }
    return false;
}

bool TfrmSaleBack::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            auto *k = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
            if (k->key() != Qt::Key_unknown && runKey(QKeySequence(QKeyCombination(mods, Qt::Key(k->key())))))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSaleBack::closeEvent(QCloseEvent *event)
{
    if (!m_ticket.isEmpty() && !ui::askYesNo(this, kMsgReturnCloseQuestion)) {
        event->ignore();
        return;
    }
    m_frame->stopReading();
    QWidget::closeEvent(event);
}

// ---- ticket ----

void TfrmSaleBack::newTicket()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString number;
    try {
        number = NewTicketNumber(m_dm.db(), m_dm.CurrentOperatorNo, m_dm.TillNo, now, QStringLiteral("退货单"));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        number = QStringLiteral("NO.") + m_dm.CurrentOperatorNo.trimmed() + m_dm.TillNo.trimmed() +
                 now.toString(QStringLiteral("yyMMddhhmmss"));
    }
    m_ticket.start(number, now, m_dm.TillNo.trimmed(), m_dm.CurrentOperatorName.trimmed());
    m_model->reset();
    clearMember();
    m_goods->clear();
    m_rate->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_frame->memberEdit()->clear();
    {
        // The return price switch is on at every new return ticket.
        const QSignalBlocker a(m_priceSwitch), b(m_rateSwitch);
        m_priceSwitch->setChecked(true);
        m_rateSwitch->setChecked(false);
    }
    m_price->clear();
    m_labels.value(QStringLiteral("单号"))->setText(number);
    m_labels.value(QStringLiteral("时间"))->setText(dateTimeText(now));
    m_labels.value(QStringLiteral("收款机"))->setText(m_ticket.till);
    m_labels.value(QStringLiteral("收银员"))->setText(m_ticket.cashier);
    refreshTotals();
    m_frame->focusMemberField();
}

void TfrmSaleBack::refreshTotals()
{
    m_labels.value(QStringLiteral("总数量"))->setText(m_ticket.totalQuantity().toString());
    m_labels.value(QStringLiteral("总额"))->setText(m_ticket.total().toString());
}

void TfrmSaleBack::cancelTicket()
{
    if (!m_ticket.isEmpty() && !ui::askYesNo(this, kMsgReturnCancelTicket))
        return;
    newTicket();
}

// ---- member ----

bool TfrmSaleBack::refuseMemberChange()
{
    if (m_ticket.isEmpty())
        return false;
    ui::showError(this, kMsgReturnMemberSwitch);
    focusField(m_goods);
    return true;
}

void TfrmSaleBack::clearMember()
{
    m_ticket.clearMember();
    m_frame->clearMember();
}

void TfrmSaleBack::memberFound(const MemberRow &row)
{
    // Members of any status may bring goods back.
    if (refuseMemberChange())
        return;
    const QString number = row.value(QStringLiteral("编号")).toString().trimmed();
    const QVariant stored = row.value(QStringLiteral("密码"));
    if (MemberHasPassword(stored) && TfrmInput::ask(&m_dm.db(), number, stored, this) != QStringLiteral("OK")) {
        clearMember();
        m_frame->focusMemberField();
        return;
    }
    const QString notice = SaleDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    try {
        acceptMember(SaleMemberFromRow(m_dm.db(), row), row);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        clearMember();
    }
}

void TfrmSaleBack::acceptMember(const TicketMember &m, const MemberRow &row)
{
    if (!m_ticket.setMember(m)) {
        refuseMemberChange();
        return;
    }
    m_frame->showMember(row);
    m_frame->memberEdit()->clear();
    focusField(m_goods);
}

void TfrmSaleBack::walkIn()
{
    if (refuseMemberChange())
        return;
    try {
        const TicketMember m = WalkInMember(m_dm.db());
        acceptMember(m, shownRow(m));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSaleBack::showMemberOf(const TicketMember &m)
{
    try {
        const MemberRow row = m.isWalkIn() ? MemberRow() : FindMember(m_dm.db(), m.number);
        m_frame->showMember(row.isEmpty() ? shownRow(m) : row);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

// ---- goods or ticket ----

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
                m_model->reset();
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
        const OpResult entry = m_ticket.checkEntry(m_quantity->text(), &q);
        if (!entry) {
            showRefusal(entry);
            return;
        }
        const GoodsQuery query = FindGoodsSql(m_dm, text);
        const QStringList numbers = goodsNumbers(m_dm.db(), query, 2);
        if (numbers.isEmpty()) {
            showRefusal(OpResult::fail(kMsgReturnGoodsNotFound, kSaleFieldGoods));
            return;
        }
        QString number = numbers.first();
        if (numbers.size() > 1) {
            number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, query, m_goods));
            if (number.isEmpty()) {
                focusField(m_goods);
                return;
            }
        }
        enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSaleBack::pickGoods()
{
    Quantity q;
    const OpResult entry = m_ticket.checkEntry(m_quantity->text(), &q);
    if (!entry) {
        showRefusal(entry);
        return;
    }
    const GoodsQuery all(QStringLiteral("是否注销=? AND 属性<>?"), {false, QStringLiteral("服务类")});
    const QString number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, all, m_goodsPick));
    if (number.isEmpty())
        return;
    m_goods->setText(number);
    try {
        enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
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
    m_model->reset();
    linesChanged(true);
}

void TfrmSaleBack::linesChanged(bool added)
{
    refreshTotals();
    const int last = int(m_ticket.lines().size()) - 1;
    if (last >= 0) {
        m_view->selectRow(last);
        m_view->scrollTo(m_model->index(last, 0));
        if (added)
            m_display->show(kDisplayLineAmount, m_ticket.lines().at(last).line.amount);
    }
    if (added)
        m_price->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_goods->clear();
    focusField(m_goods);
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
    m_model->reset();
    linesChanged(false);
}

void TfrmSaleBack::enterPrice()
{
    if (!m_priceSwitch->isChecked() && m_ticket.isPending())
        return;
    const int before = int(m_ticket.lines().size());
    const OpResult r = m_ticket.enterPrice(m_price->text());
    if (!r) {
        showRefusal(r);
        return;
    }
    if (!m_ticket.isEmpty()) {
        m_model->reset();
        linesChanged(int(m_ticket.lines().size()) > before);
    }
}

void TfrmSaleBack::enterRate()
{
    if (!m_rateSwitch->isChecked() && m_ticket.isPending())
        return;
    const int before = int(m_ticket.lines().size());
    const OpResult r = m_ticket.enterRate(m_rate->text());
    if (!r) {
        showRefusal(r);
        return;
    }
    if (!m_ticket.isEmpty()) {
        m_model->reset();
        linesChanged(int(m_ticket.lines().size()) > before);
    }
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

void TfrmSaleBack::toggleSwitch(QCheckBox *which)
{
    for (QCheckBox *b : {m_priceSwitch, m_rateSwitch}) {
        if (b == which)
            continue;
        const QSignalBlocker block(b);
        b->setChecked(false);
    }
    if (which != m_priceSwitch)
        m_price->clear();
    if (which != m_rateSwitch)
        m_rate->clear();
}

void TfrmSaleBack::focusField(QLineEdit *e)
{
    e->setFocus(Qt::ShortcutFocusReason);
    e->selectAll();
}

void TfrmSaleBack::showRefusal(const OpResult &r)
{
    ui::showError(this, r.message);
    if (r.field == kSaleFieldMember)
        m_frame->focusMemberField();
    else if (r.field == kSaleFieldQuantity)
        focusField(m_quantity);
    else if (r.field == kSaleFieldPrice)
        focusField(m_price);
    else if (r.field == kSaleFieldRate)
        focusField(m_rate);
    else
        focusField(m_goods);
}

// ---- parked tickets ----

void TfrmSaleBack::parkTicket()
{
    if (m_ticket.isEmpty() || !ui::askYesNo(this, kMsgParkQuestion))
        return;
    const OpResult r = ParkReturn(m_dm, m_ticket, nullptr);
    if (!r) {
        ui::showError(this, r.message);
        return;
    }
    newTicket();
}

void TfrmSaleBack::fetchTicket()
{
    if (!m_ticket.isEmpty() && !ui::askYesNo(this, kMsgFetchReturnQuestion))
        return;
    const QString number = TfrmSaleUp::pick(m_dm, ParkKind::Return, this);
    if (number.isEmpty())
        return;
    newTicket();
    const OpResult r = FetchReturn(m_dm, number, &m_ticket);
    m_model->reset();
    if (!r) {
        ui::showError(this, r.message);
        newTicket();
        return;
    }
    showMemberOf(m_ticket.member());
    refreshTotals();
    if (!m_ticket.isEmpty())
        m_view->selectRow(int(m_ticket.lines().size()) - 1);
    focusField(m_goods);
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
    // Stored: the drawer and the receipt follow and never undo it.
    const OpResult drawer = OpenCashDrawer(m_devices);
    if (!drawer)
        ui::showError(this, drawer.message.isEmpty() ? kCashDrawerMissing : drawer.message);
    const OpResult printed = PrintReturnReceipt(m_devices, posted.record);
    if (!printed && !printed.message.isEmpty())
        ui::showError(this, printed.message);
    newTicket();
    m_labels.value(QStringLiteral("上一退单应退"))->setText(posted.record.total.toString());
    m_labels.value(QStringLiteral("上一退单付现"))->setText(payment.cash.toString());
    m_labels.value(QStringLiteral("上一退单返卡"))->setText(payment.card.toString());
}
