#include "TopUp.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "Points.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/MoneySql.h"
#include "members/CardStatus.h"
#include "members/Levels.h"
#include "members/MemberLock.h"
#include <QSqlQuery>

namespace vt {

namespace {

// A typed amount: empty gives nothing and no message; a refusal fills `refusal`.
std::optional<Money> parseAmount(const QString &typed, const QString &notNumber, const QString &tooLarge,
                                 const QString &field, OpResult &refusal)
{
    const auto m = Money::parse(typed);
    if (!m) {
        refusal = OpResult::fail(notNumber, field);
        return std::nullopt;
    }
    if (*m > kTopUpMaximum || *m < -kTopUpMaximum) {
        refusal = OpResult::fail(tooLarge, field);
        return std::nullopt;
    }
    return m;
}

} // namespace

OpResult CheckTopUpMember(const MemberRow &member)
{
    return CheckMemberCard(member, {kMsgTopUpCancelled, kMsgTopUpLost, kMsgTopUpExpired, kMsgTopUpNotStored},
                           kTopUpFieldMember, kCardStored);
}

QString TopUpDebtNotice(const MemberRow &member)
{
    const Money balance = Money::fromVariant(member.value(QStringLiteral("卡内金额")));
    if (!balance.isNegative())
        return {};
    return QStringLiteral("【注意】该会员卡内已欠款金额达：￥") + balance.toString() + QStringLiteral(" 元");
}

static TopUpResult TopUpOnce(TDM &dm, const TopUpRequest &request)
{
    TopUpResult result;
    auto refuse = [&result](OpResult r) {
        result.status = std::move(r);
        return result;
    };
    if (!dm.HasRight(kTopUpRight))
        return refuse(OpResult::fail(kMsgTopUpNoRight));
    if (request.amount.trimmed().isEmpty())
        return refuse(OpResult::fail(kMsgTopUpAmountEmpty, kTopUpFieldAmount));
    OpResult refusal;
    const auto amount = parseAmount(request.amount, kMsgTopUpAmountNotNumber, kMsgTopUpAmountTooLarge,
                                    kTopUpFieldAmount, refusal);
    if (!amount)
        return refuse(refusal);
    if (amount->isZero())
        return refuse(OpResult::fail(kMsgTopUpAmountZero, kTopUpFieldAmount));
    if (const OpResult r = schema::checkCharacters(request.remark, QStringLiteral("备注")); !r)
        return refuse(r);
    Money gift;
    if (dm.params.储值卡会员是否享受冲值增值优惠 && !request.gift.trimmed().isEmpty()) {
        const auto g = parseAmount(request.gift, kMsgTopUpGiftNotNumber, kMsgTopUpGiftTooLarge, kTopUpFieldGift,
                                   refusal);
        if (!g)
            return refuse(refusal);
        gift = *g;
    }
    const Money total = *amount + gift;
    const QString number = request.memberNumber.trimmed();
    if (number.isEmpty())
        return refuse(OpResult::fail(kMsgMemberNotFound, kTopUpFieldMember));

    Database &db = dm.db();
    TopUpRecord &rec = result.record;
    try {
        Transaction tx(db);
        // The member row is read locked (PostgreSQL; SQLite's write transaction holds the
        // file), so the one update below adds to what was read, whatever another till does.
        const Dialect &d = db.dialect();
        const MemberRow member = LockMemberByNumber(db, number);
        if (member.isEmpty())
            return refuse(OpResult::fail(kMsgMemberNotFound, kTopUpFieldMember));
        const OpResult check = CheckTopUpMember(member);
        if (!check)
            return refuse(check);

        // Points earned by the top-up go into the same row write as the money: one
        // statement and one new row version instead of two.
        const bool points = dm.params.储值卡积分规则 == 0;
        const PointRules rules = PointRules::from(dm.params);
        PointBalance pointsBefore;
        PointAccrual earned;
        if (points) {
            pointsBefore.points = member.value(QStringLiteral("积分")).toDouble();
            pointsBefore.remainder = toPointHundredths(member.value(QStringLiteral("积分余数")).toDouble());
            earned = ComputeAccrual(rules, pointsBefore, 1, *amount);
        }
        const bool writePoints = points && earned.after != pointsBefore;
        QString sql = QStringLiteral("UPDATE 会员档案 SET ") + moneyAddSql(d, QStringLiteral("卡内金额")) +
                      QStringLiteral(", 充值次数=COALESCE(充值次数,0)+1, ") + moneyAddSql(d, QStringLiteral("充值总额"));
        QVariantList binds{moneyParam(total), moneyParam(*amount)};
        if (writePoints) {
            sql += QStringLiteral(", 积分=COALESCE(积分,0)+?, 积分余数=?");
            binds << earned.after.points - pointsBefore.points << fromPointHundredths(earned.after.remainder);
        }
        binds << number;

        rec.shop = dm.params.店铺编号.trimmed();
        rec.number = MemberText(member, "编号");
        rec.card = MemberText(member, "卡号");
        rec.name = MemberText(member, "姓名");
        rec.balanceBefore = Money::fromVariant(member.value(QStringLiteral("卡内金额")));
        rec.amount = *amount;
        rec.gift = gift;
        rec.total = total;
        rec.date = request.date.isValid() ? request.date : QDate::currentDate();
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        rec.remark = request.remark;

        const QString record = QStringLiteral("INSERT INTO 会员充值 (店号,会员编号,会员卡号,会员姓名,卡内余额,充值金额,赠送金额,"
                                              "实充总额,充值日期,操作员,备注) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
        const QVariantList recordBinds{rec.shop, rec.number, rec.card, rec.name, rec.balanceBefore.toVariant(),
                                       rec.amount.toVariant(), rec.gift.toVariant(), rec.total.toVariant(),
                                       dateText(rec.date), rec.operatorName, rec.remark};
        sql += QStringLiteral(" WHERE 编号=?");
        if (d.isPostgres()) {
            // The record rides on the member's write: one round trip. Should the write miss
            // the row, the refusal below rolls the record back with it.
            sql = QStringLiteral("WITH r AS (") + record + QStringLiteral(" RETURNING 1) ") + sql;
            binds = recordBinds + binds;
        }
        if (db.runPrepared(sql, binds).numRowsAffected() <= 0)
            return refuse(OpResult::fail(kMsgMemberNotFound, kTopUpFieldMember));
        if (!d.isPostgres())
            db.runPrepared(record, recordBinds);

        if (points) {
            QStringList changed = CreditIntroducerPoints(db, rules, number, MemberText(member, "介绍人编号"), earned);
            changed.prepend(number);
            // Only these members' points moved; the fix-up by index keeps the posting short
            // and leaves other members' rows unlocked for the other tills.
            FixMemberPointsAndLevels(db, changed);
        }
        // In the posting's transaction: one durable commit, and no entry for a posting
        // that fails to commit. A failing log insert is undone alone (a savepoint).
        dm.WriteOperationLog(TopUpLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        result.record = {};
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

QString TopUpLogText(const TopUpRecord &r)
{
    return QStringLiteral("[会员充值],编号：%1;卡号：%2;姓名：%3;卡内余额：%4;充值金额：%5;赠送金额：%6;实充总额：%7")
        .arg(r.number, r.card, r.name, r.balanceBefore.toString(), r.amount.toString(), r.gift.toString(),
             r.total.toString());
}

ReceiptBody TopUpReceiptBody(const TopUpRecord &r)
{
    ReceiptBody b;
    b.line(QStringLiteral("会员编号:") + r.number)
        .line(QStringLiteral("会员卡号:") + r.card)
        .line(QStringLiteral("会员名称:") + r.name)
        .line(QStringLiteral("充值日期:") + dateText(r.date))
        .line(QStringLiteral("操 作 员:") + r.operatorName)
        .line(QStringLiteral("卡内余额:") + r.balanceBefore.toString())
        .line(QStringLiteral("充值金额:") + r.amount.toString())
        .line(QStringLiteral("赠送金额:") + r.gift.toString())
        .line(QStringLiteral("实充总额:") + r.total.toString())
        .line(QStringLiteral("现有总额:") + r.balanceAfter().toString());
    return b;
}

// Deadlocks and serialization failures between tills run the whole posting again.
TopUpResult TopUp(TDM &dm, const TopUpRequest &request)
{
    return RetryTransient(dm.db(), [&] { return TopUpOnce(dm, request); });
}

} // namespace vt
