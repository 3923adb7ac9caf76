/*
 * Edits one member record in a modal dialog. Every field is created under its column name and
 * bound to m_binder, so loading, collecting and focusing work by column. startNew loads
 * NewMemberDefaults, while editRow loads a stored row and remembers its old 编号/卡号/姓名 for
 * SaveMember. currentValues overlays the edited fields, photo, image and password on the stored
 * row. saveAndNext sends that to SaveMember and, on success, resets the form to a blank new row. A
 * missing save right or a walk-in row makes the whole form read-only through applyEditable.
 */
#include "TfrmMemInfo.h"
#include "MemberPhoto.h"
#include "TfrmMemList.h"
#include "TfrmMemSn.h"
#include "TfrmPic.h"
#include "TfrmShopList.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "devices/MagneticCard.h"
#include "devices/MemberCardReader.h"
#include "framework/Photo.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/Dictionaries.h"
#include "members/Levels.h"
#include "members/Members.h"
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace vt;

namespace {

const QString kCaption = QStringLiteral("会员信息");
// The photo label has this fixed size; the photo buttons take its width and photoDisplaySize fits
// pictures inside it.
const QSize kPhotoBox(102, 135);

// One hook is shared by every editor window. When it is set it replaces both file dialogs: it is
// called as (false, empty) to open and (true, proposed name) to save, and an empty result means
// cancelled.
TfrmMemInfo::FileHook &fileHook()
{
    static TfrmMemInfo::FileHook hook;
    return hook;
}

// Null becomes an empty string and other values are trimmed, so stored and edited identities
// compare without surrounding spaces.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

} // namespace

// Replaces the shared hook for all windows; a hook that tests false brings the file dialogs back.
void TfrmMemInfo::setFileHook(FileHook hook)
{
    fileHook() = std::move(hook);
}

// Finds the largest size with the ratio W:H inside the box by starting at the box height and
// lowering it one pixel at a time until the rounded width fits. Example: box 102x135, ratio 4:3;
// h=77 gives width 103, which is too wide, and h=76 gives 101, so the result is 101x76.
QSize TfrmMemInfo::photoDisplaySize(const QSize &box, double ratioW, double ratioH)
{
    // With a zero ratio or an empty box the whole box is returned and the picture fills it.
    if (ratioW == 0 || ratioH == 0 || box.isEmpty())
        return box;
    int h = box.height();
    auto widthFor = [&](int height) { return int(std::lround(height * ratioW / ratioH)); };
    int w = widthFor(h);
    // The height never drops below 1, and the width is raised to at least 1, so the result is
    // never empty.
    while (w > box.width() && h > 1) {
        --h;
        w = widthFor(h);
    }
    return QSize(qMax(1, w), h);
}

TfrmMemInfo::TfrmMemInfo(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemInfo"));
    setWindowTitle(kCaption);
    m_baseTitle = kCaption;
    setModal(true);
    build();
    fillChoices();

    // The ID card reader setting is read once, when the window is built; writer availability is
    // read again on every applyEditable.
    const DeviceSettings devices = DeviceSettings::from(dm);
    if (devices.是否有ID卡读卡器) {
        // The reader delivers card numbers only; nothing is looked up, and a port that
        // will not open simply leaves the field to the keyboard.
        connect(&m_idReader, &IdCardReader::cardRead, this, [this](const QString &card) {
            // A read-only form (walk-in row or no save right) ignores cards from the reader.
            if (!m_card->isReadOnly())
                m_card->setText(card);
        });
        m_idReader.start(devices);
    }
    // Every focus change in the application moves the default button. The dialog is the
    // connection's context, so the connection ends with the dialog.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { updateDefaultButton(now); });
    ui::PrepareForm(this);
}

TfrmMemInfo::~TfrmMemInfo()
{
    // The reader is stopped both when the window closes and when it is destroyed.
    m_idReader.stop();
}

void TfrmMemInfo::build()
{
    auto pickButton = [this](const QString &name) {
        auto *b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(QStringLiteral("…"));
        // The pick buttons take no focus, so Tab moves between the fields alone.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto withButton = [this](QWidget *edit, QToolButton *button) {
        auto *box = new QWidget(this);
        auto *l = new QHBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        l->addWidget(edit, 1);
        l->addWidget(button);
        return box;
    };
    using Opt = ui::RecordBinder::Options;
    const Opt shown{true, false};   // shown, kept by the account operations

    // Each field is named and bound after its column.
    auto lineEdit = [this](const QString &column) {
        auto *e = new QLineEdit(this);
        e->setObjectName(column);
        return e;
    };
    // The widget's object name equals its column, and m_binder can later load, collect and focus
    // it by that name.
    auto field = [&](const QString &column, Opt o = {}) {
        QLineEdit *e = lineEdit(column);
        m_binder.bind(column, e, o);
        return e;
    };
    auto moneyField = [&](const QString &column, Opt o = {}) {
        QLineEdit *e = lineEdit(column);
        m_binder.bindMoney(column, e, o);
        return e;
    };
    auto choiceField = [&](const QString &column, bool editable) {
        auto *c = new QComboBox(this);
        c->setObjectName(column);
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        m_binder.bind(column, c);
        return c;
    };
    auto dateField = [&](const QString &column) {
        auto *d = new ui::NullableDateEdit(this);
        d->setObjectName(column);
        m_binder.bind(column, d);
        return d;
    };
    auto checkField = [&](const QString &column) {
        auto *c = new QCheckBox(column, this);
        c->setObjectName(column);
        m_binder.bind(column, c);
        return c;
    };

    m_number = field(QStringLiteral("编号"));
    m_card = field(QStringLiteral("卡号"));
    m_name = field(QStringLiteral("姓名"));
    m_sex = choiceField(QStringLiteral("性别"), true);
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_birth = dateField(QStringLiteral("出生日期"));
    // Only the stored-value, discount and count types are offered and the box is not editable, so
    // a row cannot be made "无卡会员" here.
    m_type = choiceField(QStringLiteral("类型"), false);
    m_type->addItems({kCardStored, kCardDiscount, kCardCount});
    // 级别 and 有效证件 accept typed text; their lists are filled from the database by fillChoices.
    m_level = choiceField(QStringLiteral("级别"), true);
    m_paper = choiceField(QStringLiteral("有效证件"), true);
    auto *paperNo = field(QStringLiteral("证件号码"));
    auto *phone = field(QStringLiteral("联系电话"));
    auto *mobile = field(QStringLiteral("联系手机"));
    auto *mail = field(QStringLiteral("联系邮箱"));
    auto *other = field(QStringLiteral("其它联系方式"));
    auto *address = field(QStringLiteral("住址"));
    m_shop = field(QStringLiteral("店号"));
    m_shopPick = pickButton(QStringLiteral("pickShop"));

    auto *deposit = moneyField(QStringLiteral("办卡押金"));
    auto *balance = moneyField(QStringLiteral("卡内金额"), shown);
    auto *uses = field(QStringLiteral("卡内次数"));
    auto *points = field(QStringLiteral("积分"), shown);
    auto *bought = field(QStringLiteral("购买数量"), shown);
    auto *boughtSum = moneyField(QStringLiteral("购买总额"), shown);
    auto *topUps = field(QStringLiteral("充值次数"), shown);
    auto *topUpSum = moneyField(QStringLiteral("充值总额"), shown);
    auto *countUps = field(QStringLiteral("充次次数"), shown);
    auto *countUpSum = moneyField(QStringLiteral("充次总额"), shown);
    auto *registered = field(QStringLiteral("登记日期"), shown);
    auto *oper = field(QStringLiteral("操作员"), shown);
    m_status = field(QStringLiteral("状态"), Opt{true, true});
    m_autoLevel = checkField(QStringLiteral("是否根据积分自动升级"));
    m_limited = checkField(QStringLiteral("是否有期限限制"));
    m_expiry = dateField(QStringLiteral("到期日期"));
    auto *remark = new QPlainTextEdit(this);
    remark->setObjectName(QStringLiteral("备注"));
    remark->setTabChangesFocus(true);
    remark->setFixedHeight(48);
    m_binder.bind(QStringLiteral("备注"), remark);
    m_introNumber = field(QStringLiteral("介绍人编号"));
    m_introCard = field(QStringLiteral("介绍人卡号"));
    m_introName = field(QStringLiteral("介绍人姓名"));
    m_introNumberPick = pickButton(QStringLiteral("pickIntroducerNumber"));
    m_introCardPick = pickButton(QStringLiteral("pickIntroducerCard"));
    m_introNamePick = pickButton(QStringLiteral("pickIntroducerName"));

    // ---- layout: identity and contact data beside the photo, then the card, then the introducer
    auto *basic = new QGroupBox(QStringLiteral("基本资料"), this);
    auto *g = new QGridLayout(basic);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(5);
    // Each label/field pair takes two grid columns: the label at pair*2 and the field from
    // pair*2+1 across span*2-1 columns. Example: 住址 with span 2 starts at column 1 and covers
    // columns 1–3.
    auto put = [](QGridLayout *grid, int row, int pair, const QString &label, QWidget *field, int span = 1) {
        auto *l = new QLabel(label);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, pair * 2);
        grid->addWidget(field, row, pair * 2 + 1, 1, span * 2 - 1);
    };
    put(g, 0, 0, QStringLiteral("会员编号："), m_number);
    put(g, 0, 1, QStringLiteral("会员卡号："), m_card);
    put(g, 1, 0, QStringLiteral("会员姓名："), m_name);
    put(g, 1, 1, QStringLiteral("会员性别："), m_sex);
    put(g, 2, 0, QStringLiteral("出生日期："), m_birth);
    put(g, 2, 1, QStringLiteral("会员类型："), m_type);
    put(g, 3, 0, QStringLiteral("会员级别："), m_level);
    put(g, 3, 1, QStringLiteral("有效证件："), m_paper);
    put(g, 4, 0, QStringLiteral("证件号码："), paperNo);
    put(g, 4, 1, QStringLiteral("联系电话："), phone);
    put(g, 5, 0, QStringLiteral("联系手机："), mobile);
    put(g, 5, 1, QStringLiteral("联系邮箱："), mail);
    put(g, 6, 0, QStringLiteral("其它联系方式："), other);
    put(g, 6, 1, QStringLiteral("店　　号："), withButton(m_shop, m_shopPick));
    put(g, 7, 0, QStringLiteral("住　　址："), address, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    m_photo = new QLabel(this);
    m_photo->setObjectName(QStringLiteral("photo"));
    m_photo->setFixedSize(kPhotoBox);
    m_photo->setFrameShape(QFrame::Box);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setContextMenuPolicy(Qt::CustomContextMenu);
    m_photo->installEventFilter(this);
    m_choosePhoto = new QPushButton(QStringLiteral("选择照片"), this);
    m_choosePhoto->setObjectName(QStringLiteral("choosePhoto"));
    m_clearPhoto = new QPushButton(QStringLiteral("清空照片"), this);
    m_clearPhoto->setObjectName(QStringLiteral("clearPhoto"));
    for (QPushButton *b : {m_choosePhoto, m_clearPhoto}) {
        b->setAutoDefault(false);
        b->setFixedWidth(kPhotoBox.width());
    }
    auto *photoColumn = new QVBoxLayout;
    photoColumn->addWidget(m_photo, 0, Qt::AlignHCenter);
    photoColumn->addWidget(m_choosePhoto, 0, Qt::AlignHCenter);
    photoColumn->addWidget(m_clearPhoto, 0, Qt::AlignHCenter);
    photoColumn->addStretch();
    // The photo column sits right of both pairs (grid column 4) across rows 0–7.
    g->addLayout(photoColumn, 0, 4, 8, 1);

    m_photoMenu = new QMenu(this);
    m_photoMenu->addAction(QStringLiteral("选择照片(&O)"), this, [this] { m_choosePhoto->click(); })
        ->setObjectName(QStringLiteral("menuChoosePhoto"));
    m_photoMenu->addAction(QStringLiteral("清空照片(&D)"), this, [this] { m_clearPhoto->click(); })
        ->setObjectName(QStringLiteral("menuClearPhoto"));
    m_photoMenu->addAction(QStringLiteral("图片另存为(&S)"), this, [this] { savePhotoAs(); })
        ->setObjectName(QStringLiteral("menuSavePhoto"));
    m_photoMenu->addAction(QStringLiteral("按原始大小查看(&L)"), this, [this] { viewPhoto(); })
        ->setObjectName(QStringLiteral("menuViewPhoto"));
    connect(m_photo, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        const QList<QAction *> items = m_photoMenu->actions();
        // Items 0 and 1 are choose and clear in the order they were added; they follow the
        // buttons' enabled state, so a read-only form offers only save and view.
        items.at(0)->setEnabled(m_choosePhoto->isEnabled());
        items.at(1)->setEnabled(m_clearPhoto->isEnabled());
        m_photoMenu->popup(m_photo->mapToGlobal(p));
    });

    auto *account = new QGroupBox(QStringLiteral("会员卡信息"), this);
    auto *a = new QGridLayout(account);
    a->setHorizontalSpacing(6);
    a->setVerticalSpacing(5);
    put(a, 0, 0, QStringLiteral("办卡押金："), deposit);
    put(a, 0, 1, QStringLiteral("卡内金额："), balance);
    put(a, 0, 2, QStringLiteral("卡内次数："), uses);
    put(a, 1, 0, QStringLiteral("消费积分："), points);
    put(a, 1, 1, QStringLiteral("购买数量："), bought);
    put(a, 1, 2, QStringLiteral("购买总额："), boughtSum);
    put(a, 2, 0, QStringLiteral("充值次数："), topUps);
    put(a, 2, 1, QStringLiteral("充值总额："), topUpSum);
    put(a, 2, 2, QStringLiteral("充次次数："), countUps);
    put(a, 3, 0, QStringLiteral("充次总额："), countUpSum);
    put(a, 3, 1, QStringLiteral("登记日期："), registered);
    put(a, 3, 2, QStringLiteral("操 作 员："), oper);
    put(a, 4, 0, QStringLiteral("状　　态："), m_status);
    // The limit checkbox takes the middle pair's columns 2–3, and put then places the expiry date
    // in the third pair (columns 4–5).
    a->addWidget(m_limited, 4, 2, 1, 2);
    put(a, 4, 2, QStringLiteral("到期日期："), m_expiry);
    a->addWidget(m_autoLevel, 5, 2, 1, 2);
    for (int c : {1, 3, 5})
        a->setColumnStretch(c, 1);

    auto *intro = new QGroupBox(QStringLiteral("介绍人"), this);
    auto *i = new QGridLayout(intro);
    i->setHorizontalSpacing(6);
    put(i, 0, 0, QStringLiteral("介绍人编号："), withButton(m_introNumber, m_introNumberPick));
    put(i, 0, 1, QStringLiteral("介绍人卡号："), withButton(m_introCard, m_introCardPick));
    put(i, 0, 2, QStringLiteral("介绍人姓名："), withButton(m_introName, m_introNamePick));
    for (int c : {1, 3, 5})
        i->setColumnStretch(c, 1);

    auto *remarkRow = new QHBoxLayout;
    auto *remarkLabel = new QLabel(QStringLiteral("备　　注："), this);
    remarkLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    remarkRow->addWidget(remarkLabel);
    remarkRow->addWidget(remark, 1);

    m_passwordButton = new QPushButton(QStringLiteral("会员密码【F1】"), this);
    m_passwordButton->setObjectName(QStringLiteral("password"));
    m_writeCard = new QPushButton(QStringLiteral("写会员卡【F2】"), this);
    m_writeCard->setObjectName(QStringLiteral("writeCard"));
    m_saveNext = new QPushButton(QStringLiteral("保存并添加下一个(&N)"), this);
    m_saveNext->setObjectName(QStringLiteral("saveNext"));
    m_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // These buttons never become default, so Enter does not trigger them after they were clicked.
    for (QPushButton *b : {m_passwordButton, m_writeCard, m_save, m_cancel})
        b->setAutoDefault(false);
    // Enter saves and starts the next row, except while 编号 or 卡号 has focus (updateDefaultButton).
    m_saveNext->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_passwordButton);
    buttons->addWidget(m_writeCard);
    buttons->addStretch();
    buttons->addWidget(m_saveNext);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    // Fields the operator cannot change look it.
    setStyleSheet(QStringLiteral("QLineEdit:read-only, QPlainTextEdit:read-only, QDateEdit:read-only"
                                 " { background: palette(window); }"));
    setMinimumWidth(700);

    auto *top = new QVBoxLayout(this);
    top->addWidget(basic);
    top->addWidget(account);
    top->addWidget(intro);
    top->addLayout(remarkRow);
    top->addLayout(buttons);

    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        // F1 and F2 act only through enabled buttons, so a read-only form ignores them.
        if (m_passwordButton->isEnabled())
            m_passwordButton->click();
    });
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, [this] {
        if (m_writeCard->isEnabled())
            m_writeCard->click();
    });

    connect(m_saveNext, &QPushButton::clicked, this, [this] { saveAndNext(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveAndClose(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_passwordButton, &QPushButton::clicked, this, [this] { askPassword(); });
    connect(m_writeCard, &QPushButton::clicked, this, [this] { writeCard(); });
    connect(m_choosePhoto, &QPushButton::clicked, this, [this] {
        const QString file = fileHook() ? fileHook()(false, QString())
                                        : QFileDialog::getOpenFileName(this, QStringLiteral("选择照片"), QString(),
                                                                       QStringLiteral("图片 (*.jpg *.jpeg *.bmp *.png *.gif);;所有文件 (*)"));
        // An empty file name (cancelled dialog or hook) changes nothing.
        if (!file.isEmpty())
            choosePhoto(file);
    });
    connect(m_clearPhoto, &QPushButton::clicked, this, [this] { clearPhoto(); });
    connect(m_shopPick, &QToolButton::clicked, this, [this] { pickShop(); });
    connect(m_introNumberPick, &QToolButton::clicked, this, [this] { pickIntroducer(true, m_introNumberPick); });
    connect(m_introCardPick, &QToolButton::clicked, this, [this] { pickIntroducer(false, m_introCardPick); });
    connect(m_introNamePick, &QToolButton::clicked, this, [this] { pickIntroducer(false, m_introNamePick); });

    // The expiry rule follows the dates and the limit while the row is edited.
    connect(m_expiry, &ui::NullableDateEdit::valueChanged, this, [this] { runExpiryRule(); });
    connect(m_birth, &ui::NullableDateEdit::valueChanged, this, [this] { runExpiryRule(); });
    connect(m_limited, &QCheckBox::toggled, this, [this] { runExpiryRule(); });
}

// Lists are filled once, at construction. On a database error the message is shown and the lists
// keep what was added before the failure, so 级别 may be filled while 有效证件 stays empty.
void TfrmMemInfo::fillChoices()
{
    try {
        m_level->addItems(LevelNames(m_dm.db()));
        m_paper->addItems(DictionaryNames(m_dm.db(), PaperClassDictionary()));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmMemInfo::loadRow(const QVariantMap &row)
{
    // m_loading keeps runExpiryRule from rewriting 状态 while the binder fills the date and limit
    // fields, whose change signals fire during load.
    m_loading = true;
    m_row = row;
    m_binder.load(row);
    m_photoPath = text(row.value(QStringLiteral("照片")));
    m_image = row.value(QStringLiteral("IMAGE")).toByteArray();
    m_password = row.value(QStringLiteral("密码"));
    // A loaded password is the stored value itself; clearing the flag keeps SaveMember from
    // hashing it a second time.
    m_passwordChanged = false;
    m_loading = false;
}

void TfrmMemInfo::startNew(const QString &type)
{
    m_isNew = true;
    m_id = 0;
    // A new row has no old identity, so SaveMember has nothing to carry into other tables.
    m_oldNumber.clear();
    m_oldCard.clear();
    m_oldName.clear();
    loadRow(NewMemberDefaults(m_dm, type));
    // With no type given the box shows no selection, and saving is refused with
    // kMsgMemberTypeEmpty until one is chosen.
    if (type.isEmpty())
        m_type->setCurrentIndex(-1);
    m_photo->clear();
    m_photo->setVisible(true);
    setWindowTitle(m_baseTitle);
    applyEditable();
    m_name->setFocus();
}

// Returns false on a database error (shown) or a missing row, leaving the form as it was. The old
// 编号/卡号/姓名 remembered here let SaveMember update the rows in other tables that name this member.
bool TfrmMemInfo::editRow(qint64 id)
{
    MemberRow row;
    try {
        row = LoadMember(m_dm.db(), id);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return false;
    }
    if (row.isEmpty())
        return false;
    m_isNew = false;
    m_id = id;
    loadRow(row);
    m_oldNumber = text(row.value(QStringLiteral("编号")));
    m_oldCard = text(row.value(QStringLiteral("卡号")));
    m_oldName = text(row.value(QStringLiteral("姓名")));
    // A walk-in row shows why it cannot be changed in the title.
    setWindowTitle(isWalkIn() ? m_baseTitle + QStringLiteral(" － ") + kMsgWalkInNoEdit : m_baseTitle);
    applyEditable();
    showPhoto();
    return true;
}

void TfrmMemInfo::setSaveAllowed(bool allowed)
{
    m_saveAllowed = allowed;
    applyEditable();
}

// Only a stored row counts as walk-in; a new row never does.
bool TfrmMemInfo::isWalkIn() const
{
    return !m_isNew && text(m_row.value(QStringLiteral("类型"))) == kCardWalkIn;
}

void TfrmMemInfo::applyEditable()
{
    // Editing needs the save right and a row that is not walk-in; otherwise every bound field and
    // every button except cancel is disabled or read-only.
    const bool editable = m_saveAllowed && !isWalkIn();
    m_saveNext->setEnabled(editable);
    m_save->setEnabled(editable);
    m_binder.setReadOnly(!editable);
    const bool hasWriter = DeviceSettings::from(m_dm).是否有磁卡读写器;
    m_passwordButton->setEnabled(editable);
    // Writing a card also needs a magnetic card writer in the device settings.
    m_writeCard->setEnabled(editable && hasWriter);
    for (QWidget *w : std::initializer_list<QWidget *>{m_choosePhoto, m_clearPhoto, m_shopPick, m_introNumberPick,
                                                       m_introCardPick, m_introNamePick})
        w->setEnabled(editable);
}

void TfrmMemInfo::runExpiryRule()
{
    // Skipped while loading or read-only, so merely viewing a row never alters its status text.
    if (m_loading || m_binder.isReadOnly())
        return;
    const QString status = m_status->text().trimmed();
    // Example: limited, expiry yesterday, status "生效中" becomes "已到期"; a status of "已挂失" comes back
    // unchanged and stays as it is.
    const QString next = MemberExpiryStatus(status, m_limited->isChecked(), m_expiry->nullableDate(), QDate::currentDate());
    if (next != status)
        m_status->setText(next);
}

QVariantMap TfrmMemInfo::currentValues() const
{
    // Starting from the stored row keeps columns without a widget (ID, balances and the like) in
    // the values sent to SaveMember.
    QVariantMap values = m_row;
    const QVariantMap edited = m_binder.collect();
    for (auto it = edited.cbegin(); it != edited.cend(); ++it)
        values.insert(it.key(), it.value());
    // The copy in Images/ is recorded, never the chosen file's own path; an unchanged path
    // (older data) is left as stored.
    if (m_photoPath == text(m_row.value(QStringLiteral("照片"))))
        values.remove(QStringLiteral("照片"));
    else
        values.insert(QStringLiteral("照片"), m_photoPath);
    // An empty picture is sent as a null byte-array value, so clearing the photo clears IMAGE as
    // well.
    values.insert(QStringLiteral("IMAGE"), m_image.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(m_image));
    // 密码 is always present; SaveMember writes it only when passwordChanged is set.
    values.insert(QStringLiteral("密码"), m_password);
    return values;
}

bool TfrmMemInfo::saveAndNext()
{
    // m_lastSaveOk is cleared first, so any refused or skipped save leaves it false.
    m_lastSaveOk = false;
    // A disabled button (no right or walk-in row) means nothing is saved and false is returned.
    if (!m_saveNext->isEnabled())
        return false;
    MemberEdit edit;
    edit.values = currentValues();
    edit.id = m_isNew ? 0 : m_id;
    edit.oldNumber = m_oldNumber;
    edit.oldCard = m_oldCard;
    edit.oldName = m_oldName;
    edit.passwordChanged = m_passwordChanged;
    qint64 newId = 0;
    const OpResult r = SaveMember(m_dm, edit, &newId);
    if (!r) {
        ui::showError(this, r.message);
        // For an empty 编号 the refusal is followed by a freshly numbered value without the shop
        // prefix, as SaveMember describes.
        if (r.field == QStringLiteral("编号") && m_number->text().trimmed().isEmpty())
            m_number->setText(NewMemberNumberWithoutPrefix(m_dm));
        m_binder.focus(r.field);
        return false;
    }
    m_dm.PostFlag = QStringLiteral("P");
    m_savedAny = true;
    m_lastSaveOk = true;
    m_lastSavedId = newId;
    // After any successful save, even of an edited row, the form becomes a blank new row with no
    // type; m_lastSavedId keeps the saved row's ID.
    startNew(QString());
    return true;
}

bool TfrmMemInfo::saveAndClose()
{
    // A refused save keeps the window open with the offending field focused.
    if (!saveAndNext())
        return false;
    accept();
    return true;
}

// ---------------------------------------------------------------- photo

void TfrmMemInfo::showImage(const QByteArray &bytes)
{
    // The label is cleared first, so empty or unreadable bytes leave an empty box.
    m_photo->clear();
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return;
    // PIC/WIDTH and PIC/HEIGHT in the ini give the display ratio; when either is zero the
    // picture's own size is used. Example: a 640x480 picture without settings is shown at 101x76.
    double rw = m_dm.ini().readFloat(QStringLiteral("PIC"), QStringLiteral("WIDTH"));
    double rh = m_dm.ini().readFloat(QStringLiteral("PIC"), QStringLiteral("HEIGHT"));
    if (rw == 0 || rh == 0) {
        rw = image.width();
        rh = image.height();
    }
    const QSize size = photoDisplaySize(kPhotoBox, rw, rh);
    // The aspect ratio can be ignored here because the target size already carries it.
    m_photo->setPixmap(QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TfrmMemInfo::showPhoto()
{
    m_photo->clear();
    m_photo->setVisible(true);
    PhotoRow row;
    // The key is the 编号 shown in the form, and the row is marked not editable for ShowStoredPhoto.
    row.key = m_binder.value(QStringLiteral("编号")).toString().trimmed();
    row.photoPath = m_photoPath;
    row.blob = m_image;
    row.editable = false;
    const ShownPhoto shown = ShowStoredPhoto(row, m_dm.folder().imagesDir(), QStringLiteral("会员"), QStringLiteral("编号"));
    // A path rebuilt by ShowStoredPhoto is written back at once, but only for a stored row; a new
    // row keeps it in memory until it is saved.
    if (shown.pathChanged && m_id > 0) {
        m_photoPath = row.photoPath;
        SetMemberPhotoPath(m_dm, m_id, m_photoPath);
    }
    showImage(shown.image);
}

void TfrmMemInfo::choosePhoto(const QString &file)
{
    // Calls coming in while the form is read-only are ignored, whatever their origin.
    if (!m_choosePhoto->isEnabled())
        return;
    PhotoRow row;
    row.key = m_number->text().trimmed();
    row.photoPath = m_photoPath;
    row.blob = m_image;
    row.editable = true;
    // The picture is read once, within its size bound, and shown from what was read.
    const QString refused = StorePhoto(row, m_dm.folder().imagesDir(), QStringLiteral("MEM"), QStringLiteral("编号"), file);
    if (!refused.isEmpty()) {
        // Of the refusals, only the too-large one is shown; the others return silently and keep
        // the old photo.
        if (refused == kPhotoTooLarge)
            ui::showError(this, refused);
        return;
    }
    showImage(row.blob);
    // Without a copy (Images/ not writable) the picture travels in the row alone.
    m_photoPath = IsOwnPhotoPath(m_dm.folder(), row.photoPath) ? row.photoPath : QString();
    m_image = row.blob;
}

void TfrmMemInfo::clearPhoto()
{
    if (!m_clearPhoto->isEnabled())
        return;
    m_photo->clear();
    m_photoPath.clear();
    m_image.clear();
}

void TfrmMemInfo::savePhotoAs()
{
    if (m_image.isEmpty() && m_photo->pixmap().isNull())
        return;
    // The suffix is taken from the last four characters of the stored path, or ".jpg" when there
    // is none.
    QString ext = m_photoPath.right(4);
    if (ext.trimmed().isEmpty())
        ext = QStringLiteral(".jpg");
    // Example: member 00001 named 张三 with no stored path proposes "会员_00001_张三.jpg".
    const QString proposed = QStringLiteral("会员_%1_%2%3").arg(m_number->text().trimmed(), m_name->text().trimmed(), ext);
    const QString file = fileHook() ? fileHook()(true, proposed)
                                    : QFileDialog::getSaveFileName(this, QStringLiteral("图片另存为"), proposed);
    if (file.isEmpty())
        return;
    bool ok = false;
    // The stored bytes are written unchanged; only when there are none is the shown (scaled)
    // pixmap saved instead.
    if (!m_image.isEmpty()) {
        QFile out(file);
        // Success requires every byte to be written.
        ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(m_image) == m_image.size();
    } else {
        ok = m_photo->pixmap().save(file);
    }
    if (!ok)
        ui::showError(this, QStringLiteral("图片保存失败：%1").arg(file));
}

void TfrmMemInfo::viewPhoto()
{
    QImage image;
    // Stored bytes are shown at full size; when they are missing or unreadable the scaled pixmap
    // in the label is shown instead.
    if (m_image.isEmpty() || !image.loadFromData(m_image)) {
        if (m_photo->pixmap().isNull())
            return;
        image = m_photo->pixmap().toImage();
    }
    TfrmPic pic(image, this);
    pic.exec();
}

bool TfrmMemInfo::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on the photo opens the viewer and is consumed there.
    if (watched == m_photo && event->type() == QEvent::MouseButtonDblClick) {
        viewPhoto();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- buttons

void TfrmMemInfo::askPassword()
{
    // A disabled button means the password stays as it is.
    if (!m_passwordButton->isEnabled())
        return;
    const QString typed = TfrmMemSn::ask(this);
    // "<NONE>" means the operator cancelled the password dialog.
    if (typed == QStringLiteral("<NONE>"))
        return;
    // The typed password is kept plain; SaveMember stores its hash because the changed flag is
    // set.
    m_password = typed;
    m_passwordChanged = true;
}

void TfrmMemInfo::writeCard()
{
    if (!m_writeCard->isEnabled())
        return;
    const QString card = m_card->text().trimmed();
    // A card number is required; a blank one refuses and focuses the card field.
    if (card.isEmpty()) {
        ui::showError(this, QStringLiteral("会员卡号为空,不能写卡,请重新输入会员卡"));
        m_card->setFocus();
        return;
    }
    const CardWriteResult r = WriteMemberCard(DeviceSettings::from(m_dm), card, DeviceUi().askYesNo);
    // Only a written card and a failure that carries a message are reported; any other outcome
    // passes silently.
    if (r.status == CardWriteStatus::Written)
        ui::showInfo(this, QStringLiteral("写卡完成"));
    else if (r.status == CardWriteStatus::Failed && !r.message.isEmpty())
        ui::showError(this, r.message);
}

void TfrmMemInfo::pickShop()
{
    const QString number = TfrmShopList::pick(m_dm.db(), m_shop);
    // An empty pick (cancelled) leaves the shop number as it was.
    if (!number.isEmpty())
        m_shop->setText(number);
}

void TfrmMemInfo::pickIntroducer(bool checkLoop, QWidget *anchor)
{
    // Walk-in members are excluded from the introducer list, and the type text is quoted by the
    // database dialect.
    const QString condition = QStringLiteral("类型<>") + m_dm.dialect().quoteText(kCardWalkIn);
    const MemberChoice c = TfrmMemList::pick(m_dm.db(), condition, anchor);
    if (!c.chosen())
        return;
    // Only the pick by number checks for a loop here; SaveMember checks every introducer again
    // when the row is saved.
    if (checkLoop) {
        bool loop = false;
        try {
            // Compared with the member's current 编号 in the form, so picking the member itself or
            // one whose introducer is this member is refused.
            loop = IntroducerLoop(m_dm.db(), c.number, m_number->text().trimmed());
        } catch (const DbError &e) {
            ui::showError(this, e.message());
            return;
        }
        if (loop) {
            ui::showError(this, kMsgIntroducerLoop);
            m_binder.focus(QStringLiteral("介绍人编号"));
            return;
        }
    }
    // Number, card and name are always filled together from the same choice.
    m_introNumber->setText(c.number);
    m_introCard->setText(c.card);
    m_introName->setText(c.name);
}

void TfrmMemInfo::updateDefaultButton(QWidget *now)
{
    // A card reader that types its number and Enter must not save the row.
    const bool inKeyField = now && (now == m_number || now == m_card);
    // When focus leaves those fields, save-and-next becomes the default again.
    m_saveNext->setDefault(!inKeyField);
}

void TfrmMemInfo::closeEvent(QCloseEvent *event)
{
    m_idReader.stop();
    QDialog::closeEvent(event);
}
