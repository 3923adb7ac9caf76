/*
 * Backs up and restores the program's database, which is either a SQLite file or a PostgreSQL
 * schema. A backup is first written to a ".part" file beside the target and is renamed into place
 * only when it is complete. SQLite backups use VACUUM INTO; PostgreSQL backups run pg_dump in
 * custom format as a child process. A restore classifies the file by its magic bytes and checks
 * it: the header length and integrity for SQLite, and the table of contents plus a full read
 * through pg_restore for dumps. It then replaces the live database while keeping the old one
 * aside, so a later failure can put it back, and foreign objects found in the file are dropped or
 * left out and reported through RestoreResult::removed.
 */
#include "Backup.h"
#include "RightCheck.h"
#include "TDM.h"
#include "framework/ConnectionKeywords.h"
#include "framework/SchemaAudit.h"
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

// Joins the folder, the trimmed title, a fixed suffix, the time as (yyyyMMddhhmmss) and the
// extension .vtbak. A slash is added only when the folder is non-empty and lacks one, so an empty
// folder yields a bare file name relative to the working directory.
QString backupFileName(const QString &folder, const QString &title, const QDateTime &when)
{
    QString f = folder.trimmed();
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f + title.trimmed() + QStringLiteral("备份文件") + when.toString(QStringLiteral("(yyyyMMddhhmmss)")) +
           QStringLiteral(".vtbak");
}

namespace {

// Owner read and write only; applied to the incoming database copy and to the kept pre-restore
// file.
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Searches /usr/lib/postgresql/<version>/bin with version folders in descending numeric order, so
// 16 comes before 9 rather than after it as in string order. It then falls back to the PATH search
// and returns empty when neither finds the tool.
QString findPgTool(const QString &name)
{
    // Prefer the newest server-side client so a newer server can be dumped.
    const QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // toInt gives 0 for folder names that are not numbers, so those are tried last.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString p = base.absoluteFilePath(v + QStringLiteral("/bin/") + name);
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return QStandardPaths::findExecutable(name);
}

// Outcome of one child process. ok is set only on a normal exit with code 0; out is raw stdout;
// err is trimmed stderr, or a message when the tool could not be found or started.
struct ToolRun {
    bool ok = false;
    QByteArray out;
    QString err;
};

// Runs a PostgreSQL client program against the server of `s`.
ToolRun runPgTool(const QString &name, const ConnectionSettings &s, QStringList args, bool connect)
{
    // Password and SSL mode are passed through PGPASSWORD and PGSSLMODE in the environment, not as
    // arguments. With `connect` false the settings are unused and the tool only works on files, as
    // the pg_restore checks do when they pass default settings.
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
    if (const QString mode = sslModeOf(s); !mode.isEmpty())
        env.insert(QStringLiteral("PGSSLMODE"), mode);
    p.setProcessEnvironment(env);
    if (connect) {
        args << QStringLiteral("-d") << s.database;
        if (!s.host.isEmpty())
            args << QStringLiteral("-h") << s.host;
        args << QStringLiteral("-p") << QString::number(s.port);
        if (!s.user.isEmpty())
            args << QStringLiteral("-U") << s.user;
        // -w makes the tool fail instead of prompting for a password, since no terminal is
        // attached.
        args << QStringLiteral("-w");
    }
    p.start(tool, args);
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("无法运行 %1").arg(tool);
        return r;
    }
    // Closing stdin lets a tool that reads input see end of file instead of waiting.
    // waitForFinished(-1) then blocks without a timeout, so the calling thread stays busy for the
    // whole dump or restore.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

// The 16-byte SQLite header string including its terminating zero byte; the explicit length keeps
// the NUL in the array.
const QByteArray kSqliteMagic("SQLite format 3\0", 16);
const QByteArray kPgDumpMagic("PGDMP");

enum class FileKind { Missing, Unreadable, Sqlite, PgDump, Other };

// Classifies by the first 16 bytes only. A file shorter than a magic, including an empty existing
// file, is Other.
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
    // Page size is a big-endian 16-bit field at byte 16, where 1 stands for 65536. The size in
    // pages at byte 28 is trusted only when the change counter at 24 equals the version-valid-for
    // number at 92.
    quint32 pageSize = qFromBigEndian<quint16>(h.constData() + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = qFromBigEndian<quint32>(h.constData() + 28);
    const quint32 changeCounter = qFromBigEndian<quint32>(h.constData() + 24);
    const quint32 validFor = qFromBigEndian<quint32>(h.constData() + 92);
    // The page size must be a power of two of at least 512: 4096 passes, while 1000 and 256 fail.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return false;
    if (pages == 0 || changeCounter != validFor)   // size field not kept: judge by whole pages
        return f.size() >= pageSize && f.size() % pageSize == 0;
    // For example, page size 4096 and 10 pages need at least 40960 bytes; longer files pass.
    return f.size() >= qint64(pageSize) * pages;
}

// Tables every database of the program must have; used both for opened SQLite files and for the
// table list of a dump.
const QStringList &requiredTables()
{
    static const QStringList t{QStringLiteral("系统参数"), QStringLiteral("管理员档案"), QStringLiteral("会员档案"),
                               QStringLiteral("vt_schema")};
    return t;
}

// The opened database is one of ours and readable throughout.
QString checkOpened(const Database &db)
{
    // Any query failure becomes the returned message, and an empty string means all checks passed.
    // integrity_check runs for SQLite only.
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
        // The result is unused; the query runs only so that a failure to read the member table
        // surfaces as DbError.
        db.scalar(QStringLiteral("SELECT count(*) FROM 会员档案"));
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

QString checkSqliteFile(const QString &file)
{
    // The length is checked first because a truncated file still opens. The file is then opened,
    // checked, and closed again before returning; callers pass a copy, because opening can change
    // the file.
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

// One parsed line of a dump's table of contents; `line` is kept verbatim so it can be written back
// into a pg_restore -L list.
struct TocEntry {
    QString line;
    QString desc;        // "TABLE", "TABLE DATA", "INDEX", "TRIGGER", ...
    QString nspace;      // "-" when the entry has none
    QString tag;         // its name; "<table> <name>" for triggers, constraints and defaults
};

// Parsed table of contents: every raw line, the entries that matched, the names of TABLE entries,
// and the schema taken from them.
struct DumpToc {
    QString schema;
    QStringList lines;
    QStringList tables;
    QList<TocEntry> entries;
};

// `pg_restore -l` lines: "<id>; <cat> <oid> <DESC> <schema> <name> <owner>", where DESC may
// be several words and the owner may be empty.
DumpToc readToc(const QByteArray &list)
{
    // Multi-word descriptions are tried before falling back to the first word. Longer ones sharing
    // a prefix come first, such as MATERIALIZED VIEW DATA before MATERIALIZED VIEW, because the
    // first match wins.
    static const QStringList descs = [] {
        QStringList d{QStringLiteral("TABLE DATA"), QStringLiteral("SEQUENCE SET"), QStringLiteral("SEQUENCE OWNED BY"),
                      QStringLiteral("FK CONSTRAINT"), QStringLiteral("CHECK CONSTRAINT"), QStringLiteral("EVENT TRIGGER"),
                      QStringLiteral("MATERIALIZED VIEW DATA"), QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("DEFAULT ACL"),
                      QStringLiteral("FOREIGN TABLE"), QStringLiteral("FOREIGN SERVER"), QStringLiteral("USER MAPPING"),
                      QStringLiteral("TEXT SEARCH CONFIGURATION"), QStringLiteral("TEXT SEARCH DICTIONARY"),
                      QStringLiteral("TEXT SEARCH PARSER"), QStringLiteral("TEXT SEARCH TEMPLATE"), QStringLiteral("OPERATOR CLASS"),
                      QStringLiteral("OPERATOR FAMILY"), QStringLiteral("PROCEDURAL LANGUAGE"), QStringLiteral("LARGE OBJECT"),
                      QStringLiteral("SHELL TYPE"), QStringLiteral("ROW SECURITY"), QStringLiteral("PUBLICATION TABLES IN SCHEMA"),
                      QStringLiteral("PUBLICATION TABLE"), QStringLiteral("TABLE ATTACH"), QStringLiteral("INDEX ATTACH"),
                      QStringLiteral("DATABASE PROPERTIES"), QStringLiteral("ACCESS METHOD")};
        return d;
    }();
    DumpToc toc;
    // Comment lines starting with ';' and blank lines fail this pattern and are kept only in
    // `lines`.
    static const QRegularExpression entry(QStringLiteral("^\\d+; \\d+ \\d+ (.+)$"));
    for (const QString &line : QString::fromUtf8(list).split(QLatin1Char('\n'))) {
        toc.lines << line;
        const auto m = entry.match(line);
        if (!m.hasMatch())
            continue;
        const QString rest = m.captured(1);
        TocEntry e;
        e.line = line;
        for (const QString &d : descs)
            if (rest.startsWith(d + QLatin1Char(' '))) {
                e.desc = d;
                break;
            }
        if (e.desc.isEmpty())
            e.desc = rest.section(QLatin1Char(' '), 0, 0);
        // Example: rest "TABLE DATA public t1 owner" gives desc "TABLE DATA", nspace "public" and
        // tag "t1"; "TRIGGER public t1 trg owner" gives tag "t1 trg". An empty owner leaves a
        // trailing empty part, and that part is what gets removed.
        QStringList parts = rest.mid(e.desc.size() + 1).split(QLatin1Char(' '));
        e.nspace = parts.isEmpty() ? QString() : parts.takeFirst();
        if (!parts.isEmpty())
            parts.removeLast();   // the owner
        e.tag = parts.join(QLatin1Char(' '));
        toc.entries << e;
        // The last TABLE entry seen sets the schema.
        if (e.desc == QLatin1String("TABLE")) {
            toc.schema = e.nspace;
            toc.tables << e.tag;
        }
    }
    return toc;
}

QString checkPgFile(const QString &file, DumpToc *tocOut)
{
    // pg_restore runs here twice without a connection. -l lists the table of contents, which must
    // name every required table case-insensitively; the second run converts everything to SQL
    // written to /dev/null. The table of contents is handed back only when both runs pass.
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
    // Dispatches on the file's magic, and a kind that differs from the open database is refused
    // before any further check. `toc` is filled only for a dump that passes.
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

// Double-quotes an identifier and doubles any inner quotes, so a"b becomes "a""b".
QString quoteIdent(const QString &name)
{
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// Drops from the copy what the program does not make itself (its own triggers of another
// definition are made again when the database opens); names in `removed` what was not the
// program's at all. Empty when the copy now holds only the program's own objects.
QString auditSqliteCopy(const ConnectionSettings &like, const QString &copy, QStringList *removed)
{
    // The reference structure is built from `like`; an empty list counts as failure and its error
    // is reported.
    QString err;
    const QList<schemaaudit::Object> ref = schemaaudit::reference(like, &err);
    if (ref.isEmpty())
        return QStringLiteral("无法建立用于核对的数据表结构：%1").arg(err);
    ConnectionSettings s = like;
    s.sqliteFile = copy;
    Database db;
    if (!db.open(s, &err))
        return kMsgRestoreIncomplete + QStringLiteral("：") + err;
    try {
        // Foreign objects are read once before dropping. Those the reference knows by type and
        // name, being own objects of another definition, are dropped but not added to `removed`.
        const QList<schemaaudit::Object> extra = schemaaudit::foreign(schemaaudit::read(db), ref);
        // What hangs on a table goes first; a table takes its own triggers along.
        for (const char *type : {"trigger", "view", "index", "table"})
            for (const schemaaudit::Object &o : extra)
                if (o.type == QLatin1String(type) && schemaaudit::drop(db, o) && !schemaaudit::known(ref, o.type, o.name))
                    *removed << schemaaudit::describe(o);
        // Reading again catches whatever drop did not remove; anything still foreign refuses the
        // file.
        QStringList left;
        for (const schemaaudit::Object &o : schemaaudit::foreign(schemaaudit::read(db), ref))
            left << schemaaudit::describe(o);
        if (!left.isEmpty())
            return kMsgRestoreIncomplete + QStringLiteral("：备份中含有无法去除的对象：") + left.join(QStringLiteral("，"));
    } catch (const DbError &e) {
        return kMsgRestoreIncomplete + QStringLiteral("：") + e.message();
    }
    return {};
}

bool reopen(TDM &dm, const ConnectionSettings &s, QString *error)
{
    // Closes first so openWith starts from a closed connection; the failure paths below ignore the
    // result.
    dm.db().close();
    return dm.openWith(s, error);
}

RestoreResult restoreSqlite(TDM &dm, const QString &file)
{
    // Works beside the live file. The backup is copied to <target>.restore and checked and audited
    // there; the live file is renamed to <target>.aside; the copy is renamed into place and
    // reopened. Any failure after the live file has moved goes through putBack, which brings the
    // aside file back and reopens it.
    RestoreResult r;
    const ConnectionSettings s = dm.db().settings();
    const QString target = s.sqliteFile;
    const QString incoming = target + QStringLiteral(".restore");
    const QString aside = target + QStringLiteral(".aside");
    const QStringList sidecars{QStringLiteral("-wal"), QStringLiteral("-shm")};
    // Removes a database file together with its -wal and -shm companions, so no stale journal is
    // paired with a new file.
    auto removeWithSidecars = [&](const QString &f) {
        QFile::remove(f);
        for (const QString &x : sidecars)
            QFile::remove(f + x);
    };
    // Clears whatever an earlier interrupted restore left under the incoming name.
    removeWithSidecars(incoming);
    if (!QFile::copy(file, incoming)) {
        removeWithSidecars(incoming);
        r.message = QStringLiteral("无法把备份文件复制到数据库文件夹（磁盘空间不足？）：%1").arg(incoming);
        return r;
    }
    // A copy keeps its source's mode; the database is its user's alone.
    QFile::setPermissions(incoming, kPrivateFile);
    // Check the copy that will be put in place, not only the file the operator chose.
    if (const QString bad = checkSqliteFile(incoming); !bad.isEmpty()) {
        removeWithSidecars(incoming);
        r.message = bad;
        return r;
    }
    // An audit failure also clears `removed`, so the result never lists objects from a restore
    // that did not happen.
    if (const QString bad = auditSqliteCopy(s, incoming, &r.removed); !bad.isEmpty()) {
        removeWithSidecars(incoming);
        r.message = bad;
        r.removed.clear();
        return r;
    }
    // Removes the shared-memory file the checks may have left beside the copy before the copy is
    // renamed.
    QFile::remove(incoming + QStringLiteral("-shm"));

    // Closing first means a -wal file still present afterwards cannot belong to this program's own
    // connection.
    dm.db().close();
    if (QFileInfo::exists(target + QStringLiteral("-wal"))) {
        // Another program still has the database open: its writes would go on into the old file.
        removeWithSidecars(incoming);
        QString e;
        reopen(dm, s, &e);
        r.message = QStringLiteral("数据库正被其他程序使用，请先关闭其他收银程序后再还原");
        return r;
    }
    // With no -wal present, a stale -shm is removed so it is not paired with the new file.
    QFile::remove(target + QStringLiteral("-shm"));
    // The aside name is cleared first, because rename fails when the destination already exists.
    removeWithSidecars(aside);
    if (!QFile::rename(target, aside)) {
        removeWithSidecars(incoming);
        QString e;
        reopen(dm, s, &e);
        r.message = QStringLiteral("无法移开正在使用的数据库文件：%1").arg(target);
        return r;
    }
    // Used for each failure after the live file moved: it closes, deletes whatever is at the
    // target with its companions, renames aside back, reopens, and returns a copy of r whose
    // message is marked incomplete.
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
    // A restored file that fails to open or fails the checks is rolled back.
    if (!reopen(dm, s, &err))
        return putBack(err);
    if (const QString bad = checkOpened(dm.db()); !bad.isEmpty())
        return putBack(bad);

    // The replaced database stays as a backup of the moment before the restore.
    const QString kept = backupFileName(dm.folder().backupDir(), QStringLiteral("还原前"), QDateTime::currentDateTime());
    QDir().mkpath(QFileInfo(kept).absolutePath());
    // Rename is tried first. Otherwise the file is copied with owner-only mode and aside is
    // removed; if that also fails, the aside path is reported as the place the old database is
    // kept.
    if (QFile::rename(aside, kept) || (QFile::copy(aside, kept) && QFile::setPermissions(kept, kPrivateFile) && QFile::remove(aside)))
        r.keptFile = kept;
    else
        r.keptFile = aside;
    r.ok = true;
    return r;
}

// Strips one pair of surrounding double quotes and undoes doubled quotes, so "a""b" becomes a"b.
// Names that are not quoted are returned unchanged.
QString unquoted(QString name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return name;
}

// The dump's trigram indexes with the schema whose operator class they name.
QHash<QString, QString> trigramIndexes(const QString &file)
{
    QHash<QString, QString> out;
    // Writes the dump's schema-only SQL to stdout; a failed run produces no output and therefore
    // an empty map.
    const ToolRun ddl = runPgTool(QStringLiteral("pg_restore"), {}, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-"), file}, false);
    // Captures the index name and the schema qualifying gin_trgm_ops or gist_trgm_ops, each as a
    // quoted or plain identifier. Indexes whose operator class is not schema-qualified do not
    // match.
    static const QRegularExpression ix(QStringLiteral("^CREATE INDEX (\"(?:[^\"]|\"\")+\"|\\S+) ON .*?(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_$]*)\\.g(?:in|ist)_trgm_ops"));
    for (const QString &line : QString::fromUtf8(ddl.out).split(QLatin1Char('\n'))) {
        const auto m = ix.match(line);
        if (m.hasMatch())
            out.insert(unquoted(m.captured(1)), unquoted(m.captured(2)));
    }
    return out;
}

// What of the dump is restored: the program's own tables with their data, sequences,
// defaults, constraints and indexes. Functions, triggers, views and the like are never taken
// from a file: the program makes its own again when it opens the database. Objects that are
// not the program's own are named in `foreignOut`.
QByteArray restoreList(const DumpToc &toc, const QString &dumped, const QList<schemaaudit::Object> &ref,
                       const QHash<QString, QString> &trigram, const QString &extSchema, QStringList *foreignOut)
{
    using schemaaudit::known;
    // Kinds that are restored when they are in the dumped schema and belong to the program.
    static const QStringList data{QStringLiteral("TABLE"), QStringLiteral("TABLE DATA"), QStringLiteral("SEQUENCE"),
                                  QStringLiteral("SEQUENCE OWNED BY"), QStringLiteral("SEQUENCE SET"), QStringLiteral("DEFAULT"),
                                  QStringLiteral("CONSTRAINT"), QStringLiteral("FK CONSTRAINT"), QStringLiteral("CHECK CONSTRAINT"),
                                  QStringLiteral("INDEX")};
    // Kinds that are neither restored nor reported.
    static const QStringList ignored{QStringLiteral("SCHEMA"), QStringLiteral("EXTENSION"), QStringLiteral("COMMENT"),
                                     QStringLiteral("ACL"), QStringLiteral("DEFAULT ACL"), QStringLiteral("DATABASE"),
                                     QStringLiteral("DATABASE PROPERTIES"), QStringLiteral("ENCODING"),
                                     QStringLiteral("STDSTRINGS"), QStringLiteral("SEARCHPATH")};
    // Maps code-like kinds to schemaaudit type names. These are never restored; they are only
    // checked against the reference to decide whether to report them.
    static const QHash<QString, QString> codeTypes{
        {QStringLiteral("FUNCTION"), QStringLiteral("function")}, {QStringLiteral("PROCEDURE"), QStringLiteral("function")},
        {QStringLiteral("AGGREGATE"), QStringLiteral("function")}, {QStringLiteral("TRIGGER"), QStringLiteral("trigger")},
        {QStringLiteral("VIEW"), QStringLiteral("view")}, {QStringLiteral("MATERIALIZED VIEW"), QStringLiteral("view")},
        {QStringLiteral("RULE"), QStringLiteral("rule")}, {QStringLiteral("POLICY"), QStringLiteral("policy")},
        {QStringLiteral("TYPE"), QStringLiteral("type")}, {QStringLiteral("DOMAIN"), QStringLiteral("type")}};
    QByteArray list;
    for (const TocEntry &e : toc.entries) {
        if (ignored.contains(e.desc))
            continue;
        // For constraints, defaults and triggers the tag starts with the table name, so its first
        // word names the table.
        const QString first = e.tag.section(QLatin1Char(' '), 0, 0);
        if (data.contains(e.desc) && e.nspace == dumped) {
            bool own;
            // Tables and their data are matched by name, sequences and indexes by their own names,
            // and constraints and defaults by the table they belong to.
            if (e.desc == QLatin1String("TABLE") || e.desc == QLatin1String("TABLE DATA"))
                own = known(ref, QStringLiteral("table"), e.tag);
            else if (e.desc.startsWith(QLatin1String("SEQUENCE")))
                own = known(ref, QStringLiteral("sequence"), e.tag);
            else if (e.desc == QLatin1String("INDEX"))
                own = known(ref, QStringLiteral("index"), e.tag);
            else
                own = known(ref, QStringLiteral("table"), first);
            // A trigram index naming the operator class where the extension is not now is
            // made again by the program instead.
            if (own && e.desc == QLatin1String("INDEX") && trigram.contains(e.tag) && trigram.value(e.tag) != extSchema)
                continue;
            // Data entries that are not the program's own, or that lie in another schema, fall
            // through to the report at the end of the loop.
            if (own) {
                list += e.line.toUtf8() + '\n';
                continue;
            }
        } else if (const auto t = codeTypes.constFind(e.desc); t != codeTypes.cend() && e.nspace == dumped) {
            // Triggers, rules and policies take the last word of the tag as their name; functions
            // drop the argument list, so "f(integer)" gives "f".
            const QString name = e.desc == QLatin1String("TRIGGER") || e.desc == QLatin1String("RULE") || e.desc == QLatin1String("POLICY")
                                     ? e.tag.section(QLatin1Char(' '), -1)
                                     : e.tag.section(QLatin1Char('('), 0, 0);
            if (known(ref, t.value(), name))
                continue;   // the program's own: made again, never taken from the file
            schemaaudit::Object o{t.value(), name, QString(), QString()};
            if (e.desc == QLatin1String("TRIGGER") || e.desc == QLatin1String("RULE") || e.desc == QLatin1String("POLICY"))
                o.table = first;
            *foreignOut << schemaaudit::describe(o);
            continue;
        }
        *foreignOut << QStringLiteral("%1 %2").arg(e.desc, e.tag);
    }
    return list;
}

RestoreResult restorePostgres(TDM &dm, const QString &file, const DumpToc &toc)
{
    // Renames the live schema aside, creates the dumped schema, and restores the filtered list
    // into it in one transaction. It then drops or refuses whatever differs from the reference,
    // gives the schema the live name and reopens. putBack undoes this by dropping both new schemas
    // and renaming the aside schema back.
    RestoreResult r;
    Database &db = dm.db();
    const ConnectionSettings s = db.settings();
    QString current, err, ext;
    try {
        current = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
        ext = schemaaudit::trigramExtensionSchema(db);
    } catch (const DbError &e) {
        r.message = e.message();
        return r;
    }
    const QString dumped = toc.schema;
    // Without a live schema, or without a TABLE entry in the dump, there is nothing to restore
    // into or from.
    if (current.isEmpty() || dumped.isEmpty()) {
        r.message = kMsgRestoreIncomplete;
        return r;
    }
    auto schemaExists = [&db](const QString &n) {
        return db.scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname=?"), {n}).toInt() > 0;
    };
    // A dump from a different schema would land in an existing one and collide with it. The same
    // name as the live schema is fine, because the live schema is renamed aside first.
    if (dumped != current && schemaExists(dumped)) {
        r.message = QStringLiteral("备份中的数据所在的模式(%1)在数据库中已经存在，不能还原").arg(dumped);
        return r;
    }
    // What this build makes, to hold the file against.
    const QList<schemaaudit::Object> ref = schemaaudit::reference(s, &err);
    if (ref.isEmpty()) {
        r.message = QStringLiteral("无法建立用于核对的数据表结构：%1").arg(err);
        return r;
    }
    QTemporaryFile listFile;
    if (!listFile.open()) {
        r.message = QStringLiteral("无法建立临时文件");
        return r;
    }
    // The live schema name plus "_before_restore_" and the 14-digit current time.
    const QString aside = current + QStringLiteral("_before_restore_") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    if (!db.tryExec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quoteIdent(current), quoteIdent(aside)), {}, &err)) {
        r.message = err;
        return r;
    }
    // extMoved means pg_trgm now lives in the dumped schema; extMadeAgain means it was dropped and
    // recreated there. putBack moves the extension back only in the first case.
    bool extMoved = false, extMadeAgain = false;
    auto putBack = [&](const QString &why) {
        if (extMoved)
            db.tryExec(QStringLiteral("ALTER EXTENSION pg_trgm SET SCHEMA %1").arg(quoteIdent(aside)));
        // Dropping `current` as well covers a failure after the dumped schema has taken the live
        // name; when dumped equals current, the second drop finds nothing.
        db.tryExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(dumped)));
        db.tryExec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(current)));
        db.tryExec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quoteIdent(aside), quoteIdent(current)));
        QString e;
        reopen(dm, s, &e);
        r.message = kMsgRestoreIncomplete + QStringLiteral("：") + why;
        r.removed.clear();
        return r;
    };
    // The schema itself is created here, so the restore works for "public" as for any other.
    if (!db.tryExec(QStringLiteral("CREATE SCHEMA %1").arg(quoteIdent(dumped)), {}, &err))
        return putBack(err);
    // The renamed schema took pg_trgm along; the restored indexes need it under the old name.
    // Moving it needs the owner of its functions: a plain role that installed the (trusted)
    // extension owns the extension but not them, and makes it again instead (the set-aside
    // schema's trigram indexes go with it; the program builds them again should that schema
    // be put back).
    if (ext == current) {
        extMoved = db.tryExec(QStringLiteral("ALTER EXTENSION pg_trgm SET SCHEMA %1").arg(quoteIdent(dumped)));
        if (!extMoved && db.tryExec(QStringLiteral("DROP EXTENSION pg_trgm CASCADE")))
            extMadeAgain = db.tryExec(QStringLiteral("CREATE EXTENSION pg_trgm SCHEMA %1").arg(quoteIdent(dumped)));
    }
    // The schema holding the trigram operator class after this step. It is unchanged when pg_trgm
    // was not in the live schema, the dumped schema when the extension was moved or recreated, and
    // empty when it is gone, in which case every trigram index from the file is skipped.
    const QString extAfter = ext != current ? ext : (extMoved || extMadeAgain ? dumped : QString());
    listFile.write(restoreList(toc, dumped, ref, trigramIndexes(file), extAfter, &r.removed));
    listFile.flush();
    // --single-transaction with --exit-on-error leaves nothing half-loaded in the new schema on
    // failure, and owners and grants from the file are not applied.
    const ToolRun run = runPgTool(QStringLiteral("pg_restore"), s,
                                  {QStringLiteral("-L"), listFile.fileName(), QStringLiteral("--no-owner"),
                                   QStringLiteral("--no-privileges"), QStringLiteral("--single-transaction"),
                                   QStringLiteral("--exit-on-error"), file},
                                  true);
    if (!run.ok)
        return putBack(run.err);
    // Anything not as the program makes it goes before the database is used: indexes are
    // made again by the program; a changed default or constraint refuses the file.
    QStringList refused;
    try {
        // Constraints and defaults that differ refuse the whole file. Other foreign objects are
        // dropped, listed in `removed` only when the reference does not know their name, and
        // refused when dropping fails.
        for (const schemaaudit::Object &o : schemaaudit::foreign(schemaaudit::read(db, dumped), ref)) {
            if (o.type == QLatin1String("constraint") || o.type == QLatin1String("default") ||
                !schemaaudit::drop(db, o, dumped))
                refused << schemaaudit::describe(o);
            else if (!schemaaudit::known(ref, o.type, o.name))
                r.removed << schemaaudit::describe(o);
        }
    } catch (const DbError &e) {
        return putBack(e.message());
    }
    if (!refused.isEmpty())
        return putBack(QStringLiteral("备份中的数据表结构与本系统的不同：") + refused.join(QStringLiteral("，")));
    // When the names differ, the restored schema takes the live name; otherwise it already has it.
    if (dumped != current &&
        !db.tryExec(QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(quoteIdent(dumped), quoteIdent(current)), {}, &err))
        return putBack(err);
    if (!reopen(dm, s, &err))
        return putBack(err);
    if (const QString bad = checkOpened(dm.db()); !bad.isEmpty())
        return putBack(bad);
    // Kept where the extension could not be moved out of it: dropping it would drop pg_trgm.
    if (ext != current || extMoved || extMadeAgain)
        dm.db().tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(quoteIdent(aside)));
    r.ok = true;
    return r;
}

// Only the schema the connection works in (tests use one schema per run), with the trigram
// extension where it is installed, so that the file restores by hand into an empty database.
// "public" is not named with -n: pg_dump would then write a CREATE SCHEMA public that every
// new database refuses; the other schemas are left out instead.
QString pgDumpScope(const Database &db, QStringList *args)
{
    try {
        // The schema is taken from the connection's search_path, and an empty result is refused.
        const QString schemaName = db.scalar(QStringLiteral("SELECT current_schema()")).toString();
        if (schemaName.isEmpty())
            return QStringLiteral("连接没有可用的模式(search_path)");
        if (schemaName == QLatin1String("public")) {
            // Every other non-system schema is excluded, each name quoted for pg_dump's pattern
            // syntax. The escaped underscore matches only a literal "pg_" prefix, so a schema such
            // as "pgx" is still excluded.
            QSqlQuery q = db.run(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname<>'public' "
                                                "AND nspname<>'information_schema' AND nspname NOT LIKE 'pg\\_%'"));
            while (q.next())
                *args << QStringLiteral("-N") << quoteIdent(q.value(0).toString());
        } else {
            *args << QStringLiteral("-n") << quoteIdent(schemaName);
        }
        // -e limits the extensions dumped to pg_trgm, and only when it is installed.
        if (!schemaaudit::trigramExtensionSchema(db).isEmpty())
            *args << QStringLiteral("-e") << QStringLiteral("pg_trgm");
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

} // namespace

BackupResult backupDatabase(const Database &db, const QString &folder, const QString &title, const QDateTime &when)
{
    // Refuses an empty or missing folder before building the file name; every other check and the
    // writing happen in backupDatabaseTo.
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
    // r.file is set even on failure, so the result always carries the intended name.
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
    // Removes a part file left by an earlier attempt, since VACUUM INTO refuses an existing
    // target.
    QFile::remove(partial);

    if (db.kind() == DbKind::Sqlite) {
        QString err;
        // VACUUM INTO writes a consistent, compacted copy through the open connection rather than
        // copying the live file byte by byte.
        if (!db.tryExec(QStringLiteral("VACUUM INTO ?"), {partial}, &err)) {
            QFile::remove(partial);
            r.message = QStringLiteral("数据备份失败：%1").arg(err);
            return r;
        }
    } else {
        QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), partial};
        if (const QString e = pgDumpScope(db, &args); !e.isEmpty()) {
            QFile::remove(partial);
            r.message = kMsgServerBackupFailed + QStringLiteral("\n") + e;
            return r;
        }
        const ToolRun run = runPgTool(QStringLiteral("pg_dump"), db.settings(), args, true);
        if (!run.ok) {
            QFile::remove(partial);
            r.message = kMsgServerBackupFailed + QStringLiteral("\n") + run.err;
            return r;
        }
    }
    // The old file of the same name is removed first because rename does not overwrite; between
    // the two steps no file with that name exists.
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
    // Quick checks run for every kind. For SQLite the full open-and-verify then runs on a copy in
    // a temporary folder, so the chosen file is not touched. For PostgreSQL, checkFile has already
    // read the whole dump.
    const QString bad = checkFile(kind, file, nullptr);
    if (!bad.isEmpty() || kind != DbKind::Sqlite)
        return bad;
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("check.db"));
    // A failed copy is reported as an unreadable file.
    if (!dir.isValid() || !QFile::copy(file, copy))
        return QStringLiteral("备份文件无法读取：%1").arg(file);
    return checkSqliteFile(copy);
}

QString removedObjectsNote(const RestoreResult &r)
{
    // Empty when nothing was removed, so the note adds nothing to a message.
    if (r.removed.isEmpty())
        return {};
    return QStringLiteral("备份中有不属于本系统的对象，没有还原：") + r.removed.join(QStringLiteral("，"));
}

RestoreResult restoreDatabase(TDM &dm, const QString &file)
{
    // Requires the maintenance right and an open database. The file is checked against the open
    // database's kind, and the dump's table of contents from that check is reused by the
    // PostgreSQL restore.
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
