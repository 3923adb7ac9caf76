/*
 * Checks that label sheets and single labels carry barcodes an outside decoder reads back, and
 * that barcode sizing snaps to whole printer dots. The sheet test goes through the database: it
 * stores goods, loads them as label goods, writes a PDF with saveLabelsPdf and decodes the pages
 * with pdftoppm and zbarimg. The printer-dot tests paint one label with paintLabel into an image
 * sized in printer dots and decode that, then call encodeBarcode, fitBarcode, crampedBarcodes and
 * autoBarcodeKind directly. Both decode helpers need the external tools on the path.
 */
#include "stock/GoodsFixture.h"
#include "stock/widgets/LabelRenderer.h"
#include "support/TestDb.h"
#include <QDir>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;
using namespace vt::test;

namespace {

// Every barcode zbarimg finds on the pages of a PDF (rendered at 300 dpi), in page order.
QStringList decodePdf(const QString &pdf, QString *problem)
{
    // Both tools are looked up on PATH. Without either, the helper fills *problem and returns
    // nothing, so the caller's assertion on *problem fails with the install hint rather than with
    // an empty code list.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (pdftoppm.isEmpty() || zbarimg.isEmpty()) {
        *problem = QStringLiteral("pdftoppm or zbarimg missing (poppler-utils, zbar-tools)");
        return {};
    }
    const QString dir = QFileInfo(pdf).absolutePath();
    QProcess render;
    // The rendered pages are written beside the PDF, named from the "page" prefix. The caller's
    // folder holds only the PDF, so the page*.png pattern below matches only these pages.
    render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
                            dir + QStringLiteral("/page")});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) {
        *problem = QStringLiteral("pdftoppm failed: ") + QString::fromUtf8(render.readAllStandardError());
        return {};
    }
    // QDir::Name returns the page files in name order, which sets the order of the returned codes.
    QStringList pages = QDir(dir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QStringList codes;
    for (const QString &page : pages) {
        QProcess zbar;
        // All symbologies are switched off and only Code 128 and EAN-13 are switched back on, so a
        // stray match in another symbology cannot add a code. --raw prints the data alone, one
        // symbol per line.
        zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                             QStringLiteral("-Scode128.enable"), QStringLiteral("-Sean13.enable"), dir + QLatin1Char('/') + page});
        // zbarimg's exit status is not read. A page with nothing decoded adds no lines, and the
        // caller's comparison catches the gap.
        zbar.waitForFinished(120000);
        for (const QString &line : QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            codes << line.trimmed();
    }
    return codes;
}

// Parameterised over the dialects by VT_INSTANTIATE_DB_TEST below. The sheet is built from SQLite
// goods, and also from PostgreSQL goods when VT_TEST_PG is set.
class LabelSheet : public DbTest {};

// A sheet of labels written to PDF carries barcodes a scanner reads back as the goods' codes:
// EAN-13 where the barcode is one, Code 128 for other barcodes and for goods without a barcode.
TEST_P(LabelSheet, PdfBarcodesDecodeToTheGoodsCodes)
{
    // The third field is the barcode. It is a valid EAN-13 here, so this label must decode to
    // these 13 digits.
    addGoods(db(), {QStringLiteral("0010001"), QStringLiteral("可口可乐"), QStringLiteral("6901234567892"), {}, {}, false, QStringLiteral("3.5")});
    // A barcode with letters and a slash can only go out as Code 128, and it decodes to itself.
    addGoods(db(), {QStringLiteral("0010002"), QStringLiteral("散装花生"), QStringLiteral("HS-2024/07"), {}, {}, false, QStringLiteral("12")});
    // With no barcode the label falls back to the goods number, which is why 0010003 is expected
    // below.
    addGoods(db(), {QStringLiteral("0010003"), QStringLiteral("自制面包"), QString(), {}, {}, false, QStringLiteral("6")});
    // Twelve digits and a wrong check digit are no EAN-13: they go out as Code 128.
    addGoods(db(), {QStringLiteral("0010004"), QStringLiteral("毛巾"), QStringLiteral("6901234567890"), {}, {}, false, QStringLiteral("9.9")});

    // Two 90 mm labels sit side by side with 5 mm between them, each with an 80 mm by 20 mm
    // barcode. The text lines at index 1 and 2 move to y 33 before problem() checks the layout.
    LabelLayout layout = LabelLayout::defaults();
    layout.columns = 2;
    layout.labelWidth = 90;
    layout.barcodeWidth = 80;
    layout.labelHeight = 40;
    layout.barcodeHeight = 20;
    layout.marginTop = 10;
    layout.marginLeft = 10;
    layout.gapX = 5;
    layout.texts[1].y = 33;
    layout.texts[2].y = 33;
    ASSERT_EQ(layout.problem(), QString());
    // Three per page, so the sheet breaks.
    layout.pageHeight = 10 + 3 * 40 + 5;
    // The page height and column count change only after problem() has passed the two-column
    // layout. With one column, 135 mm holds the 10 mm top margin and three 40 mm rows (130 mm)
    // with 5 mm left over. That is too little for a fourth row, so perPage() is 3.
    layout.columns = 1;
    ASSERT_EQ(layout.perPage(), 3);

    const QStringList numbers{QStringLiteral("0010001"), QStringLiteral("0010002"), QStringLiteral("0010003"), QStringLiteral("0010004")};
    // loadLabelGoods turns the stored goods into what a label prints for this layout. The size
    // check guards the label and page counts that follow.
    const QList<LabelGoods> goods = loadLabelGoods(db(), layout, numbers);
    ASSERT_EQ(goods.size(), 4);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("labels.pdf"));
    QString err;
    LabelRenderStats stats;
    // Written at 203 dpi. Four labels at three per page make two pages: one full page and one
    // holding only the fourth label.
    ASSERT_TRUE(saveLabelsPdf(file, layout, goods, 203, &err, &stats)) << err.toStdString();
    EXPECT_EQ(stats.labels, 4);
    EXPECT_EQ(stats.pages, 2);
    QString problem;
    // A missing tool or a failed render lands in problem and stops the test before the codes are
    // compared.
    const QStringList codes = decodePdf(file, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QStringList expected{QStringLiteral("6901234567892"), QStringLiteral("HS-2024/07"), QStringLiteral("0010003"), QStringLiteral("6901234567890")};
    QStringList got = codes;
    // Both lists are sorted because the decode order across and within pages need not follow the
    // goods order. The failure message still shows the codes in the order they were read.
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected) << codes.join(QLatin1Char(' ')).toStdString();
}

// Instantiates the suite once per entry of dialects(), with test names ending in SQLite or
// PostgreSQL.
VT_INSTANTIATE_DB_TEST(LabelSheet);

// What zbarimg reads in one image, as "TYPE:data" lines.
QStringList decodeImage(const QString &png)
{
    // Unlike decodePdf, a missing zbarimg comes back as a one-line result, so the test's
    // comparison fails and prints the hint.
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return {QStringLiteral("zbarimg missing (zbar-tools)")};
    QProcess zbar;
    // Without --raw each symbol comes out as TYPE:data, which lets the test check the symbology
    // too. EAN-8 and UPC-A are enabled here besides Code 128 and EAN-13.
    zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("-Sdisable"), QStringLiteral("-Scode128.enable"),
                         QStringLiteral("-Sean13.enable"), QStringLiteral("-Sean8.enable"), QStringLiteral("-Supca.enable"), png});
    zbar.waitForFinished(60000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One label as the label printer burns it: one image pixel per printer dot, no grey.
QString printLabel(const LabelLayout &layout, const QString &code, int dpi, const QString &file)
{
    // Dots per millimetre come from dots per inch. At 203 dpi that is about 7.99, so a 90 mm by 30
    // mm label becomes 720 by 240 pixels after rounding up. At 300 dpi it becomes 1063 by 355.
    const double pxPerMm = dpi / 25.4;
    QImage img(int(std::ceil(layout.labelWidth * pxPerMm)), int(std::ceil(layout.labelHeight * pxPerMm)), QImage::Format_RGB32);
    // A Format_RGB32 image starts with undefined pixels, so the label gets a white ground before
    // painting.
    img.fill(Qt::white);
    QPainter p(&img);
    LabelGoods g;
    g.number = QStringLiteral("0010001");
    g.code = code;
    paintLabel(p, layout, g, QPointF(0, 0), pxPerMm, dpi);
    // The painter must end before the image is converted and saved, so that every stroke is in the
    // saved file.
    p.end();
    img.convertToFormat(QImage::Format_Grayscale8).save(file);
    return file;
}

// Seven codes, each printed at 203 and 300 dpi, must each decode to exactly one symbol of the
// expected kind.
TEST(LabelPrinterDots, CodesDecodeAtBothResolutionsInTheirOwnSymbologies)
{
    LabelLayout layout = LabelLayout::defaults();
    // With the text lines removed, the decoder sees only the barcode: 86 mm by 24 mm, set 2 mm in
    // from the label's corner.
    layout.texts.clear();
    layout.labelWidth = 90;
    layout.labelHeight = 30;
    layout.barcodeX = 2;
    layout.barcodeY = 2;
    layout.barcodeWidth = 86;
    layout.barcodeHeight = 24;
    struct Case { QString code; QString decoded; };
    const Case cases[] = {
        {QStringLiteral("SKU-2024/07-SHAMPOO-5A"), QStringLiteral("CODE-128:SKU-2024/07-SHAMPOO-5A")},  // 22 characters
        {QStringLiteral("0010203040506070809010"), QStringLiteral("CODE-128:0010203040506070809010")},        // 22 digits
        {QStringLiteral("6901234567892"), QStringLiteral("EAN-13:6901234567892")},
        {QStringLiteral("96385074"), QStringLiteral("EAN-8:96385074")},
        {QStringLiteral("036000291452"), QStringLiteral("UPC-A:036000291452")},
        {QStringLiteral("12345670"), QStringLiteral("EAN-8:12345670")},
        {QStringLiteral("12345678"), QStringLiteral("CODE-128:12345678")},        // wrong check digit: no EAN-8
    };
    QTemporaryDir dir;
    for (int dpi : {203, 300}) {
        for (const Case &c : cases) {
            // Files are named by dpi and code length, so codes of the same length reuse one file.
            // Each is decoded before the next one overwrites it.
            const QString png = printLabel(layout, c.code, dpi, dir.filePath(QStringLiteral("%1-%2.png").arg(dpi).arg(c.code.size())));
            EXPECT_EQ(decodeImage(png), QStringList{c.decoded}) << dpi << " dpi " << c.code.toStdString();
        }
    }
}

// Modules are whole printer dots: a 22 character code in the default 57.5 mm area gets
// one-dot bars at 203 dpi (1.5 dots unsnapped; warned about) and two-dot bars at 300 dpi.
TEST(LabelPrinterDots, ModulesSnapToDotsAndNarrowAreasAreWarnedAbout)
{
    // At the default 57.5 mm and 203 dpi the area is 459 dots. The 22-character code would get
    // about 1.5 dots per module, which snaps down to 1 and is flagged unreadable. An 86 mm area
    // gives about 687 dots and two-dot modules, and 300 dpi gives about 679 dots and again two.
    const LabelLayout layout = LabelLayout::defaults();
    const BarcodeSymbol longCode = encodeBarcode(QStringLiteral("SKU-2024/07-SHAMPOO-5A"), BarcodeKind::Auto);
    ASSERT_TRUE(longCode.ok());
    EXPECT_EQ(fitBarcode(longCode, layout.barcodeWidth, 203).moduleDots, 1);
    EXPECT_FALSE(fitBarcode(longCode, layout.barcodeWidth, 203).readable);
    EXPECT_EQ(fitBarcode(longCode, 86, 203).moduleDots, 2);
    EXPECT_EQ(fitBarcode(longCode, layout.barcodeWidth, 300).moduleDots, 2);
    const BarcodeSymbol ean = encodeBarcode(QStringLiteral("6901234567892"), BarcodeKind::Auto);
    // 459 dots over 117 modules is about 3.92 dots each; whole dots give 3.
    EXPECT_EQ(fitBarcode(ean, layout.barcodeWidth, 203).moduleDots, 3);   // 117 modules in 459 dots

    LabelGoods a;
    a.number = QStringLiteral("0010001");
    a.code = longCode.data;
    LabelGoods b;
    b.number = QStringLiteral("0010002");
    b.code = ean.data;
    // Goods a is passed twice but yields one warning, and b's EAN-13 fits. So exactly one entry
    // comes back at 203 dpi, and none at 300.
    const QStringList cramped = crampedBarcodes(layout, {a, b, a}, 203);
    ASSERT_EQ(cramped.size(), 1);
    EXPECT_TRUE(cramped.first().startsWith(QStringLiteral("商品0010001：Code 128条码“SKU-2024/07-SHAMPOO-5A”需要")))
        << cramped.first().toStdString();
    EXPECT_TRUE(crampedBarcodes(layout, {a, b}, 300).isEmpty());
    // Code 128 packs two digits into one symbol, which is why the all-digit capacity is twice the
    // character capacity.
    EXPECT_EQ(barcodeCapacityText(layout, 203), QStringLiteral("203dpi下条码区域最多可打印15个字符的Code 128条码（纯数字30位）"));

    // The label printer's symbologies beside Code 128, by their check digits.
    struct KindCase { const char *code; BarcodeKind kind; };
    // Numeric strings of 13, 8 or 12 digits with a correct check digit get their own symbology. A
    // 12-digit string with a wrong check digit, a 7-digit string and a string with a letter all
    // fall back to Code 128.
    const KindCase kinds[] = {{"6901234567892", BarcodeKind::Ean13}, {"96385074", BarcodeKind::Ean8},
                              {"036000291452", BarcodeKind::UpcA},   {"036000291453", BarcodeKind::Code128},
                              {"9638507", BarcodeKind::Code128},     {"A6385074", BarcodeKind::Code128}};
    for (const KindCase &k : kinds)
        EXPECT_EQ(autoBarcodeKind(QString::fromLatin1(k.code)), k.kind) << k.code;
    // Forcing EAN-8 on a code with a bad check digit returns this error text instead of falling
    // back to Code 128.
    EXPECT_EQ(encodeBarcode(QStringLiteral("96385075"), BarcodeKind::Ean8).error,
              QStringLiteral("“96385075”不是有效的EAN-8条码（应为8位数字且校验位正确）"));
}

} // namespace
