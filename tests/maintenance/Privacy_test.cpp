// What the data folder keeps is its user's alone, and the secrets the program must read back
// are stored sealed: a copied backup or settings file does not reveal them.
#include "app/Backup.h"
#include "app/Connection.h"
#include "app/Initializer.h"
#include "app/Operators.h"
#include "app/RightCheck.h"
#include "app/Secrets.h"
#include "app/SettingsStore.h"
#include "app/TDM.h"
#include "framework/ConnectionKeywords.h"
#include "framework/Photo.h"
#include "framework/Schema.h"
#include "maintenance/Mail.h"
#include "support/TestDb.h"
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vt;

namespace {

// Every folder 0700 and every file 0600 under `root`, listed otherwise.
QStringList notPrivate(const QString &root)
{
    QStringList out;
    auto check = [&out](const QString &path, mode_t want) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 07777) != want)
            out << QStringLiteral("%1 %2").arg(path).arg(st.st_mode & 07777, 0, 8);
    };
    check(root, 0700);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        check(p, it.fileInfo().isDir() ? 0700 : 0600);
    }
    return out;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The program is started with the usual umask 022: the folder it makes, an older
// installation's files and everything written later (database and journal, backups, the
// replaced database a restore keeps, photos, Param/) are private.
TEST(DataFolderPrivacy, EverythingPrivateWhateverTheUmask)
{
    test::dialects();
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("data"));
    ::umask(022);
    QString err;
    ASSERT_TRUE(initializeDataFolder(DataFolder(root), InitOptions{}, &err)) << err.toStdString();
    EXPECT_TRUE(notPrivate(root).isEmpty()) << notPrivate(root).join(QLatin1Char('\n')).toStdString();

    // Files of an installation from before: world-readable.
    ::umask(022);
    const DataFolder folder(root);
    writeFile(folder.imagesDir() + QStringLiteral("old.jpg"), QByteArray("\xff\xd8\xff\xe0old", 8));
    ::chmod(QFile::encodeName(folder.databaseDir()).constData(), 0755);
    ::chmod(QFile::encodeName(folder.databaseDir() + folder.defaultDatabaseName()).constData(), 0644);
    const QString photo = tmp.filePath(QStringLiteral("photo.jpg"));
    writeFile(photo, QByteArray("\xff\xd8\xff\xe0new", 8));

    TDM dm(root);
    const OpenResult opened = dm.openDatabase();
    ASSERT_TRUE(opened.ok) << opened.fatalMessage.toStdString();
    ASSERT_TRUE(Login(dm, schema::kAdminName, QString()).ok);
    dm.db().run(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES ('2024-01-01 00:00:00','a','1','x')"));
    const BackupResult b = backupDatabase(dm.db(), folder.backupDir(), QStringLiteral("测试"));
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    PhotoRow row;
    row.key = QStringLiteral("M1");
    EXPECT_EQ(StorePhoto(row, folder.imagesDir(), QStringLiteral("会员"), QStringLiteral("编号"), photo), QString());
    dm.ini().writeString(QStringLiteral("PARAM"), QStringLiteral("测试"), QStringLiteral("1"));
    // A restore from a copy that is world-readable.
    const QString open = tmp.filePath(QStringLiteral("open.vtbak"));
    ASSERT_TRUE(QFile::copy(b.file, open));
    ::chmod(QFile::encodeName(open).constData(), 0644);
    const RestoreResult r = restoreDatabase(dm, open);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(notPrivate(root).isEmpty()) << notPrivate(root).join(QLatin1Char('\n')).toStdString();
}

// The server password in vtsystem.vt: an older plain value still connects and is sealed at
// the next start; the settings file copied without its folder's key reveals nothing.
TEST(StoredSecrets, ServerPasswordSealedInTheSettingsStore)
{
    test::dialects();
    QTemporaryDir tmp;
    const DataFolder folder(tmp.filePath(QStringLiteral("data")));
    ASSERT_TRUE(folder.ensureFolders());
    const QString secret = QStringLiteral("pg-Geheim-密码-42");
    {
        SettingsStore store;
        ASSERT_TRUE(store.create(folder.settingsStore()));
        store.write(QStringLiteral("DatabaseClass"), QStringLiteral("postgresql"));
        store.write(QStringLiteral("SqlServer_Ip"), QStringLiteral("db.example:5433"));
        store.write(QStringLiteral("SqlServer_Pwd"), secret);   // as an older version stored it
        store.write(QStringLiteral("SqlServer_SslMode"), QStringLiteral("verify-full"));
        const StoredConnection stored = readStoredConnection(store);
        EXPECT_EQ(stored.serverPassword, secret);
        const ConnectionPlan plan = planConnection(stored, folder, store);
        EXPECT_EQ(plan.settings.password, secret);
        EXPECT_EQ(sslModeOf(plan.settings), QStringLiteral("verify-full"));
        EXPECT_TRUE(secrets::isSealed(store.read(QStringLiteral("SqlServer_Pwd")).value_or(QString())));
        EXPECT_EQ(readStoredConnection(store).serverPassword, secret);
    }
    EXPECT_FALSE(fileBytes(folder.settingsStore()).contains(secret.toUtf8()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.root() + secrets::kKeyFileName).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The settings file alone, elsewhere: the password stays sealed.
    QTemporaryDir other;
    ASSERT_TRUE(QFile::copy(folder.settingsStore(), other.filePath(QStringLiteral("vtsystem.vt"))));
    SettingsStore copy;
    ASSERT_TRUE(copy.open(other.filePath(QStringLiteral("vtsystem.vt"))));
    const StoredConnection stolen = readStoredConnection(copy);
    EXPECT_TRUE(stolen.serverPassword.isEmpty());
    EXPECT_TRUE(secrets::isSealed(copy.read(QStringLiteral("SqlServer_Pwd")).value_or(QString())));
}

class SecretsDb : public test::DbTest {
protected:
    // Mail settings and passwords are the administrator's.
    void SetUp() override
    {
        test::DbTest::SetUp();
        dm().CurrentRights = EveryRight(schema::kAdminName);
    }
};

// The mail password is in no backup in clear; its changes and the recipients' go to the log.
TEST_P(SecretsDb, MailPasswordNotInBackupAndChangesLogged)
{
    ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
    const QString secret = QStringLiteral("mail-Secret-邮箱-42");
    MailSettings s;
    s.sender = QStringLiteral("shop@example.com");
    s.account = QStringLiteral("shop");
    s.password = secret;
    s.server = QStringLiteral("smtp.example.com:465");
    s.security = kMailImplicitTls;
    ASSERT_TRUE(SaveMailSettings(dm(), s).ok);
    ASSERT_TRUE(SaveRecipients(dm(), {Recipient{QStringLiteral("总店"), QStringLiteral("head@example.com")}}).ok);
    EXPECT_EQ(ReadMailSettings(dm()).password, secret);
    EXPECT_NE(db().scalar(QStringLiteral("SELECT 邮箱登录密码 FROM 邮箱设置")).toString(), secret);

    const BackupResult b = backupDatabaseTo(db(), m_module->scratch.folder() + QStringLiteral("/b.vtbak"));
    ASSERT_TRUE(b.ok) << b.message.toStdString();
    QByteArray content = fileBytes(b.file);
    if (GetParam() == DbKind::Postgres) {   // compressed: read back as the SQL it restores
        QProcess p;
        p.start(QStringLiteral("pg_restore"), {QStringLiteral("-f"), QStringLiteral("-"), b.file});
        ASSERT_TRUE(p.waitForFinished(60000));
        content = p.readAllStandardOutput();
        ASSERT_TRUE(content.contains("shop@example.com"));
    }
    EXPECT_FALSE(content.contains(secret.toUtf8()));

    QStringList log;
    for (QSqlQuery q = db().run(QStringLiteral("SELECT 事件 FROM 操作日志 ORDER BY ID")); q.next();)
        log << q.value(0).toString();
    const QString all = log.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("修改[邮箱设置],发件电子邮箱：shop@example.com"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("邮箱登录密码：已修改"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("修改[收件邮箱]"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("head@example.com"))) << all.toStdString();
    EXPECT_FALSE(all.contains(secret)) << all.toStdString();

    // Another workstation's data folder holds another key: it asks for the password again.
    QTemporaryDir otherDir;
    TDM other(otherDir.path());
    ASSERT_TRUE(other.openWith(db().settings()));
    const MailSettings there = ReadMailSettings(other);
    EXPECT_TRUE(there.passwordUnreadable);
    EXPECT_TRUE(there.password.isEmpty());
    EXPECT_EQ(SendMail(there, ReadRecipients(other), MailJob{}).status.message, kMsgMailPasswordElsewhere);
}

// Wrong passwords in a row make the next login at that workstation wait, growing; each
// failure is logged; the right password after the wait gets in and clears the count.
TEST_P(SecretsDb, LoginWaitsAfterRepeatedWrongPasswords)
{
    ASSERT_TRUE(SetOperatorPassword(dm(), schema::kAdminName, QStringLiteral("richtig")).ok);
    dm().TillNo = QStringLiteral("001");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Login(dm(), schema::kAdminName, QStringLiteral("falsch")).message, kMsgLoginFailed);
    const LoginResult waiting = Login(dm(), schema::kAdminName, QStringLiteral("richtig"));
    EXPECT_FALSE(waiting.ok);
    EXPECT_EQ(waiting.failure, LoginFailure::BadCredentials);
    EXPECT_TRUE(waiting.message.contains(QStringLiteral("秒后再试"))) << waiting.message.toStdString();

    // Another workstation is not held up.
    dm().TillNo = QStringLiteral("002");
    EXPECT_TRUE(Login(dm(), schema::kAdminName, QStringLiteral("richtig")).ok);
    dm().TillNo = QStringLiteral("001");
    EXPECT_FALSE(Login(dm(), schema::kAdminName, QStringLiteral("richtig")).ok);

    // The wait is over: in, and the count starts again.
    db().run(QStringLiteral("UPDATE 登录失败 SET 最后失败时间=? WHERE 收银机='001'"),
             {dateTimeText(QDateTime::currentDateTime().addSecs(-3600))});
    EXPECT_TRUE(Login(dm(), schema::kAdminName, QStringLiteral("richtig")).ok);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 登录失败")).toInt(), 0);
    EXPECT_EQ(Login(dm(), schema::kAdminName, QStringLiteral("falsch")).message, kMsgLoginFailed);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件 LIKE '登录失败[管理员],姓名：系统管理员,收银机：001%'")).toInt(), 4);
}

VT_INSTANTIATE_DB_TEST(SecretsDb);

// sslmode from the database settings reaches libpq: the test server speaks no TLS.
TEST(PgSslMode, SettingReachesTheConnection)
{
    if (!test::pgAvailable())
        GTEST_SKIP() << "VT_TEST_PG not set";
    test::dialects();
    ConnectionSettings s = withSslMode(test::pgAdminSettings(), QStringLiteral("require"));
    Database db;
    QString err;
    EXPECT_FALSE(db.open(s, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("SSL"), Qt::CaseInsensitive)) << err.toStdString();
    s = withSslMode(s, QStringLiteral("disable"));
    EXPECT_TRUE(db.open(s, &err)) << err.toStdString();
}

} // namespace
