#include "TfrmSale.h"
#include "TfrmSaleJZ.h"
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
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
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

} // namespace

TfrmSale::TfrmSale(TDM &dm, CommandHost *host, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_host(host), m_devices(DeviceSettings::from(dm)), m_rules(TicketRules::from(dm.params))
{
    setObjectName(QStringLiteral("TfrmSale"));
    setWindowTitle(QStringLiteral("商品销售管理"));

    // --- the lines ---
    m_model = new SaleLinesModel(m_ticket, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("lines"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->horizontalHeader()->setStretchLastSection(true);
    for (int c : {SaleLinesModel::AuxBarcode, SaleLinesModel::Attribute, SaleLinesModel::Category, SaleLinesModel::Cost,
                  SaleLinesModel::Profit})
        m_view->setColumnHidden(c, true);
    m_view->setColumnWidth(SaleLinesModel::No, 44);
    m_view->setColumnWidth(SaleLinesModel::Name, 200);
    QFont gridFont = m_view->font();
    gridFont.setPointSizeF(gridFont.pointSizeF() * 1.1);
    m_view->setFont(gridFont);

    // --- member ---
    const QList<MemberFrame::PanelField> panel{
        {QStringLiteral("编号:"), QStringLiteral("编号")},
        {QStringLiteral("卡号:"), QStringLiteral("卡号")},
        {QStringLiteral("姓名:"), QStringLiteral("姓名")},
        {QStringLiteral("类型:"), QStringLiteral("类型")},
        {QStringLiteral("级别:"), QStringLiteral("级别")},
        {QStringLiteral("卡内金额:"), QStringLiteral("卡内金额"), true},
        {QStringLiteral("卡内次数:"), QStringLiteral("卡内次数")},
        {QStringLiteral("积分:"), QStringLiteral("积分")},
    };
    m_frame = new MemberFrame(dm, QString(), this, panel);
    m_frame->panel()->setTitle(QStringLiteral("会员信息"));
    m_monthly = new QLabel(QStringLiteral("会员属性：包月会员"), this);
    m_monthly->setObjectName(QStringLiteral("monthly"));
    m_monthly->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    m_monthly->hide();
    m_labels.insert(QStringLiteral("包月"), m_monthly);

    // --- goods entry ---
    auto *entry = new QGroupBox(QStringLiteral("商品录入"), this);
    auto *eg = new QGridLayout(entry);
    eg->setHorizontalSpacing(6);
    eg->setVerticalSpacing(6);
    auto *goodsLabel = new QLabel(QStringLiteral("商　品【F3】:"), entry);
    m_goods = new QLineEdit(entry);
    m_goods->setObjectName(QStringLiteral("goods"));
    m_goods->setPlaceholderText(QStringLiteral("[回车/扫描]"));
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
    m_giftSwitch = new QCheckBox(QStringLiteral("赠送【F5】"), entry);
    m_giftSwitch->setObjectName(QStringLiteral("gift"));
    m_priceSwitch = new QCheckBox(QStringLiteral("指定单价【F6】￥:"), entry);
    m_priceSwitch->setObjectName(QStringLiteral("priceSwitch"));
    m_price = new QLineEdit(entry);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_price->setMaximumWidth(100);
    m_rateSwitch = new QCheckBox(QStringLiteral("指定折率【F7】%:"), entry);
    m_rateSwitch->setObjectName(QStringLiteral("rateSwitch"));
    m_rate = new QLineEdit(entry);
    m_rate->setObjectName(QStringLiteral("rate"));
    m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_rate->setMaximumWidth(80);
    auto *numberKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    m_price->setValidator(numberKeys);
    m_rate->setValidator(numberKeys);
    for (QCheckBox *b : {m_giftSwitch, m_priceSwitch, m_rateSwitch})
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
    eg->addWidget(m_giftSwitch, 0, 5);
    eg->addWidget(m_priceSwitch, 0, 6);
    eg->addWidget(m_price, 0, 7);
    eg->addWidget(m_rateSwitch, 0, 8);
    eg->addWidget(m_rate, 0, 9);
    eg->setColumnStretch(1, 1);

    // --- totals, header and the last ticket ---
    auto *totals = new QGroupBox(QStringLiteral("本单合计"), this);
    auto *tg = new QGridLayout(totals);
    auto addValue = [this](QGridLayout *g, int row, int col, const QString &caption, const QString &name, bool big = false) {
        auto *cap = new QLabel(caption, g->parentWidget());
        QLabel *v = valueLabel(g->parentWidget(), name, big);
        g->addWidget(cap, row, col, Qt::AlignRight);
        g->addWidget(v, row, col + 1);
        m_labels.insert(name, v);
        return v;
    };
    addValue(tg, 0, 0, QStringLiteral("总数量:"), QStringLiteral("总数量"));
    addValue(tg, 1, 0, QStringLiteral("扣计次:"), QStringLiteral("扣计次"));
    addValue(tg, 0, 2, QStringLiteral("总　额:"), QStringLiteral("总额"), true);
    tg->addWidget(m_labels.value(QStringLiteral("总额")), 0, 3, 2, 1);

    auto *header = new QGroupBox(QStringLiteral("单据信息"), this);
    auto *hg = new QGridLayout(header);
    addValue(hg, 0, 0, QStringLiteral("单号:"), QStringLiteral("单号"));
    addValue(hg, 1, 0, QStringLiteral("时间:"), QStringLiteral("时间"));
    addValue(hg, 0, 2, QStringLiteral("收款机:"), QStringLiteral("收款机"));
    addValue(hg, 1, 2, QStringLiteral("收银员:"), QStringLiteral("收银员"));
    for (const char *n : {"单号", "时间", "收款机", "收银员"})
        m_labels.value(QString::fromUtf8(n))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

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
    bottom->addWidget(header, 4);
    bottom->addWidget(last, 3);

    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(m_view, 1);
    left->addLayout(memberRow);
    left->addWidget(entry);
    left->addLayout(bottom);

    buildCommands();
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addLayout(left, 1);
    lay->addWidget(buildCommandPanel());

    // --- behaviour ---
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmSale::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] {
        if (!refuseMemberChange())
            memberRefused(kMsgMemberNotFound);
    });
    connect(m_goods, &QLineEdit::returnPressed, this, &TfrmSale::enterGoods);
    connect(m_goodsPick, &QToolButton::clicked, this, &TfrmSale::pickGoods);
    connect(m_quantity, &QLineEdit::returnPressed, this, &TfrmSale::enterQuantity);
    connect(m_price, &QLineEdit::returnPressed, this, &TfrmSale::enterPrice);
    connect(m_rate, &QLineEdit::returnPressed, this, &TfrmSale::enterRate);
    for (QCheckBox *b : {m_giftSwitch, m_priceSwitch, m_rateSwitch})
        connect(b, &QCheckBox::toggled, this, [this, b](bool on) {
            // Goods waiting for a typed price or rate are given up with any switch change.
            m_ticket.clearPending();
            if (on)
                toggleSwitch(b);
        });

    // Switches and typed prices need their rights; without them the fields stay read-only too.
    m_giftSwitch->setEnabled(dm.HasRight(kSaleGiftRight));
    m_priceSwitch->setEnabled(dm.HasRight(kSalePriceRight));
    m_rateSwitch->setEnabled(dm.HasRight(kSaleRateRight));
    m_price->setReadOnly(!dm.HasRight(kSalePriceRight));
    m_rate->setReadOnly(!dm.HasRight(kSaleRateRight));

    setTabOrder(m_frame->memberEdit(), m_goods);
    setTabOrder(m_goods, m_quantity);
    setTabOrder(m_quantity, m_price);
    setTabOrder(m_price, m_rate);
    setTabOrder(m_rate, m_view);
    ui::PrepareForm(this);
    // The till's keys win over the fields' own (Home, End and Del included), as the
    // cashier's keyboard expects.
    installEventFilter(this);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    m_display = std::make_unique<DisplayFeed>(m_devices, this, [this](const QString &m) { ui::showError(this, m); });
    setMinimumSize(1000, 540);
    resize(1340, 600);
    newTicket();
}

TfrmSale::~TfrmSale() = default;

void TfrmSale::buildCommands()
{
    auto local = [this](const QString &caption, const QKeySequence &key, std::function<void()> run) {
        m_commands.append(Command{caption, key, QString(), std::move(run)});
    };
    auto window = [this](const QString &caption, const QKeySequence &key, const QString &menuCommand) {
        m_commands.append(Command{caption, key, menuCommand, [this, menuCommand] { runMenuCommand(menuCommand); }});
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
    local(QStringLiteral("商　　品　　　　【F3】"), QKeySequence(Qt::Key_F3), [this] { focusField(m_goods); });
    local(QStringLiteral("数　　量　　　　【F4】"), QKeySequence(Qt::Key_F4), [this] { focusField(m_quantity); });
    local(QStringLiteral("赠　　送　　　　【F5】"), QKeySequence(Qt::Key_F5), [this] {
        if (m_giftSwitch->isEnabled())
            m_giftSwitch->toggle();
    });
    local(QStringLiteral("指定销售单价　　【F6】"), QKeySequence(Qt::Key_F6), [this] {
        if (m_priceSwitch->isEnabled())
            m_priceSwitch->toggle();
    });
    local(QStringLiteral("指定销售折率　　【F7】"), QKeySequence(Qt::Key_F7), [this] {
        if (m_rateSwitch->isEnabled())
            m_rateSwitch->toggle();
    });
    local(QStringLiteral("移到销售列表　　【F8】"), QKeySequence(Qt::Key_F8), [this] { focusLines(); });
    local(QStringLiteral("取消被选商品　　【F9】"), QKeySequence(Qt::Key_F9), [this] { removeSelectedLine(); });
    local(QStringLiteral("收　　款　　　　【F10】"), QKeySequence(Qt::Key_F10), [this] { settle(); });
    local(QStringLiteral("取消当前售单　　【Del】"), QKeySequence(Qt::Key_Delete), [this] { cancelTicket(); });
    // Parking and fetching tickets have no window yet: no command until they do.
    local(QStringLiteral("打开钱箱　　　　【End】"), QKeySequence(Qt::Key_End), [this] { openDrawer(); });
    window(QStringLiteral("今日已结售单　　【Ctrl + F】"), QKeySequence(Qt::CTRL | Qt::Key_F), QStringLiteral("今日销售信息报表"));
    window(QStringLiteral("离开锁屏　　　　【Ctrl + K】"), QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("离开挂起"));
    local(QStringLiteral("取消表格格线　　【Ctrl + T】"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { toggleGridLines(); });
    window(QStringLiteral("销售退货　　　　【Ctrl + E】"), QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("销售退货"));
    window(QStringLiteral("进货管理　　　　【Ctrl + I】"), QKeySequence(Qt::CTRL | Qt::Key_I), QStringLiteral("进货管理"));
    window(QStringLiteral("退货管理　　　　【Ctrl + O】"), QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("退货管理"));
    local(QStringLiteral("退出销售窗口　　【Esc】"), QKeySequence(Qt::Key_Escape), [this] { close(); });
}

QWidget *TfrmSale::buildCommandPanel()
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
                // The window behind it is not part of the program (yet).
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

QPushButton *TfrmSale::commandButton(const QString &caption) const
{
    for (const Command &c : m_commands)
        if (c.caption == caption)
            return c.button;
    return nullptr;
}

QLabel *TfrmSale::panelLabel(const QString &name) const
{
    return m_labels.value(name);
}

bool TfrmSale::runKey(const QKeySequence &key)
{
    for (const Command &c : m_commands) {
        if (c.key != key)
            continue;
        // A window command without its window does nothing; one without the right
        // still answers (the main window's check says so).
        if (!c.menuCommand.isEmpty() && c.button->isHidden())
            return true;
        c.run();
        return true;
    }
    return false;
}

void TfrmSale::runMenuCommand(const QString &caption)
{
    if (m_host)
        m_host->runCommand(caption);
}

bool TfrmSale::eventFilter(QObject *watched, QEvent *event)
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

void TfrmSale::closeEvent(QCloseEvent *event)
{
    if (!m_ticket.isEmpty() && !ui::askYesNo(this, kMsgSaleCloseQuestion)) {
        event->ignore();
        return;
    }
    m_frame->stopReading();
    QWidget::closeEvent(event);
}

// ---- ticket ----

void TfrmSale::newTicket()
{
    QString number;
    const QDateTime now = QDateTime::currentDateTime();
    try {
        number = NewTicketNumber(m_dm.db(), m_dm.CurrentOperatorNo, m_dm.TillNo, now);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        number = QStringLiteral("NO.") + m_dm.CurrentOperatorNo.trimmed() + m_dm.TillNo.trimmed() +
                 now.toString(QStringLiteral("yyMMddhhmmss"));
    }
    m_ticket.start(number, now, m_dm.TillNo.trimmed(), m_dm.CurrentOperatorName.trimmed());
    m_model->reset();
    clearMember();
    m_goods->clear();
    m_price->clear();
    m_rate->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_frame->memberEdit()->clear();
    for (QCheckBox *b : {m_giftSwitch, m_priceSwitch, m_rateSwitch}) {
        const QSignalBlocker block(b);
        b->setChecked(false);
    }
    m_labels.value(QStringLiteral("单号"))->setText(number);
    m_labels.value(QStringLiteral("时间"))->setText(dateTimeText(now));
    m_labels.value(QStringLiteral("收款机"))->setText(m_ticket.till);
    m_labels.value(QStringLiteral("收银员"))->setText(m_ticket.cashier);
    refreshTotals();
    m_frame->focusMemberField();
}

void TfrmSale::refreshTotals()
{
    m_labels.value(QStringLiteral("总数量"))->setText(m_ticket.totalQuantity().toString());
    m_labels.value(QStringLiteral("扣计次"))->setText(QString::number(m_ticket.countsTotal()));
    m_labels.value(QStringLiteral("总额"))->setText(m_ticket.total().toString());
}

void TfrmSale::cancelTicket()
{
    if (!m_ticket.isEmpty() && !ui::askYesNo(this, kMsgSaleCancelTicket))
        return;
    newTicket();
}

// ---- member ----

bool TfrmSale::refuseMemberChange()
{
    if (m_ticket.isEmpty())
        return false;
    ui::showError(this, kMsgSaleMemberSwitch);
    focusField(m_goods);
    return true;
}

void TfrmSale::clearMember()
{
    m_ticket.clearMember();
    m_frame->clearMember();
    m_monthly->hide();
}

void TfrmSale::memberRefused(const QString &message)
{
    ui::showError(this, message);
    clearMember();
    m_frame->focusMemberField();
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
        memberRefused(e.message());
    }
}

void TfrmSale::acceptMember(const TicketMember &m, const MemberRow &row)
{
    if (!m_ticket.setMember(m)) {
        refuseMemberChange();
        return;
    }
    m_frame->showMember(row);
    m_monthly->setVisible(m.monthly);
    m_frame->memberEdit()->clear();
    focusField(m_goods);
}

void TfrmSale::walkIn()
{
    if (refuseMemberChange())
        return;
    try {
        const TicketMember m = WalkInMember(m_dm.db());
        const MemberRow shown{{QStringLiteral("编号"), m.number},      {QStringLiteral("卡号"), m.card},
                              {QStringLiteral("姓名"), m.name},        {QStringLiteral("类型"), m.type},
                              {QStringLiteral("级别"), m.level},       {QStringLiteral("卡内金额"), m.balance.toDouble()},
                              {QStringLiteral("卡内次数"), qint64(m.counts)}, {QStringLiteral("积分"), m.points}};
        acceptMember(m, shown);
    } catch (const DbError &e) {
        memberRefused(e.message());
    }
}

// ---- goods ----

void TfrmSale::enterGoods()
{
    Quantity q;
    const OpResult entry = m_ticket.checkEntry(m_quantity->text(), &q);
    if (!entry) {
        showRefusal(entry);
        return;
    }
    try {
        // A cancelled item named exactly by an earlier term is still found, and then
        // refused as cancelled below.
        GoodsQuery query = FindGoodsSql(m_dm, m_goods->text());
        query.append(QStringLiteral(" AND 是否注销=?"), {false});
        const QStringList numbers = goodsNumbers(m_dm.db(), query, 2);
        if (numbers.isEmpty()) {
            showRefusal(OpResult::fail(kMsgSaleGoodsNotFound, kSaleFieldGoods));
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

void TfrmSale::pickGoods()
{
    Quantity q;
    const OpResult entry = m_ticket.checkEntry(m_quantity->text(), &q);
    if (!entry) {
        showRefusal(entry);
        return;
    }
    const GoodsQuery all(QStringLiteral("是否注销=?"), {false});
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
    lineAdded();
}

void TfrmSale::lineAdded()
{
    m_model->appended();
    afterChange(true);
}

void TfrmSale::afterChange(bool added)
{
    refreshTotals();
    const int last = int(m_ticket.lines().size()) - 1;
    if (last >= 0) {
        m_view->selectRow(last);
        m_view->scrollTo(m_model->index(last, 0));
        if (added)
            showOnDisplay(kDisplayLineAmount, m_ticket.lines().at(last).amount);
    }
    m_quantity->setText(QStringLiteral("1"));
    m_goods->clear();
    focusField(m_goods);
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
    m_model->lastChanged();
    afterChange(false);
}

void TfrmSale::enterPrice()
{
    enterTyped(m_priceSwitch, [this] { return m_ticket.enterPrice(m_price->text()); });
}

void TfrmSale::enterRate()
{
    enterTyped(m_rateSwitch, [this] { return m_ticket.enterRate(m_rate->text()); });
}

// A typed price or rate either completes the goods waiting for it (a new line) or
// changes the last line; its switch off, Enter only counts while nothing waits.
void TfrmSale::enterTyped(const QAbstractButton *typedSwitch, const std::function<vt::OpResult()> &enter)
{
    if (!typedSwitch->isChecked() && m_ticket.isPending())
        return;
    const int before = int(m_ticket.lines().size());
    const OpResult r = enter();
    if (!r) {
        showRefusal(r);
        return;
    }
    if (int(m_ticket.lines().size()) > before)
        lineAdded();
    else if (!m_ticket.isEmpty()) {
        m_model->lastChanged();
        afterChange(false);
    }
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

void TfrmSale::focusLines()
{
    m_view->setFocus(Qt::ShortcutFocusReason);
    if (!m_ticket.isEmpty())
        m_view->selectRow(int(m_ticket.lines().size()) - 1);
}

void TfrmSale::toggleGridLines()
{
    const bool show = !m_view->showGrid();
    m_view->setShowGrid(show);
    if (QPushButton *b = commandButton(QStringLiteral("取消表格格线　　【Ctrl + T】")))
        b->setText(show ? QStringLiteral("取消表格格线　　【Ctrl + T】") : QStringLiteral("显示表格格线　　【Ctrl + T】"));
}

void TfrmSale::openDrawer()
{
    const OpResult r = OpenCashDrawer(m_devices);
    if (!r)
        ui::showError(this, r.message.isEmpty() ? kCashDrawerMissing : r.message);
}

void TfrmSale::toggleSwitch(QCheckBox *which)
{
    // One switch at a time: the others go off and their fields are cleared.
    for (QCheckBox *b : {m_giftSwitch, m_priceSwitch, m_rateSwitch}) {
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

void TfrmSale::showOnDisplay(int code, Money amount)
{
    m_display->show(code, amount);
}

void TfrmSale::focusField(QLineEdit *e)
{
    e->setFocus(Qt::ShortcutFocusReason);
    e->selectAll();
}

void TfrmSale::showRefusal(const OpResult &r)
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

// ---- settlement ----

void TfrmSale::settle()
{
    if (m_ticket.isEmpty())
        return;
    showOnDisplay(kDisplayTicketTotal, m_ticket.total());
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
    // The sale is stored; the drawer and the receipt follow and never undo it.
    const OpResult drawer = OpenCashDrawer(m_devices);
    if (!drawer)
        ui::showError(this, drawer.message.isEmpty() ? kCashDrawerMissing : drawer.message);
    const OpResult printed = PrintSaleReceipt(m_devices, posted.record);
    if (!printed && !printed.message.isEmpty())
        ui::showError(this, printed.message);
    newTicket();
    m_labels.value(QStringLiteral("上一售单应收"))->setText(posted.record.total.toString());
    m_labels.value(QStringLiteral("上一售单现付"))->setText(payment.cash.toString());
    m_labels.value(QStringLiteral("上一售单卡付"))->setText(payment.card.toString());
    m_labels.value(QStringLiteral("上一售单找零"))->setText(payment.change.toString());
}
