/*
 * Drives the member editor dialog through its widgets and checks both what it shows and what
 * reaches the member table. The Editor helper builds the dialog with the member-write right
 * granted and looks up its named child widgets. addMember stores fixtures through SaveMember
 * rather than through the dialog. Each test opens a fresh SQLite module and adds a level before
 * any save, because the editor refuses a member without a level. Modal sub-dialogs such as the
 * password dialog and the member list are handled by registering an onModal callback before the
 * click or key that opens them.
 */
#include "app/TDM.h"
#include "devices/DeviceTestSupport.h"
#include "framework/Password.h"
#include "framework/Schema.h"
#include "framework/widgets/Messages.h"
#include "members/Members.h"
#include "members/TfrmInput.h"
#include "members/TfrmMemInfo.h"
#include "members/TfrmMemSn.h"
#include "support/TestDb.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include "members/TfrmMemList.h"
#include "widgets/OnModal.h"

using namespace vt;

namespace {

const QString kGold = QStringLiteral("金卡");

// Inserts a member level with points range 0 to 1000 and rate 90; the tests only need the name to
// be offered in the level combo box.
void addLevel(TDM &dm, const QString &name)
{
    dm.db().run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES (?,0,1000,90)"),
                {name});
}

// Stores a member through the member operation; returns its ID.
qint64 addMember(TDM &dm, const QString &name, const QVariantMap &extra = {})
{
    // Starts from the defaults for a stored-value card; the loop below lets extra fields overwrite
    // those defaults, the name and the level.
    MemberEdit e;
    e.values = NewMemberDefaults(dm, kCardStored);
    e.values.insert(QStringLiteral("姓名"), name);
    e.values.insert(QStringLiteral("级别"), kGold);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        e.values.insert(it.key(), it.value());
    qint64 id = 0;
    // Fixtures are stored as an operator who may; the test's own rights stay as they are.
    const bool could = dm.CurrentRights.flags.value(kMemberWriteRight);
    dm.CurrentRights.flags[kMemberWriteRight] = true;
    const OpResult r = SaveMember(dm, e, &id);
    dm.CurrentRights.flags[kMemberWriteRight] = could;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot return a value from a
    // non-void helper; on failure the returned ID stays 0.
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return id;
}

// Reads one column of a member row straight from the database, so the tests can check stored
// values independently of the dialog.
QVariant column(TDM &dm, const QString &col, qint64 id)
{
    return dm.db().scalar(QStringLiteral("SELECT %1 FROM 会员档案 WHERE ID=?").arg(col), {id});
}

struct Editor {
    // The comma expression grants the member-write right before TfrmMemInfo's constructor runs,
    // and the right stays granted for the rest of the test, unlike in addMember, which restores
    // it.
    explicit Editor(TDM &dm) : w((dm.CurrentRights.flags[kMemberWriteRight] = true, dm))
    {
        // Shown first so that focus and visibility checks in the tests have a visible window to
        // act on; the child widgets are then found by object name.
        w.show();
        number = w.findChild<QLineEdit *>(QStringLiteral("编号"));
        card = w.findChild<QLineEdit *>(QStringLiteral("卡号"));
        name = w.findChild<QLineEdit *>(QStringLiteral("姓名"));
        status = w.findChild<QLineEdit *>(QStringLiteral("状态"));
        type = w.findChild<QComboBox *>(QStringLiteral("类型"));
        level = w.findChild<QComboBox *>(QStringLiteral("级别"));
        limited = w.findChild<QCheckBox *>(QStringLiteral("是否有期限限制"));
        expiry = w.findChild<ui::NullableDateEdit *>(QStringLiteral("到期日期"));
        saveNext = w.findChild<QPushButton *>(QStringLiteral("saveNext"));
        save = w.findChild<QPushButton *>(QStringLiteral("save"));
        photo = w.findChild<QLabel *>(QStringLiteral("photo"));
    }
    TfrmMemInfo w;
    QLineEdit *number, *card, *name, *status;
    QComboBox *type, *level;
    QCheckBox *limited;
    ui::NullableDateEdit *expiry;
    QPushButton *saveNext, *save;
    QLabel *photo;
};

} // namespace

TEST(TfrmMemInfo, SaveAndNextIssuesNumbersAndRefusesDuplicates)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    ui::MessageRecorder boxes;
    Editor e(dm);
    // startNew preselects the card type that is passed in, so the type combo shows kCardStored.
    e.w.startNew(kCardStored);

    EXPECT_EQ(e.w.windowTitle(), QStringLiteral("会员信息"));
    // With only the seeded walk-in member present, the first issued number is 000100001.
    EXPECT_EQ(e.number->text(), QStringLiteral("000100001"));
    EXPECT_EQ(e.type->currentText(), kCardStored);
    EXPECT_EQ(e.status->text(), kStatusActive);
    EXPECT_TRUE(e.status->isReadOnly());
    EXPECT_EQ(e.w.binder().value(QStringLiteral("登记日期")).toString(), dateText(QDate::currentDate()));
    EXPECT_EQ(e.w.binder().value(QStringLiteral("操作员")).toString(), schema::kAdminName);
    // Being the default button, save-and-next is what Enter triggers in this dialog.
    EXPECT_TRUE(e.saveNext->isDefault());

    // Without a level the save names the level field.
    e.name->insert(QStringLiteral("张三"));
    e.card->setText(QStringLiteral("C001"));
    QTest::mouseClick(e.saveNext, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgMemberLevelEmpty);
    EXPECT_EQ(e.w.focusWidget(), e.level);

    e.level->setCurrentIndex(e.level->findText(kGold));
    QTest::mouseClick(e.saveNext, Qt::LeftButton);
    // lastSaveOk reports the outcome of the last click; the recorded message is streamed so that a
    // failed save shows its reason.
    ASSERT_TRUE(e.w.lastSaveOk()) << boxes.lastText().toStdString();
    // After a save from this dialog PostFlag is "P"; when the member is added from the list in
    // TfrmMemRec_test it ends up as "C".
    EXPECT_EQ(dm.PostFlag, QStringLiteral("P"));
    const qint64 first = e.w.lastSavedId();
    EXPECT_EQ(column(dm, QStringLiteral("编号"), first).toString(), QStringLiteral("000100001"));
    EXPECT_EQ(column(dm, QStringLiteral("卡号"), first).toString(), QStringLiteral("C001"));
    EXPECT_EQ(column(dm, QStringLiteral("状态"), first).toString(), kStatusActive);
    EXPECT_EQ(column(dm, QStringLiteral("类型"), first).toString(), kCardStored);

    // A fresh row: next number, no type, today's date, focus on the name.
    EXPECT_TRUE(e.w.isNew());
    // Save-and-next resets the form, and the number moves on by one because 000100001 is now
    // taken.
    EXPECT_EQ(e.number->text(), QStringLiteral("000100002"));
    // Unlike startNew, the reset leaves no card type selected (index -1).
    EXPECT_EQ(e.type->currentIndex(), -1);
    EXPECT_TRUE(e.name->text().isEmpty());
    EXPECT_EQ(e.w.focusWidget(), e.name);

    // The card number of the first member is refused and selected for correction.
    e.name->insert(QStringLiteral("李四"));
    e.type->setCurrentIndex(e.type->findText(kCardCount));
    e.level->setCurrentIndex(e.level->findText(kGold));
    e.card->setText(QStringLiteral("C001"));
    // Cleared so that lastText below can only come from this click.
    boxes.clear();
    QTest::mouseClick(e.save, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgMemberCardExists);
    EXPECT_EQ(e.w.focusWidget(), e.card);
    EXPECT_EQ(e.card->selectedText(), QStringLiteral("C001"));
    // A refused save leaves the dialog open, even through the closing save button.
    EXPECT_TRUE(e.w.isVisible());

    // An emptied number is refused and a new one put into the field.
    e.card->setText(QStringLiteral("C002"));
    e.number->clear();
    QTest::mouseClick(e.saveNext, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgMemberNumberEmpty);
    // The form refills the emptied number field instead of saving without a number.
    EXPECT_FALSE(e.number->text().isEmpty());
    EXPECT_EQ(e.w.focusWidget(), e.number);
    // Two rows are the seeded walk-in member plus 张三; neither refused save added a row.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 会员档案")).toInt(), 2);

    // 保存(&S) closes the editor once the row is stored.
    QTest::mouseClick(e.save, Qt::LeftButton);
    EXPECT_FALSE(e.w.isVisible());
    EXPECT_EQ(e.w.result(), QDialog::Accepted);
    // The stored type is the count card chosen before the refused saves, so the failed attempts
    // did not reset that field.
    EXPECT_EQ(m.db().scalar(QStringLiteral("SELECT 类型 FROM 会员档案 WHERE 卡号='C002'")).toString(), kCardCount);
}

TEST(TfrmMemInfo, ExpiryRuleFollowsTheFieldsWhileEditing)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    const QDate today = QDate::currentDate();
    // The limit is on and the expiry lies three days back; the stored status stays whatever the
    // defaults give, since the status rule runs only in the editor.
    const qint64 id = addMember(dm, QStringLiteral("王五"),
                                {{QStringLiteral("是否有期限限制"), true}, {QStringLiteral("到期日期"), today.addDays(-3)}});
    const qint64 lost = addMember(dm, QStringLiteral("赵六"), {{QStringLiteral("状态"), kStatusLost}});
    ui::MessageRecorder boxes;
    {
        // Each Editor lives in its own block, so the first dialog is destroyed before the second
        // is built on the same module.
        Editor e(dm);
        ASSERT_TRUE(e.w.editRow(id));
        // Loading shows the stored status; the rule runs only on changes.
        EXPECT_EQ(e.status->text(), kStatusActive);
        // An expiry date of today still counts as in force; only a date before today turns the
        // status to expired, as the next step shows.
        e.expiry->setDate(today);
        EXPECT_EQ(e.status->text(), kStatusActive);
        e.expiry->setDate(today.addDays(-1));
        EXPECT_EQ(e.status->text(), kStatusExpired);
        // Switching the limit off makes any date irrelevant, and switching it back on applies
        // yesterday's date again.
        e.limited->setChecked(false);
        EXPECT_EQ(e.status->text(), kStatusActive);
        e.limited->setChecked(true);
        EXPECT_EQ(e.status->text(), kStatusExpired);

        // A limit without a date is refused on the date field.
        e.expiry->setNull();
        // With a null date the status falls back to active, yet the save below still refuses the
        // limit.
        EXPECT_EQ(e.status->text(), kStatusActive);
        QTest::mouseClick(e.saveNext, Qt::LeftButton);
        EXPECT_EQ(boxes.lastText(), kMsgMemberExpiryEmpty);
        EXPECT_EQ(e.w.focusWidget(), e.expiry);

        e.expiry->setDate(today.addDays(-1));
        QTest::mouseClick(e.save, Qt::LeftButton);
        EXPECT_FALSE(e.w.isVisible());
        // What the form derived while editing is what gets stored: status expired and yesterday's
        // date.
        EXPECT_EQ(column(dm, QStringLiteral("状态"), id).toString(), kStatusExpired);
        EXPECT_EQ(column(dm, QStringLiteral("到期日期"), id).toString(), dateText(today.addDays(-1)));
    }
    {
        // A lost card keeps its status whatever the dates.
        Editor e(dm);
        // The lost member was stored with the limit off; turning it on with a past date must not
        // change the status shown.
        ASSERT_TRUE(e.w.editRow(lost));
        e.limited->setChecked(true);
        e.expiry->setDate(today.addDays(-1));
        EXPECT_EQ(e.status->text(), kStatusLost);
    }
}

TEST(TfrmMemInfo, WalkInMemberOpensReadOnly)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // The module seeds exactly one walk-in member; it is found by its type.
    const qint64 walkIn = m.db().scalar(QStringLiteral("SELECT ID FROM 会员档案 WHERE 类型=?"), {kCardWalkIn}).toLongLong();
    Editor e(dm);
    ASSERT_TRUE(e.w.editRow(walkIn));
    EXPECT_EQ(e.w.windowTitle(), QStringLiteral("会员信息 － 无卡会员的信息不能被修改"));
    EXPECT_FALSE(e.saveNext->isEnabled());
    EXPECT_FALSE(e.save->isEnabled());
    EXPECT_TRUE(e.name->isReadOnly());
    EXPECT_EQ(e.type->currentText(), kCardWalkIn);
    // The four buttons are checked by name, and the name is streamed with any failure to show
    // which one stayed enabled.
    for (const char *button : {"password", "writeCard", "choosePhoto", "clearPhoto"})
        EXPECT_FALSE(e.w.findChild<QPushButton *>(QLatin1String(button))->isEnabled()) << button;
    // Calling saveAndNext directly, bypassing the disabled button, still refuses to store.
    EXPECT_FALSE(e.w.saveAndNext());
    // The seeded walk-in member is named with the same text as its type, and that name is
    // unchanged.
    EXPECT_EQ(column(dm, QStringLiteral("姓名"), walkIn).toString(), kCardWalkIn);
}

TEST(TfrmMemInfo, PasswordIsAskedTwiceAndStoredHashed)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    ui::MessageRecorder boxes;
    Editor e(dm);
    e.w.startNew(kCardDiscount);
    e.name->insert(QStringLiteral("钱七"));
    e.level->setCurrentIndex(e.level->findText(kGold));

    // Keyboard shortcuts fire only in the active window, so the test waits for activation before
    // pressing F1.
    e.w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e.w));
    bool seen = false;
    // Registered before F1 because the dialog opens modally and blocks until closed; the callback
    // runs while it is open.
    test::onModal<TfrmMemSn>([&](TfrmMemSn *dlg) {
        seen = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("会员密码"));
        auto *p = dlg->findChild<QLineEdit *>(QStringLiteral("password"));
        auto *c = dlg->findChild<QLineEdit *>(QStringLiteral("confirmPassword"));
        auto *ok = dlg->findChild<QPushButton *>(QStringLiteral("ok"));
        // The two entries differ only by spaces; spaces are not stripped, so the pair is refused
        // and the dialog stays open with focus on the first field.
        p->setText(QStringLiteral(" 12 34"));
        c->setText(QStringLiteral("1234"));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(boxes.lastText(), QStringLiteral("密码前后输入不一致，请您重新输入"));
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->focusWidget(), p);
        // Both entries now match exactly, leading space included, so this click accepts the
        // dialog.
        c->setText(QStringLiteral(" 12 34"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::keyClick(&e.w, Qt::Key_F1);
    EXPECT_TRUE(seen);
    QTest::mouseClick(e.saveNext, Qt::LeftButton);
    ASSERT_TRUE(e.w.lastSaveOk()) << boxes.lastText().toStdString();
    const QVariant stored = column(dm, QStringLiteral("密码"), e.w.lastSavedId());
    // The stored value is a hash, and it verifies only against the text exactly as typed, spaces
    // included.
    EXPECT_TRUE(IsPasswordHash(stored.toString()));
    EXPECT_TRUE(VerifyPassword(stored.toString(), QStringLiteral(" 12 34")));

    // The check before card operations takes the hashed password, exactly as typed.
    TfrmInput input(&m.db(), QStringLiteral("000100001"), stored);
    EXPECT_EQ(input.windowTitle(), QStringLiteral("输入密码："));
    input.show();
    auto *field = input.findChild<QLineEdit *>(QStringLiteral("password"));
    auto *ok = input.findChild<QPushButton *>(QStringLiteral("ok"));
    // Without the leading space the text does not match; the dialog reports the error, keeps
    // result "<NONE>" and selects the text for retyping.
    field->setText(QStringLiteral("12 34"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("您所输入的密码有误,请您重新输入"));
    EXPECT_EQ(input.result(), QStringLiteral("<NONE>"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("12 34"));
    field->setText(QStringLiteral(" 12 34"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(input.result(), QStringLiteral("OK"));
}

TEST(TfrmMemInfo, EmptyMemberPasswordNeedsConfirmation)
{
    // The recorder answers No to every question unless an answer is queued, as done below with
    // Yes.
    ui::MessageRecorder boxes(ui::Answer::No);
    TfrmMemSn dlg;
    dlg.show();
    auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("ok"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), QStringLiteral("您确定要把会员密码设置为空么?(Yes/No)"));
    EXPECT_TRUE(dlg.isVisible());
    // Answering No leaves the dialog open with result "<NONE>"; after Yes the result is an empty
    // string, the chosen empty password.
    EXPECT_EQ(dlg.result(), QStringLiteral("<NONE>"));
    boxes.queue(ui::Answer::Yes);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QString());
}

TEST(TfrmMemInfo, PhotoBoxKeepsTheConfiguredRatio)
{
    struct Case {
        QSize box;
        double w, h;
        QSize expected;
    };
    // Traces, box 102 x 135: missing keys give ratio 1, so width 102 limits a 102 x 102 square;
    // 3:4 at full height 135 needs width 135*3/4 = 101.25, shown as 101; 200:100 limited by width
    // 102 gives height 51; a zero width ratio returns the box unchanged.
    const Case cases[] = {
        {{102, 135}, -1, -1, {102, 102}},  // both keys missing: ratio 1
        {{102, 135}, 3, 4, {101, 135}},    // narrow enough at full height
        {{102, 135}, 200, 100, {102, 51}}, // wide pictures lose height
        {{102, 135}, 0, 4, {102, 135}},    // no ratio: the box itself
    };
    for (const Case &c : cases)
        EXPECT_EQ(TfrmMemInfo::photoDisplaySize(c.box, c.w, c.h), c.expected) << c.w << ":" << c.h;
}

TEST(TfrmMemInfo, ChosenPhotoIsStoredAndRebuiltWhenItsFileIsGone)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    QTemporaryDir pictures;
    const QString file = pictures.filePath(QStringLiteral("face.png"));
    // A 200 x 100 PNG is written and its bytes kept, so the IMAGE column can be compared byte for
    // byte with the chosen file.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    ui::MessageRecorder boxes;
    qint64 id = 0;
    {
        Editor e(dm);
        e.w.startNew(kCardStored);
        e.name->insert(QStringLiteral("孙八"));
        e.level->setCurrentIndex(e.level->findText(kGold));
        // The hook stands in for the file dialogs: an open request (save false) gets the PNG and a
        // save request gets an empty string. It is reset right after the click, since it is set
        // through a static function.
        TfrmMemInfo::setFileHook([&](bool save, const QString &) { return save ? QString() : file; });
        QTest::mouseClick(e.w.findChild<QPushButton *>(QStringLiteral("choosePhoto")), Qt::LeftButton);
        TfrmMemInfo::setFileHook({});
        // No ratio configured: a square inside the 102 x 135 box.
        EXPECT_EQ(e.photo->size(), QSize(102, 135));
        EXPECT_EQ(e.photo->pixmap().size(), QSize(102, 102));
        // Choosing a photo copies it at once into the images folder under MEM plus the member
        // number, before any save.
        EXPECT_TRUE(QFile::exists(dm.folder().imagesDir() + QStringLiteral("MEM000100001.png")));
        QTest::mouseClick(e.save, Qt::LeftButton);
        ASSERT_TRUE(e.w.lastSaveOk()) << boxes.lastText().toStdString();
        id = e.w.lastSavedId();
    }
    // The copy in Images/ is recorded, never the chosen file's own path; the picture
    // travels in the row.
    const QString copy = dm.folder().imagesDir() + QStringLiteral("MEM000100001.png");
    EXPECT_EQ(column(dm, QStringLiteral("照片"), id).toString(), copy);
    EXPECT_EQ(column(dm, QStringLiteral("IMAGE"), id).toByteArray(), bytes);

    // With the copy gone, loading must rebuild the picture from the IMAGE bytes in the row.
    ASSERT_TRUE(QFile::remove(copy));
    {
        Editor e(dm);
        ASSERT_TRUE(e.w.editRow(id));
        EXPECT_FALSE(e.photo->pixmap().isNull());
        const QString rebuilt = dm.folder().imagesDir() + QStringLiteral("会员000100001.png");
        EXPECT_TRUE(QFile::exists(rebuilt));
        // The rebuilt file has a different name prefix, and its path is written to the row while
        // loading, before any save.
        EXPECT_EQ(column(dm, QStringLiteral("照片"), id).toString(), rebuilt);

        QTest::mouseClick(e.w.findChild<QPushButton *>(QStringLiteral("clearPhoto")), Qt::LeftButton);
        EXPECT_TRUE(e.photo->pixmap().isNull());
        QTest::mouseClick(e.save, Qt::LeftButton);
        ASSERT_TRUE(e.w.lastSaveOk()) << boxes.lastText().toStdString();
    }
    // Clearing and saving empties the path and sets IMAGE to NULL rather than to empty bytes.
    EXPECT_TRUE(column(dm, QStringLiteral("照片"), id).toString().isEmpty());
    EXPECT_TRUE(column(dm, QStringLiteral("IMAGE"), id).isNull());
}

TEST(TfrmMemInfo, IntroducerPickRefusesAMutualPair)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    addLevel(dm, kGold);
    const qint64 first = addMember(dm, QStringLiteral("甲"));   // 000100001
    // 乙 is introduced by 甲, so making 乙 甲's introducer would close a loop.
    addMember(dm, QStringLiteral("乙"), {{QStringLiteral("介绍人编号"), QStringLiteral("000100001")}});
    ui::MessageRecorder boxes;
    Editor e(dm);
    ASSERT_TRUE(e.w.editRow(first));
    auto *introNumber = e.w.findChild<QLineEdit *>(QStringLiteral("介绍人编号"));
    auto *introName = e.w.findChild<QLineEdit *>(QStringLiteral("介绍人姓名"));

    // Picks 乙 from the list; the walk-in member is never offered.
    auto pickSecond = [&](int *offered) {
        // Registered before each button click, because the list dialog opens modally; the callback
        // filters to 乙 and confirms.
        test::onModal<TfrmMemList>([&, offered](TfrmMemList *list) {
            // The list fills in the background.
            EXPECT_TRUE(QTest::qWaitFor([list] { return !list->searching(); }, 30000));
            *offered = list->findChild<QTableView *>(QStringLiteral("grid"))->model()->rowCount();
            list->findChild<QLineEdit *>(QStringLiteral("filter"))->setText(QStringLiteral("乙"));
            QTest::mouseClick(list->findChild<QPushButton *>(QStringLiteral("ok")), Qt::LeftButton);
        });
    };
    int offered = 0;
    pickSecond(&offered);
    e.w.findChild<QToolButton *>(QStringLiteral("pickIntroducerNumber"))->click();
    // Two offered rows: 甲 and 乙, with the seeded walk-in member left out.
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(boxes.lastText(), kMsgIntroducerLoop);
    // The number button checks for the loop at once: it clears the number and returns focus to it.
    EXPECT_TRUE(introNumber->text().isEmpty());
    EXPECT_EQ(e.w.focusWidget(), introNumber);

    // The name button takes the choice unchecked; the save then refuses the pair.
    boxes.clear();
    pickSecond(&offered);
    e.w.findChild<QToolButton *>(QStringLiteral("pickIntroducerName"))->click();
    // The name button writes both fields without any check, so no message appears until the save.
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(introNumber->text(), QStringLiteral("000100002"));
    EXPECT_EQ(introName->text(), QStringLiteral("乙"));
    QTest::mouseClick(e.save, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), kMsgIntroducerLoop);
    EXPECT_EQ(e.w.focusWidget(), introNumber);
    // The refused save stored nothing, so 甲 still has no introducer.
    EXPECT_TRUE(column(dm, QStringLiteral("介绍人编号"), first).toString().isEmpty());
}

TEST(TfrmMemInfo, CardDevicesOfTheWorkstation)
{
    test::TestModule m(DbKind::Sqlite);
    TDM &dm = *m.dm;
    // A pseudo-terminal pair stands in for the serial port; the reader parameters point at its
    // slave end and are set before the editor is built.
    test::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    dm.params.是否有ID卡读卡器 = true;
    dm.params.ID卡读卡器端口 = pty.slavePath();
    Editor e(dm);
    e.w.startNew(kCardStored);
    const QString number = e.number->text();
    // Of the eleven characters sent, the test expects the first eight in the card field, while the
    // number and name stay as they were.
    pty.send("8800AB12XYZ");
    ASSERT_TRUE(test::waitFor([&] { return !e.card->text().isEmpty(); }));
    EXPECT_EQ(e.card->text(), QStringLiteral("8800AB12"));
    EXPECT_EQ(e.number->text(), number);
    EXPECT_TRUE(e.name->text().isEmpty());
    // No card reader/writer here: nothing to write with.
    EXPECT_FALSE(e.w.findChild<QPushButton *>(QStringLiteral("writeCard"))->isEnabled());

    // With one, an empty card number is refused before any device is touched.
    dm.params.是否有磁卡读写器 = true;
    dm.params.磁卡读写器类型 = QStringLiteral("HCE302");
    // A second editor is built after the writer parameters are set; the button is checked only on
    // that new one.
    Editor writer(dm);
    writer.w.startNew(kCardStored);
    auto *write = writer.w.findChild<QPushButton *>(QStringLiteral("writeCard"));
    ASSERT_TRUE(write->isEnabled());
    ui::MessageRecorder boxes;
    QTest::mouseClick(write, Qt::LeftButton);
    // Writing with an empty card number is refused with this message and focus moves to the card
    // field.
    EXPECT_EQ(boxes.lastText(), QStringLiteral("会员卡号为空,不能写卡,请重新输入会员卡"));
    EXPECT_EQ(writer.w.focusWidget(), writer.card);
}
