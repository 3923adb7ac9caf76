/*
 * Cancels a member card, and undoes a cancellation. Typed amounts are parsed and range-checked
 * before any database work. One transaction then locks the member row and rechecks its status
 * against the locked values. Inside it, cancelling inserts a 会员注销信息 record and zeroes deposit and
 * balance; recovering closes the latest open record and adds the taken amounts back. Each path
 * logs the posting and commits. The public entry points run each attempt through RetryTransient,
 * and dm.PostFlag becomes "P" only after a commit.
 */
#include "Cancellation.h"
#include "framework/TransientRetry.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "members/CardStatus.h"
#include <optional>

namespace vt {

namespace {

// The largest amount one cancellation or recovery moves.
constexpr Money kMaximum = Money::fromCents(9999999999);

QString status(const MemberRow &m) { return MemberText(m, "状态"); }

// A typed amount: empty gives `empty`; a refusal fills `refusal` and gives nothing.
std::optional<Money> amount(const QString &typed, const QString &caption, const QString &field,
                            std::optional<Money> empty, const QString &emptyMessage, OpResult &refusal)
{
    // Whitespace-only text counts as empty. Recovery passes Money() as `empty`, so a blank amount
    // is simply zero. Cancellation passes nullopt, so a blank amount becomes the refusal and
    // nullopt is returned.
    if (typed.trimmed().isEmpty()) {
        if (!empty)
            refusal = OpResult::fail(emptyMessage, field);
        return empty;
    }
    // An amount that is too large and one that is unparsable share one message: "99999999999"
    // parses but exceeds kMaximum (9999999999 cents), so it is reported as not a number. A very
    // negative amount is not above kMaximum, so it ends at the negative check instead.
    const auto m = Money::parse(typed);
    if (!m || *m > kMaximum) {
        refusal = OpResult::fail(caption + kMsgAmountNotNumberSuffix, field);
        return std::nullopt;
    }
    if (m->isNegative()) {
        refusal = OpResult::fail(caption + kMsgAmountNegativeSuffix, field);
        return std::nullopt;
    }
    return m;
}

} // namespace

OpResult CheckCancel(const MemberRow &member)
{
    // A walk-in card is reported as not found, the same as an empty row, so it can be neither
    // cancelled nor recovered. Cancelled is tested before expired, so a card that is both gets the
    // already-cancelled message.
    if (member.isEmpty() || MemberText(member, "类型") == kCardWalkIn)
        return OpResult::fail(kMsgCancelNotFound, kCancelFieldMember);
    if (status(member) == kStatusCancelled)
        return OpResult::fail(kMsgCancelAlready, kCancelFieldMember);
    if (status(member) == kStatusExpired)
        return OpResult::fail(kMsgCancelExpired, kCancelFieldMember);
    return OpResult::success();
}

OpResult CheckRecover(const MemberRow &member)
{
    if (member.isEmpty() || MemberText(member, "类型") == kCardWalkIn)
        return OpResult::fail(kMsgCancelNotFound, kCancelFieldMember);
    // Any other status, expired included, refuses recovery.
    if (status(member) != kStatusCancelled)
        return OpResult::fail(kMsgRecoverNotCancelled, kCancelFieldMember);
    return OpResult::success();
}

static OpResult CancelMemberOnce(TDM &dm, const CancelRequest &r)
{
    // Checks that need no database run first, in a fixed order: right, date, deposit, then
    // balance. The first failure is the one reported.
    if (!dm.HasRight(kCancelRight))
        return OpResult::fail(kMsgNoRight);
    if (!r.date.isValid())
        return OpResult::fail(kMsgCancelDateEmpty, kCancelFieldDate);
    OpResult refusal;
    // Cancellation passes nullopt for an empty amount, so both amounts must be typed; "0" is
    // accepted.
    const auto deposit = amount(r.deposit, QStringLiteral("返还办卡押金"), kCancelFieldFirst, std::nullopt,
                                kMsgCancelDepositEmpty, refusal);
    if (!deposit)
        return refusal;
    const auto balance = amount(r.balance, QStringLiteral("返还卡内余额"), kCancelFieldSecond, std::nullopt,
                                kMsgCancelBalanceEmpty, refusal);
    if (!balance)
        return refusal;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // Status and amounts held are read under the row lock: a second till waits here
        // and then finds the card cancelled.
        const MemberRow m = LockMember(db, r.memberNumber);
        const OpResult check = CheckCancel(m);
        if (!check)
            return check;
        // These limits are compared with the locked row's values. Example: with 100.00 held, a
        // typed 120 is refused and a typed 60 passes; the remaining 40 goes when the deposit is
        // set to 0 below.
        if (*deposit > Money::fromVariant(m.value(QStringLiteral("办卡押金"))))
            return OpResult::fail(kMsgCancelDepositTooMuch, kCancelFieldFirst);
        if (*balance > Money::fromVariant(m.value(QStringLiteral("卡内金额"))))
            return OpResult::fail(kMsgCancelBalanceTooMuch, kCancelFieldSecond);
        const QString number = MemberText(m, "编号");
        const QString name = MemberText(m, "姓名");
        // The record stores what is paid back, with 是否恢复 false; recovery later searches for
        // exactly that value.
        db.run(QStringLiteral("INSERT INTO 会员注销信息 (店号,会员编号,会员卡号,会员姓名,注销日期,注销操作员,返还办卡押金,"
                              "返还卡内余额,是否恢复) VALUES (?,?,?,?,?,?,?,?,?)"),
               {dm.params.店铺编号.trimmed(), number, MemberText(m, "卡号"), name, dateText(r.date),
                dm.CurrentOperatorName.trimmed(), deposit->toVariant(), balance->toVariant(), false});
        db.run(QStringLiteral("UPDATE 会员档案 SET 状态=?, 办卡押金=0, 卡内金额=0 WHERE 编号=?"),
               {kStatusCancelled, number});
        LogInPosting(dm, QStringLiteral("[会员注销],编号：%1;姓名：%2").arg(number, name));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // Reached only after a commit; every refusal and every DbError returns before this line.
    dm.PostFlag = QStringLiteral("P");
    return OpResult::success();
}

static OpResult RecoverMemberOnce(TDM &dm, const CancelRequest &r)
{
    if (!dm.HasRight(kCancelRight))
        return OpResult::fail(kMsgNoRight);
    if (!r.date.isValid())
        return OpResult::fail(kMsgRecoverDateEmpty, kCancelFieldDate);
    OpResult refusal;
    // Recovery passes Money() for an empty amount, so a blank field means 0 and the empty message
    // is never shown.
    const auto deposit =
        amount(r.deposit, QStringLiteral("收取办卡押金"), kCancelFieldFirst, Money(), QString(), refusal);
    if (!deposit)
        return refusal;
    const auto balance =
        amount(r.balance, QStringLiteral("收取充值金额"), kCancelFieldSecond, Money(), QString(), refusal);
    if (!balance)
        return refusal;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        const MemberRow m = LockMember(db, r.memberNumber);
        const OpResult check = CheckRecover(m);
        if (!check)
            return check;
        const QString number = MemberText(m, "编号");
        const QString operatorName = dm.CurrentOperatorName.trimmed();
        // The latest open cancellation of this member; an older database may have none.
        const QVariant id = db.scalar(
            QStringLiteral("SELECT ID FROM 会员注销信息 WHERE 是否恢复=? AND 会员编号=? ORDER BY ID DESC"), {false, number});
        // The member row below is updated whether or not an open record was found.
        if (id.isValid())
            db.run(QStringLiteral("UPDATE 会员注销信息 SET 是否恢复=?, 恢复日期=?, 恢复操作员=?, 收取办卡押金=?, 收取充值金额=? "
                                  "WHERE ID=?"),
                   {true, dateText(r.date), operatorName, deposit->toVariant(), balance->toVariant(), id});
        // Added, not set: a deposit taken while the card was cancelled stays counted.
        db.run(QStringLiteral("UPDATE 会员档案 SET 状态=?, 办卡押金=ROUND(COALESCE(办卡押金,0)+?,2), "
                              "卡内金额=ROUND(COALESCE(卡内金额,0)+?,2) WHERE 编号=?"),
               {RestoredStatus(m), deposit->toVariant(), balance->toVariant(), number});
        // The card number is logged here, though the cancellation log leaves it out.
        LogInPosting(dm, QStringLiteral("[会员注销恢复],编号：%1;卡号：%2;姓名：%3")
                             .arg(number, MemberText(m, "卡号"), MemberText(m, "姓名")));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = QStringLiteral("P");
    return OpResult::success();
}

// Deadlocks and serialization failures between tills run the whole posting again.
OpResult CancelMember(TDM &dm, const CancelRequest &r)
{
    // Each retry calls the Once function from its start, so the right, the amounts and the locked
    // row are all checked again.
    return RetryTransient(dm.db(), [&] { return CancelMemberOnce(dm, r); });
}

OpResult RecoverMember(TDM &dm, const CancelRequest &r)
{
    return RetryTransient(dm.db(), [&] { return RecoverMemberOnce(dm, r); });
}

} // namespace vt
