/*
 * Prints sale and return receipts and compares the exact output. On the port path the output is
 * written to a temporary file named as the port and read back as bytes: a fixed four-byte prefix,
 * the GBK lines joined by CRLF, a closing CRLF, then "\r\r\n" per feed line. On the system-printer
 * path a TextPrinter backend is installed with SetSystemPrinterBackend, collects the text, and is
 * removed again. Widths are counted in GBK columns, 32 for the narrow roll and 48 for the wide
 * one. The eight-digit tests build the body with SaleReceiptBody or ReturnReceiptBody and frame it
 * with ReceiptBytes directly.
 */
#include "sales/SaleReceipt.h"
#include "devices/GbkText.h"
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Dereferences the parse result without checking it, so each literal must be one Money::parse
// accepts.
Money yuan(const char *t) { return *Money::parse(QString::fromUtf8(t)); }

// Passes "-" as the rate so MakeLine derives it from the amounts; the line takes no counts and is
// no gift.
SaleLine line(const QString &name, const char *retail, const char *price, const char *qty)
{
    GoodsItem g;
    g.number = QStringLiteral("G");
    g.name = name;
    g.retail = yuan(retail);
    return MakeLine(g, yuan(price), QStringLiteral("-"), *Quantity::parse(QString::fromUtf8(qty)), 0, false);
}

// The goods come to 2 × 3.50 + 1.5 × 12.00 = 25.00 against a retail of 7.00 + 24.00 = 31.00, which
// the receipt prints as 81%. A member pays 10.00 cash plus 15.00 from the card, leaving 85.00 of
// 100.00. A walk-in has no card, so 10.00 against 25.00 leaves a change of -15.00.
SaleRecord record(bool walkIn)
{
    SaleRecord r;
    r.number = QStringLiteral("NO.0001003240305143000");
    r.time = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15));
    r.till = QStringLiteral("003");
    r.member.number = QStringLiteral("M1");
    r.member.card = walkIn ? QString() : QStringLiteral("K001");
    r.member.name = walkIn ? QStringLiteral("无卡会员") : QStringLiteral("张三");
    r.member.type = walkIn ? QStringLiteral("无卡会员") : QStringLiteral("储值卡");
    r.member.level = walkIn ? QStringLiteral("无卡会员") : QStringLiteral("金卡");
    r.lines = {line(QStringLiteral("可口可乐330ml"), "3.50", "3.50", "2"),
               line(QStringLiteral("超长的商品名称超长的商品名称"), "16.00", "12.00", "1.5")};
    // 3.5 is the sum of the two line quantities, 2 and 1.5.
    r.quantity = *Quantity::parse(QStringLiteral("3.5"));
    r.total = yuan("25.00");
    r.balanceBefore = walkIn ? Money() : yuan("100.00");
    r.countsBefore = walkIn ? 0 : 3;
    r.cash = yuan("10.00");
    r.card = walkIn ? Money() : yuan("15.00");
    r.change = walkIn ? yuan("-15.00") : Money();
    r.remark = QStringLiteral("谢谢");
    return r;
}

// Settings with the receipt printer switched on, one copy, two feed lines, one title and one
// footer. The type picks the port path or the system printer, and the port is where the port path
// writes.
DeviceSettings printer(const QString &type, const QString &port)
{
    DeviceSettings s;
    s.是否有小票机 = true;
    s.小票机类型 = type;
    s.小票打印机端口 = port;
    s.小票打印份数 = 1;
    s.小票机走纸行数 = 2;
    s.小票标题1 = QStringLiteral("维拓超市");
    s.小票脚注1 = QStringLiteral("欢迎再次光临");
    return s;
}

// The system printer path as text: each PrintText in order, "\n" for each NewLine.
class TextPrinter : public SystemPrinterBackend {
public:
    // Everything any output from begin has written, in order.
    QString printed;
    QStringList printerNames() const override { return {QStringLiteral("小票机")}; }
    // The width and copy arguments are ignored. Each output writes into printed through a raw
    // pointer, so the backend must outlive it.
    std::unique_ptr<ReceiptOutput> begin(int, int, QString *) override
    {
        struct Out : ReceiptOutput {
            QString *sink;
            ReceiptPath path() const override { return ReceiptPath::SystemPrinter; }
            void text(const QString &t) override { *sink += t; }
            void newLine() override { *sink += QLatin1Char('\n'); }
            // Writes the requested feed lines, then a two-space line and an "<end>" marker, so the
            // expected text shows both the feed count and the close.
            bool finish(int feedLines) override
            {
                for (int i = 0; i < feedLines; ++i)
                    newLine();
                text(QStringLiteral("  "));
                newLine();
                *sink += QStringLiteral("<end>");
                // Reports success, so PrintSaleReceipt's result depends only on its own checks.
                return true;
            }
        };
        auto out = std::make_unique<Out>();
        out->sink = &printed;
        return out;
    }
};

// Padding, counted one column per space.
QString sp(int n) { return QString(n, QLatin1Char(' ')); }
QString dashes(int n) { return QString(n, QLatin1Char('-')); }

} // namespace

TEST(SaleReceipt, PortBytesOfAMemberSale)
{
    // Creates an application object once per run if none exists. argc and argv are static because
    // QCoreApplication keeps references to them; the object is never deleted and lasts for the
    // rest of the run.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vt_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    // The port file lives in a temporary directory, which is removed when the test ends.
    QTemporaryDir dir;
    const DeviceSettings s = printer(QStringLiteral("POS小票机"), dir.filePath(QStringLiteral("receipt.prn")));
    // Each header pair's second field starts at column 18. The goods columns are 19 for the name,
    // 4 for the quantity and 8 for the price, 31 in all.
    ASSERT_TRUE(PrintSaleReceipt(s, record(false)).ok);

    // Widths count GBK columns: a Chinese character takes two.
    const QStringList lines{
        sp(12) + QStringLiteral("维拓超市") + sp(12),
        sp(6) + dashes(20) + sp(6),                           // 32 div 2 + 4 dashes
        QStringLiteral("卡号:K001") + sp(9) + QStringLiteral("姓名:张三"),
        QStringLiteral("类型:储值卡") + sp(7) + QStringLiteral("级别:金卡"),
        QStringLiteral("时间:2024-03-05 14:30:15 POS:003"),
        QStringLiteral("单号:NO.0001003240305143000"),
        dashes(32),
        QStringLiteral("品称") + sp(15) + QStringLiteral("数量") + sp(2) + QStringLiteral("单价") + sp(2),
        QStringLiteral("可口可乐330ml") + sp(6) + QStringLiteral(" 2  ") + QStringLiteral("  3.50  "),
        // cut at 19 columns: the tenth character would straddle the cut and becomes a blank
        QStringLiteral("超长的商品名称超长") + sp(1) + QStringLiteral("1.5 ") + QStringLiteral(" 12.00  "),
        dashes(32),
        QStringLiteral("总数:3.5 合计:31.00 折扣:81%"),
        QStringLiteral("应付总额:25.00") + sp(2) + QStringLiteral("现金实付:10.00"),
        QStringLiteral("卡内实付:15.00") + sp(2) + QStringLiteral("找零金额:0.00"),
        dashes(32),
        QStringLiteral("卡内原余额:100.00") + sp(3) + QStringLiteral("现余:85.00"),
        QStringLiteral("卡内原余次:3") + sp(8) + QStringLiteral("现余:3"),
        dashes(32),
        QStringLiteral("备注:谢谢"),
        dashes(32),
        sp(10) + QStringLiteral("欢迎再次光临") + sp(10),
    };
    // The trailing "\r\r\n\r\r\n" is the two feed lines set by printer().
    const QByteArray expected = QByteArray::fromHex("1b400d0a") + ToGbk(lines.join(QStringLiteral("\r\n"))) +
                                QByteArray("\r\n") + QByteArray("\r\r\n\r\r\n");
    QFile f(s.小票打印机端口);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
}

// The backend must be installed before printing and is reset to nullptr afterwards so later tests
// use no stub.
TEST(SaleReceipt, SystemPrinterColumnsAndWalkIn)
{
    auto backend = std::make_shared<TextPrinter>();
    SetSystemPrinterBackend(backend);
    const DeviceSettings s = printer(QStringLiteral("普通打印机"), QString());
    // On this path the second field of a header pair starts at column 19 and of an amount pair at
    // 20. The goods columns are 22, 5 and 12, so goods lines reach 39 columns. Names are cut to
    // eleven characters with no blank.
    ASSERT_TRUE(PrintSaleReceipt(s, record(true)).ok);
    SetSystemPrinterBackend(nullptr);

    // The walk-in's receipt has no balance block; the columns are the printer path's.
    const QStringList lines{
        sp(12) + QStringLiteral("维拓超市") + sp(12),
        dashes(32),                                           // 32 + 2 would not fit: 32
        QStringLiteral("卡号:") + sp(14) + QStringLiteral("姓名:无卡会员"),
        QStringLiteral("类型:无卡会员") + sp(6) + QStringLiteral("级别:无卡会员"),
        QStringLiteral("时间:2024-03-05 14:30:15 POS:003"),
        QStringLiteral("单号:NO.0001003240305143000"),
        dashes(32),
        QStringLiteral("品称") + sp(18) + QStringLiteral("数量") + sp(1) + sp(4) + QStringLiteral("单价") + sp(4),
        QStringLiteral("可口可乐330ml") + sp(9) + QStringLiteral("  2  ") + sp(4) + QStringLiteral("3.50") + sp(4),
        QStringLiteral("超长的商品名称超长的商") + QStringLiteral(" 1.5 ") + sp(3) + QStringLiteral("12.00") + sp(4),
        dashes(32),
        QStringLiteral("总数:3.5  合计:31.00  折扣:81%"),
        QStringLiteral("应付总额:25.00") + sp(6) + QStringLiteral("现金实付:10.00"),
        QStringLiteral("卡内实付:0.00") + sp(7) + QStringLiteral("找零金额:-15.00"),
        dashes(32),
        QStringLiteral("备注:谢谢"),
        dashes(32),
        sp(10) + QStringLiteral("欢迎再次光临") + sp(10),
        QString(), QString(),                                 // two feed lines
        QStringLiteral("  "),
        QStringLiteral("<end>"),
    };
    // The backend joins with "\n" only, with no GBK or CRLF, so the expected lines are joined the
    // same way.
    EXPECT_EQ(backend->printed, lines.join(QLatin1Char('\n')));
}

// The return receipt: the sale receipt's frame and goods lines, then totals and refunds;
// the balance line shows the card refund added.
TEST(SaleReceipt, PortBytesOfAReturn)
{
    // Same one-time application set-up as the sale test, skipped when one already exists.
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "vt_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QTemporaryDir dir;
    const DeviceSettings s = printer(QStringLiteral("POS小票机"), dir.filePath(QStringLiteral("return.prn")));
    const SaleRecord sale = record(false);
    ReturnRecord r;
    r.number = sale.number;
    r.time = sale.time;
    r.till = sale.till;
    r.member = sale.member;
    // Only the first sale line is returned: 2 × 3.50 = 7.00, refunded as 2.00 cash and 5.00 to the
    // card.
    r.lines = {sale.lines.first()};
    r.quantity = Quantity::whole(2);
    r.total = yuan("7.00");
    r.balanceBefore = yuan("100.00");
    r.cash = yuan("2.00");
    r.card = yuan("5.00");
    r.remark = QStringLiteral("破损");
    // A return adds the card refund to the balance, 100.00 + 5.00 = 105.00. It prints no counts
    // line.
    ASSERT_TRUE(PrintReturnReceipt(s, r).ok);

    const QStringList lines{
        sp(12) + QStringLiteral("维拓超市") + sp(12),
        sp(6) + dashes(20) + sp(6),
        QStringLiteral("卡号:K001") + sp(9) + QStringLiteral("姓名:张三"),
        QStringLiteral("类型:储值卡") + sp(7) + QStringLiteral("级别:金卡"),
        QStringLiteral("时间:2024-03-05 14:30:15 POS:003"),
        QStringLiteral("单号:NO.0001003240305143000"),
        dashes(32),
        QStringLiteral("品称") + sp(15) + QStringLiteral("数量") + sp(2) + QStringLiteral("单价") + sp(2),
        QStringLiteral("可口可乐330ml") + sp(6) + QStringLiteral(" 2  ") + QStringLiteral("  3.50  "),
        dashes(32),
        QStringLiteral("合计总数:2") + sp(6) + QStringLiteral("合计总额:7.00"),
        QStringLiteral("现金退还:2.00") + sp(3) + QStringLiteral("卡内退还:5.00"),
        dashes(32),
        QStringLiteral("卡内原余额:100.00") + sp(3) + QStringLiteral("现余:105.00"),
        dashes(32),
        QStringLiteral("备注:破损"),
        dashes(32),
        sp(10) + QStringLiteral("欢迎再次光临") + sp(10),
    };
    // The same prefix, CRLF joins and two feed lines as the sale receipt.
    const QByteArray expected = QByteArray::fromHex("1b400d0a") + ToGbk(lines.join(QStringLiteral("\r\n"))) +
                                QByteArray("\r\n") + QByteArray("\r\r\n\r\r\n");
    QFile f(s.小票打印机端口);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), expected);
}

namespace {

// Eight-digit amounts and a card balance driven below zero: nothing may be cut.
SaleRecord bigSale()
{
    // 12345678.90 + 2 × 3.50 = 12345685.90, of which the card pays 12345585.90 from a balance of
    // 100.00, leaving -12345485.90.
    SaleRecord r = record(false);
    r.lines = {line(QStringLiteral("足金摆件"), "12345678.90", "12345678.90", "1"),
               line(QStringLiteral("可口可乐330ml"), "3.50", "3.50", "2")};
    r.quantity = Quantity::whole(3);
    r.total = yuan("12345685.90");
    r.balanceBefore = yuan("100.00");
    r.countsBefore = 0;
    r.cash = yuan("100.00");
    r.card = yuan("12345585.90");
    r.change = Money();
    return r;
}

// Port bytes with no feed lines, for settings whose feed count is 0.
QByteArray portBytes(const QStringList &lines)
{
    return QByteArray::fromHex("1b400d0a") + ToGbk(lines.join(QStringLiteral("\r\n"))) + QByteArray("\r\n");
}

} // namespace

TEST(SaleReceipt, EightDigitAndNegativeAmountsPrintWholeOnBothRolls)
{
    DeviceSettings s = printer(QStringLiteral("POS小票机"), QString());
    // No feed lines, so portBytes can build the expected bytes.
    s.小票机走纸行数 = 0;
    const QStringList narrow{
        sp(12) + QStringLiteral("维拓超市") + sp(12),
        sp(6) + dashes(20) + sp(6),
        QStringLiteral("卡号:K001") + sp(9) + QStringLiteral("姓名:张三"),
        QStringLiteral("类型:储值卡") + sp(7) + QStringLiteral("级别:金卡"),
        QStringLiteral("时间:2024-03-05 14:30:15 POS:003"),
        QStringLiteral("单号:NO.0001003240305143000"),
        dashes(32),
        QStringLiteral("品称") + sp(15) + QStringLiteral("数量") + sp(2) + QStringLiteral("单价") + sp(2),
        // the price is wider than its column: it ends where the price column ends
        QStringLiteral("足金摆件"),
        sp(18) + QStringLiteral("1 12345678.90"),
        QStringLiteral("可口可乐330ml") + sp(6) + QStringLiteral(" 2  ") + QStringLiteral("  3.50  "),
        dashes(32),
        QStringLiteral("总数:3 合计:12345685.90"),
        QStringLiteral("折扣:100%"),
        QStringLiteral("应付总额:12345685.90"),
        QStringLiteral("现金实付:100.00"),
        QStringLiteral("卡内实付:12345585.90"),
        QStringLiteral("找零金额:0.00"),
        dashes(32),
        QStringLiteral("卡内原余额:100.00"),
        QStringLiteral("现余:-12345485.90"),
        QStringLiteral("卡内原余次:0") + sp(8) + QStringLiteral("现余:0"),
        dashes(32),
        QStringLiteral("备注:谢谢"),
        dashes(32),
        sp(10) + QStringLiteral("欢迎再次光临") + sp(10),
    };
    // The body is built without a width here, and the result matches the 32-column roll. On
    // failure the GBK text is decoded for the message.
    const QByteArray narrowBytes = ReceiptBytes(s, SaleReceiptBody(bigSale(), ReceiptPath::Port), SaleReceiptOptions());
    EXPECT_EQ(narrowBytes, portBytes(narrow)) << FromGbk(narrowBytes).toStdString();

    // The wide run sets both the paper-width setting and a body width of 48.
    s.小票纸宽 = 80;
    const QStringList wide{
        sp(20) + QStringLiteral("维拓超市") + sp(20),
        sp(10) + dashes(28) + sp(10),                          // 48 div 2 + 4 dashes
        QStringLiteral("卡号:K001") + sp(17) + QStringLiteral("姓名:张三"),
        QStringLiteral("类型:储值卡") + sp(15) + QStringLiteral("级别:金卡"),
        QStringLiteral("时间:2024-03-05 14:30:15 POS:003"),
        QStringLiteral("单号:NO.0001003240305143000"),
        dashes(48),
        QStringLiteral("品称") + sp(24) + sp(2) + QStringLiteral("数量") + sp(2) + sp(4) + QStringLiteral("单价") + sp(4),
        QStringLiteral("足金摆件") + sp(20) + sp(3) + QStringLiteral("1") + sp(4) + QStringLiteral("12345678.90") + sp(1),
        QStringLiteral("可口可乐330ml") + sp(15) + sp(3) + QStringLiteral("2") + sp(4) + sp(4) + QStringLiteral("3.50") + sp(4),
        dashes(48),
        QStringLiteral("总数:3  合计:12345685.90  折扣:100%"),
        QStringLiteral("应付总额:12345685.90") + sp(4) + QStringLiteral("现金实付:100.00"),
        QStringLiteral("卡内实付:12345585.90") + sp(4) + QStringLiteral("找零金额:0.00"),
        dashes(48),
        QStringLiteral("卡内原余额:100.00") + sp(11) + QStringLiteral("现余:-12345485.90"),
        QStringLiteral("卡内原余次:0") + sp(16) + QStringLiteral("现余:0"),
        dashes(48),
        QStringLiteral("备注:谢谢"),
        dashes(48),
        sp(18) + QStringLiteral("欢迎再次光临") + sp(18),
    };
    // At 48 columns the goods columns are 28, 8 and 12, and every amount pair fits side by side:
    // the second field sits at column 24, the balance field at 28.
    const QByteArray wideBytes = ReceiptBytes(s, SaleReceiptBody(bigSale(), ReceiptPath::Port, 48), SaleReceiptOptions());
    EXPECT_EQ(wideBytes, portBytes(wide)) << FromGbk(wideBytes).toStdString();
}

// A refund of eight digits and a negative card refund (a correction) on both rolls.
TEST(SaleReceipt, ReturnReceiptOfEightDigitsOnBothRolls)
{
    // The base sale is bigSale, so the balance before the return is already negative.
    const SaleRecord sale = bigSale();
    ReturnRecord r;
    r.number = sale.number;
    r.time = sale.time;
    r.till = sale.till;
    r.member = sale.member;
    r.lines = {sale.lines.first()};
    r.quantity = Quantity::whole(1);
    r.total = yuan("12345678.90");
    // The card refund of -100.00 takes the balance from -12345485.90 to -12345585.90.
    r.balanceBefore = yuan("-12345485.90");
    r.cash = yuan("12345778.90");
    r.card = yuan("-100.00");
    r.remark = QString();
    DeviceSettings s = printer(QStringLiteral("POS小票机"), QString());
    s.小票机走纸行数 = 0;
    // Title and footer are cleared, and only the tail is compared, so the header lines do not
    // matter here.
    s.小票标题1.clear();
    s.小票脚注1.clear();
    const QStringList narrowTail{
        dashes(32),
        QStringLiteral("合计总数:1"),
        QStringLiteral("合计总额:12345678.90"),
        QStringLiteral("现金退还:12345778.90"),
        QStringLiteral("卡内退还:-100.00"),
        dashes(32),
        QStringLiteral("卡内原余额:-12345485.90"),
        QStringLiteral("现余:-12345585.90"),
        dashes(32),
        QStringLiteral("备注:"),
        dashes(32),
    };
    // On the narrow roll each total and refund sits on its own line. An empty remark still prints
    // its label.
    const QString narrow = FromGbk(ReceiptBytes(s, ReturnReceiptBody(r, ReceiptPath::Port), SaleReceiptOptions()));
    EXPECT_TRUE(narrow.endsWith(narrowTail.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) << narrow.toStdString();
    s.小票纸宽 = 80;
    const QStringList wideTail{
        dashes(48),
        QStringLiteral("合计总数:1") + sp(14) + QStringLiteral("合计总额:12345678.90"),
        QStringLiteral("现金退还:12345778.90") + sp(4) + QStringLiteral("卡内退还:-100.00"),
        dashes(48),
        QStringLiteral("卡内原余额:-12345485.90") + sp(5) + QStringLiteral("现余:-12345585.90"),
        dashes(48),
        QStringLiteral("备注:"),
        dashes(48),
    };
    const QString wide = FromGbk(ReceiptBytes(s, ReturnReceiptBody(r, ReceiptPath::Port, 48), SaleReceiptOptions()));
    EXPECT_TRUE(wide.endsWith(wideTail.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) << wide.toStdString();
    // No line of the wide receipt may exceed 48 GBK columns, where each Chinese character counts
    // two.
    for (const QString &l : wide.split(QStringLiteral("\r\n")))
        EXPECT_LE(GbkLength(l), 48) << l.toStdString();
}
