#include "Backup.h"
#include "RightCheck.h"
#include "TDM.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

namespace vt {

QString backupFileName(const QString &folder, const QString &title, const QDateTime &when)
{
    QString f = folder.trimmed();
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + title.trimmed() + QStringLiteral("备份文件") + when.toString(QStringLiteral("(yyyyMMddhhmmss)")) +
           QStringLiteral(".vtbak");
}

namespace {

QString findPgTool(const QString &name)
{
    // Prefer the newest server-side client so a newer server can be dumped.
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString p = base.absoluteFilePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return QStandardPaths::findExecutable(name);
}

struct ToolRun {
    bool ok = false;
    QByteArray out;
    QString err;
};

// Runs a PostgreSQL client program against the server of `s`.
ToolRun runPgTool(const QString &name, const ConnectionSettings &s, QStringList args, bool connect)
{
    ToolRun r;
    const QString tool = findPgTool(name);
    if (tool.isEmpty()) {
        r.err = QStringLiteral("找不到 %1").arg(name);
        return r;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!s.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), s.password);
    p.setProcessEnvironment(env);
    if (connect) {
        args << QStringLiteral("-d") << s.database;
        if (!s.host.isEmpty())
            args << QStringLiteral("-h") << s.host;
        args << QStringLiteral("-p") << QString::number(s.port);
        if (!s.user.isEmpty())
            args << QStringLiteral("-U") << s.user;
        args << QStringLiteral("-w");
    }
    p.start(tool, args);
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("无法运行 %1").arg(tool);
        return r;
    }
    p.closeWriteChannel();
    p.waitForFinished(-1);
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

const QByteArray kSqliteMagic("SQLite format 3\0", 16);
const QByteArray kPgDumpMagic("PGDMP");

enum class FileKind { Missing, Unreadable, Sqlite, PgDump, Other };

FileKind fileKind(const QString &file)
{
    QFile f(file);
    if (!f.exists())
        return FileKind::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return FileKind::Unreadable;
    const QByteArray head = f.read(16);
    if (head.startsWith(kSqliteMagic))
        return FileKind::Sqlite;
    if (head.startsWith(kPgDumpMagic))
        return FileKind::PgDump;
    return FileKind::Other;
}

QString kindName(DbKind k)
{
    return k == DbKind::Sqlite ? QStringLiteral("本机数据库文件(SQLite)") : QStringLiteral("数据库服务器(PostgreSQL)");
}

// A truncated SQLite file still opens; its header says how long it must be.
bool sqliteLengthComplete(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray h = f.read(100);
    if (h.size() < 100)
        return false;
    quint32 pageSize = qFromBigEndian<quint16>(h.constData() + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = qFromBigEndian<quint32>(h.constData() + 28);
    const quint32 changeCounter = qFromBigEndian<quint32>(h.constData() + 24);
    const quint32 validFor = qFromBigEndian<quint32>(h.constData() + 92);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return false;
    if (pages == 0 || changeCounter != validFor)   // size field not kept: judge by whole pages
        return f.size() >= pageSize && f.size() % pageSize == 0;
    return f.size() >= qint64(pageSize) * pages;
}

const QStringList &requiredTables()
{
    static const QStringList t{QStringLiteral("系统参数"), QStringLiteral("管理员档案"), QStringLiteral("会员档案"),
                               QStringLiteral("vt_schema")};
    return t;
}

// The opened database is one of ours and readable throughout.
QString checkOpened(const Database &db)
{
    try {
        if (db.kind() == DbKind::Sqlite) {
            const QString ok = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (ok != QLatin1String("ok"))
                return QStringLiteral("数据库文件已损坏：%1").arg(ok);
        }
        for (const QString &t : requiredTables())
            if (!db.tableExists(t))
                return QStringLiteral("缺少数据表：%1").arg(t);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM 系统参数")).toInt() < 1)
            return QStringLiteral("系统参数为空");
        db.scalar(QStringLiteral("SELECT count(*) FROM 会员档案"));
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

QString checkSqliteFile(const QString &file)
{
    if (!sqliteLengthComplete(file))
        return kMsgRestoreIncomplete + QStringLiteral("：文件不完整");
    ConnectionSettings s;
    s.sqliteFile = file;
    Database db;
    QString err;
    if (!db.open(s, &err))
        return kMsgRestoreIncomplete + QStringLiteral("：") + err;
    const QString bad = checkOpened(db);
    db.close();
    return bad.isEmpty() ? QString() : kMsgRestoreIncomplete + QStringLiteral("：") + bad;
}

struct DumpToc {
    QString schema;
    QStringList lines;
    QStringList tables;
};

// `pg_restore -l` lines: "<id>; <cat> <oid> <TYPE> <schema> <name> <owner>".
DumpToc readToc(const QByteArray &list)
{
    DumpToc toc;
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ (.+)$"));
    for (const QString &line : QString::fromUtf8(list).split(QLatin1Char('\n'))) {
        toc.lines << line;
        const auto m = entry.match(line);
        if (!m.hasMatch())
            continue;
        const QStringList parts = m.captured(1).split(QLatin1Char(' '));
        if (parts.size() >= 3 && parts.at(0) == QLatin1String("TABLE") && parts.at(1) != QLatin1String("DATA")) {
            toc.schema = parts.at(1);
            toc.tables << parts.at(2);
        }
    }
    return toc;
}

QString checkPgFile(const QString &file, DumpToc *tocOut)
{
    const ToolRun list = runPgTool(QStringLiteral("pg_restore"), {}, {QStringLiteral("-l"), file}, false);
    if (!list.ok)
        return kMsgRestoreIncomplete + QStringLiteral("：") + list.err;
    const DumpToc toc = readToc(list.out);
    for (const QString &t : requiredTables())
        if (!toc.tables.contains(t, Qt::CaseInsensitive))
            return kMsgRestoreIncomplete + QStringLiteral("：缺少数据表：%1").arg(t);
    // Reading every block finds a file cut short after its table of contents.
    const ToolRun all = runPgTool(QStringLiteral("pg_restore"), {}, {QStringLiteral("-f"), QStringLiteral("/dev/null"), file}, false);
    if (!all.ok)
        return kMsgRestoreIncomplete + QStringLiteral("：") + all.err;
    if (tocOut)
        *tocOut = toc;
    return {};
}

QString checkFile(DbKind kind, const QString &file, DumpToc *toc)
{
    switch (fileKind(file)) {
    case FileKind::Missing:
        return QStringLiteral("备份文件不存在：%1").arg(file);
    case FileKind::Unreadable:
        return QStringLiteral("备份文件无法读取：%1").arg(file);
    case FileKind::Other:
        return QStringLiteral("该文件不是本系统的数据备份文件，不能还原：%1").arg(file);
    case FileKind::Sqlite:
        if (kind != DbKind::Sqlite)
            return QStringLiteral("该备份文件来自%1，不能还原到%2").arg(kindName(DbKind::Sqlite), kindName(kind));
        // Opening would change the file (journal mode): the full check runs on a copy.
        return sqliteLengthComplete(file) ? QString() : kMsgRestoreIncomplete + QStringLiteral("：文件不完整");
    case FileKind::PgDump:
        if (kind != DbKind::Postgres)
            return QStringLiteral("该备份文件来自%1，不能还原到%2").arg(kindName(DbKind::Postgres), kindName(kind));
        return checkPgFile(file, toc);
    }
    return {};
}

QString quoteIdent(const QString &name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

bool reopen(TDM &dm, const ConnectionSettings &s, QString *error)
{
    dm.db().close();
    return dm.openWith(s, error);
}

RestoreResult restoreSqlite(TDM &dm, const QString &file)
{
    RestoreResult r;
    const ConnectionSettings s = dm.db().settings();
    const QString target = s.sqliteFile;
    const QString incoming = target + QStringLiteral(".restore");
    const QString aside = target + QStringLiteral(".aside");
    const QStringList sidecars{QStringLiteral("-wal"), QStringLiteral("-shm")};
    auto removeWithSidecars = [&](const QString &f) {
        QFile::remove(f);
        for (const QString &x : sidecars)
            QFile::remove(f + x);
    };
    removeWithSidecars(incoming);
    if (!QFile::copy(file, incoming)) {
        removeWithSidecars(incoming);
        r.message = QStringLiteral("无法把备份文件复制到数据库文件夹（磁盘空间不足？）：%1").arg(incoming);
        return r;
    }
    // Check the copy that will be put in place, not only the file the operator chose.
    if (const QString bad = checkSqliteFile(incoming); !bad.isEmpty()) {
        removeWithSidecars(incoming);
        r.message = bad;
        return r;
    }
    QFile::remove(incoming + QStringLiteral("-shm"));

    dm.db().close();
    if (QFileInfo::exists(target + QStringLiteral("-wal"))) {
        // Another program still has the database open: its writes would go on into the old file.
        removeWithSidecars(incoming);
        QString e;
        reopen(dm, s, &e);
        r.message = QStringLiteral("数据库正被其他程序使用，请先关闭其他收银程序后再还原");
        return r;
    }
    QFile::remove(target + QStringLiteral("-shm"));
    removeWithSidecars(aside);
    if (!QFile::rename(target, aside)) {
        removeWithSidecars(incoming);
        QString e;
        reopen(dm, s, &e);
        r.message = QStringLiteral("无法移开正在使用的数据库文件：%1").arg(target);
        return r;
    }
    auto putBack = [&](const QString &why) {
        dm.db().close();
        removeWithSidecars(target);
        QFile::rename(aside, target);
        QString e;
        reopen(dm, s, &e);
        r.message = kMsgRestoreIncomplete + QStringLiteral("：") + why;
        return r;
    };
    if (!QFile::rename(incoming, target))
        return putBack(QStringLiteral("无法写入数据库文件"));
    QString err;
    if (!reopen(dm, s, &err))
        return putBack(err);
    if (const QString bad = checkOpened(dm.db()); !bad.isEmpty())
        return putBack(bad);

    // The replaced database stays as a backup of the moment before the restore.
    const QString kept = backupFileName(dm.folder().backupDir(), QStringLiteral("还原前"), QDateTime::currentDateTime());
    QDir().mkpath(QFileInfo(kept).absolutePath());
    if (QFile::rename(aside, kept) || (QFile::copy(aside, kept) && QFile::remove(aside)))
        r.keptFile = kept;
    else
        r.keptFile = aside;
    r.ok = true;
    return r;
}

RestoreResult restorePostgres(TDM &dm, const QString &file, const DumpToc &toc)
{
    RestoreResult r;
    Database &db = dm.db();
    const ConnectionSettings s = db.settings();
    QString current, err;
    try {
        current = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
    } catch (const DbError &e) {
        r.message = e.message();
        return r;
    }
    const QString dumped = toc.schema;
    if (current.isEmpty() || dumped.isEmpty()) {
        r.message = kMsgRestoreIncomplete;
        return r;
    }
    auto schemaExists = [&db](const QString &n) {
        return db.scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname=?"), {n}).toInt() > 0;
    };
    if (dumped != current && schemaExists(dumped)) {
        r.message = QStringLiteral("备份中的数据所在的模式(%1)在数据库中已经存在，不能还原").arg(dumped);
        return r;
    }
    // The schema itself is created here, so the restore works for "public" as for any other.
    QTemporaryFile listFile;
    if (!listFile.open()) {
        r.message = QStringLiteral("无法建立临时文件");
        return r;
    }
    static const QRegularExpression schemaEntry(QStringLiteral("^\\d+; \\d+ \\d+ SCHEMA "));
    for (const QString &line : toc.lines)
        if (!schemaEntry.match(line).hasMatch())
            listFile.write(line.toUtf8() + '\n');
    listFile.flush();

    const QString aside = current + QStringLiteral("_before_restore_") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    if (!db.tryExec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quoteIdent(current), quoteIdent(aside)), {}, &err)) {
        r.message = err;
        return r;
    }
    auto putBack = [&](const QString &why) {
        db.tryExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(dumped)));
        db.tryExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(current)));
        db.tryExec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quoteIdent(aside), quoteIdent(current)));
        QString e;
        reopen(dm, s, &e);
        r.message = kMsgRestoreIncomplete + QStringLiteral("：") + why;
        return r;
    };
    if (!db.tryExec(QStringLiteral("CREATE SCHEMA %1").arg(quoteIdent(dumped)), {}, &err))
        return putBack(err);
    const ToolRun run = runPgTool(QStringLiteral("pg_restore"), s,
                                  {QStringLiteral("-L"), listFile.fileName(), QStringLiteral("--no-owner"),
                                   QStringLiteral("--no-privileges"), QStringLiteral("--single-transaction"),
                                   QStringLiteral("--exit-on-error"), file},
                                  true);
    if (!run.ok)
        return putBack(run.err);
    if (dumped != current &&
        !db.tryExec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quoteIdent(dumped), quoteIdent(current)), {}, &err))
        return putBack(err);
    if (!reopen(dm, s, &err))
        return putBack(err);
    if (const QString bad = checkOpened(dm.db()); !bad.isEmpty())
        return putBack(bad);
    dm.db().tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(quoteIdent(aside)));
    r.ok = true;
    return r;
}

} // namespace

BackupResult backupDatabase(const Database &db, const QString &folder, const QString &title, const QDateTime &when)
{
    const QFileInfo dir(folder.trimmed());
    if (folder.trimmed().isEmpty() || !dir.isDir()) {
        BackupResult r;
        r.message = QStringLiteral("数据备份失败，备份文件夹不存在：%1").arg(folder);
        return r;
    }
    return backupDatabaseTo(db, backupFileName(folder, title, when));
}

BackupResult backupDatabaseTo(const Database &db, const QString &file)
{
    BackupResult r;
    r.file = file;
    const QFileInfo dir(QFileInfo(file).absolutePath());
    if (!dir.isDir()) {
        r.message = QStringLiteral("数据备份失败，备份文件夹不存在：%1").arg(dir.filePath());
        return r;
    }
    if (!dir.isWritable()) {
        r.message = QStringLiteral("数据备份失败，没有权限写入备份文件夹：%1").arg(dir.filePath());
        return r;
    }
    // Write beside the target first: a failed backup never destroys the previous one.
    const QString partial = r.file + QStringLiteral(".part");
    QFile::remove(partial);

    if (db.kind() == DbKind::Sqlite) {
        QString err;
        if (!db.tryExec(QStringLiteral("VACUUM INTO ?"), {partial}, &err)) {
            QFile::remove(partial);
            r.message = QStringLiteral("数据备份失败：%1").arg(err);
            return r;
        }
    } else {
        QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), partial};
        // Only the schema the connection works in (tests use one schema per run).
        const QString schemaName = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
        if (!schemaName.isEmpty())
            args << QStringLiteral("-n") << quoteIdent(schemaName);
        const ToolRun run = runPgTool(QStringLiteral("pg_dump"), db.settings(), args, true);
        if (!run.ok) {
            QFile::remove(partial);
            r.message = kMsgServerBackupFailed + QStringLiteral("\n") + run.err;
            return r;
        }
    }
    QFile::remove(r.file);
    if (!QFile::rename(partial, r.file)) {
        QFile::remove(partial);
        r.message = QStringLiteral("数据备份失败，无法写入文件：%1").arg(r.file);
        return r;
    }
    r.ok = true;
    return r;
}

QString checkBackupFile(DbKind kind, const QString &file)
{
    const QString bad = checkFile(kind, file, nullptr);
    if (!bad.isEmpty() || kind != DbKind::Sqlite)
        return bad;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("check.db"));
    if (!dir.isValid() || !QFile::copy(file, copy))
        return QStringLiteral("备份文件无法读取：%1").arg(file);
    return checkSqliteFile(copy);
}

RestoreResult restoreDatabase(TDM &dm, const QString &file)
{
    if (const OpResult allowed = RequireRight(dm, kMaintainRight); !allowed)
        return {false, allowed.message, {}};
    RestoreResult r;
    if (!dm.db().isOpen()) {
        r.message = QStringLiteral("数据库没有连接，不能还原");
        return r;
    }
    const DbKind kind = dm.db().kind();
    DumpToc toc;
    r.message = checkFile(kind, file, &toc);
    if (!r.message.isEmpty())
        return r;
    return kind == DbKind::Sqlite ? restoreSqlite(dm, file) : restorePostgres(dm, file, toc);
}

} // namespace vt
