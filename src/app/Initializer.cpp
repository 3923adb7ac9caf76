/*
 * Sets up a data folder from scratch: the folder tree, then a database with every table and its
 * seed rows, then the settings store and a default param.ini, stopping at the first failure with a
 * message in error. An existing SQLite file or a populated PostgreSQL database is refused unless
 * forced. When forced, backUpReplaced first saves the old data into the folder's Backup directory,
 * and only then is that data removed. The join option lets a further till reuse a PostgreSQL
 * database another till has already filled.
 */
#include "Initializer.h"
#include "Secrets.h"
#include "framework/ConnectionKeywords.h"
#include "Backup.h"
#include "SettingsStore.h"
#include "framework/IniFile.h"
#include "framework/Schema.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vt {

bool writeDefaultParamIni(const QString &path, QString *error)
{
    // An existing param.ini is kept as it is, so initialising again never resets a workstation's
    // devices.
    if (QFileInfo::exists(path))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(path);
        return false;
    }
    f.write(QStringLiteral(
        "[PARAM]\n"
        "是否有小票机=0\n小票机类型=POS小票机\n小票机编号=0\n小票机打印字体=10\n小票打印机端口=LPT1\n"
        "小票机走纸行数=2\n小票机是否接钱箱=0\n"
        "是否有磁卡读写器=0\n磁卡读写器类型=HCE302\n磁卡读写器端口=COM1\n磁卡读写器磁道=2\n"
        "是否有ID卡读卡器=0\nID卡读卡器端口=COM1\nID卡读卡器波特率=9600\n"
        "是否有顾客显示器=0\n顾显类型=DIY-POS PD-LED8\n顾显端口=COM1\n顾显波特率=2400\n"
        "是否有条码打印机=0\n条码打印机属性=1\n条码打印机类型=TSC TTP-243E TSC TTP-243E\n条码打印机端口=COM1\n"
        "\n[收银台]\n编号=001\n"
        "\n[过滤项目]\n编号=1\n条形码=1\n辅助条码=1\n名称=1\n拼音简码=1\n"
        "\n[端口]\n"
        "; port names of the settings and the Linux devices they stand for\n"
        "LPT1=/dev/usb/lp0\nLPT2=/dev/usb/lp1\nCOM1=/dev/ttyS0\nCOM2=/dev/ttyS1\nCOM3=/dev/ttyUSB0\n"
        "COM4=/dev/ttyUSB1\nCOM5=/dev/ttyUSB2\nCOM6=/dev/ttyACM0\nCOM7=/dev/ttyACM1\n"
        "\n[VANTOR]\nIMAGE=\n").toUtf8());
    // The result is whether the buffered text reached the file.
    return f.flush();
}

namespace {

const QString kReplacedTitle = QStringLiteral("初始化前");

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// A copy of the database that init is about to replace. A file SQLite cannot read (damaged,
// truncated) is copied as it is, with its write-ahead log.
bool backUpReplaced(const DataFolder &folder, Database *open, const QString &sqliteFile, QString *file, QString *error)
{
    // The same moment is passed to backupDatabase and to backupFileName, so whichever route runs
    // names its file from it.
    const QDateTime now = QDateTime::currentDateTime();
    if (open) {
        const BackupResult b = backupDatabase(*open, folder.backupDir(), kReplacedTitle, now);
        if (b.ok) {
            *file = b.file;
            return true;
        }
        // With no file to fall back on (PostgreSQL), a failed database backup stops before
        // anything is dropped. With a SQLite file it falls through to the raw copy below.
        if (sqliteFile.isEmpty())
            return fail(error, QStringLiteral("原有数据库无法备份，没有做任何改动：%1").arg(b.message));
    }
    const QString target = backupFileName(folder.backupDir(), kReplacedTitle, now);
    // Leftovers of an earlier copy with the same name are removed first, since QFile::copy does
    // not overwrite an existing target.
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-wal"));
    const QString wal = sqliteFile + QStringLiteral("-wal");
    // A SQLite -wal file can hold committed pages not yet merged into the main file, so it is
    // copied alongside when present.
    if (!QFile::copy(sqliteFile, target) || (QFileInfo::exists(wal) && !QFile::copy(wal, target + QStringLiteral("-wal"))))
        return fail(error, QStringLiteral("原有数据库无法备份到 %1，没有做任何改动").arg(target));
    // A copy keeps its source's mode: the backup is the user's alone.
    for (const QString &f : {target, target + QStringLiteral("-wal")})
        if (QFileInfo::exists(f))
            QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    *file = target;
    return true;
}

} // namespace

bool initializeDataFolder(const DataFolder &folder, const InitOptions &options, QString *error, QString *replacedBackup)
{
    if (replacedBackup)
        replacedBackup->clear();
    QString backup;   // reported as soon as it exists, whatever fails afterwards
    if (!folder.ensureFolders(error))
        return false;
    ConnectionSettings conn = options.connection;
    const QString dbFileName = folder.defaultDatabaseName();
    if (conn.kind == DbKind::Sqlite) {
        conn.sqliteFile = folder.databaseDir() + dbFileName;
        if (QFileInfo::exists(conn.sqliteFile)) {
            if (!options.force)
                return fail(error, QStringLiteral("数据库已经存在：%1（如要重新建立，请加 --force）").arg(conn.sqliteFile));
            {
                Database old;
                // A file SQLite cannot open is passed as nullptr, which makes backUpReplaced copy
                // the raw files instead.
                const bool readable = old.open(conn);
                if (!backUpReplaced(folder, readable ? &old : nullptr, conn.sqliteFile, &backup, error))
                    return false;
            }
            if (replacedBackup)
                *replacedBackup = backup;
            // The main file and its -wal and -shm side files all go, so the new database starts
            // without stale log pages.
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                QFile::remove(conn.sqliteFile + suffix);
        }
    }
    {
        Database db;
        if (!db.open(conn, error))
            return false;
        // Only a database holding 会员档案 counts as already set up. With join, such a database is
        // kept as it is and only schema::ensure runs on it.
        if (conn.kind == DbKind::Postgres && !options.join && db.tableExists(QStringLiteral("会员档案"))) {
            if (!options.force)
                return fail(error, QStringLiteral("服务器上的数据库 %1 已经有数据表（另一台收银机使用它时请加 --join；"
                                                  "如要重新建立，请加 --force）").arg(conn.database));
            if (!backUpReplaced(folder, &db, QString(), &backup, error))
                return false;
            if (replacedBackup)
                *replacedBackup = backup;
            try {
                Transaction tx(db);
                // Every table is dropped inside one transaction, so a failure leaves the old
                // tables in place.
                for (const QString &t : db.tables())
                    db.run(QStringLiteral("DROP TABLE %1").arg(Dialect::ident(t)));
                tx.commit();
            } catch (const DbError &e) {
                return fail(error, e.message());
            }
        }
        try {
            // Runs on fresh, emptied and joined databases alike.
            schema::ensure(db);
        } catch (const DbError &e) {
            return fail(error, e.message());
        }
    }
    SettingsStore store;
    if (!store.create(folder.settingsStore(), error))
        return false;
    const bool lite = conn.kind == DbKind::Sqlite;
    // The server is stored as the host alone on the PostgreSQL default port 5432 and as host:port
    // otherwise; for example, host srv with port 5433 gives srv:5433.
    const QString server = conn.port == 5432 ? conn.host : QStringLiteral("%1:%2").arg(conn.host).arg(conn.port);
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("DatabaseClass"), lite ? QStringLiteral("sqlite") : QStringLiteral("postgresql")},
        {QStringLiteral("SqlServer_Ip"), lite ? QString() : server},
        {QStringLiteral("SqlServer_User"), lite ? QString() : conn.user},
        {QStringLiteral("SqlServer_SslMode"), lite ? QString() : sslModeOf(conn)},
        {QStringLiteral("SqlServer_AccessMode"), QStringLiteral("0")},
        {QStringLiteral("DatabaseName"), lite ? QString() : conn.database},
        {QStringLiteral("AccessDatabasePath"), lite ? conn.sqliteFile : QString()},
        {QStringLiteral("AccessDatabaseName"), dbFileName},
        {QStringLiteral("databasepwd"), QString()},
        {QStringLiteral("NetAttribute"), QStringLiteral("1")},
        {QStringLiteral("BackupTitle"), QStringLiteral("维拓会员管理系统")},
        {QStringLiteral("BackupPath"), folder.backupDir()},
    };
    // Any failed write stops with the store's path as the message, and the keys already written
    // stay in the file.
    for (const auto &[k, v] : items) {
        if (!store.write(k, v)) {
            if (error)
                *error = QStringLiteral("无法写入设置文件：%1").arg(folder.settingsStore());
            return false;
        }
    }
    // Sealed with the data folder's key: the settings file alone does not reveal it.
    if (!secrets::writeItem(store, QStringLiteral("SqlServer_Pwd"), lite ? QString() : conn.password, error))
        return false;
    // Last step; an existing param.ini passes untouched.
    return writeDefaultParamIni(folder.paramIni(), error);
}

} // namespace vt
