/*
 * Prints one fixed month of funds totals as receipt bytes on 58 mm and 80 mm paper and compares
 * them byte for byte with lines written out by hand. busyMonth supplies the figures. receipt wraps
 * them in device settings and a heading and passes them through fundsReceiptBody and ReceiptBytes.
 * bytes encodes the expected lines to GBK with the same leading bytes and CR LF endings. Derived
 * figures show in the lines: 实售总数 1232 is 1234 less 2 returns, and 利润总额 -1234.50 is 100.00 less
 * 1334.50.
 */
#include "funds/FundsReport.h"
#include "devices/GbkText.h"
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Dereferences the parse result, so it is only given text that parses as money.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }
QString sp(int n) { return QString(n, QLatin1Char(' ')); }
QString S(const char *t) { return QString::fromUtf8(t); }

// A busy month: eight-digit sums, a loss and a negative grand total.
FundsTotals busyMonth()
{
    FundsTotals t;
    t.销售总数 = 1234;
    t.销售总额 = yuan("12345678.90");
    t.现金支付金额 = yuan("10000000.00");
    t.卡内支付金额 = yuan("2345678.90");
    t.扣计次次数 = 5;
    t.销售利润 = yuan("100.00");
    t.退货总数 = 2;
    t.退货总额 = yuan("198.00");
    t.现金退还金额 = yuan("198.00");
    t.减少利润 = yuan("1334.50");
    t.进货总数 = 10;
    t.进货总额 = yuan("23456789.01");
    t.办卡数量 = 3;
    t.办卡押金总额 = yuan("30.00");
    t.充值总额 = yuan("5000.00");
    // With 日常收入 at 200.00, this net of -300.00 shows as 500.00 of 日常支出.
    t.汇总金额 = yuan("-300.00");
    t.日常收入 = yuan("200.00");
    // Figures left unset show as zero. 现金合计 -13452257.01 is 9999802.00 cash after returns, less
    // 23456789.01 of purchases, plus 30.00, 5000.00 and -300.00. Adding 2345678.90 by card gives
    // 合计金额 -11106578.11.
    return t;
}

QByteArray receipt(int paperMm)
{
    DeviceSettings s;
    s.小票机类型 = QStringLiteral("POS小票机");
    // No paper feed after the text, so the expected bytes end at the last line's CR LF.
    s.小票机走纸行数 = 0;
    s.小票纸宽 = paperMm;
    FundsHeading h;
    h.caption = S("资金信息汇总");
    h.periodTitle = S(">>统计期段:");
    h.lines = {{S("开始日期:"), S("2024-03-01")}, {S("结束日期:"), S("2024-03-31")}, {S("统计店面:"), S("所有店面")}};
    return ReceiptBytes(s, fundsReceiptBody(h, busyMonth(), s.receiptColumns()));
}

QByteArray bytes(const QStringList &lines)
{
    // Four fixed bytes come before the text, and the lines are joined and ended with CR LF. Each
    // Chinese character takes two columns in GBK, which is how the widths below are counted.
    return QByteArray::fromHex("1b400d0a") + ToGbk(lines.join(QStringLiteral("\r\n"))) + QByteArray("\r\n");
}

} // namespace

// Two items share a line from the middle of the paper only when both fit; otherwise each
// takes its own line, so no line passes the paper's width and no amount is cut.
TEST(FundsReceipt, EightDigitAndNegativeTotalsFitBothRolls)
{
    // On 58 mm the middle is column 16. 退货总数:2 takes 10 columns, six spaces bring 退货总额:198.00 to
    // 16, and the line ends at 31. 销售总额:12345678.90 would need 20 columns from 16, 36 in all, so
    // it gets its own line.
    const QStringList narrow{
        sp(15) + S("-") + sp(16),
        sp(7) + S(">> 资金信息汇总 <<"),
        sp(7) + QString(18, QLatin1Char('-')),
        S(">>统计期段:"), S("开始日期:2024-03-01"), S("结束日期:2024-03-31"), S("统计店面:所有店面"),
        S(">>销售资金汇总:"),
        S("1、销售信息:"),
        S("销售总数:1234"), S("销售总额:12345678.90"),
        S("现金支付:10000000.00"), S("卡内支付:2345678.90"),
        S("扣计次数:5"),
        S("2、退货信息:"),
        S("退货总数:2") + sp(6) + S("退货总额:198.00"),
        S("现金退还:198.00") + sp(1) + S("卡内退还:0.00"),
        S("3、汇总信息:"),
        S("实售总数:1232"), S("实售总额:12345480.90"),
        S("现金实付:9999802.00"), S("卡内实付:2345678.90"),
        S("扣计次数:5"), S("利润总额:-1234.50"),
        S(">>其它信息汇总:"),
        S("1、进货信息:"),
        S("进货总数:10"), S("进货总额:23456789.01"),
        S("退货总数:0") + sp(6) + S("退货总额:0.00"),
        S("2、会员信息:"),
        S("办卡数量:3") + sp(6) + S("办卡押金:30.00"),
        S("销卡数量:0") + sp(6) + S("销卡退还:0.00"),
        S("复卡数量:0") + sp(6) + S("复卡收取:0.00"),
        S("充值总额:5000.00"), S("充次总额:0.00"),
        S("3、日常收支:"),
        S("汇总金额:-300.00"), S("日常收入:200.00"),
        S("日常支出:500.00"),
        S("4、盘点信息:"),
        S("盘盈总数:0") + sp(6) + S("盘盈总额:0.00"),
        S("盘亏总数:0") + sp(6) + S("盘亏总额:0.00"),
        S("5、报损信息:"),
        S("报损总数:0") + sp(6) + S("报损总额:0.00"),
        QString(32, QLatin1Char('-')),
        S("合计金额:-11106578.11"),
        S("现金合计:-13452257.01"), S("卡付合计:2345678.90"),
        QString(32, QLatin1Char('-')),
    };
    EXPECT_EQ(receipt(58), bytes(narrow));

    // On 80 mm the middle is column 24. 销售总数:1234 takes 13 columns plus 11 spaces, and
    // 销售总额:12345678.90 then ends at column 44 of 48.
    const QStringList wide{
        sp(23) + S("-") + sp(24),
        sp(15) + S(">> 资金信息汇总 <<"),
        sp(15) + QString(18, QLatin1Char('-')),
        S(">>统计期段:"), S("开始日期:2024-03-01"), S("结束日期:2024-03-31"), S("统计店面:所有店面"),
        S(">>销售资金汇总:"),
        S("1、销售信息:"),
        S("销售总数:1234") + sp(11) + S("销售总额:12345678.90"),
        S("现金支付:10000000.00") + sp(4) + S("卡内支付:2345678.90"),
        S("扣计次数:5"),
        S("2、退货信息:"),
        S("退货总数:2") + sp(14) + S("退货总额:198.00"),
        S("现金退还:198.00") + sp(9) + S("卡内退还:0.00"),
        S("3、汇总信息:"),
        S("实售总数:1232") + sp(11) + S("实售总额:12345480.90"),
        S("现金实付:9999802.00") + sp(5) + S("卡内实付:2345678.90"),
        S("扣计次数:5") + sp(14) + S("利润总额:-1234.50"),
        S(">>其它信息汇总:"),
        S("1、进货信息:"),
        S("进货总数:10") + sp(13) + S("进货总额:23456789.01"),
        S("退货总数:0") + sp(14) + S("退货总额:0.00"),
        S("2、会员信息:"),
        S("办卡数量:3") + sp(14) + S("办卡押金:30.00"),
        S("销卡数量:0") + sp(14) + S("销卡退还:0.00"),
        S("复卡数量:0") + sp(14) + S("复卡收取:0.00"),
        S("充值总额:5000.00") + sp(8) + S("充次总额:0.00"),
        S("3、日常收支:"),
        S("汇总金额:-300.00") + sp(8) + S("日常收入:200.00"),
        S("日常支出:500.00"),
        S("4、盘点信息:"),
        S("盘盈总数:0") + sp(14) + S("盘盈总额:0.00"),
        S("盘亏总数:0") + sp(14) + S("盘亏总额:0.00"),
        S("5、报损信息:"),
        S("报损总数:0") + sp(14) + S("报损总额:0.00"),
        QString(48, QLatin1Char('-')),
        S("合计金额:-11106578.11"),
        S("现金合计:-13452257.01") + sp(3) + S("卡付合计:2345678.90"),
        QString(48, QLatin1Char('-')),
    };
    EXPECT_EQ(receipt(80), bytes(wide));
}
