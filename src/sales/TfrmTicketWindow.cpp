/*
 * Shared frame of the cashier's ticket windows: the line grid, the member panel, the goods entry
 * box, the ticket header and a command panel. Subclasses build the pieces with buildLines(),
 * buildMemberFrame(), buildEntry() and buildHeaderBox(), then call finish(), which needs m_frame,
 * m_goods, m_quantity, m_price, m_rate and m_view to exist already. Every key press inside the
 * window passes through eventFilter() to the command list from buildCommands() before the focused
 * field sees it. TicketLinesModel shows the ticket's lines through callbacks and must be told of
 * each append, change, removal or reload. The ticket itself is reached through ticketBase().
 */
#include "TfrmTicketWindow.h"
#include "app/Commands.h"
#include "app/TDM.h"
#include "devices/Receipt.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/TfrmInput.h"
#include "members/widgets/MemberFrame.h"
#include "sales/DisplayFeed.h"
#include "sales/TfrmSaleUp.h"
#include "stock/TfrmInfoSel.h"
#include "devices/CustomerDisplay.h"
#include <QAbstractItemModel>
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

namespace {

// Caption of the grid-line command. It stays that command's lookup key even after the button text
// switches to kGridOn.
const QString kGridOff = QStringLiteral("取消表格格线　　【Ctrl + T】");
const QString kGridOn = QStringLiteral("显示表格格线　　【Ctrl + T】");

// Bordered, right-aligned value display. Big ones are bold red on pale yellow at 20pt; the others
// use the base colour.
QLabel *valueLabel(QWidget *parent, const QString &name, bool big)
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

TfrmTicketWindow::TfrmTicketWindow(TDM &dm, CommandHost *host, const Texts &texts, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_host(host), m_devices(DeviceSettings::from(dm)), m_texts(texts)
{
    setWindowTitle(texts.title);
}

TfrmTicketWindow::~TfrmTicketWindow() = default;

namespace vt {

// The model stores no lines of its own: count gives the row count and line(i) the i-th line, so
// the count must match the owner's lines at each notification.
TicketLinesModel::TicketLinesModel(QList<Column> columns, std::function<int()> count,
                                   std::function<const SaleLine &(int)> line, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_count(std::move(count)), m_line(std::move(line))
{
}

int TicketLinesModel::columnOf(Field f) const
{
    // Linear search of the column list, returning -1 when the field has no column.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).field == f)
            return c;
    return -1;
}

QVariant TicketLinesModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section).header;
    return {};
}

QVariant TicketLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count() || index.column() >= m_columns.size())
        return {};
    const Field f = m_columns.at(index.column()).field;
    if (role == Qt::TextAlignmentRole) {
        // Relies on the declared order of Field. No, the fields from Price through Minimum, and
        // CountsTaken align right; fields from Points onward, other than CountsTaken, are centred;
        // the rest align left.
        const bool right = f == No || (f >= Price && f <= Minimum) || f == CountsTaken;
        const bool centre = f >= Points && f != CountsTaken;
        return QVariant::fromValue(Qt::Alignment(right ? Qt::AlignRight | Qt::AlignVCenter
                                                 : centre ? Qt::AlignCenter
                                                          : Qt::AlignLeft | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole)
        return {};
    const SaleLine &l = m_line(index.row());
    // Flag fields show a tick when set and nothing otherwise.
    auto mark = [](bool b) { return b ? QStringLiteral("√") : QString(); };
    switch (f) {
    // The row number is 1-based and computed on the fly, so it shifts when a row above is removed.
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
    }
    return {};
}

void TicketLinesModel::appended()
{
    // Called after the line is already held. With 3 lines, r is 2, and a single row is announced
    // at that position.
    const int r = m_count() - 1;
    beginInsertRows({}, r, r);
    endInsertRows();
}

void TicketLinesModel::lastChanged()
{
    const int r = m_count() - 1;
    // Skipped on an empty ticket, where r is -1.
    if (r >= 0)
        emit dataChanged(index(r, 0), index(r, int(m_columns.size()) - 1));
}

void TicketLinesModel::removed(int r)
{
    // Ends a removal whose beginRemoveRows the caller must already have started. For example,
    // removing row 1 of 4 leaves 3 rows, and column 0 of rows 1 to 2 is refreshed.
    endRemoveRows();
    // The row numbers of the lines below change.
    if (r < rowCount())
        emit dataChanged(index(r, 0), index(rowCount() - 1, 0));
}

void TicketLinesModel::reset()
{
    // Used when the lines were replaced all at once, as after a parked ticket is fetched.
    beginResetModel();
    endResetModel();
}

} // namespace vt

void TfrmTicketWindow::buildLines(TicketLinesModel *model, std::initializer_list<TicketLinesModel::Field> hidden)
{
    // The model is kept for the later append, removal and reset notices and for the column lookups
    // below.
    m_model = model;
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("lines"));
    m_view->setModel(model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->horizontalHeader()->setStretchLastSection(true);
    for (TicketLinesModel::Field f : hidden)
        m_view->setColumnHidden(model->columnOf(f), true);
    // No and Name get fixed widths, and the last column stretches to fill the rest.
    m_view->setColumnWidth(model->columnOf(TicketLinesModel::No), 44);
    m_view->setColumnWidth(model->columnOf(TicketLinesModel::Name), 200);
    QFont gridFont = m_view->font();
    gridFont.setPointSizeF(gridFont.pointSizeF() * 1.1);
    m_view->setFont(gridFont);
}

void TfrmTicketWindow::buildMemberFrame()
{
    // Each entry pairs a caption with the member-row field it shows; the balance entry carries an
    // extra true flag.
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
    m_frame = new MemberFrame(m_dm, QString(), this, panel);
    m_frame->panel()->setTitle(QStringLiteral("会员信息"));
    // A number that is not found is refused only while the ticket is empty. If lines exist,
    // refuseMemberChange() already shows the member-switch message instead.
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] {
        if (!refuseMemberChange())
            memberRefused(kMsgMemberNotFound);
    });
}

QGroupBox *TfrmTicketWindow::buildEntry(QCheckBox *gift)
{
    auto *entry = new QGroupBox(m_texts.entryBox, this);
    auto *eg = new QGridLayout(entry);
    eg->setHorizontalSpacing(6);
    eg->setVerticalSpacing(6);
    auto *goodsLabel = new QLabel(m_texts.goodsCaption, entry);
    m_goods = new QLineEdit(entry);
    m_goods->setObjectName(QStringLiteral("goods"));
    m_goods->setPlaceholderText(m_texts.goodsPlaceholder);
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
    m_priceSwitch = new QCheckBox(m_texts.priceCaption, entry);
    m_priceSwitch->setObjectName(QStringLiteral("priceSwitch"));
    m_price = new QLineEdit(entry);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_price->setMaximumWidth(100);
    m_rateSwitch = new QCheckBox(m_texts.rateCaption, entry);
    m_rateSwitch->setObjectName(QStringLiteral("rateSwitch"));
    m_rate = new QLineEdit(entry);
    m_rate->setObjectName(QStringLiteral("rate"));
    m_rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_rate->setMaximumWidth(80);
    auto *numberKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    m_price->setValidator(numberKeys);
    m_rate->setValidator(numberKeys);
    // The gift box, when given, heads the switch list, so toggleSwitch() and showHeader() treat it
    // like the price and rate switches.
    if (gift)
        m_switches.append(gift);
    m_switches.append(m_priceSwitch);
    m_switches.append(m_rateSwitch);
    // Switches take no focus, so Tab only visits the edits in the order set by finish().
    for (QCheckBox *b : m_switches)
        b->setFocusPolicy(Qt::NoFocus);
    QFont entryFont = m_goods->font();
    entryFont.setPointSizeF(entryFont.pointSizeF() * 1.3);
    m_goods->setFont(entryFont);
    m_quantity->setFont(entryFont);
    int col = 0;
    // Widgets fill row 0 from left to right. The gift box, if any, sits between quantity and the
    // price switch, and column 1, the goods edit, takes the spare width.
    for (QWidget *w : std::initializer_list<QWidget *>{goodsLabel, m_goods, m_goodsPick, qtyLabel, m_quantity})
        eg->addWidget(w, 0, col++);
    if (gift) {
        gift->setParent(entry);
        eg->addWidget(gift, 0, col++);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_priceSwitch, m_price, m_rateSwitch, m_rate})
        eg->addWidget(w, 0, col++);
    eg->setColumnStretch(1, 1);

    connect(m_goods, &QLineEdit::returnPressed, this, [this] { enterGoods(); });
    connect(m_goodsPick, &QToolButton::clicked, this, [this] { pickGoods(); });
    connect(m_quantity, &QLineEdit::returnPressed, this, [this] { enterQuantity(); });
    connect(m_price, &QLineEdit::returnPressed, this, [this] { enterPrice(); });
    connect(m_rate, &QLineEdit::returnPressed, this, [this] { enterRate(); });
    // Any toggle drops pending goods, and turning a switch on also turns the others off through
    // toggleSwitch().
    for (QCheckBox *b : m_switches)
        connect(b, &QCheckBox::toggled, this, [this, b](bool on) {
            // Goods waiting for a typed price or rate are given up with any switch change.
            ticketBase().clearPending();
            if (on)
                toggleSwitch(b);
        });
    return entry;
}

QLabel *TfrmTicketWindow::addValue(QGridLayout *g, int row, int col, const QString &caption, const QString &name, bool big)
{
    auto *cap = new QLabel(caption, g->parentWidget());
    QLabel *v = valueLabel(g->parentWidget(), name, big);
    g->addWidget(cap, row, col, Qt::AlignRight);
    g->addWidget(v, row, col + 1);
    // Registered by name so that showHeader() and panelLabel() can find it later; a repeated name
    // replaces the earlier entry.
    m_labels.insert(name, v);
    return v;
}

QGroupBox *TfrmTicketWindow::buildHeaderBox()
{
    auto *header = new QGroupBox(QStringLiteral("单据信息"), this);
    auto *hg = new QGridLayout(header);
    addValue(hg, 0, 0, QStringLiteral("单号:"), QStringLiteral("单号"));
    addValue(hg, 1, 0, QStringLiteral("时间:"), QStringLiteral("时间"));
    addValue(hg, 0, 2, QStringLiteral("收款机:"), QStringLiteral("收款机"));
    addValue(hg, 1, 2, QStringLiteral("收银员:"), QStringLiteral("收银员"));
    // Header values are text, so they are set left-aligned, overriding valueLabel's right
    // alignment.
    for (const char *n : {"单号", "时间", "收款机", "收银员"})
        m_labels.value(QString::fromUtf8(n))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return header;
}

void TfrmTicketWindow::finish(QLayout *left, std::function<void()> giftKey)
{
    // Commands are built first because buildCommandPanel() makes one button per command.
    buildCommands(std::move(giftKey));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->addLayout(left, 1);
    lay->addWidget(buildCommandPanel());

    // Tab runs from the member number to goods, quantity, price and rate, then to the line grid.
    setTabOrder(m_frame->memberEdit(), m_goods);
    setTabOrder(m_goods, m_quantity);
    setTabOrder(m_quantity, m_price);
    setTabOrder(m_price, m_rate);
    setTabOrder(m_rate, m_view);
    ui::PrepareForm(this);
    // The window's keys win over the fields' own (Home, End and Del included), as the
    // cashier's keyboard expects.
    installEventFilter(this);
    // Only children that exist at this point get the filter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    // The customer display feed reports its errors in a message box over this window.
    m_display = std::make_unique<DisplayFeed>(m_devices, this, [this](const QString &m) { ui::showError(this, m); });
    setMinimumSize(1000, 540);
    resize(1340, 600);
}

// ---- commands ----

void TfrmTicketWindow::buildCommands(std::function<void()> giftKey)
{
    const Texts &t = m_texts;
    // Local commands run their own function. Window commands carry a menu command name and ask the
    // host to open it, doing nothing without a host.
    auto local = [this](const QString &caption, const QKeySequence &key, std::function<void()> run) {
        m_commands.append(Command{caption, key, QString(), std::move(run)});
    };
    auto window = [this](const QString &caption, const QKeySequence &key, const QString &menuCommand) {
        m_commands.append(Command{caption, key, menuCommand, [this, menuCommand] {
                                      if (m_host)
                                          m_host->runCommand(menuCommand);
                                  }});
    };
    // A key toggle of a switch is ignored while that switch is disabled.
    auto toggle = [](QCheckBox *b) {
        return [b] {
            if (b->isEnabled())
                b->toggle();
        };
    };
    // Captions double as lookup keys for commandButton(), and runKey() takes the first command
    // whose key matches, so each key should appear only once.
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
    local(t.goodsKey, QKeySequence(Qt::Key_F3), [this] { focusField(m_goods); });
    local(QStringLiteral("数　　量　　　　【F4】"), QKeySequence(Qt::Key_F4), [this] { focusField(m_quantity); });
    // F5 runs the function the subclass passed to finish().
    local(t.giftKey, QKeySequence(Qt::Key_F5), std::move(giftKey));
    local(t.priceKey, QKeySequence(Qt::Key_F6), toggle(m_priceSwitch));
    local(t.rateKey, QKeySequence(Qt::Key_F7), toggle(m_rateSwitch));
    local(t.linesKey, QKeySequence(Qt::Key_F8), [this] { focusLines(); });
    local(QStringLiteral("取消被选商品　　【F9】"), QKeySequence(Qt::Key_F9), [this] { removeSelectedLine(); });
    local(t.settleKey, QKeySequence(Qt::Key_F10), [this] { settle(); });
    local(t.cancelKey, QKeySequence(Qt::Key_Delete), [this] { cancelTicket(); });
    local(QStringLiteral("挂　　单　　　　【Ctrl + U】"), QKeySequence(Qt::CTRL | Qt::Key_U), [this] { parkTicket(); });
    local(QStringLiteral("取　　单　　　　【Ctrl + G】"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { fetchTicket(); });
    local(QStringLiteral("打开钱箱　　　　【End】"), QKeySequence(Qt::Key_End), [this] { openDrawer(); });
    window(t.todayKey, QKeySequence(Qt::CTRL | Qt::Key_F), t.todayCommand);
    window(QStringLiteral("离开锁屏　　　　【Ctrl + K】"), QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("离开挂起"));
    local(kGridOff, QKeySequence(Qt::CTRL | Qt::Key_T), [this] { toggleGridLines(); });
    window(t.otherKey, t.otherSequence, t.otherCommand);
    window(QStringLiteral("进货管理　　　　【Ctrl + I】"), QKeySequence(Qt::CTRL | Qt::Key_I), QStringLiteral("进货管理"));
    window(QStringLiteral("退货管理　　　　【Ctrl + O】"), QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("退货管理"));
    // Esc closes the window, which goes through closeEvent()'s question when lines exist.
    local(t.leaveKey, QKeySequence(Qt::Key_Escape), [this] { close(); });
}

QWidget *TfrmTicketWindow::buildCommandPanel()
{
    auto *box = new QGroupBox(QStringLiteral("操作"), this);
    box->setObjectName(QStringLiteral("commands"));
    auto *v = new QVBoxLayout(box);
    v->setSpacing(1);
    v->setContentsMargins(4, 6, 4, 4);
    const CommandTable &table = CommandTable::installed();
    // Each command gets a flat, unfocusable button, and the button pointer is stored back in the
    // command for commandButton() and runKey().
    for (Command &c : m_commands) {
        auto *b = new QPushButton(c.caption, box);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 6px; }"));
        b->setFixedHeight(21);
        c.button = b;
        if (!c.menuCommand.isEmpty()) {
            // Window commands are looked up in the installed command table; without a host or a
            // table entry, the button is hidden.
            const vt::Command *menu = m_host ? table.find(c.menuCommand) : nullptr;
            if (!menu) {
                // The window behind it is not part of the program (yet).
                b->hide();
            } else {
                // The button is allowed when the entry lists no rights, or when the operator holds
                // any one of them.
                bool allowed = menu->rights.isEmpty();
                for (const QString &r : menu->rights)
                    allowed = allowed || m_dm.HasRight(r);
                b->setEnabled(allowed);
            }
        }
        // The run function is copied into the slot, so the connection does not refer back into
        // m_commands.
        const auto run = c.run;
        connect(b, &QPushButton::clicked, this, [run] { run(); });
        v->addWidget(b);
    }
    v->addStretch();
    return box;
}

QPushButton *TfrmTicketWindow::commandButton(const QString &caption) const
{
    for (const Command &c : m_commands)
        if (c.caption == caption)
            return c.button;
    return nullptr;
}

QLabel *TfrmTicketWindow::panelLabel(const QString &name) const
{
    return m_labels.value(name);
}

bool TfrmTicketWindow::runKey(const QKeySequence &key)
{
    // The first command with a matching key wins, and true means the key was consumed.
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

bool TfrmTicketWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Only keys aimed at this window or its descendants are handled. A matching key is
        // swallowed, so the focused field never sees it.
        if (w && (w == this || isAncestorOf(w))) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Only Ctrl, Shift and Alt are kept, so flags such as the keypad modifier do not block
            // a match. For example, Ctrl+U becomes the park command's sequence.
            const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
            if (k->key() != Qt::Key_unknown && runKey(QKeySequence(QKeyCombination(mods, Qt::Key(k->key())))))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmTicketWindow::closeEvent(QCloseEvent *event)
{
    // Closing with lines asks first, and declining keeps the window open.
    if (lineCount() > 0 && !ui::askYesNo(this, m_texts.closeQuestion)) {
        event->ignore();
        return;
    }
    // Card reading is stopped before the window closes.
    m_frame->stopReading();
    QWidget::closeEvent(event);
}

void TfrmTicketWindow::toggleGridLines()
{
    // The button text switches, but its command caption stays kGridOff, so the lookup below keeps
    // finding it.
    const bool show = !m_view->showGrid();
    m_view->setShowGrid(show);
    if (QPushButton *b = commandButton(kGridOff))
        b->setText(show ? kGridOff : kGridOn);
}

// ---- ticket ----

QString TfrmTicketWindow::startHeader(const QString &table, QDateTime *when)
{
    // One timestamp serves as both the ticket number's time and the start time handed back through
    // when.
    const QDateTime now = QDateTime::currentDateTime();
    *when = now;
    QString number;
    try {
        number = NewTicketNumber(m_dm.db(), m_dm.CurrentOperatorNo, m_dm.TillNo, now, table);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        // If the database cannot supply a number, a local one is built from NO., the trimmed
        // operator and till numbers, and the time as yyMMddhhmmss.
        number = QStringLiteral("NO.") + m_dm.CurrentOperatorNo.trimmed() + m_dm.TillNo.trimmed() +
                 now.toString(QStringLiteral("yyMMddhhmmss"));
    }
    return number;
}

void TfrmTicketWindow::showHeader(const TicketBase &t)
{
    // Resets the entry to a blank ticket: no member, empty fields and quantity 1.
    clearMember();
    m_goods->clear();
    m_price->clear();
    m_rate->clear();
    m_quantity->setText(QStringLiteral("1"));
    m_frame->memberEdit()->clear();
    for (QCheckBox *b : m_switches) {
        // Signals are blocked so that unchecking does not run the toggle handler and its
        // clearPending().
        const QSignalBlocker block(b);
        b->setChecked(false);
    }
    m_labels.value(QStringLiteral("单号"))->setText(t.number);
    m_labels.value(QStringLiteral("时间"))->setText(dateTimeText(t.started));
    m_labels.value(QStringLiteral("收款机"))->setText(t.till);
    m_labels.value(QStringLiteral("收银员"))->setText(t.cashier);
    // A new ticket starts at the member field.
    m_frame->focusMemberField();
}

void TfrmTicketWindow::cancelTicket()
{
    // An empty ticket is replaced without asking.
    if (lineCount() > 0 && !ui::askYesNo(this, m_texts.cancelQuestion))
        return;
    newTicket();
}

// ---- member ----

bool TfrmTicketWindow::refuseMemberChange()
{
    // The member may change only while the ticket has no lines; otherwise the cashier is told and
    // sent back to the goods field.
    if (lineCount() == 0)
        return false;
    ui::showError(this, m_texts.memberSwitch);
    focusField(m_goods);
    return true;
}

void TfrmTicketWindow::clearMember()
{
    // Both the ticket's member and the panel are cleared, so the two stay in step.
    ticketBase().clearMember();
    m_frame->clearMember();
}

void TfrmTicketWindow::memberRefused(const QString &message)
{
    ui::showError(this, message);
    clearMember();
    m_frame->focusMemberField();
}

std::optional<TicketMember> TfrmTicketWindow::admitMember(const MemberRow &row)
{
    const QString number = row.value(QStringLiteral("编号")).toString().trimmed();
    const QVariant stored = row.value(QStringLiteral("密码"));
    // A member with a password is admitted only when the input dialog returns OK; otherwise the
    // member is cleared and the member field refocused.
    if (MemberHasPassword(stored) && TfrmInput::ask(&m_dm.db(), number, stored, this) != QStringLiteral("OK")) {
        clearMember();
        m_frame->focusMemberField();
        return std::nullopt;
    }
    // A debt notice is shown for information only and does not stop the member.
    const QString notice = SaleDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    try {
        // Building the ticket member can still fail with a database error, and the refusal then
        // clears the member.
        return SaleMemberFromRow(m_dm.db(), row);
    } catch (const DbError &e) {
        memberRefused(e.message());
        return std::nullopt;
    }
}

void TfrmTicketWindow::acceptMember(const TicketMember &m, const MemberRow &row)
{
    // When the ticket refuses the member, refuseMemberChange() reports it if lines exist, and the
    // panel is left as it was.
    if (!setTicketMember(m)) {
        refuseMemberChange();
        return;
    }
    m_frame->showMember(row);
    m_frame->memberEdit()->clear();
    focusField(m_goods);
}

MemberRow TfrmTicketWindow::shownRow(const TicketMember &m)
{
    // Builds a panel row from the ticket's own member, with the balance as a double and the counts
    // as a 64-bit integer.
    return {{QStringLiteral("编号"), m.number},          {QStringLiteral("卡号"), m.card},
            {QStringLiteral("姓名"), m.name},            {QStringLiteral("类型"), m.type},
            {QStringLiteral("级别"), m.level},           {QStringLiteral("卡内金额"), m.balance.toDouble()},
            {QStringLiteral("卡内次数"), qint64(m.counts)}, {QStringLiteral("积分"), m.points}};
}

void TfrmTicketWindow::walkIn()
{
    // A walk-in follows the same change rule as a card member.
    if (refuseMemberChange())
        return;
    try {
        const TicketMember m = WalkInMember(m_dm.db());
        acceptMember(m, shownRow(m));
    } catch (const DbError &e) {
        memberRefused(e.message());
    }
}

// ---- entry ----

void TfrmTicketWindow::toggleSwitch(QCheckBox *which)
{
    // One switch at a time: the others go off and their fields are cleared.
    for (QCheckBox *b : m_switches) {
        if (b == which)
            continue;
        // Blocked so that turning the other switches off does not re-enter the toggle handler.
        const QSignalBlocker block(b);
        b->setChecked(false);
    }
    // The price field keeps its text only when price is the switch turned on, and the rate field
    // likewise.
    if (which != m_priceSwitch)
        m_price->clear();
    if (which != m_rateSwitch)
        m_rate->clear();
}

void TfrmTicketWindow::openDrawer()
{
    // A failure without a message is reported as a missing cash drawer.
    const OpResult r = OpenCashDrawer(m_devices);
    if (!r)
        ui::showError(this, r.message.isEmpty() ? kCashDrawerMissing : r.message);
}

void TfrmTicketWindow::focusField(QLineEdit *e)
{
    // The text is selected so that typing replaces the old value.
    e->setFocus(Qt::ShortcutFocusReason);
    e->selectAll();
}

void TfrmTicketWindow::focusLines()
{
    m_view->setFocus(Qt::ShortcutFocusReason);
    // The last line is selected so that the cashier starts at the newest entry.
    if (lineCount() > 0)
        m_view->selectRow(lineCount() - 1);
}

void TfrmTicketWindow::showRefusal(const OpResult &r)
{
    ui::showError(this, r.message);
    // The field named in the refusal takes the focus; any other field name sends the cashier back
    // to goods entry.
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

void TfrmTicketWindow::showMemberOf(const TicketMember &m)
{
    try {
        // Walk-ins skip the lookup, and an empty lookup result falls back to the ticket's own copy
        // of the member.
        const MemberRow row = m.isWalkIn() ? MemberRow() : FindMember(m_dm.db(), m.number);
        m_frame->showMember(row.isEmpty() ? shownRow(m) : row);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

// ---- lines ----

void TfrmTicketWindow::linesChanged(bool added)
{
    // Totals are refreshed, the newest line is selected and scrolled into view, and the entry
    // resets to quantity 1 with an empty goods field.
    refreshTotals();
    const int last = lineCount() - 1;
    if (last >= 0) {
        m_view->selectRow(last);
        m_view->scrollTo(m_view->model()->index(last, 0));
        // The customer display shows the last line's amount only when a line was added, not when
        // one changed.
        if (added)
            m_display->show(kDisplayLineAmount, lastLineAmount());
    }
    m_quantity->setText(QStringLiteral("1"));
    m_goods->clear();
    focusField(m_goods);
}

QString TfrmTicketWindow::findGoods(const GoodsQuery &query, const QString &notFound)
{
    bool found = false;
    const QString number = TfrmInfoSel::oneOf(m_dm, query, m_goods, &found);
    // Not found is refused on the goods field; found with an empty number, meaning nothing was
    // chosen, just refocuses goods.
    if (!found)
        showRefusal(OpResult::fail(notFound, kSaleFieldGoods));
    else if (number.isEmpty())
        focusField(m_goods);
    return number;
}

void TfrmTicketWindow::pickFrom(const GoodsQuery &all)
{
    Quantity q;
    // The quantity is checked before the chooser opens, so a bad quantity is refused before any
    // pick.
    const OpResult entry = checkEntry(&q);
    if (!entry) {
        showRefusal(entry);
        return;
    }
    const QString number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, all, m_goodsPick));
    // A cancelled pick changes nothing.
    if (number.isEmpty())
        return;
    // The picked number is put into the goods field before entering, so the field shows what was
    // entered.
    m_goods->setText(number);
    try {
        enterGoodsNumber(number, q);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmTicketWindow::enterTyped(const QCheckBox *typedSwitch, const std::function<OpResult()> &enter)
{
    // With the switch off and goods waiting for a typed value, Enter in this field is ignored.
    if (!typedSwitch->isChecked() && ticketBase().isPending())
        return;
    // The count before is compared with the count after, so linesChanged() knows whether a line
    // was added. For example, 3 before and 4 after counts as added, while 3 and 3 means an
    // existing line changed.
    const int before = lineCount();
    const OpResult r = enter();
    if (!r) {
        showRefusal(r);
        return;
    }
    if (lineCount() > 0)
        linesChanged(lineCount() > before);
}

// ---- parked tickets and posting ----

void TfrmTicketWindow::parkWith(const std::function<OpResult()> &park)
{
    // An empty ticket is never parked; otherwise the cashier confirms first.
    if (lineCount() == 0 || !ui::askYesNo(this, kMsgParkQuestion))
        return;
    const OpResult r = park();
    if (!r) {
        ui::showError(this, r.message);
        return;
    }
    // A new ticket starts only after parking succeeded, so a failure keeps the lines.
    newTicket();
}

void TfrmTicketWindow::fetchWith(const QString &question, ParkKind kind, const std::function<OpResult(const QString &)> &fetch)
{
    // Fetching replaces the current ticket, so existing lines prompt the given question first.
    if (lineCount() > 0 && !ui::askYesNo(this, question))
        return;
    const QString number = TfrmSaleUp::pick(m_dm, kind, this);
    if (number.isEmpty())
        return;
    // The current ticket is dropped before fetching, and the model is reset once afterwards for
    // all the lines the fetch loaded.
    newTicket();
    const OpResult r = fetch(number);
    m_model->reset();
    if (!r) {
        ui::showError(this, r.message);
        // On failure the ticket is started afresh once more, so nothing from the failed fetch
        // stays.
        newTicket();
        return;
    }
    // The fetched ticket's member is shown in the panel, and the totals are recomputed.
    showMemberOf(ticketBase().member());
    refreshTotals();
    if (lineCount() > 0)
        m_view->selectRow(lineCount() - 1);
    focusField(m_goods);
}

void TfrmTicketWindow::drawerAndReceipt(const std::function<OpResult()> &print)
{
    // The drawer opens before the receipt prints; a print failure that carries no message is not
    // shown.
    openDrawer();
    const OpResult printed = print();
    if (!printed && !printed.message.isEmpty())
        ui::showError(this, printed.message);
}
