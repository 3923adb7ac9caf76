/*
 * Checks that a 250-row report with a money column is saved as a real PDF of several pages, and
 * that the render statistics report the rows and pages that were actually written.
 */
#include "framework/report/widgets/ReportRenderer.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

// A long list breaks into pages with the totals on the last one, written as a real PDF.
TEST(ReportRenderer, ManyRowsMakeSeveralPdfPages)
{
    QTemporaryDir dir;
    QList<QVariantList> rows;
    // Enough rows that the report is expected to run past two pages.
    for (int i = 0; i < 250; ++i)
        rows << QVariantList{QStringLiteral("会员%1").arg(i), QStringLiteral("1.25")};
    ReportLayout l;
    l.name = QStringLiteral("t");
    l.title = QStringLiteral("测试报表");
    l.columns = {ReportColumn{QStringLiteral("姓名"), QStringLiteral("姓名")},
                 ReportColumn{QStringLiteral("金额"), QStringLiteral("金额"), 10, Qt::AlignRight, ReportColumn::Format::Money, true, true}};
    ReportRowSource src = ReportRowSource::fromRows({QStringLiteral("姓名"), QStringLiteral("金额")}, rows);
    ReportRenderStats stats;
    QString err;
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_TRUE(saveReportPdf(file, l, src, &err, &stats)) << err.toStdString();
    EXPECT_EQ(stats.rows, 250);
    EXPECT_GT(stats.pages, 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Every "/Type /Pages" entry also matches a search for "/Type /Page", so subtracting the two
    // counts leaves only the page objects to compare with stats.pages.
    EXPECT_EQ(pdf.count("/Type /Page") - pdf.count("/Type /Pages"), stats.pages);
}
