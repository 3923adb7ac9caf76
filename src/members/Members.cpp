/*
 * Reads and writes member rows of 会员档案 as MemberRow maps keyed by schema column names. Lookups go
 * by number or card, by ID, or by number with a row lock for postings. New members get default
 * rows and numbers. SaveMember validates an edit and converts each value for its column type. It
 * then checks duplicates and inserts or updates, all in one transaction, leaving account columns
 * alone on edit and carrying a changed identity into the tables that copy it. Deletion, password
 * hashing and the upgrade of plain passwords, and the photo path check complete the writes; each
 * write checks the operator's right first and logs only after a commit.
 */
#include "Members.h"
#include "Levels.h"
#include "MemberPhoto.h"
#include "app/RightCheck.h"
#include "MemberLock.h"
#include "framework/TextHelpers.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "framework/Password.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "framework/UpdateEverywhere.h"
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace vt {

namespace {

const QString kTable = QStringLiteral("会员档案");

// Kept by the account operations (top-ups, sales, points): an edited member never writes
// them back, so a sale made while the editor was open is not undone.
const QStringList kAccountColumns{
    QStringLiteral("卡内金额"), QStringLiteral("积分"), QStringLiteral("积分余数"), QStringLiteral("购买数量"),
    QStringLiteral("购买总额"), QStringLiteral("充值次数"), QStringLiteral("充值总额"), QStringLiteral("充次次数"),
    QStringLiteral("充次总额"), QStringLiteral("登记日期"), QStringLiteral("操作员")};

// Identity texts are compared and stored trimmed.
const QStringList kTrimmedColumns{QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名"),
                                  QStringLiteral("介绍人编号"), QStringLiteral("介绍人卡号"),
                                  QStringLiteral("介绍人姓名"), QStringLiteral("类型"), QStringLiteral("级别"),
                                  QStringLiteral("店号")};

// A null value reads as an empty string, so absent and blank values count alike in the
// required-field checks.
QString text(const MemberRow &row, const QString &column)
{
    return row.value(column).toString().trimmed();
}

// Column names as the schema spells them: PostgreSQL hands back unquoted ones (ID, IMAGE)
// in lower case.
QString schemaName(const QString &field)
{
    // Built once from the schema, keyed by the lower-case name: a driver's "id" maps back to "ID".
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const ColumnDef &c : schema::table(QStringLiteral("会员档案"))->columns)
            h.insert(c.name.toLower(), c.name);
        return h;
    }();
    // A name the schema lacks is returned as given.
    return names.value(field.toLower(), field);
}

// Every field of the current record, renamed by schemaName, so callers use one spelling of each
// column whatever the driver returns.
MemberRow rowOf(const QSqlQuery &q)
{
    MemberRow row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(schemaName(rec.fieldName(i)), q.value(i));
    return row;
}

bool isTrue(const QVariant &v)
{
    // Text counts as true only for "1", "true" or "t" after trimming, in any case: "yes" is false.
    // Other types use QVariant::toBool, so an integer 2 is true.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toBool();
}

// A value of the editor converted for its column; nullopt when a number field holds text
// that is not a number.
std::optional<QVariant> columnValue(ColType type, const QString &column, const QVariant &v)
{
    // Blank means null, invalid, or text of nothing but spaces.
    const bool blank = v.isNull() || !v.isValid() ||
                       (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty());
    switch (type) {
    case ColType::Money:
        // A blank amount becomes zero, never NULL.
        if (blank)
            return Money().toVariant();
        // Typed text goes through Money::parse; text it rejects yields nullopt, which SaveMember
        // reports against this column.
        if (v.metaType().id() == QMetaType::QString) {
            const auto m = Money::parse(v.toString());
            if (!m)
                return std::nullopt;
            return m->toVariant();
        }
        return Money::fromVariant(v).toVariant();
    case ColType::Number:
    case ColType::Integer: {
        // A blank number becomes 0.0, for Integer columns too.
        if (blank)
            return QVariant(0.0);
        bool ok = false;
        // Parsed from text, so an Integer column given "12.7" stores 12 (the cast truncates) and
        // "abc" yields nullopt.
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return type == ColType::Integer ? QVariant(qint64(d)) : QVariant(d);
    }
    case ColType::Boolean:
        return QVariant(blank ? false : isTrue(v));
    case ColType::Date: {
        const QDate d = variantToDate(v);
        // An invalid date is stored as a null text value rather than as an empty string.
        return d.isValid() ? QVariant(dateText(d)) : QVariant(QMetaType(QMetaType::QString));
    }
    case ColType::DateTime: {
        const QDateTime d = variantToDateTime(v);
        return d.isValid() ? QVariant(dateTimeText(d)) : QVariant(QMetaType(QMetaType::QString));
    }
    case ColType::Binary:
        // A blank binary value becomes a null byte array.
        if (blank)
            return QVariant(QMetaType(QMetaType::QByteArray));
        return QVariant(v.toByteArray());
    case ColType::AutoNumber:
        return v;
    case ColType::Text:
    case ColType::Memo:
        break;
    }
    // Text and Memo: null stays a null text; only identity columns are trimmed, so " 张三 " in 姓名 is
    // stored as "张三" while other text keeps its spaces.
    if (v.isNull() || !v.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return QVariant(kTrimmedColumns.contains(column) ? v.toString().trimmed() : v.toString());
}

bool exists(const Database &db, const QString &sql, const QVariantList &binds)
{
    // Callers pass a query selecting ID: a valid scalar is read as a matching row.
    return db.scalar(sql, binds).isValid();
}

// Carries a member's new identity into every table naming it by number and name; also the
// introducer copies. Only rows whose old number AND old name match are changed.
void propagateIdentity(const Database &db, const QString &oldNumber, const QString &oldName,
                       const QString &newNumber, const QString &newCard, const QString &newName)
{
    // The bind order follows the statement: the three new values are set, and the old number and
    // old name pick the rows.
    const QVariantList binds{newNumber, newCard, newName, oldNumber, oldName};
    for (const QString &prefix : {QStringLiteral("会员"), QStringLiteral("介绍人")}) {
        const QString no = prefix + QStringLiteral("编号");
        const QString card = prefix + QStringLiteral("卡号");
        const QString name = prefix + QStringLiteral("姓名");
        // With the 介绍人 prefix this can include 会员档案 itself, so members this one introduced get its
        // new identity too. Tables that lack the card or name column of the prefix are skipped.
        for (const QString &table : TablesWithColumn(db, no).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!db.columnExists(table, card) || !db.columnExists(table, name))
                continue;
            db.run(QStringLiteral("UPDATE %1 SET %2=?,%3=?,%4=? WHERE %2=? AND %4=?")
                       .arg(Dialect::ident(table), no, card, name),
                   binds);
        }
    }
}

QString logIdentity(const QString &number, const QString &card, const QString &name)
{
    return QStringLiteral("编号：%1卡号：%2;姓名：%3").arg(number, card, name);
}

QString nextNumber(TDM &dm, const QString &prefix)
{
    // Numbers start at 00001, five digits after the prefix. Any error yields an empty number,
    // which SaveMember rejects as an empty 编号 if the editor keeps it.
    try {
        return NextRecordNumber(dm.db(), kTable, QStringLiteral("编号"), QStringLiteral("00001"), 5, prefix, QString());
    } catch (const RecordNumberError &) {
        return {};
    } catch (const DbError &) {
        return {};
    }
}

} // namespace

MemberRow FindMember(const Database &db, const QString &text)
{
    // Forbidden characters are removed and the rest is trimmed; an empty key returns an empty row
    // without a query.
    const QString key = WithoutForbiddenChars(text).trimmed();
    if (key.isEmpty())
        return {};
    // Both columns are indexed; of several matches the lowest ID is the first row.
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=? OR 卡号=?"), {key, key});
    const int idField = q.record().indexOf(QStringLiteral("ID"));   // any case
    MemberRow best;
    qint64 bestId = 0;
    // The lowest ID is chosen by comparison, since the statement sets no order: a 编号 match with ID
    // 40 and a 卡号 match with ID 12 give the row with ID 12.
    while (q.next()) {
        const qint64 id = q.value(idField).toLongLong();
        if (best.isEmpty() || id < bestId) {
            best = rowOf(q);
            bestId = id;
        }
    }
    return best;
}

MemberRow LoadMember(const Database &db, qint64 id)
{
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 会员档案 WHERE ID=?"), {id});
    // An empty row when no member has this ID.
    return q.next() ? rowOf(q) : MemberRow{};
}

namespace {

MemberRow loadByNumber(const Database &db, const QString &number, const QString &suffix)
{
    // Part of every posting: kept prepared.
    QSqlQuery &q = db.runPrepared(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=?") + suffix, {number});
    MemberRow row = q.next() ? rowOf(q) : MemberRow{};
    q.finish();
    return row;
}

} // namespace

MemberRow LoadMemberByNumber(const Database &db, const QString &number)
{
    return loadByNumber(db, number, QString());
}

MemberRow LockMemberByNumber(const Database &db, const QString &number)
{
    // SQLite's write transaction already holds the whole file; PostgreSQL locks the row.
    return loadByNumber(db, number, db.dialect().isPostgres() ? QStringLiteral(" FOR UPDATE") : QString());
}

ColType MemberColumnType(const QString &column)
{
    // Built once from the schema; 825 returns Text for a name the schema lacks.
    static const QHash<QString, ColType> types = [] {
        QHash<QString, ColType> h;
        for (const ColumnDef &c : schema::table(kTable)->columns)
            h.insert(c.name, c.type);
        return h;
    }();
    return types.value(column, ColType::Text);
}

QString NewMemberNumber(TDM &dm)
{
    // The shop number, trimmed, prefixes new numbers.
    return nextNumber(dm, dm.params.店铺编号.trimmed());
}

QString NewMemberNumberWithoutPrefix(TDM &dm)
{
    return nextNumber(dm, QString());
}

QString MemberExpiryStatus(const QString &status, bool limited, const QDate &expiry, const QDate &today)
{
    // Statuses other than active and expired, such as a lost card, are returned untouched.
    if (status != kStatusActive && status != kStatusExpired)
        return status;
    // Without a time limit, or without a valid expiry date, the card is active.
    if (!limited || !expiry.isValid())
        return kStatusActive;
    // On the expiry day itself the card is still active; from the next day it is expired.
    return today > expiry ? kStatusExpired : kStatusActive;
}

MemberRow NewMemberDefaults(TDM &dm, const QString &type)
{
    // Money totals are given as Money's text form and counts as 0; a new member starts active,
    // auto-upgrading by points, with no time limit and empty card and introducer fields.
    MemberRow r;
    r.insert(QStringLiteral("编号"), NewMemberNumber(dm));
    r.insert(QStringLiteral("登记日期"), dateText(QDate::currentDate()));
    r.insert(QStringLiteral("操作员"), dm.CurrentOperatorName.trimmed());
    for (const char *c : {"积分", "积分余数", "卡内次数", "购买数量", "充值次数", "充次次数"})
        r.insert(QString::fromUtf8(c), 0);
    for (const char *c : {"卡内金额", "购买总额", "充值总额", "充次总额"})
        r.insert(QString::fromUtf8(c), Money().toString());
    r.insert(QStringLiteral("状态"), kStatusActive);
    r.insert(QStringLiteral("店号"), dm.params.店铺编号.trimmed());
    r.insert(QStringLiteral("是否根据积分自动升级"), true);
    r.insert(QStringLiteral("是否有期限限制"), false);
    for (const char *c : {"卡号", "介绍人编号", "介绍人卡号", "介绍人姓名"})
        r.insert(QString::fromUtf8(c), QString());
    r.insert(QStringLiteral("类型"), type);
    return r;
}

bool IntroducerLoop(const Database &db, const QString &introducerNumber, const QString &memberNumber)
{
    // Only one step back is checked: the member names itself, or the introducer's own 介绍人编号 is
    // this member. An empty introducer is never a loop.
    const QString intro = introducerNumber.trimmed();
    const QString self = memberNumber.trimmed();
    if (intro.isEmpty())
        return false;
    if (intro == self)
        return true;
    return exists(db, QStringLiteral("SELECT ID FROM 会员档案 WHERE 编号=? AND 介绍人编号=?"), {intro, self});
}

OpResult SaveMember(TDM &dm, const MemberEdit &edit, qint64 *newId)
{
    // The right is checked before any value is looked at.
    if (!dm.HasRight(kMemberWriteRight))
        return OpResult::fail(kMsgNoRight);
    const MemberRow &v = edit.values;
    // The photo path is checked only when the edit carries 照片.
    if (v.contains(QStringLiteral("照片")) && !IsOwnPhotoPath(dm.folder(), v.value(QStringLiteral("照片")).toString()))
        return OpResult::fail(kMsgPhotoOutside, QStringLiteral("照片"));
    // An ID of 0 marks a new member.
    const bool adding = edit.id == 0;
    const QString number = text(v, QStringLiteral("编号"));
    const QString card = text(v, QStringLiteral("卡号"));
    const QString name = text(v, QStringLiteral("姓名"));
    const QString introducer = text(v, QStringLiteral("介绍人编号"));

    // Each failure names its field so the editor can focus it.
    if (number.isEmpty())
        return OpResult::fail(kMsgMemberNumberEmpty, QStringLiteral("编号"));
    if (text(v, QStringLiteral("类型")).isEmpty())
        return OpResult::fail(kMsgMemberTypeEmpty, QStringLiteral("类型"));
    if (text(v, QStringLiteral("级别")).isEmpty())
        return OpResult::fail(kMsgMemberLevelEmpty, QStringLiteral("级别"));
    // A time limit requires a valid 到期日期.
    if (isTrue(v.value(QStringLiteral("是否有期限限制"))) && !variantToDate(v.value(QStringLiteral("到期日期"))).isValid())
        return OpResult::fail(kMsgMemberExpiryEmpty, QStringLiteral("到期日期"));

    const TableDef *def = schema::table(kTable);
    QStringList columns;
    QVariantList values;
    // Only schema columns the edit carries are written; autonumber columns are skipped, and on an
    // edit so are the account columns.
    for (const ColumnDef &c : def->columns) {
        if (c.type == ColType::AutoNumber || !v.contains(c.name))
            continue;
        if (!adding && kAccountColumns.contains(c.name))
            continue;
        if (c.name == QStringLiteral("密码"))
            continue;   // below
        const auto value = columnValue(c.type, c.name, v.value(c.name));
        // The message is the column name followed by the suffix, for example 积分 with the
        // not-a-number text.
        if (!value)
            return OpResult::fail(c.name + kMsgNotANumberSuffix, c.name);
        columns << c.name;
        values << *value;
    }
    // 卡内金额 and 卡内次数 of a new member are never left empty.
    if (adding) {
        // Whatever column value was given is kept; only a missing one is added.
        for (const char *c : {"卡内金额", "卡内次数"}) {
            const QString col = QString::fromUtf8(c);
            if (!columns.contains(col)) {
                columns << col;
                values << (col == QStringLiteral("卡内金额") ? Money().toVariant() : QVariant(0.0));
            }
        }
    }
    // Text lengths are checked before the database is touched; the password is added later and not
    // part of this check.
    const OpResult lengths = schema::checkTextColumns(kTable, columns, values);
    if (!lengths)
        return lengths;
    const QString plainPassword = v.value(QStringLiteral("密码")).toString();
    // A new member writes a password whenever the edit carries one; an edited member only when the
    // editor marks it changed.
    const bool writePassword = adding ? (edit.passwordChanged || v.contains(QStringLiteral("密码")))
                                      : edit.passwordChanged;
    QVariant storedPassword;
    if (writePassword) {
        try {
            // A stored hash the user did not change is written as it is; anything else is hashed,
            // and a blank password becomes empty text.
            storedPassword = IsPasswordHash(plainPassword) && !edit.passwordChanged ? plainPassword
                                                                                   : StoredMemberPassword(plainPassword);
        } catch (const std::exception &e) {
            // A hashing failure becomes the operation's message.
            return OpResult::fail(QString::fromLocal8Bit(e.what()));
        }
    }

    Database &db = dm.db();
    qint64 id = edit.id;
    try {
        // The checks run inside the transaction: on SQLite it holds the write lock, so two
        // tills cannot both find a number free and store it twice.
        Transaction tx(db);
        // An edited row is not its own duplicate.
        const QString others = adding ? QString() : QStringLiteral(" AND ID<>?");
        const QVariantList ownId = adding ? QVariantList{} : QVariantList{id};
        // On edit the row must still exist and must not be the walk-in card, checked before the
        // duplicate checks.
        if (!adding) {
            const QVariant type = db.scalar(QStringLiteral("SELECT 类型 FROM 会员档案 WHERE ID=?"), {id});
            if (!type.isValid())
                return OpResult::fail(kMsgMemberGone);
            if (type.toString().trimmed() == kCardWalkIn)
                return OpResult::fail(kMsgWalkInNoEdit);
        }
        // A number used by any other row fails; on edit the row's own ID is excluded.
        if (exists(db, QStringLiteral("SELECT ID FROM 会员档案 WHERE 编号=?") + others, QVariantList{number} + ownId))
            return OpResult::fail(kMsgMemberNumberExists, QStringLiteral("编号"));
        // Only a non-empty card is checked, so any number of members may have no card.
        if (!card.isEmpty() &&
            exists(db, QStringLiteral("SELECT ID FROM 会员档案 WHERE 卡号=?") + others, QVariantList{card} + ownId))
            return OpResult::fail(kMsgMemberCardExists, QStringLiteral("卡号"));
        if (IntroducerLoop(db, introducer, number))
            return OpResult::fail(kMsgIntroducerLoop, QStringLiteral("介绍人编号"));

        if (adding) {
            if (writePassword) {
                columns << QStringLiteral("密码");
                values << storedPassword;
            }
            QStringList marks;
            QStringList idents;
            for (const QString &c : columns) {
                marks << QStringLiteral("?");
                idents << Dialect::ident(c);
            }
            // RETURNING hands back the new ID; 980 leaves 0 when no row is returned.
            QSqlQuery q = db.run(QStringLiteral("INSERT INTO 会员档案 (%1) VALUES (%2) RETURNING ID")
                                     .arg(idents.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                 values);
            id = q.next() ? q.value(0).toLongLong() : 0;
            const Parameters &p = dm.params;
            if (!introducer.isEmpty() && p.是否每推荐会员一名一次性奖励积分) {
                db.run(QStringLiteral("UPDATE 会员档案 SET 积分=COALESCE(积分,0)+? WHERE 编号=?"),
                       {p.每推荐会员一名一次性奖励积分, introducer});
                FixMemberPointsAndLevels(db, {introducer});
            }
        } else {
            QStringList sets;
            QVariantList binds;
            for (int i = 0; i < columns.size(); ++i) {
                const QString &c = columns[i];
                if (c == QStringLiteral("状态")) {
                    // The editor only moves a card between active and expired; a card
                    // reported lost or cancelled meanwhile stays so.
                    const QString s = values[i].toString();
                    if (s != kStatusActive && s != kStatusExpired)
                        continue;
                    sets << QStringLiteral("状态=CASE WHEN 状态 IN ('生效中','已到期') OR 状态 IS NULL THEN ? ELSE 状态 END");
                } else {
                    sets << Dialect::ident(c) + QStringLiteral("=?");
                }
                // The continue above skips the bind too, keeping binds in step with sets.
                binds << values[i];
            }
            if (writePassword) {
                sets << QStringLiteral("密码=?");
                binds << storedPassword;
            }
            // The ID binds last, for the WHERE.
            binds << id;
            QSqlQuery q = db.run(QStringLiteral("UPDATE 会员档案 SET %1 WHERE ID=?").arg(sets.join(QLatin1Char(','))), binds);
            // Zero rows changed means the member was deleted since it was loaded.
            if (q.numRowsAffected() == 0)
                return OpResult::fail(kMsgMemberGone);
            const QString oldNumber = edit.oldNumber.trimmed();
            const QString oldName = edit.oldName.trimmed();
            // Propagates when the number or card changed, or when a non-empty name differs; a name
            // cleared in the editor alone does not propagate. Rows are matched on the old number
            // and old name.
            if (number != oldNumber || card != edit.oldCard.trimmed() || (!name.isEmpty() && name != oldName))
                propagateIdentity(db, oldNumber, oldName, number, card, name);
        }
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // Logged only after a commit; every failure returned earlier.
    dm.WriteOperationLog((adding ? QStringLiteral("添加新的[会员信息],") : QStringLiteral("修改[会员信息],")) +
                         logIdentity(number, card, name));
    dm.PostFlag = QStringLiteral("P");
    // newId is optional; on an edit it receives the edited ID.
    if (newId)
        *newId = id;
    return OpResult::success();
}

OpResult DeleteMember(TDM &dm, qint64 id)
{
    if (!dm.HasRight(kMemberWriteRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    QString number, name;
    try {
        // The row checked is the row deleted: the check runs inside the transaction.
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 编号,姓名,类型 FROM 会员档案 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::fail(kMsgMemberGone);
        number = q.value(0).toString().trimmed();
        name = q.value(1).toString().trimmed();
        // The walk-in card cannot be deleted.
        if (q.value(2).toString().trimmed() == kCardWalkIn)
            return OpResult::fail(kMsgWalkInNoDelete);
        // The read is finished before the DELETE on the same connection.
        q.finish();
        db.run(QStringLiteral("DELETE FROM 会员档案 WHERE ID=?"), {id});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // Number and name are those read before the delete, trimmed.
    dm.WriteOperationLog(QStringLiteral("删除[会员信息],编号：%1;姓名：%2").arg(number, name));
    return OpResult::success();
}

bool MemberHasPassword(const QVariant &stored)
{
    // A null, invalid or blank stored value counts as no password.
    return stored.isValid() && !stored.isNull() && !stored.toString().trimmed().isEmpty();
}

bool CheckMemberPassword(Database *db, const QString &memberNumber, const QVariant &stored, const QString &typed)
{
    // With no password stored, any typed text passes.
    if (!MemberHasPassword(stored))
        return true;
    const QString value = stored.toString();
    if (!VerifyPassword(value, typed))
        return false;
    // Only a plain stored value is upgraded, and only when a database and a member number are
    // given.
    if (!IsPasswordHash(value) && db && !memberNumber.trimmed().isEmpty()) {
        // Older or imported data: the plain password is replaced by its hash; a failure
        // leaves the old value, which still works.
        try {
            const QString hash = HashPassword(typed);
            Transaction tx(*db);
            // Matching the old value as well means a password changed in the meantime is not
            // overwritten.
            db->run(QStringLiteral("UPDATE 会员档案 SET 密码=? WHERE 编号=? AND 密码=?"),
                    {hash, memberNumber.trimmed(), value});
            tx.commit();
        } catch (const std::exception &) {
        }
    }
    return true;
}

QString StoredMemberPassword(const QString &plain)
{
    // A blank password is stored as empty text, which MemberHasPassword reads as none.
    if (plain.trimmed().isEmpty())
        return QString(QLatin1String(""));
    return HashPassword(plain);
}

bool IsOwnPhotoPath(const DataFolder &folder, const QString &path)
{
    const QString p = path.trimmed();
    if (p.isEmpty())
        return true;
    // The copies lie directly in Images/ and are plain files; a link there may lead anywhere.
    const QFileInfo file(p);
    // The path must be absolute, not a link, and its folder after cleanPath must equal Images/: a
    // file in a subfolder of Images/ or a relative path is rejected.
    return file.isAbsolute() && !file.isSymLink()
        && QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(QDir(folder.imagesDir()).absolutePath());
}

OpResult SetMemberPhotoPath(TDM &dm, qint64 id, const QString &path)
{
    // The right is checked first, then the path, before the transaction opens.
    if (OpResult r = RequireRight(dm, kMemberWriteRight); !r)
        return r;
    if (!IsOwnPhotoPath(dm.folder(), path))
        return OpResult::fail(kMsgPhotoOutside, QStringLiteral("照片"));
    try {
        Transaction tx(dm.db());
        dm.db().run(QStringLiteral("UPDATE 会员档案 SET 照片=? WHERE ID=?"), {path, id});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

} // namespace vt
