/*
 * Checks the shop data exchange end to end: a source shop on its own SQLite module exports a March
 * 2024 period to an Excel workbook, and the fixture's database imports it. The seeded members,
 * sales and cancellation sit both inside and just outside the period, so the counts after import
 * show which rows the period filter kept. A second test builds a workbook whose member sheet lacks
 * a column and expects the import to undo every sheet. It then checks the messages for an empty
 * path, a missing file, an unreadable file and incomplete export settings.
 */
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/ExcelExport.h"
#include "framework/ExcelSource.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "maintenance/Exchange.h"
#include "support/TestDb.h"
#include <QDir>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// One shop (SQLite) exports a period; another shop of either database kind imports it.
class ExchangeDb : public test::DbTest {
protected:
    void SetUp() override
    {
        // Base setup runs first so the importing module exists before both modules log in as
        // admin.
        test::DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        ASSERT_TRUE(Login(shop(), schema::kAdminName, QString()).ok);
        // The export folder lives under the source module's scratch folder, which belongs to this
        // fixture instance.
        folder = m_source.scratch.folder() + QStringLiteral("/导出");
        QDir().mkpath(folder);
    }
    // shop() and sdb() are the exporting side; dm() and db() from the base fixture are the
    // importing side.
    TDM &shop() { return *m_source.dm; }
    Database &sdb() { return m_source.db(); }
    // Returns the single scalar value as an int, used for count(*) queries.
    static int count(Database &db, const QString &sql) { return db.scalar(sql).toInt(); }
    void seedShop()
    {
        Database &d = sdb();
        auto member = [&](const QString &no, const QString &name, const QString &date) {
            // Both members belong to shop 0002 and hold 123.45, stored as 12345 cents; only the
            // registration date separates them relative to the period.
            d.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,登记日期,卡内金额) VALUES (?,?,?,'0002','储值卡',?,?)"),
                  {no, no, name, date, Money::fromCents(12345).toVariant()});
        };
        member(QStringLiteral("0002M1"), QStringLiteral("张三"), QStringLiteral("2024-03-05"));
        member(QStringLiteral("0002M2"), QStringLiteral("李四"), QStringLiteral("2024-01-05"));   // before the period
        // Registered on 2024-03-02, inside the exported period.
        d.run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,登记日期,零售价) VALUES ('G1','苹果','2024-03-02',3.5)"));
        auto sale = [&](const QString &no, const QString &when) {
            // Each sale has a 19.99 receivable and two lines of 2 × 3.50 with amounts 7.00 and
            // 7.01, so the imported S1 lines must sum to 14.01, which exposes a dropped line or a
            // rounding loss.
            d.run(QStringLiteral("INSERT INTO 销售单 (单号,开单时间,店号,会员姓名,应收金额) VALUES (?,?,'0002','张三',?)"),
                  {no, when, Money::fromCents(1999).toVariant()});
            for (int i = 0; i < 2; ++i)
                d.run(QStringLiteral("INSERT INTO 销售单信息 (销售单号,销售时间,商品编号,商品名称,数量,单价,合计金额) "
                                     "VALUES (?,?,'G1','苹果',2,?,?)"),
                      {no, when, Money::fromCents(350).toVariant(), Money::fromCents(700 + i).toVariant()});
        };
        // S1 is the last second of March and S0 the first second of April, so only S1 falls in the
        // period.
        sale(QStringLiteral("S1"), QStringLiteral("2024-03-31 23:59:59"));
        sale(QStringLiteral("S0"), QStringLiteral("2024-04-01 00:00:00"));
        // Cancelled before the period, restored inside it: exported.
        d.run(QStringLiteral("INSERT INTO 会员注销信息 (店号,会员编号,会员姓名,注销日期,是否恢复,恢复日期) "
                             "VALUES ('0002','0002M2','李四','2024-01-10',?,'2024-03-10')"),
              {true});
    }
    ExchangeExportResult exportAll()
    {
        // The last date names the output file; the test expects 20240402数据.xlsx.
        return ExportExchange(shop(), {QDate(2024, 3, 1), QDate(2024, 3, 31), folder, ExchangeTables(), QDate(2024, 4, 2)});
    }
    test::TestModule m_source{DbKind::Sqlite};
    QString folder;
};

TEST_P(ExchangeDb, PeriodRoundTripsToAnotherShop)
{
    seedShop();
    const ExchangeExportResult ex = exportAll();
    ASSERT_TRUE(ex) << ex.status.message.toStdString();
    EXPECT_TRUE(ex.file.endsWith(QStringLiteral("/20240402数据.xlsx")));
    QString message;
    const QStringList sheets = ExchangeSheets(ex.file, &message);
    // Every exchange table gets a sheet of the same name.
    ASSERT_EQ(sheets, ExchangeTables()) << message.toStdString();
    EXPECT_EQ(ExchangeTableForSheet(QStringLiteral("销售单信息")), QStringLiteral("销售单信息"));

    // The import date given here appears in the log event checked below.
    const OpResult r = ImportExchange(dm(), {ex.file, sheets, QDate(2024, 4, 3)});
    ASSERT_TRUE(r) << r.message.toStdString();
    EXPECT_EQ(r.message, kMsgImportDone);
    Database &t = db();
    // Only 0002M1 arrives among shop 0002's members, because 0002M2 registered in January; its
    // cancellation row, restored in March, is still imported.
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 店号='0002'")), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT 姓名 FROM 会员档案 WHERE 编号='0002M1'")).toString(), QStringLiteral("张三"));
    EXPECT_EQ(Money::fromVariant(t.scalar(QStringLiteral("SELECT 卡内金额 FROM 会员档案 WHERE 编号='0002M1'"))).toString(),
              QStringLiteral("123.45"));
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 商品档案 WHERE 编号='G1'")), 1);
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 销售单")), 1);
    EXPECT_EQ(variantToDateTime(t.scalar(QStringLiteral("SELECT 开单时间 FROM 销售单 WHERE 单号='S1'"))),
              QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    EXPECT_EQ(Money::fromVariant(t.scalar(QStringLiteral("SELECT sum(合计金额) FROM 销售单信息 WHERE 销售单号='S1'"))).toString(),
              QStringLiteral("14.01"));
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 销售单信息")), 2);
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 会员注销信息 WHERE 会员编号='0002M2'")), 1);
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件='数据导入：导入(2024-04-03)'")), 1);
    EXPECT_FALSE(ReadExchangeState(dm()).lastImport.isNull());
    // The source side logs the export together with the period it covered.
    EXPECT_EQ(count(sdb(), QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件='数据导出：统计日期(2024-03-01 - 2024-03-31)'")), 1);

    // Importing again updates goods and members by their keys instead of doubling them.
    ASSERT_TRUE(ImportExchange(dm(), {ex.file, {QStringLiteral("商品档案"), QStringLiteral("会员档案")}}));
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 会员档案 WHERE 店号='0002'")), 1);
    EXPECT_EQ(count(t, QStringLiteral("SELECT count(*) FROM 商品档案 WHERE 编号='G1'")), 1);
}

// A workbook whose member sheet lacks a key column is refused whole: the sheet imported
// before it is undone too.
TEST_P(ExchangeDb, BadWorkbookChangesNothing)
{
    seedShop();
    const QString file = folder + QStringLiteral("/坏.xlsx");
    // Both exports write the same file; the member sheet holds only 编号 and 卡号, so 姓名 is missing,
    // and the failed import names it in its message.
    SqlRowSource sales(sdb(), QStringLiteral("SELECT * FROM 销售单"));
    ASSERT_TRUE(ExportToExcel(sales, {file, {}, {}, QStringLiteral("销售单"), false}));
    SqlRowSource members(sdb(), QStringLiteral("SELECT 编号, 卡号 FROM 会员档案"));
    ASSERT_TRUE(ExportToExcel(members, {file, {}, {}, QStringLiteral("会员档案"), true}));
    // Counted before the import, so the comparison below shows that no member rows remain from the
    // failed attempt.
    const int before = count(db(), QStringLiteral("SELECT count(*) FROM 会员档案"));

    const OpResult r = ImportExchange(dm(), {file, {QStringLiteral("销售单"), QStringLiteral("会员档案")}});
    EXPECT_FALSE(r);
    EXPECT_TRUE(r.message.contains(QStringLiteral("姓名"))) << r.message.toStdString();
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM 销售单")), 0);
    EXPECT_EQ(count(db(), QStringLiteral("SELECT count(*) FROM 会员档案")), before);

    // An empty expected message means only the failure is checked, because the junk file's error
    // text is not fixed by the test.
    struct Case {
        QString file, expected;
    };
    QFile junk(folder + QStringLiteral("/junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no workbook");
    junk.close();
    for (const Case &c : {Case{QString(), kMsgImportNoFile}, Case{folder + QStringLiteral("/无.xlsx"), kMsgImportFileMissing},
                          Case{junk.fileName(), QString()}}) {
        const OpResult bad = ImportExchange(dm(), {c.file, {QStringLiteral("销售单")}});
        EXPECT_FALSE(bad);
        if (!c.expected.isEmpty())
            EXPECT_EQ(bad.message, c.expected);
    }
    // Export rejects an empty folder and a null start date, each with its own message.
    EXPECT_EQ(ExportExchange(shop(), {QDate(2024, 3, 1), QDate(2024, 3, 31), QString(), ExchangeTables()}).status.message,
              kMsgExportNoPath);
    EXPECT_EQ(ExportExchange(shop(), {QDate(), QDate(2024, 3, 31), folder, ExchangeTables()}).status.message,
              kMsgExportNoDates);
}

VT_INSTANTIATE_DB_TEST(ExchangeDb);

} // namespace
