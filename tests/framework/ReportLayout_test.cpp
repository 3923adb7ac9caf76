/*
 * Checks that ReportLayout::defaultFor builds a printable layout from a source's column names,
 * choosing each column's format and total. It then checks that ReportStore writes an edited layout
 * to a JSON file and merges it back against a later column list. The first test also checks how
 * expandReportText fills headers and footers and how formatReportValue renders values. The second
 * also checks the file name made from the layout name, and that malformed JSON is rejected with an
 * error message.
 */
#include "framework/ReportLayout.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

TEST(ReportLayout, DefaultsFollowColumnTypes)
{
    const ReportLayout l = ReportLayout::defaultFor(QStringLiteral("会员充值信息"), QStringLiteral("会员充值信息"),
                                                    QStringLiteral("会员充值"),
                                                    {QStringLiteral("ID"), QStringLiteral("会员姓名"), QStringLiteral("充值金额"),
                                                     QStringLiteral("充值日期"), QStringLiteral("合计利润"), QStringLiteral("密码")});
    // Six names go in and four come out, so the indexes below are 会员姓名 0, 充值金额 1, 充值日期 2 and 合计利润
    // 3.
    ASSERT_EQ(l.columns.size(), 4); // ID and passwords are never printed
    EXPECT_EQ(l.columns[1].format, ReportColumn::Format::Money);
    EXPECT_TRUE(l.columns[1].total);
    EXPECT_EQ(l.columns[2].format, ReportColumn::Format::Date);
    EXPECT_EQ(l.columns[3].format, ReportColumn::Format::Money); // unknown column, money by its name
    // The header here takes the date in yyyy-MM-dd form, and the footer on the next line takes the
    // page number.
    EXPECT_EQ(expandReportText(l.header, QDate(2024, 2, 29), 3), QStringLiteral("打印日期：2024-02-29"));
    EXPECT_EQ(expandReportText(l.footer, QDate(2024, 2, 29), 3), QStringLiteral("第3页"));
    // A text value "12.5" is read as a number and given two decimals, while the double 3.0 in
    // Number format loses its fraction.
    EXPECT_EQ(formatReportValue(QVariant(QStringLiteral("12.5")), ReportColumn::Format::Money), QStringLiteral("12.50"));
    EXPECT_EQ(formatReportValue(QVariant(3.0), ReportColumn::Format::Number), QStringLiteral("3"));
}

TEST(ReportLayout, StoredLayoutSurvivesAndFollowsSourceColumns)
{
    QTemporaryDir dir;
    ReportStore store(dir.path());
    ReportLayout fallback = ReportLayout::defaultFor(QStringLiteral("日志/报表"), QStringLiteral("操作日志信息"), QStringLiteral("操作日志"),
                                                     {QStringLiteral("操作时间"), QStringLiteral("操作员"), QStringLiteral("事件")});
    ReportLayout edited = fallback;
    edited.title = QStringLiteral("日志 \"改\"");
    // After the swap 事件 leads and 操作时间 is last, and the leading column is then retitled 内容.
    edited.columns.swapItemsAt(0, 2);
    edited.columns[0].title = QStringLiteral("内容");
    edited.landscape = true;
    QString err;
    ASSERT_TRUE(store.save(edited, &err)) << err.toStdString();
    // The slash in the name 日志/报表 comes out as an underscore in the file name.
    EXPECT_TRUE(store.fileFor(fallback.name).endsWith(QStringLiteral("日志_报表.json")));

    // The source lost 操作员 and gained 收银机.
    ReportLayout newer = ReportLayout::defaultFor(fallback.name, fallback.title, QStringLiteral("操作日志"),
                                                  {QStringLiteral("操作时间"), QStringLiteral("收银机"), QStringLiteral("事件")});
    // Stored order wins for fields that still exist (事件, then 操作时间), the dropped 操作员 is left out,
    // and the new 收银机 is appended hidden.
    const ReportLayout loaded = store.load(newer);
    EXPECT_EQ(loaded.title, edited.title);
    EXPECT_TRUE(loaded.landscape);
    ASSERT_EQ(loaded.columns.size(), 3);
    EXPECT_EQ(loaded.columns[0].field, QStringLiteral("事件"));
    EXPECT_EQ(loaded.columns[0].title, QStringLiteral("内容"));
    EXPECT_EQ(loaded.columns[1].field, QStringLiteral("操作时间"));
    EXPECT_EQ(loaded.columns[2].field, QStringLiteral("收银机"));
    EXPECT_FALSE(loaded.columns[2].visible);

    ReportLayout broken;
    // Malformed text returns false and fills err, as the next check demands.
    EXPECT_FALSE(ReportLayout::fromJson("{not json", &broken, &err));
    EXPECT_FALSE(err.isEmpty());
}
