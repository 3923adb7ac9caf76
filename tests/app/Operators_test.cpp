/*
 * Runs the operator and rights-type functions against a test database from test::DbTest, as
 * parameterized tests registered through VT_INSTANTIATE_DB_TEST, and also tests the in-memory
 * WorkstationLock. Rows are inserted directly with addRow to set up names, passwords and rights
 * types that the functions under test would not write themselves. Login, the rights-type and
 * operator saves and deletes, and the password functions are then called through dm(). Its
 * CurrentOperatorName, CurrentOperatorNo and CurrentRights carry the logged-in state from one call
 * to the next. Results are judged by OpResult messages and fields, stored column values and the
 * 操作日志 events in insertion order.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/WorkstationLock.h"
#include "framework/Password.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

const QString kAdmin = schema::kAdminName;

// These helpers read and write the tables with plain SQL, bypassing the functions under test, so
// that setup and checks do not depend on them.
class OperatorsDb : public test::DbTest {
protected:
    // The password is a QVariant, so a case can store SQL NULL with QVariant(), plain text, or a
    // hash from HashPassword.
    void addRow(const QString &no, const QString &name, const QVariant &password, const QString &type)
    {
        db().run(QStringLiteral("INSERT INTO 管理员档案 (编号,姓名,密码,权限类型) VALUES (?,?,?,?)"),
                 {no, name, password, type});
    }
    QString storedPassword(const QString &name)
    {
        // toString turns a NULL column into an empty string, so NULL and empty passwords look
        // alike through this helper.
        return db().scalar(QStringLiteral("SELECT 密码 FROM 管理员档案 WHERE 姓名=?"), {name}).toString();
    }
    int idOf(const QString &table, const QString &column, const QString &value)
    {
        // The table and column names are put into the text with arg, while the value is bound.
        // When no row matches, the null scalar becomes 0 through toInt.
        return db().scalar(QStringLiteral("SELECT ID FROM %1 WHERE %2=?").arg(table, column), {value}).toInt();
    }
    QStringList logEntries()
    {
        QStringList out;
        // ORDER BY ID gives the events in the order they were written, which the list comparisons
        // below rely on.
        QSqlQuery q = db().run(QStringLiteral("SELECT 事件 FROM 操作日志 ORDER BY ID"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // A rights type with every right but operator management.
    void addClerkType()
    {
        // The type is added with id 0 and adding set to true, which writes one log entry;
        // LastAdministratorIsProtected counts on that entry.
        ASSERT_TRUE(SaveRightsType(dm(), 0, QStringLiteral("收银员"), {{QStringLiteral("管理员设置"), false}}, true).ok);
    }
    void logInFresh(const QString &name, const QString &pw)
    {
        // The name and number are cleared first, so the assertion proves that this login filled
        // them in rather than an earlier one.
        dm().CurrentOperatorName.clear();
        dm().CurrentOperatorNo.clear();
        const LoginResult r = Login(dm(), name, pw);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
    }
};

} // namespace

TEST_P(OperatorsDb, LoginTable)
{
    // The hash is of ' abc' with its leading blank, because passwords are compared as typed while
    // names are trimmed.
    addRow(QStringLiteral("0002"), QStringLiteral("前空格"), HashPassword(QStringLiteral(" abc")), schema::kAdminRightsType);
    // Quotes in both the name and the password check that the values are handled as data; the "x'
    // OR '1'='1" case below must fail.
    addRow(QStringLiteral("0003"), QStringLiteral("O'Brien"), HashPassword(QStringLiteral("x'y")), schema::kAdminRightsType);
    // The stored name is padded and the password is an empty string; OperatorNames lists the name
    // trimmed.
    addRow(QStringLiteral("0004"), QStringLiteral("  张三  "), QStringLiteral(""), schema::kAdminRightsType);
    // The seeded administrator comes first, followed by the added rows in the order they were
    // inserted.
    EXPECT_EQ(OperatorNames(db()), (QStringList{kAdmin, QStringLiteral("前空格"), QStringLiteral("O'Brien"), QStringLiteral("张三")}));

    struct Case {
        QString name, pw;
        bool ok;
    } cases[] = {
        {kAdmin, QString(), true},                                  // NULL stored password = empty
        {QStringLiteral("  ") + kAdmin + QStringLiteral(" "), QString(), true},
        {kAdmin, QStringLiteral(" "), false},
        {QStringLiteral("前空格"), QStringLiteral("abc"), false},    // the leading blank must be typed
        {QStringLiteral("前空格"), QStringLiteral(" abc"), true},
        {QStringLiteral("O'Brien"), QStringLiteral("x'y"), true},
        {QStringLiteral("O'Brien"), QStringLiteral("x' OR '1'='1"), false},
        {QStringLiteral("张三"), QString(), true},                   // padded stored name
        {QStringLiteral("nobody"), QString(), false},
        {QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " / " + c.pw.toStdString());
        // A marker name is set before each case, so a refused login can be seen to leave the
        // current operator as it was.
        dm().CurrentOperatorName = QStringLiteral("before");
        dm().CurrentRights = {};
        const LoginResult r = Login(dm(), c.name, c.pw);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.failure, LoginFailure::None);
            // CurrentOperatorName is the typed name trimmed, so the padded administrator case sets
            // plain kAdmin.
            EXPECT_EQ(dm().CurrentOperatorName, c.name.trimmed());
            EXPECT_EQ(dm().CurrentRightsType, schema::kAdminRightsType);
            EXPECT_TRUE(dm().HasRight(QStringLiteral("管理员设置")));
            EXPECT_EQ(dm().CurrentRights.flags.size(), 58);
        } else {
            EXPECT_EQ(r.failure, LoginFailure::BadCredentials);
            // Every refusal, whether for an unknown or empty name or a wrong password, gives the
            // same message and points at the password field.
            EXPECT_EQ(r.message, kMsgLoginFailed);
            EXPECT_EQ(r.field, opfield::Password);
            EXPECT_EQ(dm().CurrentOperatorName, QStringLiteral("before"));
        }
    }
}

TEST_P(OperatorsDb, PlainTextPasswordIsAcceptedOnceAndReplacedByItsHash)
{
    addRow(QStringLiteral("0002"), QStringLiteral("老王"), QStringLiteral("secret"), schema::kAdminRightsType);
    // The trailing blank makes the login fail, and a failed login leaves the plain text stored.
    EXPECT_FALSE(Login(dm(), QStringLiteral("老王"), QStringLiteral("secret ")).ok);
    EXPECT_EQ(storedPassword(QStringLiteral("老王")), QStringLiteral("secret"));

    // The first correct login replaces the plain text in the column with a hash.
    ASSERT_TRUE(Login(dm(), QStringLiteral("老王"), QStringLiteral("secret")).ok);
    const QString stored = storedPassword(QStringLiteral("老王"));
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(Login(dm(), QStringLiteral("老王"), QStringLiteral("secret")).ok);
    // The hash text itself is not a password.
    EXPECT_FALSE(Login(dm(), QStringLiteral("老王"), stored).ok);
    // The check is made against the operator who logged in last, here 老王, and it is
    // case-sensitive.
    EXPECT_TRUE(VerifyCurrentOperatorPassword(dm(), QStringLiteral("secret")));
    EXPECT_FALSE(VerifyCurrentOperatorPassword(dm(), QStringLiteral("Secret")));
}

TEST_P(OperatorsDb, MissingRightsTypeIsItsOwnFailure)
{
    // No row of 操作权限 has this type name. The password is NULL, so only the rights lookup can
    // refuse the login.
    addRow(QStringLiteral("0002"), QStringLiteral("孤儿"), QVariant(), QStringLiteral("已删除的类型"));
    const LoginResult r = Login(dm(), QStringLiteral("孤儿"), QString());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure, LoginFailure::RightsMissing);
    EXPECT_EQ(r.message, kMsgRightsMissing);
}

TEST_P(OperatorsDb, RightsTypes)
{
    // The seeded administrator logs in with an empty password, giving the rights that the saves
    // below need.
    logInFresh(kAdmin, QString());
    // A new type starts with every right on; given flags override.
    int id = 0;
    // The padded name is stored trimmed, and id receives the ID of the new row.
    ASSERT_TRUE(SaveRightsType(dm(), 0, QStringLiteral(" 收银员 "), {{QStringLiteral("系统数据维护"), false}}, true, &id).ok);
    const auto types = ListRightsTypes(db());
    // There are two types: the seeded administrator type at index 0 and the new type at index 1.
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[1].id, id);
    EXPECT_EQ(types[1].name, QStringLiteral("收银员"));
    // Every right column is checked: only 系统数据维护, which was passed as false, is off.
    for (const QString &c : schema::rightColumns())
        EXPECT_EQ(types[1].flags.value(c), c != QStringLiteral("系统数据维护")) << c.toStdString();

    struct Case {
        int id;
        QString name;
        bool adding;
        QString message;
    } refused[] = {
        {0, QStringLiteral("  "), true, kMsgRightsNameEmpty},
        {0, QStringLiteral("收银员"), true, kMsgRightsNameExists},
        {id, schema::kAdminRightsType, false, kMsgRightsNameExists},   // renaming onto another type
    };
    // Every refusal points at the name field, whichever message it carries.
    for (const Case &c : refused) {
        const OpResult r = SaveRightsType(dm(), c.id, c.name, {}, c.adding);
        EXPECT_EQ(r.message, c.message) << c.name.toStdString();
        EXPECT_EQ(r.field, opfield::Name);
    }

    // Saving the operator's own type applies at once.
    const int own = idOf(QStringLiteral("操作权限"), QStringLiteral("类型名称"), schema::kAdminRightsType);
    ASSERT_TRUE(dm().HasRight(QStringLiteral("会员充值_读写")));
    ASSERT_TRUE(SaveRightsType(dm(), own, schema::kAdminRightsType, {{QStringLiteral("会员充值_读写"), false}}, false).ok);
    EXPECT_FALSE(dm().HasRight(QStringLiteral("会员充值_读写")));
    EXPECT_TRUE(dm().HasRight(QStringLiteral("会员充值_浏览")));   // rights not given stay as they were

    // Deleting the clerk type writes the third log entry. Refused saves in the loop above wrote
    // none.
    ASSERT_TRUE(DeleteRightsType(dm(), id).ok);
    EXPECT_EQ(ListRightsTypes(db()).size(), 1);
    EXPECT_EQ(logEntries(), (QStringList{QStringLiteral("添加新的[操作权限],类型名称：收银员"),
                                         QStringLiteral("修改[操作权限]信息,类型名称：系统管理员"),
                                         QStringLiteral("删除[操作权限]，类型名称：收银员")}));
}

TEST_P(OperatorsDb, OperatorSaveValidations)
{
    logInFresh(kAdmin, QString());
    addClerkType();
    // 李四 gets number 0002 and a NULL password, while the seeded administrator holds 0001.
    addRow(QStringLiteral("0002"), QStringLiteral("李四"), QVariant(), QStringLiteral("收银员"));
    const int lisi = idOf(QStringLiteral("管理员档案"), QStringLiteral("姓名"), QStringLiteral("李四"));

    // Each case fails on exactly one field. An empty name is reported before an unknown type, and
    // a taken number before a taken name. When modifying, the row's own number and name do not
    // count as taken.
    struct Case {
        OperatorInput in;
        bool adding;
        QString message, field;
    } cases[] = {
        {{0, QStringLiteral("0009"), QStringLiteral("  "), QStringLiteral("没有的类型")}, true, kMsgOperatorNameEmpty, opfield::Name},
        {{0, QStringLiteral("0009"), QStringLiteral("王五"), QStringLiteral("没有的类型")}, true, kMsgRightsTypeUnknown, opfield::RightsType},
        {{0, QStringLiteral("0009"), QStringLiteral("王五"), QString()}, true, kMsgRightsTypeUnknown, opfield::RightsType},
        {{0, QStringLiteral("0002"), QStringLiteral("李四"), QStringLiteral("收银员")}, true, kMsgOperatorNumberExists, opfield::Number},
        {{0, QStringLiteral(" 0009"), QStringLiteral(" 李四 "), QStringLiteral("收银员")}, true, kMsgOperatorNameExists, opfield::Name},
        {{lisi, QStringLiteral("0002"), kAdmin, QStringLiteral("收银员")}, false, kMsgOperatorNameExists, opfield::Name},
        {{lisi, QStringLiteral("0001"), QStringLiteral("李四"), QStringLiteral("收银员")}, false, kMsgOperatorNumberExists, opfield::Number},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.name.toStdString());
        // ValidateOperator and SaveOperator are both called to show that the save applies the same
        // checks and returns the same message.
        const OpResult v = ValidateOperator(dm(), c.in, c.adding);
        const OpResult r = SaveOperator(dm(), c.in, c.adding, QStringLiteral("pw"));
        EXPECT_EQ(v.message, c.message);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.field, c.field);
    }
    // Still only the administrator and 李四: no refused save added a row.
    EXPECT_EQ(ListOperators(db()).size(), 2);

    // Adding: the number comes from record numbering, the password is stored hashed.
    EXPECT_EQ(NextOperatorNumber(db()), QStringLiteral("0003"));
    int id = 0;
    // The leading blank in ' 王五pw' is part of the password and must be typed again at login.
    ASSERT_TRUE(SaveOperator(dm(), {0, QString(), QStringLiteral("王五"), QStringLiteral("收银员")}, true,
                             QStringLiteral(" 王五pw"), &id).ok);
    const auto ops = ListOperators(db());
    ASSERT_EQ(ops.size(), 3);
    EXPECT_EQ(ops[2].id, id);
    EXPECT_EQ(ops[2].number, QStringLiteral("0003"));
    EXPECT_TRUE(IsPasswordHash(storedPassword(QStringLiteral("王五"))));
    // Modifying keeps the password.
    ASSERT_TRUE(SaveOperator(dm(), {id, QStringLiteral("0007"), QStringLiteral("王五"), schema::kAdminRightsType}, false).ok);
    // Logging in with the original password after the modify shows that it was kept. The new
    // number 0007 and the administrator type come from the modified row.
    logInFresh(QStringLiteral("王五"), QStringLiteral(" 王五pw"));
    EXPECT_EQ(dm().CurrentOperatorNo, QStringLiteral("0007"));
    EXPECT_TRUE(dm().HasRight(QStringLiteral("管理员设置")));
    EXPECT_EQ(logEntries(), (QStringList{QStringLiteral("添加新的[操作权限],类型名称：收银员"),
                                         QStringLiteral("添加新的[管理员],管理员姓名：王五"),
                                         QStringLiteral("修改[管理员]信息,管理员姓名：王五")}));
}

TEST_P(OperatorsDb, OwnRecordChangesApplyAtOnce)
{
    logInFresh(kAdmin, QString());
    addClerkType();
    addRow(QStringLiteral("0002"), QStringLiteral("副店长"), QVariant(), schema::kAdminRightsType);
    const int self = idOf(QStringLiteral("管理员档案"), QStringLiteral("姓名"), kAdmin);
    // The logged-in administrator is renamed to 店长 and moved to the clerk type. 副店长 still holds
    // the administrator type, so the last-administrator rule does not refuse.
    ASSERT_TRUE(SaveOperator(dm(), {self, QStringLiteral("0001"), QStringLiteral("店长"), QStringLiteral("收银员")}, false).ok);
    EXPECT_EQ(dm().CurrentOperatorName, QStringLiteral("店长"));
    EXPECT_EQ(dm().CurrentRightsType, QStringLiteral("收银员"));
    EXPECT_FALSE(dm().HasRight(QStringLiteral("管理员设置")));
    // The stored password is NULL, and it still matches an empty one for the renamed current
    // operator.
    EXPECT_TRUE(VerifyCurrentOperatorPassword(dm(), QString()));
}

TEST_P(OperatorsDb, LastAdministratorIsProtected)
{
    logInFresh(kAdmin, QString());
    addClerkType();
    addRow(QStringLiteral("0002"), QStringLiteral("收银甲"), QVariant(), QStringLiteral("收银员"));
    const int admin = idOf(QStringLiteral("管理员档案"), QStringLiteral("姓名"), kAdmin);
    const int clerk = idOf(QStringLiteral("管理员档案"), QStringLiteral("姓名"), QStringLiteral("收银甲"));
    const int adminType = idOf(QStringLiteral("操作权限"), QStringLiteral("类型名称"), schema::kAdminRightsType);

    // The administrator is also the only one, so this shows that the self-delete refusal is
    // checked before the last-administrator rule.
    EXPECT_EQ(DeleteOperator(dm(), admin).message, kMsgCannotDeleteSelf);
    // Seen from the clerk's seat, every way of removing the only administrator is refused.
    dm().CurrentOperatorName = QStringLiteral("收银甲");
    EXPECT_EQ(DeleteOperator(dm(), admin).message, kMsgLastAdministrator);
    EXPECT_EQ(SaveOperator(dm(), {admin, QStringLiteral("0001"), kAdmin, QStringLiteral("收银员")}, false).message,
              kMsgLastAdministrator);
    // Turning off 管理员设置 in the only administrator type, renaming that type and deleting it would
    // each leave no administrator.
    EXPECT_EQ(SaveRightsType(dm(), adminType, schema::kAdminRightsType, {{QStringLiteral("管理员设置"), false}}, false).message,
              kMsgLastAdministrator);
    EXPECT_EQ(SaveRightsType(dm(), adminType, QStringLiteral("改名"), {}, false).message, kMsgLastAdministrator);
    EXPECT_EQ(DeleteRightsType(dm(), adminType).message, kMsgLastAdministrator);
    ASSERT_TRUE(Login(dm(), kAdmin, QString()).ok);   // nothing of it was written
    EXPECT_TRUE(dm().HasRight(QStringLiteral("管理员设置")));
    EXPECT_EQ(logEntries().size(), 1);   // only the clerk type was logged

    // With a second administrator the first may go.
    ASSERT_TRUE(SaveOperator(dm(), {clerk, QStringLiteral("0002"), QStringLiteral("收银甲"), schema::kAdminRightsType}, false).ok);
    // Login above made the administrator current again, so the name is switched back to avoid the
    // self-delete refusal.
    dm().CurrentOperatorName = QStringLiteral("收银甲");
    ASSERT_TRUE(DeleteOperator(dm(), admin).ok);
    // The delete entry records the operator's number, 0001, after the text 类型名称.
    EXPECT_EQ(logEntries().last(), QStringLiteral("删除该[管理员]，类型名称：0001"));
    EXPECT_EQ(OperatorNames(db()), QStringList{QStringLiteral("收银甲")});
}

TEST_P(OperatorsDb, PasswordChanges)
{
    logInFresh(kAdmin, QString());
    struct Case {
        QString oldPw, newPw, confirm;
        bool confirmedEmpty;
        QString message, field;
        bool askEmpty;
    } refused[] = {
        {QStringLiteral(" "), QStringLiteral("n"), QStringLiteral("n"), false, kMsgOldPasswordWrong, opfield::OldPassword, false},
        {QString(), QStringLiteral("  "), QStringLiteral("x"), false, kMsgAskEmptyPassword, opfield::NewPassword, true},
        {QString(), QStringLiteral("  "), QStringLiteral("x"), true, kMsgPasswordsDiffer, opfield::ConfirmPassword, false},
        {QString(), QStringLiteral("new"), QStringLiteral("new "), false, kMsgPasswordsDiffer, opfield::ConfirmPassword, false},
    };
    // askEmpty is set only when a blank new password has not been confirmed yet. With
    // confirmedEmpty true the check moves on and fails on the confirmation instead.
    for (const Case &c : refused) {
        const PasswordChangeResult r = ChangeOwnPassword(dm(), c.oldPw, c.newPw, c.confirm, c.confirmedEmpty);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.field, c.field);
        EXPECT_EQ(r.askEmpty, c.askEmpty);
    }
    // None of the refusals wrote anything: the single operator row still has a NULL password.
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 密码 FROM 管理员档案")).isNull());

    // An empty old password matches the NULL that is stored.
    const PasswordChangeResult r = ChangeOwnPassword(dm(), QString(), QStringLiteral("新密码1"), QStringLiteral("新密码1"), false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, kMsgPasswordChanged);
    EXPECT_TRUE(IsPasswordHash(storedPassword(kAdmin)));
    EXPECT_FALSE(Login(dm(), kAdmin, QString()).ok);
    EXPECT_TRUE(Login(dm(), kAdmin, QStringLiteral("新密码1")).ok);

    // The administration tool's reset.
    ASSERT_TRUE(SetOperatorPassword(dm(), QStringLiteral(" ") + kAdmin, QStringLiteral("tool")).ok);
    // The reset finds the operator by the trimmed name and replaces the password without needing
    // the old one.
    EXPECT_TRUE(Login(dm(), kAdmin, QStringLiteral("tool")).ok);
    EXPECT_FALSE(Login(dm(), kAdmin, QStringLiteral("新密码1")).ok);
    const OpResult unknown = SetOperatorPassword(dm(), QStringLiteral("nobody"), QStringLiteral("x"));
    EXPECT_FALSE(unknown.ok);
    // The unknown name is appended to the message.
    EXPECT_EQ(unknown.message, kMsgOperatorUnknown + QStringLiteral("nobody"));

    // The wrong passwords above are logged as failed logins; the changes as changes.
    const QStringList log = logEntries();
    EXPECT_EQ(log.filter(QStringLiteral("修改[")), (QStringList{QStringLiteral("修改[管理员]密码,管理员姓名：系统管理员"),
                                                               QStringLiteral("修改[管理员]密码,管理员姓名：系统管理员")}));
    EXPECT_EQ(log.filter(QStringLiteral("登录失败[管理员],姓名：系统管理员")).size(), 2);
}

// Registers the parameterized OperatorsDb tests through the support header's macro.
VT_INSTANTIATE_DB_TEST(OperatorsDb);

// Needs no database. lock only rejects passwords that are blank after trimming, while the
// comparison of the two entries and unlock both use the text exactly as typed.
TEST(WorkstationLock, LockAndUnlock)
{
    WorkstationLock lock;
    EXPECT_EQ(lock.lock(QStringLiteral("  "), QStringLiteral("  ")).message, kMsgLockPasswordEmpty);
    // 'a' and 'a ' differ, so the two entries are compared untrimmed.
    EXPECT_EQ(lock.lock(QStringLiteral("a"), QStringLiteral("a ")).message, kMsgLockPasswordsDiffer);
    EXPECT_FALSE(lock.locked());
    const OpResult r = lock.lock(QStringLiteral(" a"), QStringLiteral(" a"));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, kMsgLocked);
    EXPECT_TRUE(lock.locked());
    // A wrong unlock keeps the lock on.
    EXPECT_EQ(lock.unlock(QStringLiteral("a")).message, kMsgUnlockWrong);
    EXPECT_TRUE(lock.locked());
    EXPECT_TRUE(lock.unlock(QStringLiteral(" a")).ok);
    EXPECT_FALSE(lock.locked());
}
