/*
 * Builds the two-tab system parameter window, fills it from the parameters held by TDM, and writes
 * them back through SaveParameters. showLoaded copies a ParameterForm from parameterFormFromLoaded
 * into the widgets, and form() reads the widgets back into one. save() stores that form; on
 * success it reloads the widgets, and on failure it shows the error and focuses the widget whose
 * object name equals the failing field. The device tab also runs tests on the unsaved settings
 * that shownDevices lays over the stored DeviceSettings: printer, drawer and display tests on a
 * worker thread, card tests inline, and the ID reader as a start/stop toggle. Widget object names
 * double as parameter field names, so they must stay in step with those names.
 */
#include "TfrmParam.h"
#include "app/TDM.h"
#include "TfrmPrinterList.h"
#include "devices/CardDevice.h"
#include "devices/DeviceTests.h"
#include "devices/IdCardReader.h"
#include "devices/MemberCardReader.h"
#include "devices/Receipt.h"
#include "framework/widgets/Messages.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>

namespace vt {

namespace {

// Returns the fixed list COM1 to COM7. Every serial-port combo starts from it, so listedPort's
// index+1 rule lines up with these entries in order.
QStringList comPorts()
{
    QStringList ports;
    for (int i = 1; i <= 7; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    return ports;
}

// Captions for the track combo. Its index 0..2 is stored as 磁道Index and becomes track 1..3 in
// shownDevices.
const QStringList kTracks{QStringLiteral("第一磁道"), QStringLiteral("第二磁道"), QStringLiteral("第三磁道")};

// Caption of the ID reader test button while the reader is stopped. The activeChanged handler in
// buildDeviceTab switches between this and kIdReaderRunning.
const QString kIdReaderIdle = QStringLiteral("测试[启动]");
const QString kIdReaderRunning = QStringLiteral("测试[停止]");
// What "测试写卡" writes.
const QString kTestCardNumber = QStringLiteral("12345678");

// Gives the button an object name so findChild can locate it. The layout it is added to takes
// ownership.
QPushButton *button(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    return b;
}

// The drivers of the card reader/writer and the customer display take a port number: the
// position of the entry in the port list + 1.
QString listedPort(const QComboBox *c)
{
    // Example: with the third entry selected, the index is 2 and the result is "COM3". With no
    // entry selected, currentIndex is -1 and the result is "COM0". The entry's own text is not
    // used.
    return QStringLiteral("COM%1").arg(c->currentIndex() + 1);
}

// A whole number typed in a box; blank counts as `blank`.
std::optional<int> wholeNumber(const QString &text, int blank)
{
    // Example: " 12 " gives 12, while "" or only spaces give `blank`. "12a" or a number beyond int
    // range gives nullopt. Callers decide whether nullopt is an error (testPrint) or falls back to
    // a default (shownDevices).
    const QString t = text.trimmed();
    if (t.isEmpty())
        return blank;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// A row of widgets (and texts, which become labels), left-aligned.
QHBoxLayout *row(std::initializer_list<QObject *> items)
{
    // Zero margins let the row sit flush inside a form or group box layout. Items that are neither
    // a widget nor a layout are skipped.
    auto *h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    for (QObject *o : items) {
        if (auto *w = qobject_cast<QWidget *>(o))
            h->addWidget(w);
        else if (auto *l = qobject_cast<QLayout *>(o))
            h->addLayout(l);
    }
    // The trailing stretch keeps the items packed to the left instead of spread across the row.
    h->addStretch(1);
    return h;
}

// Creates a fixed caption label, which row() places as an ordinary widget.
QLabel *text(const QString &s)
{
    return new QLabel(s);
}

// A tab page that scrolls inside the window, so that 确定/取消 stay in view on a small screen.
QScrollArea *scrolling(QWidget *page)
{
    // setWidgetResizable lets the page grow to the area's width, and scroll bars appear only when
    // the window is smaller than the page. The returned area, not the page, becomes the tab's
    // widget, and focusField relies on that.
    auto *area = new QScrollArea;
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return area;
}

// Adds the button to the group under an explicit id. The ids are the integer values stored in
// ParameterForm, read back with checkedId and set with selectId.
QRadioButton *radio(QButtonGroup *group, int id, const QString &caption)
{
    auto *b = new QRadioButton(caption);
    group->addButton(b, id);
    return b;
}

void selectId(QButtonGroup *group, int id)
{
    // An id that no button in the group has leaves the buttons as they were. On the first load
    // that means none is checked, so an out-of-range stored value shows no choice rather than
    // failing.
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

// Selects a value in a list; a value the list does not offer (written by hand or by an
// older version) is added rather than silently replaced by the first entry on save.
void selectText(QComboBox *c, const QString &value)
{
    // Example: a port combo holding COM1..COM7 and given "COM9" appends it as entry 8 and selects
    // it; a later reload finds it and adds no duplicate. An empty value is never added: a fixed
    // list then gets index -1 (no selection), and an editable one gets blank edit text.
    int i = c->findText(value);
    if (i < 0 && !value.isEmpty()) {
        c->addItem(value);
        i = c->count() - 1;
    }
    if (c->isEditable() && i < 0)
        c->setEditText(value);
    else
        c->setCurrentIndex(i);
}

} // namespace

// Builds both pages before wrapping them in scroll areas, so their size hints are available for
// the initial resize. It then wires 确定 to save and 取消 to close, and fills every widget from the
// stored parameters. The window deletes itself on close, which the card tests and the port-test
// callback guard against.
TfrmParam::TfrmParam(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmParam"));
    setWindowTitle(QStringLiteral("系统参数"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_tabs = new QTabWidget(this);
    QWidget *basic = buildBasicTab();
    QWidget *devices = buildDeviceTab();
    m_tabs->addTab(scrolling(basic), QStringLiteral("||>>基本参数<<||"));
    m_tabs->addTab(scrolling(devices), QStringLiteral("||>>外设参数<<||"));

    m_ok = new QPushButton(QStringLiteral("确定(&O)"));
    m_ok->setObjectName(QStringLiteral("BitBtn1"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"));
    m_cancel->setObjectName(QStringLiteral("BitBtn2"));
    // 确定 saves without closing the window. 取消 closes it, and with WA_DeleteOnClose that also
    // deletes it.
    connect(m_ok, &QPushButton::clicked, this, &TfrmParam::save);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    // As large as the pages want; the main window keeps it within its client area and the
    // pages scroll there.
    const QSize pages = basic->sizeHint().expandedTo(devices->sizeHint());
    // Example: page hints of 800×600 and 700×650 expand to 800×650. With a 25-pixel tab bar and a
    // 30-pixel button, this asks for 860×765.
    resize(pages.width() + 60, pages.height() + m_tabs->tabBar()->sizeHint().height() + m_ok->sizeHint().height() + 60);

    // Filling comes last, so every widget pointer that showLoaded uses has already been created by
    // the two build functions.
    showLoaded();
}

QLineEdit *TfrmParam::edit(const QString &name, int width)
{
    // The object name doubles as the parameter field name that save() and testPrint pass to
    // focusField. A width of 0 or less leaves the edit free to stretch, as the title and footer
    // rows of the receipt form use.
    auto *e = new QLineEdit;
    e->setObjectName(name);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

QCheckBox *TfrmParam::check(const QString &name, const QString &caption)
{
    // The object name is the field name and the caption is the visible text; the two differ on
    // several boxes. Changing a caption does not affect focusField lookups, but changing an object
    // name does.
    auto *c = new QCheckBox(caption);
    c->setObjectName(name);
    return c;
}

QComboBox *TfrmParam::combo(const QString &name, const QStringList &items, bool editable)
{
    // Items come first, so index 0 is current before showLoaded runs. Editable combos accept text
    // outside the list, which form() and shownDevices read through currentText.
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->addItems(items);
    c->setEditable(editable);
    c->setMinimumWidth(90);
    return c;
}

// Creates the basic-parameter widgets and stores each in its member pointer for showLoaded and
// form(). The groups are laid out in two columns of equal stretch. The button groups are parented
// to the window, while each radio button is created inline by radio() and reached only through its
// group.
QWidget *TfrmParam::buildBasicTab()
{
    auto *page = new QWidget;

    // 会员参数
    auto *member = new QGroupBox(QStringLiteral("会员参数:"));
    // Id 0 is the amount row and id 1 the quantity row. form() stores 1 only for id 1, so no
    // choice at all saves as 0.
    m_pointsMode = new QButtonGroup(this);
    m_pointsAmount = edit(QStringLiteral("会员积分_金额"));
    m_pointsQty = edit(QStringLiteral("会员积分_数量"));
    m_allowDebt = check(QStringLiteral("会员是否允许欠款"), QStringLiteral("会员是否允许欠款消费"));
    m_debtLimit = edit(QStringLiteral("会员卡内的最高欠款额"), 90);
    m_introducer = check(QStringLiteral("是否给会员介绍人积分"), QStringLiteral("会员每积"));
    m_introducerPoints = edit(QStringLiteral("是否给会员介绍人积分_积分值"), 60);
    m_referral = check(QStringLiteral("是否每推荐会员一名一次性奖励积分"), QStringLiteral("每推荐会员一名一次性奖励积分："));
    m_referralPoints = edit(QStringLiteral("每推荐会员一名一次性奖励积分"), 60);
    // Ids 0 and 1 follow the two radio buttons in the row below; form() maps anything but 1 to 0.
    m_storedRule = new QButtonGroup(this);
    m_storedLevelDiscount = check(QStringLiteral("储值卡会员是否享受按会员级别打折优惠"), QStringLiteral("储值卡会员享受按会员级别打折优惠"));
    m_storedTopUpBonus = check(QStringLiteral("储值卡会员是否享受冲值增值优惠"), QStringLiteral("储值卡会员享受充值增值优惠"));
    m_countTopUpBonus = check(QStringLiteral("计次卡会员是否享受冲次增次优惠"), QStringLiteral("计次卡会员享受充次增次优惠"));
    m_carryRemainder = check(QStringLiteral("会员积分剩余金额累计到下次积分"), QStringLiteral("会员积分剩余金额累计到下次积分"));
    {
        auto *v = new QVBoxLayout(member);
        v->addLayout(row({radio(m_pointsMode, 0, QStringLiteral("按金额积分：")), m_pointsAmount, text(QStringLiteral("元积1分"))}));
        v->addLayout(row({radio(m_pointsMode, 1, QStringLiteral("按数量积分：")), m_pointsQty, text(QStringLiteral("件商品积1分"))}));
        v->addLayout(row({m_allowDebt, text(QStringLiteral("最高欠款额：")), m_debtLimit, text(QStringLiteral("元"))}));
        v->addLayout(row({m_introducer, m_introducerPoints, text(QStringLiteral("分给介绍人积1分"))}));
        v->addLayout(row({m_referral, m_referralPoints, text(QStringLiteral("分"))}));
        v->addLayout(row({text(QStringLiteral("储值卡积分规则：")), radio(m_storedRule, 0, QStringLiteral("储值时积分")),
                          radio(m_storedRule, 1, QStringLiteral("消费时积分"))}));
        v->addWidget(m_storedLevelDiscount);
        v->addWidget(m_storedTopUpBonus);
        v->addWidget(m_countTopUpBonus);
        v->addWidget(m_carryRemainder);
    }

    // 促销参数
    auto *promo = new QGroupBox(QStringLiteral("促销参数："));
    m_promotion = check(QStringLiteral("当前是否促销"), QStringLiteral("当前是否促销"));
    m_promotionMode = new QButtonGroup(this);
    m_promotionRate = edit(QStringLiteral("促销打折_全场打折率"), 60);
    // Three choices with ids 0 to 2. form() turns the -1 of an unchecked group into 0 with qMax.
    m_promotionMember = new QButtonGroup(this);
    {
        auto *v = new QVBoxLayout(promo);
        v->addWidget(m_promotion);
        v->addLayout(row({radio(m_promotionMode, 0, QStringLiteral("全场打折 － 打折率：")), m_promotionRate, text(QStringLiteral("%")),
                          radio(m_promotionMode, 1, QStringLiteral("分类打折"))}));
        v->addWidget(text(QStringLiteral("促销期间会员的计价方式：")));
        v->addLayout(row({radio(m_promotionMember, 0, QStringLiteral("按促销打折方式销售")),
                          radio(m_promotionMember, 1, QStringLiteral("会员原销售计价方式")),
                          radio(m_promotionMember, 2, QStringLiteral("折上折"))}));
    }

    // 退货参数
    auto *ret = new QGroupBox(QStringLiteral("退货参数："));
    // Ids 0 to 2 follow the order of the three buttons below, and the checked id is the stored
    // 退货时退货价的依据 value.
    m_returnPrice = new QButtonGroup(this);
    {
        auto *v = new QVBoxLayout(ret);
        v->addWidget(text(QStringLiteral("向供应商退货时退货价的依据：")));
        v->addWidget(radio(m_returnPrice, 0, QStringLiteral("商品档案中的进货价")));
        v->addWidget(radio(m_returnPrice, 1, QStringLiteral("该供应商最后一次的进货价")));
        v->addWidget(radio(m_returnPrice, 2, QStringLiteral("该供应商最高的进货价")));
    }

    // 小票打印
    auto *receipt = new QGroupBox(QStringLiteral("小票打印："));
    m_printSale = check(QStringLiteral("会员销售时打印小票"), QStringLiteral("会员销售时打印小票"));
    m_printReturn = check(QStringLiteral("销售退货时打印小票"), QStringLiteral("销售退货时打印小票"));
    m_printTopUp = check(QStringLiteral("会员充值时打印小票"), QStringLiteral("充值/充次时打印小票"));
    m_copies = edit(QStringLiteral("小票打印份数"), 60);
    // Width 0 leaves the title and footer edits unfixed, so the form layout stretches them across
    // the column.
    m_title1 = edit(QStringLiteral("小票标题1"), 0);
    m_title2 = edit(QStringLiteral("小票标题2"), 0);
    m_foot1 = edit(QStringLiteral("小票脚注1"), 0);
    m_foot2 = edit(QStringLiteral("小票脚注2"), 0);
    m_foot3 = edit(QStringLiteral("小票脚注3"), 0);
    {
        auto *v = new QVBoxLayout(receipt);
        v->addLayout(row({m_printSale, m_printReturn, m_printTopUp}));
        auto *f = new QFormLayout;
        f->addRow(QStringLiteral("小票打印份数："), m_copies);
        f->addRow(QStringLiteral("小票标题1："), m_title1);
        f->addRow(QStringLiteral("小票标题2："), m_title2);
        f->addRow(QStringLiteral("小票脚注1："), m_foot1);
        f->addRow(QStringLiteral("小票脚注2："), m_foot2);
        f->addRow(QStringLiteral("小票脚注3："), m_foot3);
        v->addLayout(f);
    }

    // 启动提醒
    auto *warn = new QGroupBox(QStringLiteral("启动提醒："));
    m_warnStock = check(QStringLiteral("启动显示库存报警信息"), QStringLiteral("启动显示库存报警信息"));
    m_warnEvents = check(QStringLiteral("启动显示会员事件提醒"), QStringLiteral("启动显示会员事件提醒"));
    m_warnDebt = check(QStringLiteral("启动显示欠款会员信息"), QStringLiteral("启动显示欠款会员信息"));
    m_warnBalance = check(QStringLiteral("启动储值卡会员余额不足提醒"), QStringLiteral("启动储值卡会员余额不足提醒"));
    m_balanceLimit = edit(QStringLiteral("余额提醒限值"), 70);
    m_warnBirthday = check(QStringLiteral("启动显示会员生日提醒"), QStringLiteral("启动显示会员生日提醒"));
    m_birthdayDays = edit(QStringLiteral("会员生日提醒提前天数"), 50);
    m_warnExpiry = check(QStringLiteral("启动显示会员卡到期提醒"), QStringLiteral("启动显示会员卡到期提醒"));
    m_expiryDays = edit(QStringLiteral("会员卡到期提醒提前天数"), 50);
    {
        // Column 0 holds the switches and column 1 the value rows of those switches that take a
        // value. m_warnEvents shares row 0, and row 1 column 1 stays empty.
        auto *g = new QGridLayout(warn);
        g->addWidget(m_warnStock, 0, 0);
        g->addWidget(m_warnEvents, 0, 1);
        g->addWidget(m_warnDebt, 1, 0);
        g->addWidget(m_warnBalance, 2, 0);
        g->addLayout(row({text(QStringLiteral("余额低于")), m_balanceLimit, text(QStringLiteral("元"))}), 2, 1);
        g->addWidget(m_warnBirthday, 3, 0);
        g->addLayout(row({text(QStringLiteral("提前")), m_birthdayDays, text(QStringLiteral("天"))}), 3, 1);
        g->addWidget(m_warnExpiry, 4, 0);
        g->addLayout(row({text(QStringLiteral("提前")), m_expiryDays, text(QStringLiteral("天"))}), 4, 1);
    }

    // 商品的过滤项目
    auto *filter = new QGroupBox(QStringLiteral("商品的过滤项目："));
    m_filterNo = check(QStringLiteral("过滤_编号"), QStringLiteral("编号"));
    m_filterBarcode = check(QStringLiteral("过滤_条形码"), QStringLiteral("条形码"));
    m_filterAuxBarcode = check(QStringLiteral("过滤_辅助条码"), QStringLiteral("辅助条码"));
    m_filterName = check(QStringLiteral("过滤_名称"), QStringLiteral("名称"));
    m_filterPinyin = check(QStringLiteral("过滤_拼音简码"), QStringLiteral("拼音简码"));
    // The group takes the row as its layout directly, so the five boxes sit on one line.
    filter->setLayout(row({m_filterNo, m_filterBarcode, m_filterAuxBarcode, m_filterName, m_filterPinyin}));

    // 其它参数
    auto *other = new QGroupBox(QStringLiteral("其它参数："));
    m_till = edit(QStringLiteral("收银台编号"), 60);
    m_pageSize = edit(QStringLiteral("Pagesize"), 60);
    {
        auto *f = new QFormLayout(other);
        f->addRow(QStringLiteral("当前收银台的编号[三位数]："), m_till);
        f->addRow(QStringLiteral("[分页方式]每页显示记录数："), m_pageSize);
    }

    auto *left = new QVBoxLayout;
    left->addWidget(member);
    left->addWidget(promo);
    left->addWidget(ret);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(receipt);
    right->addWidget(warn);
    right->addWidget(filter);
    right->addWidget(other);
    right->addStretch(1);
    // Both columns get stretch 1, so extra width is split evenly. The stretch at the end of each
    // column keeps its groups at the top.
    auto *h = new QHBoxLayout(page);
    h->addLayout(left, 1);
    h->addLayout(right, 1);
    return page;
}

// Creates the peripheral widgets in five groups and connects the test buttons to their slots. The
// ID card reader object is created here, and its signals drive the read-only edit and the button
// caption directly.
QWidget *TfrmParam::buildDeviceTab()
{
    auto *page = new QWidget;

    auto *receipt = new QGroupBox(QStringLiteral("小票打印机："));
    m_hasReceipt = check(QStringLiteral("是否有小票机"), QStringLiteral("是否有小票机"));
    m_receiptType = combo(QStringLiteral("小票机类型"), {QStringLiteral("POS小票机"), QStringLiteral("普通打印机")});
    m_receiptPrinterNo = edit(QStringLiteral("小票机编号"), 50);
    auto *pick = new QPushButton(QStringLiteral("选择打印机"));
    pick->setObjectName(QStringLiteral("btnSelectPrinter"));
    connect(pick, &QPushButton::clicked, this, &TfrmParam::pickPrinter);
    QStringList sizes;
    // Font sizes 8 to 21 are offered, but the combo is editable, so any text can be saved.
    // testPrint checks it is a number before using the system printer, and shownDevices falls back
    // to 10.
    for (int i = 8; i <= 21; ++i)
        sizes << QString::number(i);
    m_receiptFont = combo(QStringLiteral("小票机打印字体"), sizes, true);
    // Parallel ports come first, then COM1..COM7. This port is stored and used by its text, unlike
    // the card reader and display ports.
    m_receiptPort = combo(QStringLiteral("小票打印机端口"), QStringList{QStringLiteral("LPT1"), QStringLiteral("LPT2")} + comPorts());
    m_receiptFeed = edit(QStringLiteral("小票机走纸行数"), 50);
    // Index 1 means 80 mm and anything else 58 mm, in showLoaded, form() and shownDevices alike.
    m_receiptPaper = combo(QStringLiteral("小票纸宽"), {QStringLiteral("58毫米(每行32字符)"), QStringLiteral("80毫米(每行48字符)")});
    m_cashDrawer = check(QStringLiteral("小票机是否接钱箱"), QStringLiteral("小票机接有钱箱"));
    m_testPrint = button(QStringLiteral("btnTestPrint"), QStringLiteral("打印测试"));
    m_testDrawer = button(QStringLiteral("btnTestCashDrawer"), QStringLiteral("测试打开钱箱"));
    connect(m_testPrint, &QPushButton::clicked, this, &TfrmParam::testPrint);
    connect(m_testDrawer, &QPushButton::clicked, this, &TfrmParam::testCashDrawer);
    {
        auto *f = new QFormLayout(receipt);
        f->addRow(m_hasReceipt);
        f->addRow(QStringLiteral("小票机类型："), m_receiptType);
        f->addRow(QStringLiteral("小票打印机编号:"), row({m_receiptPrinterNo, pick}));
        f->addRow(QStringLiteral("打印字体大小："), m_receiptFont);
        f->addRow(QStringLiteral("小票打印机端口："), m_receiptPort);
        f->addRow(QStringLiteral("走纸行数："), m_receiptFeed);
        f->addRow(QStringLiteral("小票纸宽："), m_receiptPaper);
        f->addRow(m_cashDrawer);
        f->addRow(row({m_testPrint, m_testDrawer}));
    }

    auto *cardRw = new QGroupBox(QStringLiteral("磁卡读写器:"));
    m_hasCardRw = check(QStringLiteral("是否有磁卡读写器"), QStringLiteral("是否有磁卡读写器"));
    // "模拟" lets a shop try the card flows without a device.
    m_cardRwType = combo(QStringLiteral("磁卡读写器类型"), {QStringLiteral("HCE302"), QStringLiteral("GHC715"), kSimulatedCardType});
    m_cardRwPort = combo(QStringLiteral("磁卡读写器端口"), comPorts());
    m_cardRwTrack = combo(QStringLiteral("磁卡读写器磁道Index"), kTracks);
    m_testWriteCard = button(QStringLiteral("btnTestWriteCard"), QStringLiteral("测试写卡"));
    m_testReadCard = button(QStringLiteral("btnTestReadCard"), QStringLiteral("测试读卡"));
    m_cardTest = edit(QStringLiteral("edtCardTest"), 110);
    // Read-only, and only testReadCard writes to it, when its result asks for that.
    m_cardTest->setReadOnly(true);
    connect(m_testWriteCard, &QPushButton::clicked, this, &TfrmParam::testWriteCard);
    connect(m_testReadCard, &QPushButton::clicked, this, &TfrmParam::testReadCard);
    {
        auto *f = new QFormLayout(cardRw);
        f->addRow(m_hasCardRw);
        f->addRow(QStringLiteral("读写器类型："), m_cardRwType);
        f->addRow(QStringLiteral("读写器端口："), m_cardRwPort);
        f->addRow(QStringLiteral("读写磁道："), m_cardRwTrack);
        f->addRow(row({m_testWriteCard, m_testReadCard, m_cardTest}));
    }

    auto *display = new QGroupBox(QStringLiteral("顾客显示器："));
    m_hasDisplay = check(QStringLiteral("是否有顾客显示器"), QStringLiteral("是否有顾客显示器"));
    m_displayType = combo(QStringLiteral("顾显类型"),
                          {QStringLiteral("DIY-POS PD-VFD8C"), QStringLiteral("DIY-POS PD-VFD8E"), QStringLiteral("DIY-POS PD-LED8N"),
                           QStringLiteral("DIY-POS PD-LED8"), QStringLiteral("DIY-POS PD-LED8C"), QStringLiteral("其它")});
    m_displayPort = combo(QStringLiteral("顾显端口"), comPorts());
    // The baud rate is stored as text by form() and parsed with toInt in shownDevices, where text
    // that is not a number becomes 0.
    m_displayBaud = combo(QStringLiteral("顾显波特率"), {QStringLiteral("2400"), QStringLiteral("9600")});
    m_testDisplay = button(QStringLiteral("btnTestDisplay"), QStringLiteral("测试顾显"));
    connect(m_testDisplay, &QPushButton::clicked, this, &TfrmParam::testCustomerDisplay);
    {
        auto *f = new QFormLayout(display);
        f->addRow(m_hasDisplay);
        f->addRow(QStringLiteral("顾显类型："), m_displayType);
        f->addRow(QStringLiteral("顾显端口："), m_displayPort);
        f->addRow(QStringLiteral("波特率："), m_displayBaud);
        f->addRow(row({m_testDisplay}));
    }

    auto *idReader = new QGroupBox(QStringLiteral("ID卡读卡器:"));
    m_hasIdReader = check(QStringLiteral("是否有ID卡读卡器"), QStringLiteral("是否有ID卡读卡器"));
    m_idReaderPort = combo(QStringLiteral("ID卡读卡器端口"), comPorts());
    m_idReaderBaud = combo(QStringLiteral("ID卡读卡器波特率"), {QStringLiteral("2400"), QStringLiteral("9600")});
    m_testIdReader = button(QStringLiteral("btnTestIdReader"), kIdReaderIdle);
    m_idCardTest = edit(QStringLiteral("edtIdCardTest"), 110);
    m_idCardTest->setReadOnly(true);
    // Parented to the window, so the reader goes with it when WA_DeleteOnClose deletes the window.
    m_idReader = new IdCardReader(this);
    connect(m_testIdReader, &QPushButton::clicked, this, &TfrmParam::toggleIdReader);
    // Each card the reader reports replaces the text in the test edit.
    connect(m_idReader, &IdCardReader::cardRead, m_idCardTest, &QLineEdit::setText);
    // The caption changes only on activeChanged, not on the click itself.
    connect(m_idReader, &IdCardReader::activeChanged, this,
            [this](bool active) { m_testIdReader->setText(active ? kIdReaderRunning : kIdReaderIdle); });
    {
        auto *f = new QFormLayout(idReader);
        f->addRow(m_hasIdReader);
        f->addRow(QStringLiteral("读卡器端口："), m_idReaderPort);
        f->addRow(QStringLiteral("波特率："), m_idReaderBaud);
        f->addRow(row({m_testIdReader, m_idCardTest}));
    }

    auto *label = new QGroupBox(QStringLiteral("条码打印机:"));
    m_hasLabelPrinter = check(QStringLiteral("是否有条码打印机"), QStringLiteral("是否有条码打印机"));
    // Stored by index as 条码打印机属性Index, unlike the model and port combos, which are stored by text.
    m_labelKind = combo(QStringLiteral("条码打印机属性Index"), {QStringLiteral("专业条码机"), QStringLiteral("普通打印机")});
    m_labelModel = combo(QStringLiteral("条码打印机类型"), {QStringLiteral("TSC TTP-243E TSC TTP-243E")}, true);
    m_labelPort = combo(QStringLiteral("条码打印机端口"), comPorts());
    // Index 1 stands for 300 dpi and anything else for 203, matching showLoaded and form().
    m_labelDpi = combo(QStringLiteral("条码打印机分辨率"), {QStringLiteral("203 dpi (8点/毫米)"), QStringLiteral("300 dpi (12点/毫米)")});
    {
        auto *f = new QFormLayout(label);
        f->addRow(m_hasLabelPrinter);
        f->addRow(QStringLiteral("条码打印机属性："), m_labelKind);
        f->addRow(QStringLiteral("条码打印机类型："), m_labelModel);
        f->addRow(QStringLiteral("条码打印机端口："), m_labelPort);
        f->addRow(QStringLiteral("打印分辨率："), m_labelDpi);
    }

    // The receipt printer group spans rows 0 and 1 of column 0, beside the card and display
    // groups. Row 3 takes the spare height so the groups stay at the top.
    auto *g = new QGridLayout(page);
    g->addWidget(receipt, 0, 0, 2, 1);
    g->addWidget(cardRw, 0, 1);
    g->addWidget(display, 1, 1);
    g->addWidget(idReader, 2, 0);
    g->addWidget(label, 2, 1);
    g->setRowStretch(3, 1);
    return page;
}

// Copies the form from parameterFormFromLoaded into the widgets. form() is its reverse, so a field
// added to ParameterForm needs a line in both. Radio groups are set by id, text combos by
// selectText, and the paper, track, label kind and resolution combos by index.
void TfrmParam::showLoaded()
{
    const ParameterForm f = parameterFormFromLoaded(m_dm);
    selectId(m_pointsMode, f.会员积分方式);
    m_pointsAmount->setText(f.会员积分_金额);
    m_pointsQty->setText(f.会员积分_数量);
    m_allowDebt->setChecked(f.会员是否允许欠款);
    m_debtLimit->setText(f.会员卡内的最高欠款额);
    m_introducer->setChecked(f.是否给会员介绍人积分);
    m_introducerPoints->setText(f.是否给会员介绍人积分_积分值);
    m_referral->setChecked(f.是否每推荐会员一名一次性奖励积分);
    m_referralPoints->setText(f.每推荐会员一名一次性奖励积分);
    selectId(m_storedRule, f.储值卡积分规则);
    m_storedLevelDiscount->setChecked(f.储值卡会员是否享受按会员级别打折优惠);
    m_storedTopUpBonus->setChecked(f.储值卡会员是否享受冲值增值优惠);
    m_countTopUpBonus->setChecked(f.计次卡会员是否享受冲次增次优惠);
    m_carryRemainder->setChecked(f.会员积分剩余金额累计到下次积分);
    selectId(m_returnPrice, f.退货时退货价的依据);
    m_pageSize->setText(f.Pagesize);
    m_till->setText(f.收银台编号);
    m_warnStock->setChecked(f.启动显示库存报警信息);
    m_warnEvents->setChecked(f.启动显示会员事件提醒);
    m_warnDebt->setChecked(f.启动显示欠款会员信息);
    m_warnBalance->setChecked(f.启动储值卡会员余额不足提醒);
    m_balanceLimit->setText(f.余额提醒限值);
    m_warnBirthday->setChecked(f.启动显示会员生日提醒);
    m_birthdayDays->setText(f.会员生日提醒提前天数);
    m_warnExpiry->setChecked(f.启动显示会员卡到期提醒);
    m_expiryDays->setText(f.会员卡到期提醒提前天数);
    m_printSale->setChecked(f.会员销售时打印小票);
    m_printReturn->setChecked(f.销售退货时打印小票);
    m_printTopUp->setChecked(f.会员充值时打印小票);
    m_copies->setText(f.小票打印份数);
    m_title1->setText(f.小票标题1);
    m_title2->setText(f.小票标题2);
    m_foot1->setText(f.小票脚注1);
    m_foot2->setText(f.小票脚注2);
    m_foot3->setText(f.小票脚注3);
    m_promotion->setChecked(f.当前是否促销);
    selectId(m_promotionMode, f.促销打折方式);
    m_promotionRate->setText(f.促销打折_全场打折率);
    selectId(m_promotionMember, f.促销打折_会员打折方式);
    m_filterNo->setChecked(f.过滤_编号);
    m_filterBarcode->setChecked(f.过滤_条形码);
    m_filterAuxBarcode->setChecked(f.过滤_辅助条码);
    m_filterName->setChecked(f.过滤_名称);
    m_filterPinyin->setChecked(f.过滤_拼音简码);

    m_hasReceipt->setChecked(f.是否有小票机);
    selectText(m_receiptType, f.小票机类型);
    m_receiptPrinterNo->setText(f.小票机编号);
    selectText(m_receiptFont, f.小票机打印字体);
    selectText(m_receiptPort, f.小票打印机端口);
    m_receiptFeed->setText(f.小票机走纸行数);
    // 58, 0 or any other width selects the first entry; only 80 selects the second.
    m_receiptPaper->setCurrentIndex(f.小票纸宽 == 80 ? 1 : 0);
    m_cashDrawer->setChecked(f.小票机是否接钱箱);
    m_hasCardRw->setChecked(f.是否有磁卡读写器);
    selectText(m_cardRwType, f.磁卡读写器类型);
    selectText(m_cardRwPort, f.磁卡读写器端口);
    // A track index outside 0..2 clears the selection (index -1) instead of picking a track, and
    // form() then saves -1 again.
    m_cardRwTrack->setCurrentIndex(f.磁卡读写器磁道Index >= 0 && f.磁卡读写器磁道Index < kTracks.size() ? f.磁卡读写器磁道Index : -1);
    m_hasIdReader->setChecked(f.是否有ID卡读卡器);
    selectText(m_idReaderPort, f.ID卡读卡器端口);
    selectText(m_idReaderBaud, f.ID卡读卡器波特率);
    m_hasDisplay->setChecked(f.是否有顾客显示器);
    selectText(m_displayType, f.顾显类型);
    selectText(m_displayPort, f.顾显端口);
    selectText(m_displayBaud, f.顾显波特率);
    m_hasLabelPrinter->setChecked(f.是否有条码打印机);
    // Same range check as for the track, made against the list's own count.
    m_labelKind->setCurrentIndex(f.条码打印机属性Index >= 0 && f.条码打印机属性Index < m_labelKind->count() ? f.条码打印机属性Index : -1);
    selectText(m_labelModel, f.条码打印机类型);
    selectText(m_labelPort, f.条码打印机端口);
    m_labelDpi->setCurrentIndex(f.条码打印机分辨率 == 300 ? 1 : 0);
}

// Reads every widget into a ParameterForm without checking any value; text fields go as typed. Any
// error SaveParameters reports comes back with a field name, which save() hands to focusField.
ParameterForm TfrmParam::form() const
{
    ParameterForm f;
    // checkedId is -1 when no button is checked, and comparing with 1 turns that into 0.
    f.会员积分方式 = m_pointsMode->checkedId() == 1 ? 1 : 0;
    f.会员积分_金额 = m_pointsAmount->text();
    f.会员积分_数量 = m_pointsQty->text();
    f.会员是否允许欠款 = m_allowDebt->isChecked();
    f.会员卡内的最高欠款额 = m_debtLimit->text();
    f.是否给会员介绍人积分 = m_introducer->isChecked();
    f.是否给会员介绍人积分_积分值 = m_introducerPoints->text();
    f.是否每推荐会员一名一次性奖励积分 = m_referral->isChecked();
    f.每推荐会员一名一次性奖励积分 = m_referralPoints->text();
    f.储值卡积分规则 = m_storedRule->checkedId() == 1 ? 1 : 0;
    f.储值卡会员是否享受按会员级别打折优惠 = m_storedLevelDiscount->isChecked();
    f.储值卡会员是否享受冲值增值优惠 = m_storedTopUpBonus->isChecked();
    f.计次卡会员是否享受冲次增次优惠 = m_countTopUpBonus->isChecked();
    f.会员积分剩余金额累计到下次积分 = m_carryRemainder->isChecked();
    // qMax turns the -1 of an unchecked group into 0, the first choice.
    f.退货时退货价的依据 = qMax(0, m_returnPrice->checkedId());
    f.Pagesize = m_pageSize->text();
    f.收银台编号 = m_till->text();
    f.启动显示库存报警信息 = m_warnStock->isChecked();
    f.启动显示会员事件提醒 = m_warnEvents->isChecked();
    f.启动显示欠款会员信息 = m_warnDebt->isChecked();
    f.启动储值卡会员余额不足提醒 = m_warnBalance->isChecked();
    f.余额提醒限值 = m_balanceLimit->text();
    f.启动显示会员生日提醒 = m_warnBirthday->isChecked();
    f.会员生日提醒提前天数 = m_birthdayDays->text();
    f.启动显示会员卡到期提醒 = m_warnExpiry->isChecked();
    f.会员卡到期提醒提前天数 = m_expiryDays->text();
    f.会员销售时打印小票 = m_printSale->isChecked();
    f.销售退货时打印小票 = m_printReturn->isChecked();
    f.会员充值时打印小票 = m_printTopUp->isChecked();
    f.小票打印份数 = m_copies->text();
    f.小票标题1 = m_title1->text();
    f.小票标题2 = m_title2->text();
    f.小票脚注1 = m_foot1->text();
    f.小票脚注2 = m_foot2->text();
    f.小票脚注3 = m_foot3->text();
    f.当前是否促销 = m_promotion->isChecked();
    f.促销打折方式 = m_promotionMode->checkedId() == 1 ? 1 : 0;
    f.促销打折_全场打折率 = m_promotionRate->text();
    f.促销打折_会员打折方式 = qMax(0, m_promotionMember->checkedId());
    f.过滤_编号 = m_filterNo->isChecked();
    f.过滤_条形码 = m_filterBarcode->isChecked();
    f.过滤_辅助条码 = m_filterAuxBarcode->isChecked();
    f.过滤_名称 = m_filterName->isChecked();
    f.过滤_拼音简码 = m_filterPinyin->isChecked();

    f.是否有小票机 = m_hasReceipt->isChecked();
    f.小票机类型 = m_receiptType->currentText();
    f.小票机编号 = m_receiptPrinterNo->text();
    f.小票机打印字体 = m_receiptFont->currentText();
    f.小票打印机端口 = m_receiptPort->currentText();
    f.小票机走纸行数 = m_receiptFeed->text();
    f.小票纸宽 = m_receiptPaper->currentIndex() == 1 ? 80 : 58;
    f.小票机是否接钱箱 = m_cashDrawer->isChecked();
    f.是否有磁卡读写器 = m_hasCardRw->isChecked();
    f.磁卡读写器类型 = m_cardRwType->currentText();
    f.磁卡读写器端口 = m_cardRwPort->currentText();
    // -1 when no track is selected, stored as it is.
    f.磁卡读写器磁道Index = m_cardRwTrack->currentIndex();
    f.是否有ID卡读卡器 = m_hasIdReader->isChecked();
    f.ID卡读卡器端口 = m_idReaderPort->currentText();
    f.ID卡读卡器波特率 = m_idReaderBaud->currentText();
    f.是否有顾客显示器 = m_hasDisplay->isChecked();
    f.顾显类型 = m_displayType->currentText();
    f.顾显端口 = m_displayPort->currentText();
    f.顾显波特率 = m_displayBaud->currentText();
    f.是否有条码打印机 = m_hasLabelPrinter->isChecked();
    f.条码打印机属性Index = m_labelKind->currentIndex();
    f.条码打印机类型 = m_labelModel->currentText();
    f.条码打印机端口 = m_labelPort->currentText();
    f.条码打印机分辨率 = m_labelDpi->currentIndex() == 1 ? 300 : 203;
    return f;
}

void TfrmParam::save()
{
    // On failure the window stays open with the typed values, shows the message and moves to the
    // failing field.
    const OpResult r = SaveParameters(m_dm, form());
    if (!r) {
        ui::showError(this, r.message);
        focusField(r.field);
        return;
    }
    // Refills the widgets from m_dm before showing the message, so the display again comes from
    // parameterFormFromLoaded, including any entries selectText adds.
    showLoaded();
    ui::showInfo(this, r.message);
}

// Looks the widget up by object name, which equals the parameter field name. An empty name, or a
// field with no such widget (the radio buttons have no object name), does nothing.
void TfrmParam::focusField(const QString &field)
{
    if (field.isEmpty())
        return;
    auto *w = findChild<QWidget *>(field);
    if (!w)
        return;
    // Each tab widget is the QScrollArea made by scrolling(). The page holding the widget is made
    // current and scrolled until the widget shows.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->isAncestorOf(w)) {
            m_tabs->setCurrentIndex(i);
            if (auto *area = qobject_cast<QScrollArea *>(m_tabs->widget(i)))
                area->ensureWidgetVisible(w);
        }
    }
    w->setFocus();
    // Selecting the whole text lets the user type straight over the rejected value.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
}

void TfrmParam::pickPrinter()
{
    const QString choice = TfrmPrinterList::pick(this);
    // An empty result leaves the current printer number unchanged.
    if (!choice.isEmpty())
        m_receiptPrinterNo->setText(choice);
}

DeviceSettings TfrmParam::shownDevices() const
{
    DeviceSettings s = DeviceSettings::from(m_dm);  // receipt texts and the port table
    s.是否有小票机 = m_hasReceipt->isChecked();
    s.小票机类型 = m_receiptType->currentText().trimmed();
    s.小票机编号 = wholeNumber(m_receiptPrinterNo->text(), 0).value_or(0);
    s.小票机打印字体 = wholeNumber(m_receiptFont->currentText(), 10).value_or(10);
    s.小票打印机端口 = m_receiptPort->currentText().trimmed();
    s.小票机走纸行数 = wholeNumber(m_receiptFeed->text(), 2).value_or(2);
    s.小票纸宽 = m_receiptPaper->currentIndex() == 1 ? 80 : 58;
    s.小票机是否接钱箱 = m_cashDrawer->isChecked();
    s.是否有磁卡读写器 = m_hasCardRw->isChecked();
    s.磁卡读写器类型 = m_cardRwType->currentText().trimmed();
    // The card reader and display ports use listedPort, while the receipt and ID reader ports use
    // their text.
    s.磁卡读写器端口 = listedPort(m_cardRwPort);
    // The track becomes 1-based: index 0 gives 1, and no selection (-1) gives 0.
    s.磁卡读写器磁道 = m_cardRwTrack->currentIndex() + 1;
    s.是否有ID卡读卡器 = m_hasIdReader->isChecked();
    s.ID卡读卡器端口 = m_idReaderPort->currentText().trimmed();
    s.ID卡读卡器波特率 = m_idReaderBaud->currentText().trimmed().toInt();
    s.是否有顾客显示器 = m_hasDisplay->isChecked();
    s.顾显类型 = m_displayType->currentText().trimmed();
    s.顾显端口 = listedPort(m_displayPort);
    s.顾显波特率 = m_displayBaud->currentText().trimmed().toInt();
    return s;
}

void TfrmParam::setPortTestsEnabled(bool on)
{
    // The printer and the drawer share a port; one test at a time.
    m_testPrint->setEnabled(on);
    m_testDrawer->setEnabled(on);
    // The display test is disabled along with them, so runPortTest allows only one of the three
    // port tests at a time.
    m_testDisplay->setEnabled(on);
}

void TfrmParam::setCardTestsEnabled(bool on)
{
    m_testWriteCard->setEnabled(on);
    m_testReadCard->setEnabled(on);
}

// Runs work on a new thread with the three port test buttons disabled. The result lives in a
// shared_ptr because both the worker lambda and the finished handler hold it, and the handler runs
// after this call returns. The thread object deletes itself once finished.
void TfrmParam::runPortTest(std::function<OpResult()> work)
{
    setPortTestsEnabled(false);
    auto result = std::make_shared<OpResult>();
    QThread *thread = QThread::create([work = std::move(work), result] { *result = work(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Not delivered when the window has gone meanwhile.
    connect(thread, &QThread::finished, this, [this, result] {
        // Runs in the window's thread. It re-enables the buttons and shows a failure only when it
        // carries a message, so a failure without one stays silent.
        setPortTestsEnabled(true);
        if (!result->ok && !result->message.isEmpty())
            ui::showError(this, result->message);
    });
    thread->start();
}

// A port printer is tested in the background. For the system printer, the printer number and font
// size are first checked as whole numbers, because shownDevices would silently replace bad text
// with its defaults. Blank counts as 0 and passes, and the first bad box is reported by its field
// label and focused.
void TfrmParam::testPrint()
{
    const DeviceSettings s = shownDevices();
    if (ReceiptPathOf(s) == ReceiptPath::Port) {
        runPortTest([s] { return TestPrint(s); });
        return;
    }
    // The system printer is driven from the window's thread.
    for (const auto &[field, box] : {std::pair{QStringLiteral("小票机编号"), m_receiptPrinterNo->text()},
                                     std::pair{QStringLiteral("小票机打印字体"), m_receiptFont->currentText()}}) {
        if (!wholeNumber(box, 0)) {
            ui::showError(this, QStringLiteral("[%1]必须是数字，请您重新输入").arg(parameterFieldLabel(field)));
            focusField(field);
            return;
        }
    }
    // Runs on the window's thread and blocks it until TestPrint returns.
    const OpResult r = TestPrint(s);
    if (!r.ok)
        ui::showError(this, r.message);
}

void TfrmParam::testCashDrawer()
{
    const DeviceSettings s = shownDevices();
    // The lambda captures a copy of the shown settings, so the worker never touches widgets.
    runPortTest([s] { return TestCashDrawer(s); });
}

void TfrmParam::testCustomerDisplay()
{
    const DeviceSettings s = shownDevices();
    // Like the drawer test. The display's port comes from listedPort, so it is derived from the
    // entry's position, not its text.
    runPortTest([s] { return TestCustomerDisplay(s); });
}

void TfrmParam::testWriteCard()
{
    // Writes kTestCardNumber with the shown settings and asks its yes/no questions through
    // DeviceUi. Only the two card buttons are disabled meanwhile.
    const DeviceSettings s = shownDevices();
    // Waiting for the card keeps the event loop running: no second test meanwhile, and
    // the window may be closed before the answer comes.
    QPointer<TfrmParam> self(this);
    setCardTestsEnabled(false);
    const CardWriteResult r = TestWriteCard(s, kTestCardNumber, DeviceUi().askYesNo);
    // The QPointer is null if the window was deleted during the wait, and then nothing more is
    // touched.
    if (!self)
        return;
    setCardTestsEnabled(true);
    // A Written status shows kTestWriteDone. Any other status shows its message, if there is one.
    if (r.status == CardWriteStatus::Written)
        ui::showInfo(this, kTestWriteDone);
    else if (!r.message.isEmpty())
        ui::showError(this, r.message);
}

void TfrmParam::testReadCard()
{
    // Uses the same guard and button handling as testWriteCard.
    const DeviceSettings s = shownDevices();
    QPointer<TfrmParam> self(this);
    setCardTestsEnabled(false);
    const CardReadResult r = TestReadCard(s, DeviceUi().askYesNo);
    if (!self)
        return;
    setCardTestsEnabled(true);
    // setField decides whether the read-only edit is updated, and a message is shown as an error
    // whether or not text was set.
    if (r.setField)
        m_cardTest->setText(r.text);
    if (!r.message.isEmpty())
        ui::showError(this, r.message);
}

// A click while the reader is active stops it. Otherwise it starts with the shown settings, so
// unsaved port and baud choices apply.
void TfrmParam::toggleIdReader()
{
    if (m_idReader->isActive()) {
        m_idReader->stop();
        return;
    }
    const OpResult r = m_idReader->start(shownDevices());
    // A failed start only shows the message; the button caption is left to the activeChanged
    // connection.
    if (!r.ok)
        ui::showError(this, r.message);
}

} // namespace vt
