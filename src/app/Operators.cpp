/*
 * Manages operator accounts (管理员档案) and rights types (操作权限): login, password checks and changes,
 * and adding, editing and deleting both kinds of record. Login throttles repeated wrong passwords
 * per name and till through the 登录失败 table. On success it fills the TDM's current operator fields
 * and rights, which later saves to that operator or to that rights type refresh. Passwords are
 * stored hashed, and a plain-text one is replaced by its hash once it verifies. Changes need a
 * right through RequireRight, compare administratorCount before and after inside their
 * transaction, return uncommitted when no administrator would remain, and log after commit.
 */
#include "Operators.h"
#include "RightCheck.h"
#include "TDM.h"
#include "framework/Database.h"
#include "framework/Password.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include <QDateTime>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

namespace vt {

namespace {

// The logged-in operator's row. The name is the login key; among rows sharing it (older
// data) the one with the operator's number wins.
struct StoredOperator {
    int id = 0;
    QString password;
};

// Rows are matched on the trimmed name in ID order. The first one whose number equals
// CurrentOperatorNo is returned, otherwise the lowest ID. No logged-in name or no row gives
// nullopt, and database errors propagate to the callers.
std::optional<StoredOperator> currentOperatorRow(const TDM &dm)
{
    const QString name = dm.CurrentOperatorName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    QSqlQuery q = dm.db().run(QStringLiteral("SELECT ID,编号,密码 FROM 管理员档案 WHERE TRIM(姓名)=? ORDER BY ID"), {name});
    std::optional<StoredOperator> first;
    while (q.next()) {
        StoredOperator s{q.value(0).toInt(), q.value(2).toString()};
        if (q.value(1).toString().trimmed() == dm.CurrentOperatorNo.trimmed())
            return s;
        if (!first)
            first = s;
    }
    return first;
}

void storePasswordHash(Database &db, int id, const QString &hash)
{
    Transaction tx(db);
    db.run(QStringLiteral("UPDATE 管理员档案 SET 密码=? WHERE ID=?"), {hash, id});
    tx.commit();
}

// Replaces a matching plain-text password by its hash; a failure leaves the old value,
// which still works.
void upgradePlainPassword(Database &db, int id, const QString &stored, const QString &typed)
{
    // Called only after VerifyPassword accepted typed, so the hash stored is that of the accepted
    // password. An empty stored password stays empty, and an existing hash is left alone.
    if (stored.isEmpty() || IsPasswordHash(stored))
        return;
    try {
        storePasswordHash(db, id, HashPassword(typed));
    } catch (const std::exception &) {
    }
}

// Operators whose rights type lets them manage operators.
int administratorCount(const Database &db)
{
    // Names are compared trimmed on both sides, so padded rights-type names still join. An
    // operator whose type has no row is not counted.
    return db.scalar(QStringLiteral("SELECT count(*) FROM 管理员档案 a JOIN 操作权限 r "
                                    "ON TRIM(r.类型名称)=TRIM(a.权限类型) WHERE r.管理员设置=?"),
                     {true}).toInt();
}

bool lostLastAdministrator(const Database &db, int before)
{
    // Only a drop from some administrators to none is refused; a database that already had none
    // does not block the change.
    return before > 0 && administratorCount(db) == 0;
}

int countWhere(const Database &db, const QString &table, const QString &column, const QString &value, int exceptId)
{
    // Table and column are spliced into the SQL text, so only fixed names may be passed; the value
    // itself is bound. Comparing TRIM(column) lets a padded stored value equal the trimmed input.
    QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE TRIM(%2)=?").arg(table, column);
    QVariantList binds{value};
    // An exceptId of 0 (adding) counts every row; a positive one leaves the edited record out so
    // that it does not clash with itself.
    if (exceptId > 0) {
        sql += QStringLiteral(" AND ID<>?");
        binds << exceptId;
    }
    return db.scalar(sql, binds).toInt();
}

int insertReturningId(const Database &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q = db.run(sql + QStringLiteral(" RETURNING ID"), binds);
    // 0 when the statement returned no row.
    return q.next() ? q.value(0).toInt() : 0;
}

OpResult checkOperator(const Database &db, const OperatorInput &in, bool adding)
{
    // Checks run in a fixed order and return the first failure with its field: empty name, text
    // limits of name and number, an existing rights type, uniqueness of the number (only when one
    // is given), then uniqueness of the name.
    const QString name = in.name.trimmed();
    if (name.isEmpty())
        return OpResult::fail(kMsgOperatorNameEmpty, opfield::Name);
    if (const OpResult r = schema::checkText(name, QStringLiteral("姓名"), opfield::Name); !r)
        return r;
    if (const OpResult r = schema::checkText(in.number.trimmed(), QStringLiteral("编号"), opfield::Number); !r)
        return r;
    if (in.rightsType.trimmed().isEmpty() || !LoadRights(db, in.rightsType))
        return OpResult::fail(kMsgRightsTypeUnknown, opfield::RightsType);
    const int exceptId = adding ? 0 : in.id;
    // Numbers open every ticket number of the operator, names are the login key: both unique.
    const QString number = in.number.trimmed();
    if (!number.isEmpty() && countWhere(db, QStringLiteral("管理员档案"), QStringLiteral("编号"), number, exceptId) > 0)
        return OpResult::fail(kMsgOperatorNumberExists, opfield::Number);
    if (countWhere(db, QStringLiteral("管理员档案"), QStringLiteral("姓名"), name, exceptId) > 0)
        return OpResult::fail(kMsgOperatorNameExists, opfield::Name);
    return OpResult::success();
}

} // namespace

QStringList OperatorNames(const Database &db)
{
    QStringList out;
    QSqlQuery q = db.run(QStringLiteral("SELECT 姓名 FROM 管理员档案 ORDER BY ID"));
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

namespace {

// After kFreeAttempts wrong passwords in a row for one name at one workstation, every further
// attempt first waits: 5 s, 10 s, 20 s … at most 15 minutes, during which the password is not
// even looked at. A successful login clears the count.
constexpr int kFreeAttempts = 3;

int loginDelaySeconds(int failures)
{
    if (failures < kFreeAttempts)
        return 0;
    // Worked values: 0 to 2 failures wait 0, 3 waits 5 s, 4 waits 10 s, 5 waits 20 s and 10 waits
    // 640 s. From 11 failures on, the shift stays at 5<<8 = 1280, which is capped to 900. Capping
    // the shift at 8 also keeps large counts from overflowing the int.
    return std::min(5 << std::min(failures - kFreeAttempts, 8), 900);
}

struct LoginFailures {
    int count = 0;
    QDateTime last;
};

LoginFailures loginFailures(const Database &db, const QString &name, const QString &till)
{
    // No row gives a count of 0 and an invalid time. The time may come back typed or as text in
    // yyyy-MM-dd hh:mm:ss form; text that does not parse leaves it invalid, and Login then imposes
    // no wait.
    LoginFailures f;
    QSqlQuery q = db.run(QStringLiteral("SELECT 失败次数, 最后失败时间 FROM 登录失败 WHERE 操作员=? AND 收银机=?"), {name, till});
    if (q.next()) {
        f.count = q.value(0).toInt();
        const QVariant v = q.value(1);
        f.last = v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                                                    : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return f;
}

// Counted and logged in a transaction of its own: the refused login writes nothing else.
void recordLoginFailure(TDM &dm, const QString &name, const QString &till, int count)
{
    // Database errors are swallowed, so a failure to record never changes the refusal the caller
    // reports.
    try {
        Database &db = dm.db();
        Transaction tx(db);
        const QString now = dateTimeText(QDateTime::currentDateTime());
        // Delete then insert replaces whatever row this name and till held with the caller's
        // count.
        db.run(QStringLiteral("DELETE FROM 登录失败 WHERE 操作员=? AND 收银机=?"), {name, till});
        db.run(QStringLiteral("INSERT INTO 登录失败 (操作员, 收银机, 失败次数, 最后失败时间) VALUES (?,?,?,?)"), {name, till, count, now});
        // The wait logged is the one the next attempt will face; for example, count 4 logs a 10
        // second wait.
        const int wait = loginDelaySeconds(count);
        dm.WriteOperationLog(QStringLiteral("登录失败[管理员],姓名：%1,收银机：%2,连续失败%3次%4")
                                 .arg(name, till)
                                 .arg(count)
                                 .arg(wait > 0 ? QStringLiteral(",下次登录须等待%1秒").arg(wait) : QString()));
        tx.commit();
    } catch (const DbError &) {
    }
}

} // namespace

LoginResult Login(TDM &dm, const QString &name, const QString &typedPassword)
{
    // Checks the throttle, finds a row whose password matches, clears the failure count, upgrades
    // a plain password and loads the rights. Only then does it set the TDM's current operator, so
    // any failing step leaves those fields as they were.
    LoginResult r;
    try {
        Database &db = dm.db();
        const QString till = dm.TillNo.trimmed();
        const LoginFailures failures = loginFailures(db, name.trimmed(), till);
        // The wait runs from the last failure. With 4 failures (10 s) and the last at 10:00:00, a
        // try at 10:00:03 is refused with 7 s left. During the wait the password is not checked
        // and no further failure is counted.
        if (const int wait = loginDelaySeconds(failures.count); wait > 0 && failures.last.isValid()) {
            const qint64 left = QDateTime::currentDateTime().secsTo(failures.last.addSecs(wait));
            if (left > 0) {
                static_cast<OpResult &>(r) = OpResult::fail(
                    QStringLiteral("该管理员已连续%1次输错密码，请在%2秒后再试").arg(failures.count).arg(left), opfield::Password);
                r.failure = LoginFailure::BadCredentials;
                return r;
            }
        }
        struct Row {
            int id;
            QString number, name, password, rightsType;
        };
        QList<Row> rows;
        // All rows sharing the trimmed name are read first. The first in ID order whose stored
        // password verifies is taken, so same-named operators are told apart by password.
        QSqlQuery q = db.run(QStringLiteral("SELECT ID,编号,姓名,密码,权限类型 FROM 管理员档案 WHERE TRIM(姓名)=? ORDER BY ID"),
                             {name.trimmed()});
        while (q.next())
            rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString()});
        const Row *found = nullptr;
        for (const Row &row : rows) {
            if (VerifyPassword(row.password, typedPassword)) {
                found = &row;
                break;
            }
        }
        if (!found) {
            // The new count builds on the one read before the check; for example, a third wrong
            // password stores 3 and starts the 5 second wait.
            recordLoginFailure(dm, name.trimmed(), till, failures.count + 1);
            static_cast<OpResult &>(r) = OpResult::fail(kMsgLoginFailed, opfield::Password);
            r.failure = LoginFailure::BadCredentials;
            return r;
        }
        // A success clears the count for this name and till; with no earlier failures there is
        // nothing to delete.
        if (failures.count > 0)
            db.run(QStringLiteral("DELETE FROM 登录失败 WHERE 操作员=? AND 收银机=?"), {name.trimmed(), till});
        upgradePlainPassword(db, found->id, found->password, typedPassword);
        const auto rights = LoadRights(db, found->rightsType);
        // A rights type with no row refuses the login with RightsMissing even though the password
        // was right.
        if (!rights) {
            static_cast<OpResult &>(r) = OpResult::fail(kMsgRightsMissing);
            r.failure = LoginFailure::RightsMissing;
            return r;
        }
        dm.CurrentOperatorNo = found->number.trimmed();
        dm.CurrentOperatorName = found->name.trimmed();
        dm.CurrentRightsType = found->rightsType.trimmed();
        dm.CurrentRights = *rights;
        return r;
    } catch (const DbError &e) {
        static_cast<OpResult &>(r) = OpResult::fail(e.message());
        r.failure = LoginFailure::DatabaseError;
        return r;
    }
}

bool VerifyCurrentOperatorPassword(TDM &dm, const QString &typed)
{
    try {
        const auto row = currentOperatorRow(dm);
        // False for no logged-in operator, a wrong password or a database error; a match also
        // upgrades a plain-text password.
        if (!row || !VerifyPassword(row->password, typed))
            return false;
        upgradePlainPassword(dm.db(), row->id, row->password, typed);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

OpResult ReloadCurrentRights(TDM &dm)
{
    try {
        // The rights are re-read for CurrentRightsType as it stands in the TDM, so callers set
        // that field first.
        const auto rights = LoadRights(dm.db(), dm.CurrentRightsType);
        if (!rights) {
            // Fail closed: without a rights row nothing is allowed.
            dm.CurrentRights = OperatorRights{};
            return OpResult::fail(kMsgRightsMissing);
        }
        dm.CurrentRights = *rights;
        return OpResult::success();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
}

PasswordChangeResult ChangeOwnPassword(TDM &dm, const QString &oldPassword, const QString &newPassword,
                                       const QString &confirm, bool confirmedEmpty)
{
    PasswordChangeResult r;
    auto fail = [&r](const QString &msg, const QString &field) {
        static_cast<OpResult &>(r) = OpResult::fail(msg, field);
        return r;
    };
    try {
        const auto row = currentOperatorRow(dm);
        if (!row || !VerifyPassword(row->password, oldPassword))
            return fail(kMsgOldPasswordWrong, opfield::OldPassword);
        // A blank or whitespace-only new password is refused with askEmpty set until the caller
        // calls again with confirmedEmpty true. The value stored is newPassword untrimmed.
        if (newPassword.trimmed().isEmpty() && !confirmedEmpty) {
            r.askEmpty = true;
            return fail(kMsgAskEmptyPassword, opfield::NewPassword);
        }
        if (newPassword != confirm)
            return fail(kMsgPasswordsDiffer, opfield::ConfirmPassword);
        storePasswordHash(dm.db(), row->id, HashPassword(newPassword));
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()), QString());
    }
    // Logged only after the new hash was stored.
    dm.WriteOperationLog(QStringLiteral("修改[管理员]密码,管理员姓名：") + dm.CurrentOperatorName.trimmed());
    static_cast<OpResult &>(r) = OpResult::success(kMsgPasswordChanged);
    return r;
}

OpResult SetOperatorPassword(TDM &dm, const QString &name, const QString &newPassword)
{
    if (OpResult r = RequireRight(dm, kOperatorsRight); !r)
        return r;
    const QString n = name.trimmed();
    if (n.isEmpty())
        return OpResult::fail(kMsgOperatorUnknown, opfield::Name);
    try {
        const QString hash = HashPassword(newPassword);
        Database &db = dm.db();
        Transaction tx(db);
        // Every row whose trimmed name matches gets the new hash, so operators sharing a name all
        // change.
        QSqlQuery q = db.run(QStringLiteral("UPDATE 管理员档案 SET 密码=? WHERE TRIM(姓名)=?"), {hash, n});
        // No matching row: returns before commit, with the name appended to the message.
        if (q.numRowsAffected() <= 0)
            return OpResult::fail(kMsgOperatorUnknown + n, opfield::Name);
        tx.commit();
    } catch (const std::exception &e) {
        return OpResult::fail(QString::fromStdString(e.what()));
    }
    dm.WriteOperationLog(QStringLiteral("修改[管理员]密码,管理员姓名：") + n);
    return OpResult::success();
}

QList<OperatorRow> ListOperators(const Database &db)
{
    QList<OperatorRow> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,编号,姓名,权限类型 FROM 管理员档案 ORDER BY ID"));
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                    q.value(3).toString().trimmed()});
    return out;
}

QStringList RightsTypeNames(const Database &db)
{
    QStringList out;
    QSqlQuery q = db.run(QStringLiteral("SELECT 类型名称 FROM 操作权限 ORDER BY ID"));
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

QString NextOperatorNumber(const Database &db)
{
    try {
        // A four-digit counter starting at 0001 in 编号; any failure yields an empty number.
        return NextRecordNumber(db, QStringLiteral("管理员档案"), QStringLiteral("编号"), QStringLiteral("0001"), 4,
                                QString(), QString());
    } catch (const std::exception &) {
        return {};
    }
}

OpResult ValidateOperator(TDM &dm, const OperatorInput &in, bool adding)
{
    // Lets a form check its input before saving. The right is checked first, and database errors
    // become a failed result.
    if (OpResult r = RequireRight(dm, kOperatorsRight); !r)
        return r;
    try {
        return checkOperator(dm.db(), in, adding);
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
}

OpResult SaveOperator(TDM &dm, const OperatorInput &in, bool adding, const QString &password, int *savedId)
{
    if (OpResult r = RequireRight(dm, kOperatorsRight); !r)
        return r;
    OpResult check = ValidateOperator(dm, in, adding);
    if (!check)
        return check;
    const QString name = in.name.trimmed();
    const QString type = in.rightsType.trimmed();
    QString number = in.number.trimmed();
    bool wasCurrent = false;
    int id = in.id;
    try {
        Database &db = dm.db();
        // Only a new operator gets a password here, and editing leaves 密码 untouched. Hashing runs
        // before the transaction opens.
        const QString hash = adding ? HashPassword(password) : QString();
        if (number.isEmpty())
            number = NextOperatorNumber(db);
        Transaction tx(db);
        // Checked again inside the transaction with the number actually to be stored, which the
        // first check did not see when it was generated just above.
        check = checkOperator(db, {in.id, number, name, type}, adding);
        if (!check)
            return check;
        if (adding) {
            id = insertReturningId(db, QStringLiteral("INSERT INTO 管理员档案 (编号,姓名,密码,权限类型) VALUES (?,?,?,?)"),
                                   {number, name, hash, type});
        } else {
            // Counted before the update so that lostLastAdministrator can tell when this edit took
            // away the last administrator's right; returning before commit leaves the change
            // unsaved.
            const int before = administratorCount(db);
            const QVariant oldName = db.scalar(QStringLiteral("SELECT 姓名 FROM 管理员档案 WHERE ID=?"), {id});
            if (!oldName.isValid())
                return OpResult::fail(kMsgRecordGone);
            // Compared with the stored old name, so renaming the logged-in operator still counts
            // as their own record.
            wasCurrent = !dm.CurrentOperatorName.trimmed().isEmpty()
                && oldName.toString().trimmed() == dm.CurrentOperatorName.trimmed();
            db.run(QStringLiteral("UPDATE 管理员档案 SET 编号=?,姓名=?,权限类型=? WHERE ID=?"), {number, name, type, id});
            if (lostLastAdministrator(db, before))
                return OpResult::fail(kMsgLastAdministrator, opfield::RightsType);
        }
        tx.commit();
    } catch (const std::exception &e) {
        return OpResult::fail(QString::fromStdString(e.what()));
    }
    if (savedId)
        *savedId = id;
    dm.WriteOperationLog((adding ? QStringLiteral("添加新的[管理员],管理员姓名：") : QStringLiteral("修改[管理员]信息,管理员姓名："))
                         + name);
    // Either the old or the new name marks the logged-in operator.
    if (wasCurrent || name == dm.CurrentOperatorName.trimmed()) {
        // The logged-in operator's own record: its new values and rights apply at once.
        dm.CurrentOperatorName = name;
        dm.CurrentOperatorNo = number;
        dm.CurrentRightsType = type;
        ReloadCurrentRights(dm);
    }
    return OpResult::success();
}

OpResult DeleteOperator(TDM &dm, int id)
{
    if (OpResult r = RequireRight(dm, kOperatorsRight); !r)
        return r;
    QString number;
    try {
        Database &db = dm.db();
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 编号,姓名 FROM 管理员档案 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::fail(kMsgRecordGone);
        number = q.value(0).toString().trimmed();
        const QString name = q.value(1).toString().trimmed();
        // Ends the select before further statements run on the same connection.
        q.finish();
        if (!name.isEmpty() && name == dm.CurrentOperatorName.trimmed())
            return OpResult::fail(kMsgCannotDeleteSelf);
        const int before = administratorCount(db);
        db.run(QStringLiteral("DELETE FROM 管理员档案 WHERE ID=?"), {id});
        if (lostLastAdministrator(db, before))
            return OpResult::fail(kMsgLastAdministrator);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // The log names the deleted operator by number.
    dm.WriteOperationLog(QStringLiteral("删除该[管理员]，类型名称：") + number);
    return OpResult::success();
}

QList<RightsTypeRow> ListRightsTypes(const Database &db)
{
    QList<RightsTypeRow> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 操作权限 ORDER BY ID"));
    const QSqlRecord rec = q.record();
    // Columns are looked up by name in the result, so their order in the table does not matter. A
    // right column missing from the table gives index -1 and reads as false.
    const int idCol = rec.indexOf(QStringLiteral("ID"));
    const int nameCol = rec.indexOf(QStringLiteral("类型名称"));
    QList<QPair<QString, int>> cols;
    for (const QString &c : schema::rightColumns())
        cols.append({c, rec.indexOf(c)});
    while (q.next()) {
        RightsTypeRow r;
        r.id = q.value(idCol).toInt();
        r.name = q.value(nameCol).toString().trimmed();
        for (const auto &c : cols)
            r.flags.insert(c.first, c.second >= 0 && q.value(c.second).toBool());
        out.append(r);
    }
    return out;
}

OpResult SaveRightsType(TDM &dm, int id, const QString &name, const QMap<QString, bool> &flags, bool adding,
                        int *savedId)
{
    if (OpResult r = RequireRight(dm, kRightsTypesRight); !r)
        return r;
    const QString n = name.trimmed();
    if (n.isEmpty())
        return OpResult::fail(kMsgRightsNameEmpty, opfield::Name);
    if (const OpResult r = schema::checkText(n, QStringLiteral("类型名称"), opfield::Name); !r)
        return r;
    try {
        Database &db = dm.db();
        Transaction tx(db);
        // Two types of one name would make an operator's rights depend on row order.
        if (countWhere(db, QStringLiteral("操作权限"), QStringLiteral("类型名称"), n, adding ? 0 : id) > 0)
            return OpResult::fail(kMsgRightsNameExists, opfield::Name);
        const int before = administratorCount(db);
        // Only the known right columns go into the statement (they are identifiers).
        QStringList cols{QStringLiteral("类型名称")};
        QVariantList vals{n};
        // Adding writes every known right column, true where flags has no entry. Editing writes
        // only the columns present in flags, so the others keep their stored values. For example,
        // flags {X:false} on an add gives X false and every other right true.
        for (const QString &c : schema::rightColumns()) {
            if (adding) {
                cols << c;
                vals << flags.value(c, true);
            } else if (flags.contains(c)) {
                cols << c;
                vals << flags.value(c);
            }
        }
        if (adding) {
            QStringList marks;
            // One placeholder per column; three columns give VALUES (?,?,?).
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            id = insertReturningId(db, QStringLiteral("INSERT INTO 操作权限 (%1) VALUES (%2)")
                                           .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))), vals);
        } else {
            QStringList sets;
            for (const QString &c : cols)
                sets << c + QStringLiteral("=?");
            // The ID is bound last, matching the WHERE placeholder after the SET ones.
            vals << id;
            QSqlQuery q = db.run(QStringLiteral("UPDATE 操作权限 SET %1 WHERE ID=?").arg(sets.join(QLatin1Char(','))), vals);
            if (q.numRowsAffected() <= 0)
                return OpResult::fail(kMsgRecordGone);
            // Only an edit can take the right away; a new type adds no administrators.
            if (lostLastAdministrator(db, before))
                return OpResult::fail(kMsgLastAdministrator);
        }
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    if (savedId)
        *savedId = id;
    dm.WriteOperationLog((adding ? QStringLiteral("添加新的[操作权限],类型名称：") : QStringLiteral("修改[操作权限]信息,类型名称："))
                         + n);
    // Compared with the saved name, so the logged-in operator's rights refresh when their own type
    // changed.
    if (n == dm.CurrentRightsType.trimmed())
        ReloadCurrentRights(dm);
    return OpResult::success();
}

OpResult DeleteRightsType(TDM &dm, int id)
{
    if (OpResult r = RequireRight(dm, kRightsTypesRight); !r)
        return r;
    QString name;
    try {
        Database &db = dm.db();
        Transaction tx(db);
        // The name is read before deletion so that it can be logged.
        const QVariant v = db.scalar(QStringLiteral("SELECT 类型名称 FROM 操作权限 WHERE ID=?"), {id});
        if (!v.isValid())
            return OpResult::fail(kMsgRecordGone);
        name = v.toString().trimmed();
        const int before = administratorCount(db);
        db.run(QStringLiteral("DELETE FROM 操作权限 WHERE ID=?"), {id});
        // Operators of a deleted type no longer join to a rights row and stop counting as
        // administrators; if none would remain, the deletion is not committed.
        if (lostLastAdministrator(db, before))
            return OpResult::fail(kMsgLastAdministrator);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog(QStringLiteral("删除[操作权限]，类型名称：") + name);
    return OpResult::success();
}

} // namespace vt
