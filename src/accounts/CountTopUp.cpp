/*
 * Sells uses on a count card. number() turns typed text into a bounded double, and ShortNumber
 * formats counts back to text. CountTopUpOnce checks every field in turn, then one transaction
 * does the posting. Inside it: lock the member, recheck the card, insert the 会员充次 row, add to the
 * member's uses, top-up count and total, accrue points for the member and introducers, fix levels
 * and log. The filled CountTopUpRecord feeds the log text and the receipt, and a refusal returns
 * it empty. CountTopUp retries whole attempts through RetryTransient.
 */
#include "CountTopUp.h"
#include "framework/TransientRetry.h"
#include "Points.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/MoneySql.h"
#include "members/CardStatus.h"
#include "members/Levels.h"
#include <cmath>

namespace vt {

namespace {

constexpr Money kMaximum = Money::fromCents(9999999999);
// Uses are stored as plain numbers; beyond this a double no longer counts whole uses exactly.
constexpr double kMaxUses = 1e12;

// Trims the text, then accepts any finite value within ±kMaxUses. "2.5" gives 2.5, while "",
// "abc", "inf" and "1e13" give nothing.
std::optional<double> number(const QString &typed)
{
    bool ok = false;
    const double v = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > kMaxUses)
        return std::nullopt;
    return v;
}

} // namespace

QString ShortNumber(double value)
{
    // Fifteen significant digits drop float noise and trailing zeros: 12.0 prints "12", and
    // 0.1+0.2 prints "0.3".
    return QString::number(value, 'g', 15);
}

OpResult CheckCountTopUpMember(const MemberRow &member)
{
    return CheckMemberCard(member, {kMsgCountCancelled, kMsgCountLost, kMsgCountExpired, kMsgCountNotCountCard},
                           kCountFieldMember, kCardCount);
}

QString CountTotalText(const QString &counts, const QString &gift)
{
    // A blank gift field is not a number, so the proposed total stays empty until both fields hold
    // numbers. "10" and "2" give "12".
    const auto c = number(counts);
    const auto g = number(gift);
    if (!c || !g)
        return {};
    return ShortNumber(*c + *g);
}

static CountTopUpResult CountTopUpOnce(TDM &dm, const CountTopUpRequest &request)
{
    CountTopUpResult result;
    // Clears the record so a refused result never carries fields filled before the failure, such
    // as those set inside the transaction before a DbError.
    auto refuse = [&result](OpResult r) {
        result.status = std::move(r);
        result.record = {};
        return result;
    };
    auto notNumber = [](const QString &column, const QString &field) {
        return OpResult::fail(column + kMsgNotANumberSuffix, field);
    };
    if (!dm.HasRight(kCountTopUpRight))
        return refuse(OpResult::fail(kMsgNoRight));
    if (request.counts.trimmed().isEmpty())
        return refuse(OpResult::fail(kMsgCountEmpty, kCountFieldCounts));
    const auto counts = number(request.counts);
    if (!counts)
        return refuse(notNumber(QStringLiteral("充次次数"), kCountFieldCounts));
    // Only zero is refused here; a nonzero count of any sign, or with a fraction, passes.
    if (*counts == 0)
        return refuse(OpResult::fail(kMsgCountZero, kCountFieldCounts));
    if (request.amount.trimmed().isEmpty())
        return refuse(OpResult::fail(kMsgCountAmountEmpty, kCountFieldAmount));
    double gift = 0;
    // Gift uses count only when the parameter allows them. Otherwise a typed gift is ignored
    // rather than refused, and gift stays 0.
    if (dm.params.计次卡会员是否享受冲次增次优惠 && !request.gift.trimmed().isEmpty()) {
        const auto g = number(request.gift);
        if (!g)
            return refuse(notNumber(QStringLiteral("赠送次数"), kCountFieldGift));
        gift = *g;
    }
    // An empty credited field takes the sum, as the window would have shown it.
    const QString creditedText = request.credited.trimmed().isEmpty() ? ShortNumber(*counts + gift) : request.credited;
    // Example: counts "10" and an allowed gift "2" with credited left blank give "12", so 12 uses
    // are credited. A typed credited of "15" replaces the sum.
    const auto credited = number(creditedText);
    if (!credited)
        return refuse(notNumber(QStringLiteral("实充次数"), kCountFieldCredited));
    // A credited value with a fraction is refused: "12.5" fails, "12" passes.
    if (*credited != std::trunc(*credited))
        return refuse(OpResult::fail(kMsgCountCreditedNotWhole, kCountFieldCredited));
    const auto amount = Money::parse(request.amount);
    if (!amount)
        return refuse(notNumber(QStringLiteral("充次金额"), kCountFieldAmount));
    // kMaximum is 9999999999 cents, so the amount may lie from -99999999.99 to 99999999.99.
    if (*amount > kMaximum || *amount < -kMaximum)
        return refuse(OpResult::fail(kMsgCountAmountTooLarge, kCountFieldAmount));

    Database &db = dm.db();
    CountTopUpRecord &rec = result.record;
    try {
        Transaction tx(db);
        // Taken first: what is read next is what this top-up adds to, whatever another till does.
        const MemberRow member = LockMember(db, request.memberNumber.trimmed());
        // The card is checked again against the locked row, so a card cancelled or lost by another
        // till in the meantime is refused.
        const OpResult check = CheckCountTopUpMember(member);
        if (!check)
            return refuse(check);
        rec.shop = dm.params.店铺编号.trimmed();
        rec.number = MemberText(member, "编号");
        rec.card = MemberText(member, "卡号");
        rec.name = MemberText(member, "姓名");
        // These are the uses before this top-up, read under the lock; a null column gives 0.
        rec.before = member.value(QStringLiteral("卡内次数")).toDouble();
        rec.counts = *counts;
        rec.gift = gift;
        // credited is whole and within ±1e12, so it converts to qint64 exactly.
        rec.credited = qint64(*credited);
        rec.amount = *amount;
        rec.date = request.date.isValid() ? request.date : QDate::currentDate();
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        rec.remark = request.remark;

        db.runPrepared(QStringLiteral("INSERT INTO 会员充次 (店号,会员编号,会员卡号,会员姓名,卡内余次,充次次数,赠送次数,实充次数,"
                                      "充次金额,充次日期,操作员,备注) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {rec.shop, rec.number, rec.card, rec.name, rec.before, rec.counts, rec.gift,
                        double(rec.credited), rec.amount.toVariant(), dateText(rec.date), rec.operatorName, rec.remark});
        // Uses grow by the credited count, not by counts or gift, and the top-up count grows by
        // one per posting. moneyAddSql builds the dialect's clause that adds the amount to 充次总额.
        // The parameters are bound in placeholder order: the uses, the amount, then the member
        // number.
        db.runPrepared(QStringLiteral("UPDATE 会员档案 SET 卡内次数=COALESCE(卡内次数,0)+?, 充次次数=COALESCE(充次次数,0)+1, ") +
                           moneyAddSql(db.dialect(), QStringLiteral("充次总额")) + QStringLiteral(" WHERE 编号=?"),
                       {double(rec.credited), moneyParam(rec.amount), rec.number});

        const PointRules rules = PointRules::from(dm.params);
        // Points accrue on the amount for every count top-up. CreditIntroducerPoints returns the
        // introducers it changed; with this member put first, all of them get their points and
        // levels fixed in the same transaction.
        const PointAccrual earned = AccrueMemberPoints(db, rules, rec.number, 1, rec.amount);
        QStringList changed = CreditIntroducerPoints(db, rules, rec.number, MemberText(member, "介绍人编号"), earned);
        changed.prepend(rec.number);
        FixMemberPointsAndLevels(db, changed);
        LogInPosting(dm, CountTopUpLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

QString CountTopUpLogText(const CountTopUpRecord &r)
{
    // credited is printed as an integer; the other counts use the short form.
    return QStringLiteral("[会员充次],编号：%1;卡号：%2;姓名：%3;卡内余次：%4;充次次数：%5;赠送次数：%6;实充次数：%7;充次金额：%8")
        .arg(r.number, r.card, r.name, ShortNumber(r.before), ShortNumber(r.counts), ShortNumber(r.gift),
             QString::number(r.credited), r.amount.toString());
}

ReceiptBody CountTopUpReceiptBody(const CountTopUpRecord &r)
{
    ReceiptBody b;
    // 现有总次 is before plus credited, printed with two decimals: before 3 and credited 12 print
    // "15.00".
    b.line(QStringLiteral("会员编号:") + r.number)
        .line(QStringLiteral("会员卡号:") + r.card)
        .line(QStringLiteral("会员名称:") + r.name)
        .line(QStringLiteral("充值日期:") + dateText(r.date))
        .line(QStringLiteral("操 作 员:") + r.operatorName)
        .line(QStringLiteral("卡内余次:") + ShortNumber(r.before))
        .line(QStringLiteral("充次次数:") + ShortNumber(r.counts))
        .line(QStringLiteral("赠送次数:") + ShortNumber(r.gift))
        .line(QStringLiteral("实充次数:") + QString::number(r.credited))
        .line(QStringLiteral("现有总次:") + QString::number(r.after(), 'f', 2))
        .line(QStringLiteral("充次金额:") + r.amount.toString());
    return b;
}

// Deadlocks and serialization failures between tills run the whole posting again.
CountTopUpResult CountTopUp(TDM &dm, const CountTopUpRequest &request)
{
    return RetryTransient(dm.db(), [&] { return CountTopUpOnce(dm, request); });
}

} // namespace vt
