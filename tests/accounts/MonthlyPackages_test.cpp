/*
 * Tests monthly packages. First come the pure helpers: the end date from a start and a number of
 * months, the service range text built from ticked categories and read back, and the payment
 * dialog checks and proposals. Then PackageDb sells and renews packages on a database and reads
 * the member as the till does. Its requests charge the whole total to the card and take the end
 * date from PackageEndDate. The sale date is fixed at 2024-06-20. Refused sales must leave no
 * package row and the card balance unchanged.
 */
#include "AccountFixture.h"
#include "accounts/MonthlyPackages.h"
#include "sales/SaleTicket.h"

using namespace vt;

TEST(PackageEndDate, MonthEndsLeapYearsAndYearEnds)
{
    struct Case {
        QDate start;
        int months;
        QDate end;
    };
    // The end keeps the start day and clamps it to the month's last day: Jan 31 + 1 gives Feb 29
    // in 2024 and Feb 28 in 2023, and Aug 31 + 13 gives 2025-09-30. Zero months returns the start,
    // and 90000 months is 7500 years, giving 9524-01-01.
    const Case cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2023, 1, 31}, 1, {2023, 2, 28}},
        {{2024, 3, 15}, 14, {2025, 5, 15}},  {{2024, 12, 31}, 1, {2025, 1, 31}},
        {{2024, 11, 30}, 3, {2025, 2, 28}},  {{2024, 2, 29}, 12, {2025, 2, 28}},
        {{2024, 5, 31}, 12, {2025, 5, 31}},  {{2024, 8, 31}, 13, {2025, 9, 30}},
        {{2024, 6, 30}, 0, {2024, 6, 30}},   {{2024, 1, 1}, 90000, {9524, 1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PackageEndDate(c.start, c.months), c.end) << c.start.toString().toStdString() << " +" << c.months;
}

TEST(PackageRange, TickedCategoriesAndBack)
{
    // The quote and the one-character "发" check that names are neither split nor matched inside
    // other names.
    const QStringList all{QStringLiteral("美发"), QStringLiteral("美容"), QStringLiteral("O'Neil 按摩"),
                          QStringLiteral("足疗"), QStringLiteral("发")};
    QStringList four = all;
    four.removeAt(1);
    // Ticked names are joined with commas in list order. All ticked gives kPackageAllServices, and
    // none ticked gives an empty range.
    EXPECT_EQ(PackageRange(all, four), QStringLiteral("美发,O'Neil 按摩,足疗,发"));
    EXPECT_EQ(PackageRange(all, all), kPackageAllServices);
    EXPECT_EQ(PackageRange(all, {}), QString());
    EXPECT_EQ(RangeCategories(PackageRange(all, four), all), four);
    EXPECT_EQ(RangeCategories(kPackageAllServices, all), all);
    EXPECT_EQ(RangeCategories(QStringLiteral("美发"), all), QStringList{QStringLiteral("美发")}) << "whole names only";
}

TEST(PackagePayment, DialogChecks)
{
    // 80.00 due in every case.
    const Money due = Money::fromCents(8000);
    struct Case {
        QString cash, card;
        qint64 balance;
        bool debts;
        QString message, change;
    };
    // Card payments may not exceed the balance unless debts are allowed, and may not exceed the
    // amount due (90 is refused). Cash may exceed the amount due and gives change: 100 cash gives
    // 20.00. Cash and card together must reach 80.
    const Case cases[] = {
        {QString(), QStringLiteral("80"), 10000, false, QString(), QStringLiteral("0.00")},
        {QStringLiteral("100"), QString(), 0, false, QString(), QStringLiteral("20.00")},
        {QStringLiteral("30"), QStringLiteral("50"), 5000, false, QString(), QStringLiteral("0.00")},
        {QString(), QStringLiteral("80"), 5000, false, kMsgPaymentOverBalance, {}},
        {QString(), QStringLiteral("80"), 5000, true, QString(), QStringLiteral("0.00")},
        {QStringLiteral("50"), QString(), 0, false, kMsgPaymentTooLittle, {}},
        {QString(), QStringLiteral("90"), 10000, false, kMsgPaymentOverDue, {}},
        {QStringLiteral("100"), QStringLiteral("-20"), 10000, false, kMsgPaymentNegative, {}},
        {QStringLiteral("八十"), QString(), 0, false, kMsgPaymentNotNumber, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.cash + QLatin1Char('/') + c.card).toStdString());
        const PaymentCheck r = CheckPackagePayment(due, c.cash, c.card, Money::fromCents(c.balance), c.debts);
        EXPECT_EQ(r.status.message, c.message);
        // Change is checked only for accepted payments.
        if (r)
            EXPECT_EQ(r.payment.change.toString(), c.change);
    }
    // The card is proposed only when the balance covers the whole 80: a balance of 100 proposes
    // "80.00" on the card, while 50 proposes "0" on the card.
    EXPECT_EQ(ProposePayment(due, Money::fromCents(10000)).card, QStringLiteral("80.00"));
    EXPECT_EQ(ProposePayment(due, Money::fromCents(10000)).cash, QStringLiteral("0"));
    EXPECT_EQ(ProposePayment(due, Money()).cash, QStringLiteral("80.00"));
    EXPECT_EQ(ProposePayment(due, Money()).card, QStringLiteral("0"));
    EXPECT_EQ(ProposePayment(due, Money::fromCents(5000)).card, QStringLiteral("0"));
}

namespace {

class PackageDb : public test::AccountDb {
protected:
    const QDate today{2024, 6, 20};
    PackageRequest request(const QString &no, const QString &months, const QString &total, const QDate &start)
    {
        // Monthly and total fee are set to the same figure, and the card pays all of it.
        PackageRequest r;
        r.memberNumber = no;
        r.range = QStringLiteral("美发,O'Neil 按摩");
        r.months = months;
        r.monthlyFee = total;
        r.totalFee = total;
        r.start = start;
        r.end = PackageEndDate(start, months.toInt());
        r.card = total;
        r.date = today;
        return r;
    }
    TicketMember tillSees(const QString &no, const QDate &day)
    {
        return SaleMemberFromRow(db(), memberRow(no), day);
    }
};

} // namespace

// Sold with the card, renewed where the old one ends, and read by the till throughout.
TEST_P(PackageDb, SoldRenewedAndReadByTheTill)
{
    member({.number = QStringLiteral("M1"), .balance = QStringLiteral("100")});
    // Card balance 100 pays 80, leaving 20. May 31 + 1 month clamps to June 30.
    PackageResult r = SellPackage(dm(), request(QStringLiteral("M1"), QStringLiteral("1"), QStringLiteral("80"), {2024, 5, 31}));
    ASSERT_TRUE(r) << r.status.message.toStdString();
    EXPECT_EQ(money(memberRow(QStringLiteral("M1")).value(QStringLiteral("卡内金额"))), QStringLiteral("20.00"));
    const QVariantMap row = this->row(QStringLiteral("SELECT * FROM 会员包月"));
    EXPECT_EQ(variantToDate(row.value(QStringLiteral("结束日期"))), QDate(2024, 6, 30));
    EXPECT_EQ(money(row.value(QStringLiteral("卡内支付"))), QStringLiteral("80.00"));
    EXPECT_EQ(money(row.value(QStringLiteral("现金支付"))), QStringLiteral("0.00"));
    EXPECT_EQ(lastLog(), QStringLiteral("[会员包月],编号：M1;姓名：会员M1;有效范围：美发,O'Neil 按摩;包月月数：1;总费用：80.00;"
                                        "开始日期：2024-05-31;结束日期：2024-06-30"));
    TicketMember seen = tillSees(QStringLiteral("M1"), today);
    EXPECT_TRUE(seen.monthly);
    EXPECT_EQ(seen.monthlyRange, QStringLiteral("美发,O'Neil 按摩"));

    // A new package is not sold over the open one; the renewal continues it.
    EXPECT_EQ(SellPackage(dm(), request(QStringLiteral("M1"), QStringLiteral("1"), QStringLiteral("0"), today)).status.message,
              kMsgPackageStillOpen);
    const auto open = FindOpenPackage(dm(), QStringLiteral("M1"), today);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->end, QDate(2024, 6, 30));
    // The renewal starts on the old end, 06-30, so 2 months end on 08-30. renewOf marks the old
    // package ended, which leaves one row with 是否结束 true.
    PackageRequest renewal = request(QStringLiteral("M1"), QStringLiteral("2"), QStringLiteral("0"), open->end);
    renewal.renewOf = open->id;
    r = SellPackage(dm(), renewal);
    ASSERT_TRUE(r) << r.status.message.toStdString();
    EXPECT_EQ(r.record.end, QDate(2024, 8, 30));
    EXPECT_EQ(money(this->row(QStringLiteral("SELECT * FROM 会员包月 ORDER BY ID DESC")).value(QStringLiteral("现金支付"))),
              QStringLiteral("0.00"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 会员包月 WHERE 是否结束=?"), {true}).toInt(), 1);
    // Another till offered the same renewal: refused, nothing charged twice.
    EXPECT_EQ(SellPackage(dm(), renewal).status.message, kMsgPackageRenewedElsewhere);
    EXPECT_EQ(count(QStringLiteral("会员包月")), 2);

    // The end date itself still counts as monthly; the day after does not.
    EXPECT_TRUE(tillSees(QStringLiteral("M1"), QDate(2024, 8, 30)).monthly);
    EXPECT_FALSE(tillSees(QStringLiteral("M1"), QDate(2024, 8, 31)).monthly) << "ended the day before";
    EXPECT_FALSE(FindOpenPackage(dm(), QStringLiteral("M1"), QDate(2024, 8, 31)));
    // After the package is read past its end, neither row is left open.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM 会员包月 WHERE 是否结束=?"), {false}).toInt(), 0);
}

TEST_P(PackageDb, RefusalsChangeNothing)
{
    member({.number = QStringLiteral("M1"), .balance = QStringLiteral("50")});
    member({.number = QStringLiteral("D1"), .type = kCardDiscount});
    member({.number = QStringLiteral("X1"), .status = kStatusCancelled});
    const QDate start{2024, 6, 20};
    struct Case {
        QString field;
        QString value;
        QString message;
    };
    // Each case changes one field of a request that would otherwise pass: 50 from the card plus 30
    // cash against a balance of 50. Zero months gives the same message as empty months. 90001 is
    // one past the 90000 months the end date test accepts. The card case pays all 80 from the 50
    // balance. D1 holds a discount card rather than a stored-value one.
    const Case cases[] = {
        {QStringLiteral("range"), QString(), kMsgPackageRangeEmpty},
        {QStringLiteral("months"), QString(), kMsgPackageMonthsEmpty},
        {QStringLiteral("months"), QStringLiteral("0"), kMsgPackageMonthsEmpty},
        {QStringLiteral("months"), QStringLiteral("90001"), kMsgPackageMonthsTooMany},
        {QStringLiteral("start"), QString(), kMsgPackageDatesEmpty},
        {QStringLiteral("total"), QStringLiteral("-1"), kMsgPackageFeeNegative},
        {QStringLiteral("card"), QStringLiteral("80"), kMsgPaymentOverBalance},
        {QStringLiteral("member"), QStringLiteral("D1"), kMsgPackageNotStored},
        {QStringLiteral("member"), QStringLiteral("X1"), kMsgPackageCancelled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.field + QLatin1Char('=') + c.value).toStdString());
        PackageRequest r = request(QStringLiteral("M1"), QStringLiteral("1"), QStringLiteral("80"), start);
        r.card = QStringLiteral("50");
        r.cash = QStringLiteral("30");
        if (c.field == QStringLiteral("range"))
            r.range = c.value;
        else if (c.field == QStringLiteral("months"))
            r.months = c.value;
        else if (c.field == QStringLiteral("start"))
            r.start = QDate();
        else if (c.field == QStringLiteral("total"))
            r.totalFee = c.value;
        else if (c.field == QStringLiteral("card"))
            r.card = c.value, r.cash.clear();
        else
            r.memberNumber = c.value;
        EXPECT_EQ(SellPackage(dm(), r).status.message, c.message);
    }
    // No package was written and the 50 on the card is untouched.
    EXPECT_EQ(count(QStringLiteral("会员包月")), 0);
    EXPECT_EQ(money(memberRow(QStringLiteral("M1")).value(QStringLiteral("卡内金额"))), QStringLiteral("50.00"));
}

VT_INSTANTIATE_DB_TEST(PackageDb);
