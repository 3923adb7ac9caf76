/*
 * Builds once per engine, and keeps, the member database the benchmarks read. memberFile makes a
 * File holding a temporary folder, connection settings and an open TDM: the program's own start
 * (File::start) creates the database, fill writes kMembers rows by bulk inserts, then the program
 * is started again on the filled data. Files live in a static map emptied through atTeardown while
 * Qt still exists; each File's destructor closes its module before dropping its PostgreSQL schema,
 * or keeps it under VT_BENCH_KEEP. memberNo, cardNo and isPlainStoredValue give benchmarks, by
 * index, the same keys and member kinds fill wrote.
 */
#include "MemberFile.h"
#include "BenchDb.h"
#include "app/DataFolder.h"
#include "app/Initializer.h"
#include "framework/ConnectionKeywords.h"
#include <QDate>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace vt::bench {

namespace {

// Any failure while building the data aborts the run with the message on stderr.
[[noreturn]] void die(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::abort();
}

// Read on each call; used both for building and for the admin connection that drops the schema.
ConnectionSettings pgSettings()
{
    return postgresFromKeywords(qEnvironmentVariable("VT_TEST_PG"));
}

struct File {
    QTemporaryDir dir;
    ConnectionSettings settings;
    QString pgSchema;
    std::unique_ptr<TDM> dm;

    ~File()
    {
        // The module is closed first so its connection no longer holds the file or schema the next
        // steps keep or drop.
        dm.reset();
        // VT_BENCH_KEEP: the file stays for a look by hand (its place is printed).
        if (qEnvironmentVariableIsSet("VT_BENCH_KEEP")) {
            dir.setAutoRemove(false);
            std::fprintf(stderr, "member file kept: %s\n",
                         qPrintable(pgSchema.isEmpty() ? settings.sqliteFile : QStringLiteral("schema ") + pgSchema));
            return;
        }
        // Only a schema this File created is dropped; one reused through VT_BENCH_PG_MEMBERS
        // leaves pgSchema empty and stays. Raising client_min_messages hides the notices CASCADE
        // prints for dependent objects.
        if (!pgSchema.isEmpty()) {
            Database admin;
            if (admin.open(pgSettings())) {
                admin.tryExec(QStringLiteral("SET client_min_messages TO warning"));
                admin.tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(pgSchema));
            }
        }
    }

    // Starts the program as a till would: a data folder with a default param.ini, the module
    // opened on settings, then a fixed operator and till number. Dies if opening fails.
    std::unique_ptr<TDM> start()
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        DataFolder folder(data);
        folder.ensureFolders();
        writeDefaultParamIni(folder.paramIni(), nullptr);
        auto m = std::make_unique<TDM>(data);
        m->ini().setPath(folder.paramIni());
        QString err;
        if (!m->openWith(settings, &err))
            die(QStringLiteral("cannot open the member file: ") + err);
        // Set on this connection after opening, so each of its commits waits for the disk.
        if (settings.kind == DbKind::Sqlite)
            m->db().run(QStringLiteral("PRAGMA synchronous=FULL"));
        m->CurrentOperatorName = QStringLiteral("收银员");
        m->CurrentOperatorNo = QStringLiteral("0001");
        m->TillNo = QStringLiteral("001");
        return m;
    }
};

const char *const kLevels[][3] = {{"普通", "0", "999"},      {"银卡", "1000", "4999"},     {"金卡", "5000", "19999"},
                                  {"白金", "20000", "99999"}, {"钻石", "100000", "999999"}};

// Takes the first band whose bounds enclose points, both inclusive. Points between bands get the
// fallback: 4999.5 is above 4999 and below 5000. So do points past 999999, which is where fill's
// 1000000 + i members land.
QString levelFor(double points)
{
    for (const auto &l : kLevels)
        if (points >= QByteArray(l[1]).toDouble() && points <= QByteArray(l[2]).toDouble())
            return QString::fromUtf8(l[0]);
    return QStringLiteral("普通");   // beyond every band: kept
}

void fill(Database &db)
{
    static const QString surnames = QStringLiteral("张王李赵刘陈杨黄吴周徐孙马朱胡郭何高林罗");
    static const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华");
    const QStringList cols = QStringLiteral(
        "编号 卡号 姓名 店号 性别 出生日期 类型 级别 登记日期 操作员 办卡押金 卡内金额 卡内次数 积分 积分余数 "
        "是否根据积分自动升级 是否有期限限制 到期日期 状态 介绍人编号 联系电话 住址 购买数量 购买总额 充值次数 充值总额")
                                 .split(QLatin1Char(' '));
    // With 26 columns, a full batch of 400 rows is one statement of 10 400 placeholders.
    constexpr int kBatch = 400;
    QStringList rowMarks;
    for (int c = 0; c < cols.size(); ++c)
        rowMarks << QStringLiteral("?");
    const QString oneRow = QLatin1Char('(') + rowMarks.join(QLatin1Char(',')) + QLatin1Char(')');
    // Builds one multi-row INSERT with `rows` groups of 26 placeholders.
    auto insertSql = [&](int rows) {
        QStringList all;
        for (int r = 0; r < rows; ++r)
            all << oneRow;
        return QStringLiteral("INSERT INTO 会员档案 (%1) VALUES %2").arg(cols.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
    };

    // The fixed seed repeats names, balances and points on every build; dates still follow today's
    // date.
    QRandomGenerator rng(20240305);
    const QDate today = QDate::currentDate();
    // Level rows and all members go in under one transaction, committed once at the end.
    Transaction tx(db);
    for (const auto &l : kLevels)
        db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES (?,?,?,95)"),
               {QString::fromUtf8(l[0]), QByteArray(l[1]).toInt(), QByteArray(l[2]).toInt()});
    QSqlQuery full = db.query();
    if (!full.prepare(insertSql(kBatch)))
        die(QStringLiteral("prepare failed"));
    QVariantList binds;
    // A full batch reuses the statement prepared once above; a shorter last batch prepares one of
    // its own size. 200000 rows make exactly 500 full batches, so flush(true) finds no rows and
    // returns unless kMembers is not a multiple of 400.
    auto flush = [&](bool last) {
        const int rows = int(binds.size() / cols.size());
        if (rows == 0)
            return;
        QSqlQuery partial = db.query();
        QSqlQuery &q = rows == kBatch ? full : partial;
        if (rows != kBatch && !q.prepare(insertSql(rows)))
            die(QStringLiteral("prepare failed"));
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds.at(i));
        if (!q.exec())
            die(QStringLiteral("fill failed"));
        binds.clear();
        (void)last;
    };
    for (int k = 0; k < kMembers; ++k) {
        // Rows arrive in scattered number order, as after years of edits and imports.
        const int i = int(qint64(k) * 7919 % kMembers);
        // Every 50th member gets points above the top band, so levelFor gives it the fallback; the
        // others draw 0..119999.
        const double points = i % 50 == 0 ? 1000000.0 + i : double(rng.bounded(120000));
        const bool autoLevel = i % 10 != 0;
        // Final digits 3, 6 and 7 mark cards with an expiry spread over 1000 days either side of
        // today. Limited cards already past it become expired. Every index ending 001 of a
        // thousand is set lost, overriding either status.
        const bool limited = i % 10 == 3 || i % 10 == 6 || i % 10 == 7;
        const QDate expiry = today.addDays((qint64(i) * 37) % 2000 - 1000);
        QString status = limited && expiry <= today ? QStringLiteral("已到期") : QStringLiteral("生效中");
        if (i % 1000 == 1)
            status = QStringLiteral("已挂失");
        const QString name = QString(surnames.at(int(rng.bounded(surnames.size())))) +
                             given.at(int(rng.bounded(given.size()))) +
                             (rng.bounded(2) ? QString(given.at(int(rng.bounded(given.size())))) : QString());
        // Binds follow cols order exactly. Members with i % 5 != 0 name member i-1 as introducer,
        // so chains run up to four links: 4, 3, 2, 1, then 0, which has none. Phone numbers repeat
        // every 10000 members.
        binds << memberNo(i) << cardNo(i) << name << QStringLiteral("0001")
              << (i % 2 ? QStringLiteral("男") : QStringLiteral("女")) << dateText(QDate(1960, 1, 1).addDays(i % 15000))
              << (i % 10 == 9 ? QStringLiteral("计次卡") : QStringLiteral("储值卡"))
              << (autoLevel ? levelFor(points) : QStringLiteral("普通"))
              << dateText(QDate(2015, 1, 1).addDays(i % 3000)) << QStringLiteral("系统管理员") << 10
              << double(rng.bounded(100000)) / 100.0 << i % 20 << points << 0 << autoLevel << limited
              << (limited ? QVariant(dateText(expiry)) : QVariant()) << status
              << (i % 5 ? memberNo(i - 1) : QString())
              << QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0'))
              << QStringLiteral("某市某区某路%1号").arg(i % 999) << i % 300 << double(i % 500000) / 10.0 << 0 << 0;
        // Sends each batch as soon as 400 rows are collected.
        if (binds.size() == kBatch * cols.size())
            flush(false);
    }
    flush(true);
    tx.commit();
}

} // namespace

// SQLite is always listed; PostgreSQL only when pgConfigured() reports a server.
std::vector<std::pair<std::string, Engine>> engines()
{
    std::vector<std::pair<std::string, Engine>> e{{"SQLite", Engine::Sqlite}};
    if (pgConfigured())
        e.emplace_back("PG", Engine::Pg);
    return e;
}

// For example, i=42 gives 0001000042, the number fill writes for member 42.
QString memberNo(int i) { return QStringLiteral("0001%1").arg(i, 6, 10, QLatin1Char('0')); }
// Same scattering as fill's row order, taken mod 10^7: i=1 gives 80007919. Distinct for every
// index below kMembers, since 7919 is prime to 10^7.
QString cardNo(int i) { return QStringLiteral("8%1").arg(qint64(i) * 7919 % 10000000, 7, 10, QLatin1Char('0')); }
// Follows fill: digit 9 marks a count card, 3, 6 and 7 an expiry, and i % 1000 == 1 a lost card.
// For example, 1001 is excluded as lost, while 1002 is plain.
bool isPlainStoredValue(int i)
{
    const int d = i % 10;
    return d != 9 && d != 3 && d != 6 && d != 7 && i % 1000 != 1;
}

TDM &memberFile(Engine engine)
{
    // Allocated on the heap and never deleted, so the map outlives static destruction; the
    // teardown hook empties it while Qt can still close connections and drop schemas.
    static auto *files = new std::map<Engine, std::unique_ptr<File>>;
    // The comma expression registers the hook once, on the first call.
    static const bool once = (atTeardown([] { files->clear(); }), true);
    (void)once;
    // A later call for the same engine returns the module already built.
    auto &slot = (*files)[engine];
    if (slot)
        return *slot->dm;
    ensureApp();
    slot = std::make_unique<File>();
    File &f = *slot;
    if (engine == Engine::Sqlite) {
        f.settings.kind = DbKind::Sqlite;
        f.settings.sqliteFile = f.dir.filePath(QStringLiteral("members.db"));
    } else if (const QString kept = qEnvironmentVariable("VT_BENCH_PG_MEMBERS"); !kept.isEmpty()) {
        // A schema kept by VT_BENCH_KEEP, used again as it is (it stays afterwards).
        f.settings = pgSettings();
        // The kept schema is reached through search_path and not filled again; pgSchema stays
        // empty, so teardown leaves it.
        f.settings.options = QStringLiteral("options='-c search_path=%1'").arg(kept);
        f.dm = f.start();
        std::fprintf(stderr, "using the kept PG member file %s\n", qPrintable(kept));
        return *f.dm;
    } else {
        f.settings = pgSettings();
        // A random 16-character suffix keeps this run's schema apart from others on the same
        // server.
        f.pgSchema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        Database admin;
        QString err;
        if (!admin.open(f.settings, &err))
            die(QStringLiteral("PostgreSQL: ") + err);
        // The admin connection only creates the schema; the module's own connection then works
        // inside it through search_path.
        admin.run(QStringLiteral("CREATE SCHEMA ") + f.pgSchema);
        f.settings.options = QStringLiteral("options='-c search_path=%1'").arg(f.pgSchema);
    }
    std::fprintf(stderr, "building the %s member file (%d members) ...\n", engine == Engine::Sqlite ? "SQLite" : "PG",
                 kMembers);
    {
        auto first = f.start();   // a new shop: the program creates the database
        // The first module is closed at the end of this block, before the second start.
        fill(first->db());
    }
    f.dm = f.start();   // the program started again on the filled file
    if (engine == Engine::Sqlite && qEnvironmentVariableIsSet("VT_BENCH_NO_STATS")) {
        // The file as a program that never analysed it would leave it: the statistics the
        // program made at its start are removed and the planner made to forget them.
        Database &db = f.dm->db();
        // Each statistics table is emptied only if it exists. ANALYZE sqlite_master then makes the
        // planner reload the now empty statistics instead of keeping what it read at open.
        for (const char *t : {"sqlite_stat1", "sqlite_stat4"})
            if (db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name=?"), {QString::fromLatin1(t)}).isValid())
                db.run(QStringLiteral("DELETE FROM ") + QString::fromLatin1(t));
        db.run(QStringLiteral("ANALYZE sqlite_master"));
        std::fprintf(stderr, "statistics removed from the SQLite member file\n");
    }
    return *f.dm;
}

} // namespace vt::bench
