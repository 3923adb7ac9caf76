#include "TDM.h"
#include "PrivateFiles.h"
#include "framework/QueryStatistics.h"
#include "framework/Schema.h"
#include <QDateTime>
#include <QFileInfo>

namespace vt {

TDM::TDM(const QString &dataDir) : m_folder(dataDir)
{
    restrictNewFiles();
}

TDM::~TDM() = default;

OpenResult TDM::openDatabase()
{
    OpenResult r;
    makeFolderPrivate(m_folder.root());
    m_ini.setPath(m_folder.paramIni());
    QString err;
    if (!m_settings.open(m_folder.settingsStore(), &err)) {
        r.fatalMessage = kMsgOpenFailed;
        r.startDatabaseTool = true;
        return r;
    }
    const StoredConnection stored = readStoredConnection(m_settings);
    for (int i = 0; i < stored.missingItems.size(); ++i)
        r.notices << kMsgItemMissing;
    AccessDatabaseName = stored.databaseFileName.trimmed();
    DatabaseName = stored.databaseName.trimmed();
    BackupPath = stored.backupPath.trimmed();
    BackupTitle = stored.backupTitle.trimmed();

    ConnectionPlan plan = planConnection(stored, m_folder, m_settings);
    plan.settings.busyTimeoutMs = busyTimeoutMs;
    if (plan.outcome == ConnectionOutcome::NetworkPathMissing) {
        r.fatalMessage = plan.message;
        return r;
    }
    AccessDatabasePath = plan.settings.sqliteFile;
    // Opening a missing SQLite file would silently create an empty database.
    if (plan.settings.kind == DbKind::Sqlite && !QFileInfo(plan.settings.sqliteFile).isFile()) {
        r.fatalMessage = kMsgOpenFailed;
        r.startDatabaseTool = true;
        return r;
    }
    bool busy = false;
    if (!openWith(plan.settings, &err, &busy)) {
        // A busy database is fine as configured: say so instead of offering the configuration.
        r.busy = busy;
        r.fatalMessage = busy ? err : kMsgOpenFailed;
        r.startDatabaseTool = !busy;
        return r;
    }
    r.ok = true;
    return r;
}

bool TDM::openWith(const ConnectionSettings &settings, QString *error, bool *busy)
{
    if (!m_db.open(settings, error, busy))
        return false;
    try {
        schema::ensure(m_db);
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        if (busy)
            *busy = e.busy();
        m_db.close();
        return false;
    }
    statistics::refreshStale(m_db);
    return true;
}

void TDM::WriteOperationLog(const QString &event) noexcept
{
    try {
        if (!m_db.isOpen())
            return;
        const QString sql = QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (?,?,?,?)");
        const QVariantList values{dateTimeText(QDateTime::currentDateTime()), CurrentOperatorName.trimmed(),
                                  TillNo.trimmed(), event};
        if (!m_db.inTransaction()) {
            m_db.runPrepared(sql, values);
            return;
        }
        // Inside a posting: the entry commits with it, and a failing insert is undone alone
        // (on PostgreSQL it would otherwise spoil the whole transaction): there by the log
        // function's own exception block, one round trip. Otherwise the savepoint is
        // left for the commit to release: the entry comes last in a posting, and a RELEASE
        // would cost a round trip of its own.
        if (schema::hasLogFunction(m_db)) {
            QSqlQuery &q = m_db.runPrepared(QStringLiteral("SELECT %1(?,?,?,?)").arg(Dialect::ident(schema::kLogFunction)), values);
            q.finish();
            return;
        }
        m_db.run(QStringLiteral("SAVEPOINT vt_log"));
        try {
            m_db.runPrepared(sql, values);
        } catch (...) {
            QString ignored;
            if (m_db.tryExec(QStringLiteral("ROLLBACK TO SAVEPOINT vt_log"), {}, &ignored))
                m_db.tryExec(QStringLiteral("RELEASE SAVEPOINT vt_log"), {}, &ignored);
            throw;
        }
    } catch (...) {
    }
}

void TDM::RefreshMemberExpiry(const QDate &today)
{
    const QString t = dateText(today);
    try {
        // Only the cards that crossed their date since the last start, found through the
        // (状态, 到期日期) index: a start on a large member file reads a handful of rows.
        m_db.run(QStringLiteral("UPDATE 会员档案 SET 状态='已到期' WHERE 状态='生效中' AND 到期日期<=? AND 是否有期限限制=?"),
                 {t, true});
        m_db.run(QStringLiteral("UPDATE 会员档案 SET 状态='生效中' WHERE 状态='已到期' AND 到期日期>? AND 是否有期限限制=?"),
                 {t, true});
        m_db.run(QStringLiteral("UPDATE 会员包月 SET 是否结束=? WHERE 结束日期<? AND 是否结束=?"), {true, t, false});
    } catch (const DbError &) {
        // housekeeping at start-up; a failure here must not stop the program
    }
}

} // namespace vt
