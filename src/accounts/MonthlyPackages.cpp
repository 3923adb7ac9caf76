/*
 * Sells and renews members' monthly service packages, and checks what the package and payment
 * dialogs enter. Typed amounts go through PackageAmount, the whole entry through
 * CheckPackageEntry, and the payment through CheckPackagePayment. SellPackage retries
 * SellPackageOnce, which locks the member row and checks again the card, the open package and the
 * payment. It then writes the 会员包月 row, debits the card, finishes the renewed package and logs,
 * all in one transaction. Helpers turn ticked service categories into the stored range text and
 * back, and work out end dates.
 */
#include "MonthlyPackages.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/MoneySql.h"
#include "members/CardStatus.h"
#include <QSqlQuery>

namespace vt {

namespace {

// 99999999.99 in cents; PackageAmount refuses any amount beyond it in either direction.
constexpr Money kMaximum = Money::fromCents(9999999999);

} // namespace

std::optional<Money> PackageAmount(const QString &typed)
{
    // An untouched fee or payment field counts as 0 instead of failing to parse.
    if (typed.trimmed().isEmpty())
        return Money();
    const auto m = Money::parse(typed);
    // A negative amount within range passes here; the callers refuse negatives themselves.
    if (!m || *m > kMaximum || *m < -kMaximum)
        return std::nullopt;
    return m;
}

OpResult CheckPackageMember(const MemberRow &member)
{
    // The member must hold a kCardStored card; each refused state reports its own package message
    // on the member field.
    return CheckMemberCard(member, {kMsgPackageCancelled, kMsgPackageLost, kMsgPackageExpired, kMsgPackageNotStored},
                           kPackageFieldMember, kCardStored);
}

QDate PackageEndDate(const QDate &start, int months)
{
    if (!start.isValid() || months < 0)
        return {};
    int y = start.year() + months / 12;
    int m = start.month() + months % 12;
    if (m > 12) {
        ++y;
        m -= 12;
    }
    const QDate first(y, m, 1);
    return QDate(y, m, std::min(start.day(), first.daysInMonth()));
}

QStringList ServiceCategories(const Database &db)
{
    // Names are trimmed so they compare equal to the ticked names and to the parts of a stored
    // range.
    QSqlQuery q = db.run(QStringLiteral("SELECT 类型名称 FROM 商品类型 WHERE 类型属性=? ORDER BY ID"), {QStringLiteral("服务类")});
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

QString PackageRange(const QStringList &all, const QStringList &ticked)
{
    QStringList names;
    // Walking `all` instead of `ticked` keeps the list order and drops ticked names that are not
    // categories.
    for (const QString &n : all)
        if (ticked.contains(n))
            names << n;
    // An empty `all` never gives the all-services text. Ticking nothing gives an empty range,
    // which CheckPackageEntry refuses.
    if (names.size() == all.size() && !all.isEmpty())
        return kPackageAllServices;
    return names.join(QLatin1Char(','));
}

QStringList RangeCategories(const QString &range, const QStringList &all)
{
    if (range.trimmed() == kPackageAllServices)
        return all;
    QStringList listed;
    // Parts are trimmed, and only names still present in `all` come back, in all's order.
    for (const QString &n : range.split(QLatin1Char(',')))
        listed << n.trimmed();
    QStringList out;
    for (const QString &n : all)
        if (listed.contains(n))
            out << n;
    return out;
}

std::optional<OpenPackage> FindOpenPackage(TDM &dm, const QString &memberNumber, const QDate &today)
{
    Database &db = dm.db();
    // Finishing the ended packages happens in this transaction. Only the ones before the first
    // open package are finished; rows after it are never read.
    Transaction tx(db);
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,开始日期,结束日期,有效范围 FROM 会员包月 WHERE 会员编号=? AND 是否结束=? ORDER BY ID"),
                         {memberNumber.trimmed(), false});
    std::optional<OpenPackage> found;
    QList<qint64> ended;
    while (q.next()) {
        const QDate end = variantToDate(q.value(2));
        // With today 2024-05-10, an end of 2024-05-09 is finished, but an end of 2024-05-10 is
        // still open. A missing or unreadable end date also counts as open.
        if (end.isValid() && end < today) {
            ended << q.value(0).toLongLong();
            continue;
        }
        found = OpenPackage{q.value(0).toLongLong(), variantToDate(q.value(1)), end, q.value(3).toString().trimmed()};
        break;
    }
    for (qint64 id : ended)
        db.run(QStringLiteral("UPDATE 会员包月 SET 是否结束=? WHERE ID=?"), {true, id});
    tx.commit();
    return found;
}

PaymentProposal ProposePayment(Money due, Money balance)
{
    PaymentProposal p;
    // With due 50 and balance 80, card is "50" and cash "0". With balance 0, cash is "50". With
    // balance 30, both fields stay "0".
    if (balance >= due)
        p.card = due.toString();
    if (balance.isZero())
        p.cash = due.toString();
    return p;
}

PaymentCheck CheckPackagePayment(Money due, const QString &cashText, const QString &cardText, Money balance,
                                 bool debtsAllowed)
{
    PaymentCheck c;
    const auto cash = PackageAmount(cashText);
    if (!cash) {
        c.status = OpResult::fail(kMsgPaymentNotNumber, kPaymentFieldCash);
        return c;
    }
    const auto card = PackageAmount(cardText);
    if (!card) {
        c.status = OpResult::fail(kMsgPaymentNotNumber, kPaymentFieldCard);
        return c;
    }
    // A negative amount would pay the member out of the till or onto the card.
    if (cash->isNegative() || card->isNegative()) {
        // The cash field is blamed when both amounts are negative.
        c.status = OpResult::fail(kMsgPaymentNegative, cash->isNegative() ? kPaymentFieldCash : kPaymentFieldCard);
        return c;
    }
    // The order of checks decides which field is flagged; a shortfall is always reported on cash.
    if (*cash + *card < due) {
        c.status = OpResult::fail(kMsgPaymentTooLittle, kPaymentFieldCash);
        return c;
    }
    if (*card > balance && !debtsAllowed) {
        c.status = OpResult::fail(kMsgPaymentOverBalance, kPaymentFieldCard);
        return c;
    }
    // Capping the card at the fee means change comes only from cash. For due 80, cash 100 and card
    // 0, the change is 20.
    if (*card > due) {
        c.status = OpResult::fail(kMsgPaymentOverDue, kPaymentFieldCard);
        return c;
    }
    c.payment = {*cash, *card, *cash + *card - due};
    return c;
}

OpResult CheckPackageEntry(const PackageRequest &request)
{
    if (request.range.trimmed().isEmpty())
        return OpResult::fail(kMsgPackageRangeEmpty, kPackageFieldRange);
    if (const OpResult c = schema::checkCharacters(request.range, QStringLiteral("有效范围"), kPackageFieldRange); !c)
        return c;
    bool ok = false;
    // Months are read as qint64, so a huge number is refused against kPackageMaxMonths before
    // SellPackageOnce narrows it to int. Text that is not a number gets the same message as zero.
    const qint64 months = request.months.trimmed().toLongLong(&ok);
    if (!ok || months <= 0)
        return OpResult::fail(kMsgPackageMonthsEmpty, kPackageFieldMonths);
    if (months > kPackageMaxMonths)
        return OpResult::fail(kMsgPackageMonthsTooMany, kPackageFieldMonths);
    const auto monthly = PackageAmount(request.monthlyFee);
    const auto total = PackageAmount(request.totalFee);
    if (!monthly || !total)
        return OpResult::fail(kMsgPackageFeeNotNumber, kPackageFieldFee);
    if (monthly->isNegative() || total->isNegative())
        return OpResult::fail(kMsgPackageFeeNegative, kPackageFieldFee);
    // The dates are only ordered here; they are not checked against months or PackageEndDate.
    if (!request.start.isValid() || !request.end.isValid())
        return OpResult::fail(kMsgPackageDatesEmpty, kPackageFieldDates);
    if (request.end < request.start)
        return OpResult::fail(kMsgPackageEndBeforeStart, kPackageFieldDates);
    return OpResult::success();
}

static PackageResult SellPackageOnce(TDM &dm, const PackageRequest &request)
{
    PackageResult result;
    // A refused result never carries a half-filled record.
    auto refuse = [&result](OpResult r) {
        result.status = std::move(r);
        result.record = {};
        return result;
    };
    if (!dm.HasRight(kPackageRight))
        return refuse(OpResult::fail(kMsgNoRight));
    const OpResult entry = CheckPackageEntry(request);
    if (!entry)
        return refuse(entry);
    // CheckPackageEntry has passed, so these parses succeed and are dereferenced below without
    // checks.
    const qint64 months = request.months.trimmed().toLongLong();
    const auto monthly = PackageAmount(request.monthlyFee);
    const auto total = PackageAmount(request.totalFee);

    Database &db = dm.db();
    PackageRecord &rec = result.record;
    try {
        Transaction tx(db);
        // The member row is locked first, so no other till can change the open package or the
        // balance checked below before commit.
        const MemberRow member = LockMember(db, request.memberNumber.trimmed());
        const OpResult check = CheckPackageMember(member);
        if (!check)
            return refuse(check);
        rec.number = MemberText(member, "编号");
        rec.date = request.date.isValid() ? request.date : QDate::currentDate();
        // One unfinished package per member: a renewal continues the one it was offered,
        // which nobody else may have renewed meanwhile; a new package needs none open.
        if (request.renewOf != 0) {
            // For a renewal, the offered package must still belong to this member and be
            // unfinished.
            const int open = db.scalar(QStringLiteral("SELECT COUNT(*) FROM 会员包月 WHERE ID=? AND 会员编号=? AND 是否结束=?"),
                                       {request.renewOf, rec.number, false})
                                 .toInt();
            if (open != 1)
                return refuse(OpResult::fail(kMsgPackageRenewedElsewhere, kPackageFieldMember));
        } else if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM 会员包月 WHERE 会员编号=? AND 是否结束=? AND 结束日期>=?"),
                             {rec.number, false, dateText(rec.date)})
                       .toInt() > 0) {
            return refuse(OpResult::fail(kMsgPackageStillOpen, kPackageFieldMember));
        }
        // A free package ignores the cash and card texts, and its payment stays all zero.
        if (total->isZero()) {
            rec.payment = {};
        } else {
            const Money balance = Money::fromVariant(member.value(QStringLiteral("卡内金额")));
            const PaymentCheck paid =
                CheckPackagePayment(*total, request.cash, request.card, balance, dm.params.会员是否允许欠款);
            if (!paid)
                return refuse(paid.status);
            rec.payment = paid.payment;
        }
        rec.shop = dm.params.店铺编号.trimmed();
        rec.card = MemberText(member, "卡号");
        rec.name = MemberText(member, "姓名");
        rec.range = request.range.trimmed();
        rec.months = int(months);
        rec.monthlyFee = *monthly;
        rec.totalFee = *total;
        rec.start = request.start;
        rec.end = request.end;
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        db.runPrepared(QStringLiteral("INSERT INTO 会员包月 (店号,会员编号,会员卡号,会员姓名,有效范围,单月费用,包月月数,总费用,"
                                      "开始日期,结束日期,现金支付,卡内支付,找零金额,登记日期,操作员,是否结束) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {rec.shop, rec.number, rec.card, rec.name, rec.range, rec.monthlyFee.toVariant(), rec.months,
                        rec.totalFee.toVariant(), dateText(rec.start), dateText(rec.end), rec.payment.cash.toVariant(),
                        rec.payment.card.toVariant(), rec.payment.change.toVariant(), dateText(rec.date),
                        rec.operatorName, false});
        // The balance moves by the negated card amount through moneyAddSql, and only when the card
        // paid something.
        if (!rec.payment.card.isZero())
            db.runPrepared(QStringLiteral("UPDATE 会员档案 SET ") + moneyAddSql(db.dialect(), QStringLiteral("卡内金额")) +
                               QStringLiteral(" WHERE 编号=?"),
                           {moneyParam(-rec.payment.card), rec.number});
        if (request.renewOf != 0)
            db.run(QStringLiteral("UPDATE 会员包月 SET 是否结束=? WHERE ID=?"), {true, request.renewOf});
        LogInPosting(dm, PackageLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        // A database error becomes a refused result carrying its message; tx goes out of scope
        // uncommitted.
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

QString PackageLogText(const PackageRecord &r)
{
    // The log line records the package terms but no payment amounts.
    return QStringLiteral("[会员包月],编号：%1;姓名：%2;有效范围：%3;包月月数：%4;总费用：%5;开始日期：%6;结束日期：%7")
        .arg(r.number, r.name, r.range, QString::number(r.months), r.totalFee.toString(), dateText(r.start),
             dateText(r.end));
}

ReceiptBody PackageReceiptBody(const PackageRecord &r)
{
    // The receipt shows the member, the operator and the package terms, but not how the package
    // was paid.
    ReceiptBody b;
    b.line(QStringLiteral("会员编号:") + r.number)
        .line(QStringLiteral("会员卡号:") + r.card)
        .line(QStringLiteral("会员名称:") + r.name)
        .line(QStringLiteral("包月日期:") + dateText(r.date))
        .line(QStringLiteral("操 作 员:") + r.operatorName)
        .line(QStringLiteral("包月月数:") + QString::number(r.months))
        .line(QStringLiteral("开始日期:") + dateText(r.start))
        .line(QStringLiteral("结束日期:") + dateText(r.end))
        .line(QStringLiteral("单月费用:") + r.monthlyFee.toString())
        .line(QStringLiteral("总 费 用:") + r.totalFee.toString());
    return b;
}

// Deadlocks and serialization failures between tills run the whole posting again.
PackageResult SellPackage(TDM &dm, const PackageRequest &request)
{
    // Each attempt starts again from the unchanged request, so a retry repeats every check against
    // the current data.
    return RetryTransient(dm.db(), [&] { return SellPackageOnce(dm, request); });
}

} // namespace vt
