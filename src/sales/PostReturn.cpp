/*
 * Checks the amounts typed into the return dialog and posts a settled return as the reverse of a
 * sale. PostReturn runs PostReturnOnce under RetryTransient. Each run first repeats the dialog's
 * amount checks and refuses service goods, then works in one transaction. In that transaction it
 * locks each source sale ticket and caps quantities and money against what remains, reverses goods
 * totals through PostGoodsTotals with sign -1, and locks the member row. It then inserts the
 * header and lines, lowers the member's purchase totals, reverses points, fixes levels and writes
 * the log before committing.
 */
#include "PostReturn.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "PostSale.h"
#include "accounts/Points.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/InsertRows.h"
#include "framework/Dialect.h"
#include "framework/MoneySql.h"
#include "members/Levels.h"
#include <QMap>
#include <QSet>
#include <QSqlQuery>

namespace vt {

// When both amounts are non-zero the kind is kRefundBoth, when only the card is non-zero it is
// kRefundCard, and in every other case, including both zero, it is kRefundCash.
QString RefundKind(Money cash, Money card)
{
    if (!cash.isZero() && !card.isZero())
        return kRefundBoth;
    if (!card.isZero())
        return kRefundCard;
    return kRefundCash;
}

OpResult CheckReturnSettlement(Money due, bool walkIn, const QString &cashText, const QString &cardText,
                               const QString &remark, ReturnSettlement *out)
{
    // A blank field parses as zero, and nullopt means the text is not a number. Either that or an
    // amount above kSettleMaximum is flagged on the field it came from.
    const auto cash = ParsePaymentText(cashText);
    if (!cash || *cash > kSettleMaximum)
        return OpResult::fail(kMsgSaleAmountFormat, kSettleFieldCash);
    const auto card = ParsePaymentText(cardText);
    if (!card || *card > kSettleMaximum)
        return OpResult::fail(kMsgSaleAmountFormat, kSettleFieldCard);
    // The shared checks refuse negatives, a card refund for the walk-in member, and a total below
    // due. The two checks that follow refuse a total above due, so a return must pay back exactly
    // what is due.
    const OpResult amounts =
        CheckPaidAmounts({kMsgReturnNegative, kMsgReturnWalkInCard, kMsgReturnUnderpaid}, due, walkIn, *cash, *card);
    if (!amounts)
        return amounts;
    const Money total = *cash + *card;
    // Card over due is tested before overpayment so the card field gets the blame. With due 50,
    // cash 0 and card 60, the result is kMsgReturnCardOverDue rather than kMsgReturnOverpaid.
    if (*card > due)
        return OpResult::fail(kMsgReturnCardOverDue, kSettleFieldCard);
    if (total > due)
        return OpResult::fail(kMsgReturnOverpaid, kSettleFieldCash);
    if (const OpResult r = schema::checkCharacters(remark, QStringLiteral("备注")); !r)
        return r;
    if (out) {
        out->due = due;
        out->cash = *cash;
        out->card = *card;
        out->remark = remark.trimmed();
    }
    return OpResult::success();
}

QString ReturnLogText(const ReturnRecord &r)
{
    return QStringLiteral("[商品销售退货],单号:") + r.number + QStringLiteral(";会员编号:") + r.member.number +
           QStringLiteral(";会员卡号:") + r.member.card + QStringLiteral(";会员姓名:") + r.member.name +
           QStringLiteral(";总数量:") + r.quantity.toString() + QStringLiteral(";总额:") + r.total.toString();
}

// when is the time the posting is stamped with; an invalid value means the current time.
static PostReturnResult PostReturnOnce(TDM &dm, const ReturnTicket &ticket, const ReturnSettlement &payment, const QDateTime &when)
{
    PostReturnResult result;
    // Every refusal clears the record, so a failed result never carries half-filled data. The
    // lambda returns a copy of result.
    auto refuse = [&result](OpResult r) {
        result.status = std::move(r);
        result.record = {};
        return result;
    };
    if (!dm.HasRight(kSaleRight))
        return refuse(OpResult::fail(kMsgNoRight));
    if (!ticket.hasMember())
        return refuse(OpResult::fail(kMsgReturnNoMember, kSaleFieldMember));
    if (ticket.isEmpty())
        return refuse(OpResult::fail(kMsgReturnGoodsNotFound, kSaleFieldGoods));
    const TicketMember &member = ticket.member();
    const Money due = ticket.total();
    // These repeat CheckReturnSettlement's rules on the settlement it produced, in the same order,
    // so a caller that skipped the dialog is held to them too.
    if (payment.cash.isNegative() || payment.card.isNegative())
        return refuse(OpResult::fail(kMsgReturnNegative, kSettleFieldCash));
    if (member.isWalkIn() && !payment.card.isZero())
        return refuse(OpResult::fail(kMsgReturnWalkInCard, kSettleFieldCard));
    if (due > payment.cash + payment.card)
        return refuse(OpResult::fail(kMsgReturnUnderpaid, kSettleFieldCash));
    if (payment.card > due)
        return refuse(OpResult::fail(kMsgReturnCardOverDue, kSettleFieldCard));
    if (payment.cash + payment.card > due)
        return refuse(OpResult::fail(kMsgReturnOverpaid, kSettleFieldCash));
    // Any line whose attribute is 服务类 refuses the whole return before the transaction starts.
    for (const ReturnLine &l : ticket.lines())
        if (l.line.attribute.trimmed() == QStringLiteral("服务类"))
            return refuse(OpResult::fail(kMsgReturnService, kSaleFieldGoods));

    const QDateTime now = when.isValid() ? when : QDateTime::currentDateTime();
    const QString nowText = dateTimeText(now);
    Database &db = dm.db();
    ReturnRecord &rec = result.record;
    try {
        Transaction tx(db);

        // Lines taken from sale tickets bring back at most what each ticket has left; the
        // ticket row is locked so that two tills cannot both take back its last piece.
        QMap<QString, QMap<QString, Quantity>> taken;
        QMap<QString, QMap<QString, Money>> refunded;
        QMap<QString, QString> names;
        for (const ReturnLine &l : ticket.lines()) {
            if (l.sourceTicket.isEmpty())
                continue;
            // Quantities and amounts are summed per source ticket and goods, so two lines of the
            // same goods from one ticket are checked together. For example, 2 plus 3 pieces of
            // goods A from ticket T are checked as 5 against T's remainder.
            taken[l.sourceTicket][l.line.goodsNumber] += l.line.quantity;
            refunded[l.sourceTicket][l.line.goodsNumber] += l.line.amount;
            names[l.line.goodsNumber] = l.line.name.trimmed();
        }
        // QMap iterates in key order, so the source tickets are locked in sorted order of their
        // numbers.
        for (auto t = taken.cbegin(); t != taken.cend(); ++t) {
            // PostingLockSuffix adds FOR UPDATE only on PostgreSQL. On other dialects this SELECT
            // takes no row lock.
            QSqlQuery lock = db.run(QStringLiteral("SELECT 单号 FROM 销售单 WHERE 单号=?") + PostingLockSuffix(db), {t.key()});
            lock.finish();
            const QMap<QString, Quantity> left = ReturnableQuantities(db, t.key());
            for (auto g = t->cbegin(); g != t->cend(); ++g) {
                const Quantity rest = left.value(g.key());
                // A goods number that is missing from the remainder map yields a zero Quantity, so
                // it cannot be taken back at all. A negative remainder is shown as zero in the
                // message.
                if (g.value() > rest)
                    return refuse(OpResult::fail(ReturnOverSoldMessage(names.value(g.key()), t.key(),
                                                                       std::max(rest, Quantity()).toString()),
                                                 kSaleFieldQuantity));
            }
            // Never more money back than the ticket charged for the goods, less earlier refunds.
            const QMap<QString, Money> amountLeft = RefundableAmounts(db, t.key());
            const QMap<QString, Money> &asked = refunded[t.key()];
            for (auto g = asked.cbegin(); g != asked.cend(); ++g) {
                const Money rest = amountLeft.value(g.key());
                // A goods number with no refundable amount left yields a zero Money, and any
                // positive amount asked for it is refused.
                if (g.value() > rest)
                    return refuse(OpResult::fail(ReturnOverChargedMessage(names.value(g.key()), t.key(), std::max(rest, Money())),
                                                 kSaleFieldQuantity));
            }
        }

        // A sign of -1 raises stock and lowers the sales count and sales total. For example, 2
        // pieces at 10 become q = -2 and amount = -10, so stock rises by 2.
        PostGoodsTotals(db, ticket.saleLines(), -1);

        // The member row is locked before its balance is read, so the balance stored as 原卡内金额 is
        // the one this transaction works on.
        const PostingMember locked = LockPostingMember(db, member.number);
        if (locked.found) {
            if (!payment.card.isZero() && locked.status == kStatusCancelled)
                return refuse(OpResult::fail(kMsgReturnCardCancelled, kSettleFieldCard));
            if (!payment.card.isZero() && locked.status == kStatusLost)
                return refuse(OpResult::fail(kMsgReturnCardLost, kSettleFieldCard));
        } else if (!member.isWalkInType()) {
            return refuse(OpResult::fail(kMsgMemberNotFound, kSaleFieldMember));
        }
        const Money balance = locked.balance;

        // The ticket's own number is used when it has one, and otherwise a new number is drawn for
        // 退货单.
        const QString candidate = PostingTicketNumber(dm, ticket.number, now, QStringLiteral("退货单"));

        rec.time = now;
        rec.shop = dm.params.店铺编号.trimmed();
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        rec.till = dm.TillNo.trimmed();
        rec.paymentKind = RefundKind(payment.cash, payment.card);
        rec.member = member;
        rec.balanceBefore = balance;
        rec.quantity = ticket.totalQuantity();
        rec.total = ticket.total();
        rec.profitTotal = ticket.profitTotal();
        rec.cash = payment.cash;
        rec.card = payment.card;
        rec.remark = payment.remark.trimmed();
        rec.lines = ticket.saleLines();

        // The header first, under the number it can have (see PostSale).
        const QString number = InsertNumberedRow(
            db,
            QStringLiteral("INSERT INTO 退货单 (单号,开单时间,店号,操作员,付款方式,会员编号,会员卡号,会员姓名,会员类型,原卡内金额,"
                           "数量,总金额,总减少利润,应退金额,退付现金,退回卡内,现卡内余额,备注) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            {candidate, nowText, rec.shop, rec.operatorName, rec.paymentKind, member.number.trimmed(), member.card.trimmed(),
             member.name.trimmed(), member.type.trimmed(), rec.balanceBefore.toVariant(), rec.quantity.toDouble(),
             rec.total.toVariant(), rec.profitTotal.toVariant(), rec.total.toVariant(), rec.cash.toVariant(),
             rec.card.toVariant(), rec.balanceAfter().toVariant(), rec.remark});
        rec.number = number;

        Money pointsAmount;
        Quantity pointsQuantity;
        QList<QVariantList> lineRows;
        for (const ReturnLine &rl : ticket.lines()) {
            const SaleLine &l = rl.line;
            lineRows.append({number, nowText, l.goodsNumber, l.barcode.trimmed(), l.auxBarcode.trimmed(), l.name.trimmed(),
                             l.attribute.trimmed(), l.category.trimmed(), l.price.toVariant(), l.quantity.toDouble(),
                             l.amount.toVariant(), l.retail.toVariant(), l.retailAmount.toVariant(), l.cost.toVariant(),
                             l.profit.toVariant(), rl.sourceTicket.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(rl.sourceTicket)});
            // Only lines flagged for points count toward the points to take back. Their amounts
            // and quantities are summed here.
            if (l.points) {
                pointsAmount += l.amount;
                pointsQuantity += l.quantity;
            }
        }
        // The ticket's lines in one statement.
        insertRows(db, QStringLiteral("退货单信息"),
                   QStringLiteral("退货单号,退货时间,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,单价,数量,合计金额,原零售价,原合计金额,进货单价,减少利润,原销售单号")
                       .split(QLatin1Char(',')),
                   lineRows);

        // The binds follow the statement's terms in order: quantity off 购买数量, the negated total
        // onto 购买总额, and the card refund onto 卡内金额.
        db.run(QStringLiteral("UPDATE 会员档案 SET 购买数量=COALESCE(购买数量,0)-?,") + moneyAddSql(db.dialect(), QStringLiteral("购买总额")) +
                   QLatin1Char(',') + moneyAddSql(db.dialect(), QStringLiteral("卡内金额")) + QStringLiteral(" WHERE 编号=?"),
               {rec.quantity.toDouble(), moneyParam(-rec.total), moneyParam(rec.card), member.number});

        QStringList changed{member.number};
        const TicketRules rules = TicketRules::from(dm.params);
        // Points are reversed unless the member holds a kCardStored card and the rules say such
        // cards earn no points at sale.
        if (rules.storedCardPointsAtSale || member.type.trimmed() != kCardStored) {
            // The sale's accrual run backwards: negative units against the kept remainder
            // (which may turn negative), and the introducers' shares taken back likewise.
            changed = PostMemberPoints(dm, member.number, locked.introducer, -double(pointsQuantity.wholePart()),
                                       -pointsAmount);
        }
        FixMemberPointsAndLevels(db, changed);

        // The log entry is written before commit, so it is kept or dropped together with the
        // posting.
        WriteLogInTransaction(dm, ReturnLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

// Deadlocks and serialization failures between tills run the whole posting again.
PostReturnResult PostReturn(TDM &dm, const ReturnTicket &ticket, const ReturnSettlement &payment, const QDateTime &when)
{
    return RetryTransient(dm.db(), [&] { return PostReturnOnce(dm, ticket, payment, when); });
}

} // namespace vt
