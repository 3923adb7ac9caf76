/*
 * Decides whether a member card's status allows a step, and carries out loss reports, their
 * lifting, card replacement and password changes. Each posting opens one Transaction, locks the
 * member row with LockMember, reruns the matching Check function on that fresh row, writes and
 * commits. Loss and replacement first test the operator's right and also log through
 * LogInPosting's savepoint; a DbError becomes a failed OpResult. Refusals from the private helpers
 * point at kCardFieldMember.
 */
#include "CardStatus.h"
#include "framework/Schema.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/Password.h"
#include "framework/UpdateEverywhere.h"
#include <QDateTime>

namespace vt {

QString MemberText(const MemberRow &member, const char *column)
{
    // Trimming lets stored text with surrounding spaces still compare equal to the status and type
    // constants.
    return member.value(QString::fromUtf8(column)).toString().trimmed();
}

// Any status other than the three, including an empty one, passes.
OpResult CheckCardStatus(const MemberRow &member, const CardRefusals &m, const QString &field)
{
    const QString status = MemberText(member, "状态");
    if (status == kStatusCancelled)
        return OpResult::fail(m.cancelled, field);
    if (status == kStatusLost)
        return OpResult::fail(m.lost, field);
    if (status == kStatusExpired)
        return OpResult::fail(m.expired, field);
    return OpResult::success();
}

OpResult CheckMemberCard(const MemberRow &member, const CardRefusals &m, const QString &field, const QString &cardType)
{
    if (member.isEmpty())
        return OpResult::fail(kMsgMemberNotFound, field);
    const OpResult status = CheckCardStatus(member, m, field);
    if (!status)
        return status;
    // The type test runs only after the status checks pass, and only when cardType is non-empty.
    if (!cardType.isEmpty() && MemberText(member, "类型") != cardType)
        return OpResult::fail(m.wrongType, field);
    return OpResult::success();
}

namespace {

QString status(const MemberRow &m) { return MemberText(m, "状态"); }

OpResult refuse(const QString &message) { return OpResult::fail(message, kCardFieldMember); }

QString lossLogText(const MemberRow &m, bool lift)
{
    return (lift ? QStringLiteral("[会员挂失恢复],编号：") : QStringLiteral("[会员挂失],编号："))
        + MemberText(m, "编号") + QStringLiteral("卡号：") + MemberText(m, "卡号") + QStringLiteral(";姓名：")
        + MemberText(m, "姓名");
}

} // namespace

// Only missing, walk-in, cancelled and already-lost cards are refused, so an expired card may
// still be reported lost.
OpResult CheckLoss(const MemberRow &member)
{
    // The walk-in member stands for customers without a card: it has no card to lose.
    if (member.isEmpty() || MemberText(member, "类型") == kCardWalkIn)
        return refuse(kMsgLossNotFound);
    if (status(member) == kStatusCancelled)
        return refuse(kMsgLossCancelled);
    if (status(member) == kStatusLost)
        return refuse(kMsgLossAlready);
    return OpResult::success();
}

OpResult CheckLiftLoss(const MemberRow &member)
{
    // The walk-in member stands for customers without a card: it has no card to lose.
    if (member.isEmpty() || MemberText(member, "类型") == kCardWalkIn)
        return refuse(kMsgLossNotFound);
    if (status(member) == kStatusCancelled)
        return refuse(kMsgLossCancelled);
    // Cancelled is tested first so it gets its own message; any status other than exactly lost
    // then gets kMsgLiftNotLost.
    if (status(member) != kStatusLost)
        return refuse(kMsgLiftNotLost);
    return OpResult::success();
}

OpResult CheckReplaceCard(const MemberRow &member)
{
    if (member.isEmpty())
        return refuse(kMsgMemberNotFound);
    if (status(member) == kStatusCancelled)
        return refuse(kMsgReplaceCancelled);
    if (status(member) == kStatusExpired)
        return refuse(kMsgReplaceExpired);
    // The walk-in member has no card to replace.
    if (MemberText(member, "类型") == kCardWalkIn)
        return refuse(kMsgMemberNotFound);
    return OpResult::success();
}

OpResult CheckPasswordChange(const MemberRow &member)
{
    // Lost and expired cards may still change their password; only a missing, walk-in or cancelled
    // member is refused.
    if (member.isEmpty() || MemberText(member, "类型") == kCardWalkIn)
        return refuse(kMsgMemberNotFound);
    if (status(member) == kStatusCancelled)
        return refuse(kMsgPasswordCancelled);
    return OpResult::success();
}

QString RestoredStatus(const MemberRow &member, const QDate &today)
{
    const bool limited = member.value(QStringLiteral("是否有期限限制")).toBool();
    const QDate expiry = variantToDate(member.value(QStringLiteral("到期日期")));
    return MemberExpiryStatus(kStatusActive, limited, expiry, today);
}

MemberRow LockMember(Database &db, const QString &memberNumber)
{
    const QString number = memberNumber.trimmed();
    // A blank number returns an empty row without touching the database, which the Check functions
    // answer as not-found.
    if (number.isEmpty())
        return {};
    QSqlQuery q = db.run(QStringLiteral("UPDATE 会员档案 SET 状态=状态 WHERE 编号=?"), {number});
    // numRowsAffected is 0 when no member has this number, and -1 when the driver cannot tell;
    // both give an empty row.
    if (q.numRowsAffected() <= 0)
        return {};
    return LoadMemberByNumber(db, number);
}

void LogInPosting(TDM &dm, const QString &event)
{
    Database &db = dm.db();
    // If the savepoint cannot be opened, the log entry is skipped and the posting goes on.
    if (!db.tryExec(QStringLiteral("SAVEPOINT vt_posting_log")))
        return;
    const bool ok = db.tryExec(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (?,?,?,?)"),
                               {dateTimeText(QDateTime::currentDateTime()), dm.CurrentOperatorName.trimmed(),
                                dm.TillNo.trimmed(), event});
    // Rolling back to the savepoint drops the failed insert, so the enclosing transaction can
    // still commit; on PostgreSQL a failed statement otherwise aborts the whole transaction.
    if (!ok)
        db.tryExec(QStringLiteral("ROLLBACK TO SAVEPOINT vt_posting_log"));
    // Release runs in both cases, closing the savepoint whether or not the insert succeeded.
    db.tryExec(QStringLiteral("RELEASE SAVEPOINT vt_posting_log"));
}

OpResult ReportLoss(TDM &dm, const QString &memberNumber, bool lift)
{
    if (!dm.HasRight(kLossRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        const MemberRow m = LockMember(db, memberNumber);
        // The check reads the row taken under the lock, so a status another till changed after the
        // window loaded is seen here.
        const OpResult check = lift ? CheckLiftLoss(m) : CheckLoss(m);
        if (!check)
            return check;
        // Lifting computes the status from the row and today's date; reporting always sets
        // kStatusLost.
        const QString next = lift ? RestoredStatus(m) : kStatusLost;
        db.run(QStringLiteral("UPDATE 会员档案 SET 状态=? WHERE 编号=?"), {next, MemberText(m, "编号")});
        LogInPosting(dm, lossLogText(m, lift));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // PostFlag is set only after a commit; refusals and DbError return before reaching it.
    dm.PostFlag = QStringLiteral("P");
    return OpResult::success();
}

OpResult ReplaceCard(TDM &dm, const ReplaceCardRequest &r)
{
    if (!dm.HasRight(kReplaceCardRight))
        return OpResult::fail(kMsgNoRight);
    // Input checks run before any database work, in this order: date, empty new card, text rules
    // of the card, characters of the remark.
    if (!r.date.isValid())
        return OpResult::fail(kMsgReplaceDateEmpty, kCardFieldDate);
    const QString newCard = r.newCard.trimmed();
    if (newCard.isEmpty())
        return OpResult::fail(kMsgReplaceCardEmpty, kCardFieldNewCard);
    if (const OpResult c = schema::checkText(newCard, QStringLiteral("新卡号"), kCardFieldNewCard); !c)
        return c;
    if (const OpResult c = schema::checkCharacters(r.remark, QStringLiteral("备注")); !c)
        return c;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        const MemberRow m = LockMember(db, r.memberNumber);
        const OpResult check = CheckReplaceCard(m);
        if (!check)
            return check;
        // A member is found by card or member number: a number another member answers to
        // would make the lookup pick one of the two.
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM 会员档案 WHERE 卡号=? OR (编号=? AND 编号<>?)"),
                      {newCard, newCard, MemberText(m, "编号")})
                .toInt() > 0)
            return OpResult::fail(kMsgReplaceCardUsed, kCardFieldNewCard);
        const QString number = MemberText(m, "编号");
        const QString name = MemberText(m, "姓名");
        const QString oldCard = MemberText(m, "卡号");
        const QString operatorName = dm.CurrentOperatorName.trimmed();
        // 会员卡号 and 新卡号 both receive the new number, and 原卡号 keeps the old one.
        db.run(QStringLiteral("INSERT INTO 会员换卡信息 (店号,会员编号,会员卡号,会员姓名,原卡号,新卡号,换卡日期,操作员,备注) "
                              "VALUES (?,?,?,?,?,?,?,?,?)"),
               {dm.params.店铺编号.trimmed(), number, newCard, name, oldCard, newCard, dateText(r.date), operatorName,
                r.remark});
        db.run(QStringLiteral("UPDATE 会员档案 SET 卡号=? WHERE 编号=?"), {newCard, number});
        // The copies follow the card. A member without a card number has no copies: an
        // empty old number must not claim every row without a card.
        if (!oldCard.isEmpty()) {
            // 会员换卡信息 is left out of the general rename and updated next only for this member's
            // rows, so another member's history rows holding the same old number stay as they are.
            RenameValueEverywhere(db, QStringLiteral("会员卡号"), oldCard, newCard, {QStringLiteral("会员换卡信息")});
            db.run(QStringLiteral("UPDATE 会员换卡信息 SET 会员卡号=? WHERE 会员卡号=? AND 会员编号=?"),
                   {newCard, oldCard, number});
            // Referrer card numbers follow the new card too; this rename excludes no table.
            RenameValueEverywhere(db, QStringLiteral("介绍人卡号"), oldCard, newCard);
        }
        // The log entry is written before the commit, inside the same transaction behind its
        // savepoint.
        LogInPosting(dm, QStringLiteral("[会员换卡],编号：%1;姓名：%2　原卡号：%3;新卡号：%4").arg(number, name, oldCard, newCard));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = QStringLiteral("P");
    return OpResult::success();
}

OpResult ChangeMemberPassword(TDM &dm, const PasswordChange &c)
{
    QString stored;
    try {
        // Hashing runs before the transaction, so a std::exception from it returns its message
        // without touching the database.
        stored = StoredMemberPassword(c.newPassword);
    } catch (const std::exception &e) {
        return OpResult::fail(QString::fromLocal8Bit(e.what()));
    }
    Database &db = dm.db();
    try {
        Transaction tx(db);
        const MemberRow m = LockMember(db, c.memberNumber);
        const OpResult check = CheckPasswordChange(m);
        if (!check)
            return check;
        const QVariant old = m.value(QStringLiteral("密码"));
        // The old password is checked before the confirmation, so a wrong old password is reported
        // even when the two new entries also differ.
        if (MemberHasPassword(old) && !VerifyPassword(old.toString(), c.oldPassword))
            return OpResult::fail(kMsgPasswordOldWrong, kCardFieldOldPassword);
        if (c.newPassword != c.confirmation)
            return OpResult::fail(kMsgPasswordMismatch, kCardFieldNewPassword);
        // The hash computed before the lock is stored; this step sets no PostFlag and writes no
        // log entry.
        db.run(QStringLiteral("UPDATE 会员档案 SET 密码=? WHERE 编号=?"), {stored, MemberText(m, "编号")});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

} // namespace vt
