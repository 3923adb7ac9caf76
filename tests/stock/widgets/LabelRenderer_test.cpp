#include "stock/GoodsFixture.h"
#include "stock/widgets/LabelRenderer.h"
#include "support/TestDb.h"
#include <QDir>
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
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (pdftoppm.isEmpty() || zbarimg.isEmpty()) {
        *problem = QStringLiteral("pdftoppm or zbarimg missing (poppler-utils, zbar-tools)");
        return {};
    }
    const QString dir = QFileInfo(pdf).absolutePath();
    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
                            dir + QStringLiteral("/page")});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) {
        *problem = QStringLiteral("pdftoppm failed: ") + QString::fromUtf8(render.readAllStandardError());
        return {};
    }
    QStringList pages = QDir(dir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QStringList codes;
    for (const QString &page : pages) {
        QProcess zbar;
        zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                             QStringLiteral("-Scode128.enable"), QStringLiteral("-Sean13.enable"), dir + QLatin1Char('/') + page});
        zbar.waitForFinished(120000);
        for (const QString &line : QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            codes << line.trimmed();
    }
    return codes;
}

class LabelSheet : public DbTest {};

// A sheet of labels written to PDF carries barcodes a scanner reads back as the goods' codes:
// EAN-13 where the barcode is one, Code 128 for other barcodes and for goods without a barcode.
TEST_P(LabelSheet, PdfBarcodesDecodeToTheGoodsCodes)
{
    addGoods(db(), {QStringLiteral("0010001"), QStringLiteral("可口可乐"), QStringLiteral("6901234567892"), {}, {}, false, QStringLiteral("3.5")});
    addGoods(db(), {QStringLiteral("0010002"), QStringLiteral("散装花生"), QStringLiteral("HS-2024/07"), {}, {}, false, QStringLiteral("12")});
    addGoods(db(), {QStringLiteral("0010003"), QStringLiteral("自制面包"), QString(), {}, {}, false, QStringLiteral("6")});
    // Twelve digits and a wrong check digit are no EAN-13: they go out as Code 128.
    addGoods(db(), {QStringLiteral("0010004"), QStringLiteral("毛巾"), QStringLiteral("6901234567890"), {}, {}, false, QStringLiteral("9.9")});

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
    layout.columns = 1;
    ASSERT_EQ(layout.perPage(), 3);

    const QStringList numbers{QStringLiteral("0010001"), QStringLiteral("0010002"), QStringLiteral("0010003"), QStringLiteral("0010004")};
    const QList<LabelGoods> goods = loadLabelGoods(db(), layout, numbers);
    ASSERT_EQ(goods.size(), 4);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("labels.pdf"));
    QString err;
    LabelRenderStats stats;
    ASSERT_TRUE(saveLabelsPdf(file, layout, goods, &err, &stats)) << err.toStdString();
    EXPECT_EQ(stats.labels, 4);
    EXPECT_EQ(stats.pages, 2);
    QString problem;
    const QStringList codes = decodePdf(file, &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QStringList expected{QStringLiteral("6901234567892"), QStringLiteral("HS-2024/07"), QStringLiteral("0010003"), QStringLiteral("6901234567890")};
    QStringList got = codes;
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected) << codes.join(QLatin1Char(' ')).toStdString();
}

VT_INSTANTIATE_DB_TEST(LabelSheet);

} // namespace
