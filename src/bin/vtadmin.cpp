// Command-line tool for the shop's administrator and for automation.
#include "app/Backup.h"
#include "app/BackupKeeping.h"
#include "app/DataFolder.h"
#include "app/PrivateFiles.h"
#include "app/Initializer.h"
#include "app/Operators.h"
#include "app/RightCheck.h"
#include "app/TDM.h"
#include "app/CommandLine.h"
#include "app/Connection.h"
#include "bin/wiring/ProgramInfo.h"
#include "framework/ConnectionKeywords.h"
#include "maintenance/Ledger.h"
#include "stock/Goods.h"
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

// The stream is created once, so every message goes through one buffer; main flushes it before
// exit.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

QString usageText()
{
    return QStringLiteral("用法:\n"
             "  vtadmin init [--data-dir DIR] [--server HOST[:PORT] --user U --database NAME [--sslmode MODE]\n"
             "               [--password-fd N]] [--force|--join]\n"
             "      建立完整的数据文件夹（设置文件、Param/param.ini、数据库及全部数据表）；\n"
             "      不给 --server 时使用本机 SQLite 数据库文件。已有数据库时需加 --force 才会重建；\n"
             "      另一台收银机已在服务器上建立数据库时，加 --join 使用它（数据表保持不变）。\n"
             "      数据库密码从文件描述符 N 读一行，或取环境变量 VT_DB_PASSWORD，或在终端提示输入。\n"
             "  vtadmin passwd [--data-dir DIR] [--password-fd N] 姓名\n"
             "      设置管理员的登录密码（忘记唯一管理员密码时使用）；新密码从文件描述符 N 读一行，\n"
             "      或取环境变量 VT_NEW_PASSWORD，或在终端提示输入两次。\n"
             "  vtadmin backup [--data-dir DIR] [--keep N] [文件]\n"
             "      备份数据库；不给文件时写到设置的备份文件夹（定时备份用），加 --keep N 时\n"
             "      只保留最新的 N 个备份文件；失败时记下原因，程序下次启动时在系统报警中显示。\n"
             "  vtadmin restore [--data-dir DIR] 文件\n"
             "      检查备份文件后还原数据库；文件有误时数据库保持不变。\n"
             "  vtadmin check [--data-dir DIR] [--repair]\n"
             "      核对账目：商品、会员和单据与其明细是否相符；有不符时列出并以状态 1 退出。\n"
             "      加 --repair 时按单据重建不符的资金日汇总，然后再核对一次。\n"
             "  vtadmin pinyin [--data-dir DIR]\n"
             "      按词语读音重算商品的拼音简码：只改仍是旧版自动生成的简码，手工改过的不变；显示改了几个。\n"
             "  vtadmin --help | --version\n");
}

// Usage goes to stderr and gives exit status 2, the status used for every command-line mistake.
int usage()
{
    err() << usageText();
    err().flush();
    return 2;
}

using Args = vt::CommandLine;

// Passwords never come from the command line: any local user reads it in /proc.
const QString kPasswordInArgv = QStringLiteral(
    "不再接受写在命令行中的密码：本机的其他用户可以从进程列表中看到它。\n"
    "请改用 --password-fd N（从文件描述符 N 读一行，例如 --password-fd 0 从标准输入读），\n"
    "或环境变量 %1，或不给密码而在终端提示时输入。");

// The prompt goes to stderr, so stdout holds only results.
QString readTerminalLine(const QString &prompt)
{
    err() << prompt;
    err().flush();
    termios old {};
    // tcgetattr fails when stdin is not a terminal; then echo is left alone and the line is read
    // as it comes.
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        // Only echo is turned off, so the typed password is not shown.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    // The saved terminal settings are put back after the line is read.
    if (tty)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // A newline is printed because the user's Enter was not echoed.
    err() << "\n";
    err().flush();
    return line;
}

// One line from --password-fd N, else the environment variable `env`, else asked on the
// terminal (twice with `confirm`). nullopt with the reason printed when there is none to read.
std::optional<QString> readPassword(const Args &a, const char *env, const QString &prompt, bool confirm, bool required)
{
    if (a.options.contains(QStringLiteral("password-fd"))) {
        bool ok = false;
        const int fd = a.options.value(QStringLiteral("password-fd")).toInt(&ok);
        QByteArray line;
        char c = 0;
        // A non-numeric or negative descriptor stops here before anything is read.
        if (!ok || fd < 0) {
            err() << "--password-fd 需要一个文件描述符编号\n";
            return std::nullopt;
        }
        ssize_t n = 0;
        // Reading one byte at a time stops right after the newline, so bytes after it stay unread
        // in the descriptor. End of input ends the line too, so an empty descriptor gives an empty
        // password.
        while ((n = ::read(fd, &c, 1)) == 1 && c != '\n')
            line += c;
        if (n < 0) {
            err() << "无法从文件描述符 " << fd << " 读取密码\n";
            return std::nullopt;
        }
        // A trailing CR from a CRLF line is dropped.
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line);
    }
    // The environment variable comes second; even a set but empty value is used.
    if (qEnvironmentVariableIsSet(env))
        return qEnvironmentVariable(env);
    // Without a terminal there is no one to ask. An optional password becomes empty; a required
    // one fails with the reason.
    if (!::isatty(STDIN_FILENO)) {
        if (!required)
            return QString();
        err() << "没有给出密码：请用 --password-fd N 或环境变量 " << env << "\n";
        return std::nullopt;
    }
    const QString first = readTerminalLine(prompt);
    // The second entry is read only when confirmation is asked for, and any difference refuses.
    if (confirm && readTerminalLine(QStringLiteral("再输入一次：")) != first) {
        err() << "两次输入的密码不一致\n";
        return std::nullopt;
    }
    return first;
}

int init(const Args &a)
{
    // The folder resolves even if --data-dir is absent.
    const vt::DataFolder folder(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    vt::InitOptions o;
    o.force = a.flags.contains(QStringLiteral("force"));
    o.join = a.flags.contains(QStringLiteral("join"));
    // --force rebuilds an existing database while --join keeps the tables, so they cannot be
    // combined.
    if (o.force && o.join) {
        err() << "--force 与 --join 不能同时使用\n";
        return 2;
    }
    if (a.options.contains(QStringLiteral("server"))) {
        o.connection.kind = vt::DbKind::Postgres;
        // --server HOST or HOST:PORT is split into host and port.
        vt::splitHostPort(a.options.value(QStringLiteral("server")), &o.connection.host, &o.connection.port);
        o.connection.user = a.options.value(QStringLiteral("user"));
        o.connection.database = a.options.value(QStringLiteral("database"));
        const QString sslMode = a.options.value(QStringLiteral("sslmode"));
        if (o.connection.database.isEmpty()) {
            err() << "使用 --server 时必须给出 --database\n";
            return 2;
        }
        // An empty --sslmode is allowed; any other value must be one of the known modes.
        if (!sslMode.isEmpty() && !vt::sslModes().contains(sslMode)) {
            err() << "--sslmode 只能是 " << vt::sslModes().join(QStringLiteral(", ")) << "\n";
            return 2;
        }
        o.connection = vt::withSslMode(o.connection, sslMode);
        // The database password is optional and asked only once. Without a descriptor, variable or
        // terminal, the connection gets an empty password.
        const auto password = readPassword(a, "VT_DB_PASSWORD", QStringLiteral("数据库密码："), false, false);
        if (!password)
            return 2;
        o.connection.password = *password;
    }
    QString e, backup;
    const bool done = vt::initializeDataFolder(folder, o, &e, &backup);
    // A backup made of the old database is reported even when initialization then fails.
    if (!backup.isEmpty())
        out() << "原有数据库已备份到: " << backup << "\n";
    if (!done) {
        err() << "初始化失败: " << e << "\n";
        return 1;
    }
    out() << "数据文件夹已建立: " << folder.root() << "\n";
    return 0;
}

int passwd(const Args &a)
{
    // Two positionals mean the password was written after the name, so it is refused with the
    // reason rather than plain usage.
    if (a.positional.size() == 2) {
        err() << kPasswordInArgv.arg(QStringLiteral("VT_NEW_PASSWORD")) << "\n";
        return 2;
    }
    if (a.positional.size() != 1)
        return usage();
    const auto password = readPassword(a, "VT_NEW_PASSWORD", QStringLiteral("新密码："), true, true);
    if (!password)
        return 2;
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    const vt::OpenResult r = dm.openDatabase();
    if (!r.ok) {
        err() << r.fatalMessage << "\n";
        return 1;
    }
    // The tool acts under the name vtadmin with every right, so the password can be set even when
    // no administrator can log in.
    dm.CurrentOperatorName = QStringLiteral("vtadmin");
    dm.CurrentRights = vt::EveryRight(dm.CurrentOperatorName);
    const vt::OpResult res = vt::SetOperatorPassword(dm, a.positional.at(0), *password);
    if (!res) {
        err() << res.message << "\n";
        return 1;
    }
    out() << "密码已修改: " << a.positional.at(0) << "\n";
    return 0;
}

// The database of the data folder, opened as the program opens it.
bool openFolderDatabase(vt::TDM &dm)
{
    const vt::OpenResult r = dm.openDatabase();
    if (!r.ok) {
        // An empty fatal message is replaced by a generic one so the user always sees a reason.
        err() << (r.fatalMessage.isEmpty() ? QStringLiteral("数据库无法打开") : r.fatalMessage) << "\n";
        return false;
    }
    // Whoever runs the tool owns the data folder: the operations' rights are all his.
    dm.CurrentRights = vt::EveryRight(QStringLiteral("vtadmin"));
    return true;
}

// Into the backup folder (what the timer runs): a failure is recorded for the program's next
// start, a success removes that record and, with --keep N, the oldest backups beyond N.
int backupToFolder(const Args &a)
{
    // keep stays 0 when --keep is absent and is passed on as such to pruneBackups; a given value
    // must be a whole number of at least 1.
    int keep = 0;
    if (a.options.contains(QStringLiteral("keep"))) {
        bool ok = false;
        keep = a.options.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || keep < 1) {
            err() << "--keep 须为正整数\n";
            return 2;
        }
    }
    const vt::DataFolder folder(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    // Every failure from here on is printed and also recorded in the data folder for the program's
    // next start. A failure to record is reported but still exits 1.
    const auto fail = [&](const QString &message) {
        err() << message << "\n";
        if (!vt::recordBackupFailure(folder, message))
            err() << "无法在数据文件夹中记下这次失败: " << folder.root() << "\n";
        return 1;
    };
    vt::TDM dm(folder.root());
    const vt::OpenResult r = dm.openDatabase();
    if (!r.ok)
        return fail(r.fatalMessage.isEmpty() ? QStringLiteral("数据库无法打开") : r.fatalMessage);
    // The configured backup folder and title win; empty values fall back to the folder's own
    // backup directory and the program's name.
    const QString dir = dm.BackupPath.isEmpty() ? dm.folder().backupDir() : dm.BackupPath;
    const QString title = dm.BackupTitle.isEmpty() ? QStringLiteral("维拓会员管理系统") : dm.BackupTitle;
    const vt::BackupResult b = vt::backupDatabase(dm.db(), dir, title);
    if (!b.ok)
        return fail(b.message);
    out() << "数据已备份到: " << b.file << "\n";
    QString pruneError;
    for (const QString &f : vt::pruneBackups(dir, title, keep, &pruneError))
        out() << "已删除旧的备份文件: " << f << "\n";
    // A failure to prune counts as a failure even though the backup itself exists.
    if (!pruneError.isEmpty())
        return fail(QStringLiteral("备份已完成，但") + pruneError);
    // The failure record is cleared only after backup and pruning both succeed.
    vt::clearBackupFailure(folder);
    return 0;
}

int backup(const Args &a)
{
    if (a.positional.size() > 1)
        return usage();
    // No file argument means a timed backup into the backup folder.
    if (a.positional.isEmpty())
        return backupToFolder(a);
    // --keep only applies to the backup folder, so it is refused together with an explicit file.
    if (a.options.contains(QStringLiteral("keep"))) {
        err() << "--keep 只用于备份到备份文件夹（不给文件时）\n";
        return 2;
    }
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    if (!openFolderDatabase(dm))
        return 1;
    const vt::BackupResult b = vt::backupDatabaseTo(dm.db(), a.positional.at(0));
    if (!b.ok) {
        err() << b.message << "\n";
        return 1;
    }
    out() << "数据已备份到: " << b.file << "\n";
    return 0;
}

int restore(const Args &a)
{
    if (a.positional.size() != 1)
        return usage();
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    if (!openFolderDatabase(dm))
        return 1;
    // restoreDatabase checks the file first, and a bad file leaves the database unchanged.
    const vt::RestoreResult r = vt::restoreDatabase(dm, a.positional.at(0));
    if (!r.ok) {
        err() << r.message << "\n";
        return 1;
    }
    // Objects the restore removed are listed only when there are any.
    if (const QString note = vt::removedObjectsNote(r); !note.isEmpty())
        out() << note << "\n";
    out() << "数据还原完成" << "\n";
    // The database as it was before the restore is kept, and its path is printed when given.
    if (!r.keptFile.isEmpty())
        out() << "还原前的数据库保存在: " << r.keptFile << "\n";
    return 0;
}

// Exit 0 when the books balance, 1 on any finding or when the check cannot run.
int check(const Args &a)
{
    if (!a.positional.isEmpty())
        return usage();
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    if (!openFolderDatabase(dm))
        return 1;
    vt::LedgerReport r = vt::CheckLedger(dm.db());
    (r.error.isEmpty() ? out() : err()) << r.text();
    // --repair acts only when there are day-total findings; any other finding is left as it is.
    if (a.flags.contains(QStringLiteral("repair")) && vt::hasDayTotalFindings(r)) {
        if (const QString e = vt::RebuildDayTotals(dm); !e.isEmpty()) {
            err() << "资金日汇总重建失败: " << e << "\n";
            return 1;
        }
        out() << "资金日汇总已按单据重建，再次核对：\n";
        // The check runs again after rebuilding, and the exit status follows this second report.
        r = vt::CheckLedger(dm.db());
        (r.error.isEmpty() ? out() : err()) << r.text();
    }
    return r.balanced() ? 0 : 1;
}

int pinyin(const Args &a)
{
    if (!a.positional.isEmpty())
        return usage();
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    if (!openFolderDatabase(dm))
        return 1;
    int changed = 0;
    // Only codes still in the old generated form change, and the count is printed.
    if (const vt::OpResult r = vt::RecomputeGoodsPinyin(dm.db(), &changed); !r) {
        err() << r.message << "\n";
        return 1;
    }
    out() << "已重算" << changed << "个商品的拼音简码" << "\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    vt::restrictNewFiles();
    QCoreApplication app(argc, argv);
    // The program name is dropped, and the first argument must be the command.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    // Help and version are answered before parsing, so they need no data folder.
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h")) {
        out() << usageText();
        out().flush();
        return 0;
    }
    if (cmd == QLatin1String("--version")) {
        out() << "vtadmin " << vt::programVersion() << "\n";
        out().flush();
        return 0;
    }
    // password is parsed as taking a value only so that it can be refused below with a clear
    // reason.
    const QStringList withValue{QStringLiteral("data-dir"), QStringLiteral("server"), QStringLiteral("user"),
                                QStringLiteral("password"), QStringLiteral("database"), QStringLiteral("password-fd"),
                                QStringLiteral("sslmode"), QStringLiteral("keep")};
    const Args a = vt::parseCommandLine(args, withValue, {QStringLiteral("force"), QStringLiteral("repair"), QStringLiteral("join")});
    if (!a.ok()) {
        err() << a.error << "\n";
        return usage();
    }
    // A password on the command line is refused for every command before any work is done.
    if (a.options.contains(QStringLiteral("password"))) {
        err() << kPasswordInArgv.arg(QStringLiteral("VT_DB_PASSWORD")) << "\n";
        err().flush();
        return 2;
    }
    int rc;
    if (cmd == QLatin1String("init"))
        rc = init(a);
    else if (cmd == QLatin1String("passwd"))
        rc = passwd(a);
    else if (cmd == QLatin1String("backup"))
        rc = backup(a);
    else if (cmd == QLatin1String("restore"))
        rc = restore(a);
    else if (cmd == QLatin1String("check"))
        rc = check(a);
    else if (cmd == QLatin1String("pinyin"))
        rc = pinyin(a);
    else
        rc = usage();
    // Both streams are flushed, since their buffers are static and may hold unwritten text at
    // exit.
    out().flush();
    err().flush();
    return rc;
}
