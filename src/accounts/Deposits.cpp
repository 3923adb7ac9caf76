/*
 * Records a member paying the card deposit or getting it back. MoveDepositOnce first validates the
 * typed amount and the remark. In one transaction it then locks the member row, checks that a
 * return does not exceed the held deposit, inserts the 会员办卡押金处理 row with a signed amount, adds
 * that amount to the member's deposit and logs the posting. MoveDeposit retries whole attempts
 * through RetryTransient. The returned record feeds DepositLogText and DepositReceiptBody, and a
 * refusal returns it empty.
 */
#include "Deposits.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "members/CardStatus.h"
#include "members/Members.h"

namespace vt {

namespace {
constexpr Money kMaximum = Money::fromCents(9999999999);
}

static DepositResult MoveDepositOnce(TDM &dm, const DepositRequest &r)
{
    DepositResult result;
    auto refuse = [&result](OpResult o) {
        result.status = std::move(o);
        result.record = {};
        return result;
    };
    if (!dm.HasRight(kDepositRight))
        return refuse(OpResult::fail(kMsgNoRight));
    if (r.amount.trimmed().isEmpty())
        return refuse(OpResult::fail(kMsgDepositAmountEmpty, kDepositFieldAmount));
    const auto typed = Money::parse(r.amount);
    if (!typed)
        return refuse(OpResult::fail(kMsgDepositAmountNotNumber, kDepositFieldAmount));
    // The amount must lie within ±99999999.99 (kMaximum is 9999999999 cents); zero is refused
    // after this check.
    if (*typed > kMaximum || *typed < -kMaximum)
        return refuse(OpResult::fail(kMsgDepositAmountTooLarge, kDepositFieldAmount));
    if (typed->isZero())
        return refuse(OpResult::fail(kMsgDepositAmountZero, kDepositFieldAmount));
    if (const OpResult c = schema::checkCharacters(r.remark, QStringLiteral("备注")); !c)
        return refuse(c);
    // The typed sign is dropped and giveBack alone sets the direction: "-50" with giveBack false
    // pays in 50, and "50" with giveBack true stores -50.
    const Money size = typed->isNegative() ? -*typed : *typed;
    const Money signedAmount = r.giveBack ? -size : size;

    Database &db = dm.db();
    DepositRecord &rec = result.record;
    try {
        Transaction tx(db);
        const MemberRow m = LockMember(db, r.memberNumber);
        // Only the member's existence is checked here, not its status.
        if (m.isEmpty())
            return refuse(OpResult::fail(kMsgMemberNotFound, kDepositFieldMember));
        // The return is compared with the locked row, so two tills returning at once cannot take
        // back more than is held. Paying in is bounded only by kMaximum.
        if (r.giveBack && size > Money::fromVariant(m.value(QStringLiteral("办卡押金"))))
            return refuse(OpResult::fail(kMsgDepositReturnTooMuch, kDepositFieldAmount));
        rec.shop = dm.params.店铺编号.trimmed();
        rec.number = MemberText(m, "编号");
        rec.card = MemberText(m, "卡号");
        rec.name = MemberText(m, "姓名");
        rec.kind = r.giveBack ? kDepositReturn : kDepositPay;
        rec.amount = signedAmount;
        rec.date = r.date.isValid() ? r.date : QDate::currentDate();
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        rec.remark = r.remark;
        db.run(QStringLiteral("INSERT INTO 会员办卡押金处理 (店号,会员编号,会员卡号,会员姓名,操作属性,金额,处理日期,操作员,备注) "
                              "VALUES (?,?,?,?,?,?,?,?,?)"),
               {rec.shop, rec.number, rec.card, rec.name, rec.kind, rec.amount.toVariant(), dateText(rec.date),
                rec.operatorName, rec.remark});
        // Adding the signed amount covers both directions. COALESCE treats a null deposit as 0,
        // and ROUND keeps two decimals.
        db.run(QStringLiteral("UPDATE 会员档案 SET 办卡押金=ROUND(COALESCE(办卡押金,0)+?,2) WHERE 编号=?"),
               {rec.amount.toVariant(), rec.number});
        LogInPosting(dm, DepositLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

QString DepositLogText(const DepositRecord &r)
{
    // The direction shown comes from the sign of the amount, not from rec.kind; MoveDepositOnce
    // sets both from giveBack, so they agree.
    const bool back = r.amount.isNegative();
    return QStringLiteral("[会员押金处理-%1],编号：%2;卡号：%3;姓名：%4;%5：%6")
        .arg(back ? QStringLiteral("退还押金") : QStringLiteral("交纳押金"), r.number, r.card, r.name,
             back ? QStringLiteral("退还押金") : QStringLiteral("交纳押金"), r.amount.toString());
}

ReceiptBody DepositReceiptBody(const DepositRecord &r)
{
    ReceiptBody b;
    b.line(QStringLiteral("会员编号:") + r.number)
        .line(QStringLiteral("会员卡号:") + r.card)
        .line(QStringLiteral("会员名称:") + r.name)
        .line(QStringLiteral("处理日期:") + dateText(r.date))
        .line(QStringLiteral("操 作 员:") + r.operatorName)
        .line(QStringLiteral("押金处理:") + r.kind)
        .line(QStringLiteral("金    额:") + r.amount.toString());
    return b;
}

// Deadlocks and serialization failures between tills run the whole posting again.
DepositResult MoveDeposit(TDM &dm, const DepositRequest &r)
{
    return RetryTransient(dm.db(), [&] { return MoveDepositOnce(dm, r); });
}

} // namespace vt
