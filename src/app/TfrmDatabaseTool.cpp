/*
 * Runs the configuration window that reads, tests and writes the connection items of the settings
 * store in the data folder given at construction. load() fills the fields from the store. When the
 * store cannot be opened, it uses the folder's defaults and a note saying whether the file is
 * missing or damaged; updateKind() then enables only the fields of the chosen database kind.
 * testConnection() builds ConnectionSettings from the fields and opens a separate Database without
 * touching the store. save() sets a damaged store aside on request, creates the store and writes
 * every item, with the server password written separately through secrets.
 */
#include "TfrmDatabaseTool.h"
#include "Connection.h"
#include "DataFolder.h"
#include "Secrets.h"
#include "SettingsStore.h"
#include "framework/ConnectionKeywords.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include <QHash>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDatabaseTool::TfrmDatabaseTool(const QString &dataDir, QWidget *parent) : QDialog(parent), m_dataDir(dataDir)
{
    setWindowTitle(QStringLiteral("数据库配置"));
    setObjectName(QStringLiteral("TfrmDatabaseTool"));
    m_kind = new QComboBox(this);
    m_kind->addItem(QStringLiteral("本机数据库文件 (SQLite)"), QStringLiteral("sqlite"));
    m_kind->addItem(QStringLiteral("数据库服务器 (PostgreSQL)"), QStringLiteral("postgresql"));
    m_file = new QLineEdit(this);
    auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
    m_server = new QLineEdit(this);
    m_server->setPlaceholderText(QStringLiteral("主机[:端口]，例如 192.168.1.10:5432"));
    m_user = new QLineEdit(this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_database = new QLineEdit(this);
    // libpq's sslmode; the first entry leaves it to libpq (PGSSLMODE, else "prefer").
    m_sslMode = new QComboBox(this);
    m_sslMode->setObjectName(QStringLiteral("cbSslMode"));
    // The default entry carries an empty string, which is also what a store without the SslMode
    // item yields when load() looks it up.
    m_sslMode->addItem(QStringLiteral("默认（按环境变量，否则能加密就加密）"), QString());
    // Shown in Chinese; the stored value is libpq's own word.
    const QHash<QString, QString> shown{{QStringLiteral("disable"), QStringLiteral("不加密")},
                                        {QStringLiteral("allow"), QStringLiteral("先不加密，不行再加密")},
                                        {QStringLiteral("prefer"), QStringLiteral("先加密，不行再不加密")},
                                        {QStringLiteral("require"), QStringLiteral("必须加密（不核对证书）")},
                                        {QStringLiteral("verify-ca"), QStringLiteral("必须加密并核对证书")},
                                        {QStringLiteral("verify-full"), QStringLiteral("必须加密并核对证书和服务器名")}};
    // One entry per mode that vt::sslModes() lists, in its order; a mode without a Chinese text
    // shows its libpq word.
    for (const QString &mode : vt::sslModes())
        m_sslMode->addItem(shown.value(mode, mode), mode);
    m_backupPath = new QLineEdit(this);
    m_backupTitle = new QLineEdit(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    for (auto *e : {m_file, m_server, m_user, m_password, m_database, m_backupPath, m_backupTitle})
        e->setMinimumWidth(320);
    m_file->setObjectName(QStringLiteral("edtFile"));
    m_server->setObjectName(QStringLiteral("edtServer"));
    m_user->setObjectName(QStringLiteral("edtUser"));
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_database->setObjectName(QStringLiteral("edtDatabase"));
    m_backupPath->setObjectName(QStringLiteral("edtBackupPath"));
    m_backupTitle->setObjectName(QStringLiteral("edtBackupTitle"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("数据库类型："), m_kind);
    form->addRow(QStringLiteral("数据库文件："), fileRow);
    form->addRow(QStringLiteral("服务器地址："), m_server);
    form->addRow(QStringLiteral("登录用户名："), m_user);
    form->addRow(QStringLiteral("登录密码："), m_password);
    form->addRow(QStringLiteral("数据库名称："), m_database);
    form->addRow(QStringLiteral("加密连接："), m_sslMode);
    form->addRow(QStringLiteral("备份文件夹："), m_backupPath);
    form->addRow(QStringLiteral("备份文件名称："), m_backupTitle);

    auto *test = new QPushButton(QStringLiteral("测试连接(&T)"), this);
    auto *saveBtn = new QPushButton(QStringLiteral("保存(&S)"), this);
    auto *close = new QPushButton(QStringLiteral("退出(&E)"), this);
    test->setObjectName(QStringLiteral("btnTest"));
    saveBtn->setObjectName(QStringLiteral("btnSave"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(test);
    buttons->addWidget(saveBtn);
    buttons->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    // Shows the root of the data folder this window works on, so the operator can see which
    // settings store is being edited.
    lay->addWidget(new QLabel(QStringLiteral("数据文件夹：%1").arg(vt::DataFolder(m_dataDir).root()), this));
    lay->addLayout(form);
    lay->addWidget(m_status);
    lay->addLayout(buttons);

    // Switching kind only changes which fields are enabled; the other kind's values stay in their
    // fields and are saved too.
    connect(m_kind, &QComboBox::currentIndexChanged, this, &TfrmDatabaseTool::updateKind);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("选择数据库文件"), m_file->text(),
                                                       QStringLiteral("数据库文件 (*.db *.sqlite);;所有文件 (*)"));
        if (!f.isEmpty())
            m_file->setText(f);
    });
    connect(test, &QPushButton::clicked, this, [this] {
        QString msg;
        const bool ok = testConnection(&msg);
        m_status->setText(msg);
        if (ok)
            vt::ui::showInfo(this, msg);
        else
            vt::ui::showError(this, msg);
    });
    // The restart hint appears only after a successful save; save() shows its own errors.
    connect(saveBtn, &QPushButton::clicked, this, [this] {
        if (save())
            vt::ui::showInfo(this, QStringLiteral("设置已保存，请重新启动会员管理系统"));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    load();
}

// First line shared by the damaged-store messages in load() and save(), naming the store's path.
QString TfrmDatabaseTool::damagedStoreText() const
{
    return QStringLiteral("设置文件已损坏，无法读取：%1\n").arg(vt::DataFolder(m_dataDir).settingsStore());
}

void TfrmDatabaseTool::load()
{
    const vt::DataFolder folder(m_dataDir);
    vt::SettingsStore store;
    // A store that opens is read through readStoredConnection, except the SslMode item, which is
    // read from the store directly.
    if (store.open(folder.settingsStore())) {
        const auto s = vt::readStoredConnection(store);
        // Index 0 is SQLite; any class that kindFromClass does not map to SQLite selects the
        // PostgreSQL entry.
        m_kind->setCurrentIndex(vt::Dialect::kindFromClass(s.databaseClass) == vt::DbKind::Sqlite ? 0 : 1);
        m_file->setText(s.databasePath);
        m_server->setText(s.serverIp);
        m_user->setText(s.serverUser);
        m_password->setText(s.serverPassword);
        m_database->setText(s.databaseName);
        // findData gives -1 for a stored mode not in the list; qMax turns that into the default
        // entry, just as for a missing item.
        m_sslMode->setCurrentIndex(qMax(0, m_sslMode->findData(store.read(QStringLiteral("SqlServer_SslMode")).value_or(QString()))));
        m_backupPath->setText(s.backupPath);
        m_backupTitle->setText(s.backupTitle);
    } else {
        // Defaults when no store opens: the default database file in the folder's database
        // directory, and its backup directory.
        m_file->setText(folder.databaseDir() + folder.defaultDatabaseName());
        m_backupPath->setText(folder.backupDir());
        m_backupTitle->setText(QStringLiteral("维拓会员管理系统"));
        // inspect tells a damaged file from a missing one, so the note says whether saving will
        // replace the file or create it.
        if (vt::SettingsStore::inspect(folder.settingsStore()) == vt::SettingsStore::State::Damaged)
            m_status->setText(damagedStoreText() + QStringLiteral("保存时可以用新的设置文件替换它（原文件另存一份）。"));
        else
            m_status->setText(QStringLiteral("还没有设置文件，保存后将建立：%1").arg(folder.settingsStore()));
    }
    updateKind();
}

void TfrmDatabaseTool::updateKind()
{
    // Follows the combo's index, 0 being SQLite as filled in the constructor.
    const bool lite = m_kind->currentIndex() == 0;
    m_file->setEnabled(lite);
    for (QWidget *e : std::initializer_list<QWidget *>{m_server, m_user, m_password, m_database, m_sslMode})
        e->setEnabled(!lite);
}

bool TfrmDatabaseTool::testConnection(QString *message)
{
    vt::ConnectionSettings s;
    s.kind = m_kind->currentIndex() == 0 ? vt::DbKind::Sqlite : vt::DbKind::Postgres;
    if (s.kind == vt::DbKind::Sqlite) {
        s.sqliteFile = m_file->text().trimmed();
        // An SQLite file must already exist; a missing file ends the test before any open is
        // tried.
        if (!QFileInfo(s.sqliteFile).isFile()) {
            *message = QStringLiteral("找不到数据库文件：%1").arg(s.sqliteFile);
            return false;
        }
    } else {
        vt::splitHostPort(m_server->text(), &s.host, &s.port);
        s.user = m_user->text().trimmed();
        s.password = m_password->text();
        s.database = m_database->text().trimmed();
        // The chosen sslmode is applied through withSslMode; the default entry passes an empty
        // string.
        s = vt::withSslMode(s, m_sslMode->currentData().toString());
    }
    // A local Database used only for this test, apart from the program's own connection.
    vt::Database db;
    QString err;
    if (!db.open(s, &err)) {
        *message = QStringLiteral("连接失败：%1").arg(err);
        return false;
    }
    // A connection without the member table still counts as success, with a hint on how to create
    // the tables.
    const bool hasTables = db.tableExists(QStringLiteral("会员档案"));
    *message = hasTables ? QStringLiteral("连接成功")
                         : QStringLiteral("连接成功，但数据库中还没有本系统的数据表（可用 vtadmin init 建立）");
    return true;
}

bool TfrmDatabaseTool::save()
{
    const vt::DataFolder folder(m_dataDir);
    QString err;
    // The folders are created first so the store has a directory to be created in.
    if (!folder.ensureFolders(&err)) {
        vt::ui::showError(this, err);
        return false;
    }
    // A damaged store cannot be written over: offer to set it aside and start a new one.
    QString keptCopy;
    if (vt::SettingsStore::inspect(folder.settingsStore()) == vt::SettingsStore::State::Damaged) {
        if (!vt::ui::askYesNo(this, damagedStoreText() + QStringLiteral("\n\n是否用新的设置文件替换它？原文件将改名保留。")))
            return false;
        // keptCopy receives the renamed file's path, which the status line shows after saving.
        if (!vt::SettingsStore::setDamagedAside(folder.settingsStore(), &keptCopy, &err)) {
            vt::ui::showError(this, err);
            return false;
        }
    }
    vt::SettingsStore store;
    // A failure to create the store is shown and ends the save.
    if (!store.create(folder.settingsStore(), &err)) {
        vt::ui::showError(this, err);
        return false;
    }
    const bool lite = m_kind->currentIndex() == 0;
    const QString file = m_file->text().trimmed();
    // Every item is written whatever the kind, so server fields keep their values under SQLite and
    // the file path under PostgreSQL. AccessDatabaseName is the file part of an SQLite path, e.g.
    // D:/data/shop.db gives shop.db, and the folder's default name for PostgreSQL or an empty
    // path.
    const QList<QPair<QString, QString>> items{
        {QStringLiteral("DatabaseClass"), lite ? QStringLiteral("sqlite") : QStringLiteral("postgresql")},
        {QStringLiteral("AccessDatabasePath"), file},
        {QStringLiteral("AccessDatabaseName"), lite && !file.isEmpty() ? QFileInfo(file).fileName() : folder.defaultDatabaseName()},
        {QStringLiteral("SqlServer_Ip"), m_server->text().trimmed()},
        {QStringLiteral("SqlServer_User"), m_user->text().trimmed()},
        {QStringLiteral("SqlServer_SslMode"), m_sslMode->currentData().toString()},
        {QStringLiteral("DatabaseName"), m_database->text().trimmed()},
        {QStringLiteral("BackupPath"), m_backupPath->text().trimmed()},
        {QStringLiteral("BackupTitle"), m_backupTitle->text().trimmed()},
    };
    // Stops at the first item that cannot be written.
    for (const auto &[k, v] : items) {
        if (!store.write(k, v)) {
            vt::ui::showError(this, QStringLiteral("无法写入设置文件：%1").arg(folder.settingsStore()));
            return false;
        }
    }
    // Sealed with the data folder's key: the settings file alone does not reveal it.
    if (!vt::secrets::writeItem(store, QStringLiteral("SqlServer_Pwd"), m_password->text(), &err)) {
        // writeItem may fail without a message; the store's path is named in that case.
        vt::ui::showError(this, err.isEmpty() ? QStringLiteral("无法写入设置文件：%1").arg(folder.settingsStore()) : err);
        return false;
    }
    // Items the program reads but this window does not show get their defaults once.
    for (const auto &[k, v] : QList<QPair<QString, QString>>{{QStringLiteral("SqlServer_AccessMode"), QStringLiteral("0")},
                                                            {QStringLiteral("NetAttribute"), QStringLiteral("1")},
                                                            {QStringLiteral("databasepwd"), QString()}})
        if (!store.read(k))
            store.write(k, v);
    // The status line names the kept copy only when a damaged store was set aside during this
    // save.
    m_status->setText(keptCopy.isEmpty() ? QStringLiteral("设置已保存")
                                         : QStringLiteral("设置已保存；损坏的原设置文件保留为：%1").arg(keptCopy));
    return true;
}
