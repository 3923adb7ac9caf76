/*
 * Holds the posting helpers that sale and return share, plus the sale settlement check and the
 * sale posting itself. CheckSettlement validates the dialog's cash and card text against the
 * displayed balance. PostSale reruns PostSaleOnce under RetryTransient. PostSaleOnce repeats the
 * amount checks, then in one transaction updates goods totals, locks the member row, and checks
 * status, card debt and remaining counts against the locked values. It then inserts the header
 * under the number it can get, the lines in one statement, and the member updates, points and log
 * entry before committing.
 */
#include "PostSale.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "accounts/Points.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/InsertRows.h"
#include "framework/Dialect.h"
#include "framework/MoneySql.h"
#include "members/Levels.h"
#include <QMap>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace vt {

namespace {

// Every statement of a posting goes through here.
QSqlQuery exec(Database &db, const QString &sql, const QVariantList &binds)
{
    // Every posting statement goes through this one place, so running a statement differently for
    // all postings is a single change here.
    return db.run(sql, binds);
}

} // namespace

std::optional<Money> ParsePaymentText(const QString &text)
{
    // A blank field counts as zero. Otherwise nullopt from Money::parse marks text that is not a
    // number.
    if (text.trimmed().isEmpty())
        return Money();
    return Money::parse(text);
}

// Sale and return pass their own message set, so both get the same order of checks. That order is
// a negative cash amount, then a negative card amount, then a card amount for the walk-in member,
// then a total below due, which is flagged on the cash field.
OpResult CheckPaidAmounts(const PaidAmountMessages &m, Money due, bool walkIn, Money cash, Money card)
{
    if (cash.isNegative())
        return OpResult::fail(m.negative, kSettleFieldCash);
    if (card.isNegative())
        return OpResult::fail(m.negative, kSettleFieldCard);
    if (walkIn && !card.isZero())
        return OpResult::fail(m.walkInCard, kSettleFieldCard);
    if (due > cash + card)
        return OpResult::fail(m.underpaid, kSettleFieldCash);
    return OpResult::success();
}

QString PostingLockSuffix(const Database &db)
{
    // Only PostgreSQL gets a row lock. Other dialects get an empty suffix, so the SELECT just
    // reads the row.
    return db.dialect().isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
}

void PostGoodsTotals(Database &db, const QList<SaleLine> &lines, int sign)
{
    // Lines are summed per goods number so each goods gets one UPDATE. The service flag of the
    // last line seen for a goods decides which UPDATE it gets.
    QMap<QString, std::pair<Quantity, Money>> perGoods;
    QMap<QString, bool> isService;
    for (const SaleLine &l : lines) {
        auto &sum = perGoods[l.goodsNumber];
        sum.first += l.quantity;
        sum.second += l.amount;
        isService[l.goodsNumber] = l.attribute.trimmed() == QStringLiteral("服务类");
    }
    for (auto it = perGoods.cbegin(); it != perGoods.cend(); ++it) {
        // sign scales the quantity, and a negative sign also negates the amount. A sale passes +1
        // and a return passes -1.
        const double q = sign * it->first.toDouble();
        const Money amount = sign < 0 ? -it->second : it->second;
        // Service goods only move their sales count and sales total. Other goods also lower 库存数量
        // by q, so stock rises again when q is negative.
        if (isService.value(it.key()))
            exec(db, QStringLiteral("UPDATE 商品档案 SET 销售数量=COALESCE(销售数量,0)+?,") + moneyAddSql(db.dialect(), QStringLiteral("销售总额")) +
                         QStringLiteral(" WHERE 编号=?"),
                 {q, moneyParam(amount), it.key()});
        else
            exec(db, QStringLiteral("UPDATE 商品档案 SET 库存数量=COALESCE(库存数量,0)-?,销售数量=COALESCE(销售数量,0)+?,") +
                         moneyAddSql(db.dialect(), QStringLiteral("销售总额")) + QStringLiteral(" WHERE 编号=?"),
                 {q, q, moneyParam(amount), it.key()});
    }
}

PostingMember LockPostingMember(Database &db, const QString &memberNumber)
{
    PostingMember m;
    QSqlQuery q = exec(db, QStringLiteral("SELECT 状态,卡内金额,卡内次数,介绍人编号 FROM 会员档案 WHERE 编号=?") + PostingLockSuffix(db),
                       {memberNumber});
    // When there is no row, the result has found false and every other field at its default.
    if (!q.next())
        return m;
    m.found = true;
    m.status = q.value(0).toString().trimmed();
    m.balance = Money::fromVariant(q.value(1));
    m.counts = std::llround(q.value(2).toDouble());
    m.introducer = q.value(3).toString().trimmed();
    return m;
}

// A ticket that already carries a number keeps it, trimmed. Only an empty number draws a new one
// for the given table.
QString PostingTicketNumber(TDM &dm, const QString &number, const QDateTime &now, const QString &table)
{
    if (!number.trimmed().isEmpty())
        return number.trimmed();
    return NewTicketNumber(dm.db(), dm.CurrentOperatorNo, dm.TillNo, now, table);
}

QStringList PostMemberPoints(TDM &dm, const QString &memberNumber, const QString &introducer, double units,
                             Money amount)
{
    Database &db = dm.db();
    const PointRules pointRules = PointRules::from(dm.params);
    // The member's accrual result is passed on to the introducer crediting, so the introducers'
    // shares follow what the member actually got.
    const PointAccrual moved = AccrueMemberPoints(db, pointRules, memberNumber, units, amount);
    QStringList changed = CreditIntroducerPoints(db, pointRules, memberNumber, introducer, moved);
    changed.prepend(memberNumber);
    return changed;
}

void WriteLogInTransaction(TDM &dm, const QString &text)
{
    // The log write undoes a failing entry alone (the log function's exception block, or
    // its own savepoint): no savepoint around it, which cost two round trips.
    dm.WriteOperationLog(text);
}

QString SettleDebtLimitMessage(Money limit)
{
    return QStringLiteral("允许会员卡内欠款,不过卡内欠款金额不能高于 ") + limit.toString() + QStringLiteral(" 元");
}

QString PaymentKind(Money cash, Money card)
{
    // When both amounts are non-zero the kind is kPayBoth, when only the card is non-zero it is
    // kPayCard, and in every other case, including both zero, it is kPayCash.
    if (!cash.isZero() && !card.isZero())
        return kPayBoth;
    if (!card.isZero())
        return kPayCard;
    return kPayCash;
}

SettlementDefaults SettleDefaults(Money due, Money balance)
{
    SettlementDefaults d;
    // With due 80 and balance 100 the card pays all 80, and with balance 0 the cash pays all 80.
    // With balance 50, or any other balance below due, both fields keep their defaults.
    if (due <= balance)
        d.card = due;
    else if (balance.isZero())
        d.cash = due;
    return d;
}

namespace {

// The card rules against a balance: the settlement dialog checks them against the balance
// shown, the posting again against the balance locked in the transaction.
OpResult checkCard(const Parameters &p, Money card, Money balance)
{
    // A card amount of zero or less skips the card rules.
    if (!(card > Money()))
        return OpResult::success();
    if (card > balance && !p.会员是否允许欠款)
        return OpResult::fail(kMsgSettleOverBalance, kSettleFieldCard);
    // When debt is allowed, the part of the card payment beyond the balance is capped. With
    // balance 20, card 50 and a limit of 20, the debt of 30 is refused.
    if (p.会员是否允许欠款 && card - balance > p.会员卡内的最高欠款额)
        return OpResult::fail(SettleDebtLimitMessage(p.会员卡内的最高欠款额), kSettleFieldCard);
    return OpResult::success();
}

} // namespace

OpResult CheckSettlement(const Parameters &p, Money due, Money balance, bool walkIn, const QString &cashText,
                         const QString &cardText, const QString &remark, Settlement *out)
{
    // Both texts are parsed before any range check, so a field that is not a number is reported
    // before an amount that is too large.
    const auto cash = ParsePaymentText(cashText);
    if (!cash)
        return OpResult::fail(kMsgSaleAmountFormat, kSettleFieldCash);
    const auto card = ParsePaymentText(cardText);
    if (!card)
        return OpResult::fail(kMsgSaleAmountFormat, kSettleFieldCard);
    if (*cash > kSettleMaximum)
        return OpResult::fail(kMsgSaleAmountFormat, kSettleFieldCash);
    if (*card > kSettleMaximum)
        return OpResult::fail(kMsgSaleAmountFormat, kSettleFieldCard);
    const OpResult amounts =
        CheckPaidAmounts({kMsgSettleNegative, kMsgSettleWalkInCard, kMsgSettleUnderpaid}, due, walkIn, *cash, *card);
    if (!amounts)
        return amounts;
    // The card rules run against the balance the caller passes in. PostSaleOnce runs them again
    // against the locked balance, which may have changed since the dialog.
    const OpResult cardCheck = checkCard(p, *card, balance);
    if (!cardCheck)
        return cardCheck;
    // A sale may be overpaid, with the excess given back as change, but the card alone may never
    // pay more than is due.
    if (*card > due)
        return OpResult::fail(kMsgSettleCardOverDue, kSettleFieldCard);
    if (const OpResult r = schema::checkCharacters(remark, QStringLiteral("备注")); !r)
        return r;
    if (out) {
        out->due = due;
        out->cash = *cash;
        out->card = *card;
        // With due 87, cash 100 and card 0, the change is 13.
        out->change = *cash + *card - due;
        out->remark = remark.trimmed();
    }
    return OpResult::success();
}

QString SaleLogText(const SaleRecord &r)
{
    return QStringLiteral("[商品销售],单号:") + r.number + QStringLiteral(";会员编号:") + r.member.number +
           QStringLiteral(";会员卡号:") + r.member.card + QStringLiteral(";会员姓名:") + r.member.name +
           QStringLiteral(";总数量:") + r.quantity.toString() + QStringLiteral(";扣次数:") + QString::number(r.counts) +
           QStringLiteral(";总额:") + r.total.toString();
}

static PostSaleResult PostSaleOnce(TDM &dm, const SaleTicket &ticket, const Settlement &payment, const QDateTime &when)
{
    PostSaleResult result;
    auto refuse = [&result](OpResult r) {
        result.status = std::move(r);
        result.record = {};
        return result;
    };
    if (!dm.HasRight(kSaleRight))
        return refuse(OpResult::fail(kMsgNoRight));
    // A ticket whose overrides fail is refused before any other check.
    if (OpResult r = CheckTicketOverrides(dm, ticket); !r)
        return refuse(r);
    if (!ticket.hasMember())
        return refuse(OpResult::fail(kMsgSaleNoMember, kSaleFieldMember));
    if (ticket.isEmpty())
        return refuse(OpResult::fail(kMsgSaleGoodsNotFound, kSaleFieldGoods));
    // The amounts as the dialog checked them; a caller that skipped it is held to them too.
    const TicketMember &member = ticket.member();
    const Money due = ticket.total();
    // Unlike CheckSettlement, the negative check here flags the cash field for either amount, and
    // underpayment is tested before the walk-in card rule.
    if (payment.cash.isNegative() || payment.card.isNegative())
        return refuse(OpResult::fail(kMsgSettleNegative, kSettleFieldCash));
    if (due > payment.cash + payment.card)
        return refuse(OpResult::fail(kMsgSettleUnderpaid, kSettleFieldCash));
    if (payment.card > due)
        return refuse(OpResult::fail(kMsgSettleCardOverDue, kSettleFieldCard));
    if (member.isWalkIn() && !payment.card.isZero())
        return refuse(OpResult::fail(kMsgSettleWalkInCard, kSettleFieldCard));

    const QDateTime now = when.isValid() ? when : QDateTime::currentDateTime();
    const QString nowText = dateTimeText(now);
    Database &db = dm.db();
    SaleRecord &rec = result.record;
    try {
        Transaction tx(db);

        // Goods totals are updated before the member is locked; a later refusal leaves them
        // uncommitted along with everything else.
        PostGoodsTotals(db, ticket.lines(), 1);

        const PostingMember locked = LockPostingMember(db, member.number);
        if (locked.found) {
            if (!member.isWalkInType()) {
                // Builds a member row from the locked status alone so that CheckSaleMember judges
                // the status as it is inside this transaction. A walk-in type skips this check.
                const OpResult status = CheckSaleMember(MemberRow{{QStringLiteral("状态"), locked.status}});
                if (!status)
                    return refuse(status);
            }
        } else if (!member.isWalkInType()) {
            return refuse(OpResult::fail(kMsgMemberNotFound, kSaleFieldMember));
        }
        const Money balance = locked.balance;
        const std::int64_t counts = locked.counts;
        // Card debt is checked again against the balance read under the lock, which may differ
        // from the balance the dialog showed.
        const OpResult cardCheck = checkCard(dm.params, payment.card, balance);
        if (!cardCheck)
            return refuse(cardCheck);
        // The counts are checked only when the ticket takes counts. A ticket taking 3 counts from
        // a member with 2 left is refused.
        if (ticket.countsTotal() > 0 && ticket.countsTotal() > counts)
            return refuse(OpResult::fail(kMsgSettleCountsShort, kSaleFieldMember));

        const QString candidate = PostingTicketNumber(dm, ticket.number, now, QStringLiteral("销售单"));

        rec.time = now;
        rec.shop = dm.params.店铺编号.trimmed();
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        rec.till = dm.TillNo.trimmed();
        rec.paymentKind = PaymentKind(payment.cash, payment.card);
        rec.member = member;
        rec.balanceBefore = balance;
        rec.countsBefore = counts;
        rec.quantity = ticket.totalQuantity();
        rec.counts = ticket.countsTotal();
        rec.total = ticket.total();
        rec.retailTotal = ticket.retailTotal();
        rec.discountTotal = ticket.discountTotal();
        rec.profitTotal = ticket.profitTotal();
        // The whole-ticket rate is total over retail in cents, times 100. For example, 9000 over
        // 10000 gives 90. A zero retail total gives "0" and avoids a division by zero.
        rec.rate = rec.retailTotal.isZero()
                       ? QStringLiteral("0")
                       : PlainNumber(double(rec.total.cents()) / double(rec.retailTotal.cents()) * 100.0);
        rec.cash = payment.cash;
        rec.card = payment.card;
        rec.change = payment.change;
        rec.remark = payment.remark.trimmed();
        rec.lines = ticket.lines();

        // The header first: it takes the ticket's number, or the next free one when
        // another till took that meanwhile, and the lines carry the number it got.
        const QString number = InsertNumberedRow(
            db,
            QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员卡号,会员姓名,会员类型,原卡内金额,"
                           "原卡内次数,数量,扣计次总数,总金额,原总金额,折让金额,整单打折率,总利润,应收金额,现金支付,卡内支付,"
                           "找零金额,现卡内余额,现卡内余次,备注) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {candidate, nowText, rec.shop, rec.operatorName, rec.paymentKind, member.number.trimmed(), member.card.trimmed(),
             member.name.trimmed(), member.type.trimmed(), rec.balanceBefore.toVariant(), qint64(rec.countsBefore),
             rec.quantity.toDouble(), qint64(rec.counts), rec.total.toVariant(), rec.retailTotal.toVariant(),
             rec.discountTotal.toVariant(), rec.rate.toDouble(), rec.profitTotal.toVariant(), rec.total.toVariant(),
             rec.cash.toVariant(), rec.card.toVariant(), rec.change.toVariant(), rec.balanceAfter().toVariant(),
             qint64(rec.countsAfter()), rec.remark});
        // From here on, the lines and the record use the number that InsertNumberedRow actually
        // stored.
        rec.number = number;

        Money pointsAmount;
        Quantity pointsQuantity;
        QList<QVariantList> lineRows;
        for (const SaleLine &l : ticket.lines()) {
            lineRows.append({number, nowText, l.goodsNumber, l.barcode.trimmed(), l.auxBarcode.trimmed(), l.name.trimmed(),
                             l.attribute.trimmed(), l.category.trimmed(), l.price.toVariant(), l.quantity.toDouble(),
                             l.amount.toVariant(), l.retail.toVariant(), l.retailAmount.toVariant(), l.rate.toDouble(),
                             l.discountAmount.toVariant(), l.cost.toVariant(), l.profit.toVariant(), qint64(l.countsTaken), l.gift});
            if (l.points) {
                pointsAmount += l.amount;
                // Pieces paid with counts earn no points. For example, a quantity of 3 with 1
                // count taken adds 2.
                pointsQuantity += l.quantity - Quantity::whole(l.countsTaken);
            }
        }
        // The ticket's lines in one statement.
        insertRows(db, QStringLiteral("销售单信息"),
                   QStringLiteral("销售单号,销售时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,单价,数量,合计金额,原零售价,原合计金额,打折率,折让金额,进货单价,合计利润,扣计次数,是否赠送")
                       .split(QLatin1Char(',')),
                   lineRows);

        // The binds follow the statement's terms in order: quantity onto 购买数量, the total onto
        // 购买总额, the negated card payment onto 卡内金额, and the counts off 卡内次数.
        exec(db, QStringLiteral("UPDATE 会员档案 SET 购买数量=COALESCE(购买数量,0)+?,") + moneyAddSql(db.dialect(), QStringLiteral("购买总额")) +
                     QLatin1Char(',') + moneyAddSql(db.dialect(), QStringLiteral("卡内金额")) +
                     QStringLiteral(",卡内次数=COALESCE(卡内次数,0)-? WHERE 编号=?"),
             {rec.quantity.toDouble(), moneyParam(rec.total), moneyParam(-rec.card), qint64(rec.counts), member.number});

        TicketRules rules = TicketRules::from(dm.params);
        // Points and levels are only touched when the ticket's member earns points under the
        // current rules.
        if (ticket.memberEarnsPoints(rules))
            FixMemberPointsAndLevels(db, PostMemberPoints(dm, member.number, locked.introducer,
                                                          double(pointsQuantity.wholePart()), pointsAmount));

        // The log entry is written before commit, so it is kept or dropped together with the sale.
        WriteLogInTransaction(dm, SaleLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

// Deadlocks and serialization failures between tills run the whole posting again.
PostSaleResult PostSale(TDM &dm, const SaleTicket &ticket, const Settlement &payment, const QDateTime &when)
{
    return RetryTransient(dm.db(), [&] { return PostSaleOnce(dm, ticket, payment, when); });
}

} // namespace vt
