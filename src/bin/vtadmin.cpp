// Command-line tool for the shop's administrator and for automation.
#include "app/Backup.h"
#include "app/DataFolder.h"
#include "app/Initializer.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "app/CommandLine.h"
#include "app/Connection.h"
#include "maintenance/Ledger.h"
#include "stock/Goods.h"
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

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

int usage()
{
    err() << "用法:\n"
             "  vtadmin init [--data-dir DIR] [--server HOST[:PORT] --user U --password P --database NAME] [--force]\n"
             "      建立完整的数据文件夹（设置文件、Param/param.ini、数据库及全部数据表）；\n"
             "      不给 --server 时使用本机 SQLite 数据库文件。已有数据库时需加 --force 才会重建。\n"
             "  vtadmin passwd [--data-dir DIR] 姓名 新密码\n"
             "      设置管理员的登录密码（忘记唯一管理员密码时使用）。\n"
             "  vtadmin backup [--data-dir DIR] [文件]\n"
             "      备份数据库；不给文件时写到设置的备份文件夹（可用于定时备份）。\n"
             "  vtadmin restore [--data-dir DIR] 文件\n"
             "      检查备份文件后还原数据库；文件有误时数据库保持不变。\n"
             "  vtadmin check [--data-dir DIR] [--repair]\n"
             "      核对账目：商品、会员和单据与其明细是否相符；有不符时列出并以状态 1 退出。\n"
             "      加 --repair 时按单据重建不符的资金日汇总，然后再核对一次。\n"
             "  vtadmin pinyin [--data-dir DIR]\n"
             "      按词语读音重算商品的拼音简码：只改仍是旧版自动生成的简码，手工改过的不变；显示改了几个。\n";
    err().flush();
    return 2;
}

using Args = vt::CommandLine;

int init(const Args &a)
{
    const vt::DataFolder folder(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    vt::InitOptions o;
    o.force = a.flags.contains(QStringLiteral("force"));
    if (a.options.contains(QStringLiteral("server"))) {
        o.connection.kind = vt::DbKind::Postgres;
        vt::splitHostPort(a.options.value(QStringLiteral("server")), &o.connection.host, &o.connection.port);
        o.connection.user = a.options.value(QStringLiteral("user"));
        o.connection.password = a.options.value(QStringLiteral("password"));
        o.connection.database = a.options.value(QStringLiteral("database"));
        if (o.connection.database.isEmpty()) {
            err() << "使用 --server 时必须给出 --database\n";
            return 2;
        }
    }
    QString e, backup;
    const bool done = vt::initializeDataFolder(folder, o, &e, &backup);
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
    if (a.positional.size() != 2)
        return usage();
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    const vt::OpenResult r = dm.openDatabase();
    if (!r.ok) {
        err() << r.fatalMessage << "\n";
        return 1;
    }
    dm.CurrentOperatorName = QStringLiteral("vtadmin");
    const vt::OpResult res = vt::SetOperatorPassword(dm, a.positional.at(0), a.positional.at(1));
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
        err() << (r.fatalMessage.isEmpty() ? QStringLiteral("数据库无法打开") : r.fatalMessage) << "\n";
        return false;
    }
    return true;
}

int backup(const Args &a)
{
    if (a.positional.size() > 1)
        return usage();
    vt::TDM dm(vt::DataFolder::resolve(a.options.value(QStringLiteral("data-dir"))));
    if (!openFolderDatabase(dm))
        return 1;
    vt::BackupResult b;
    if (a.positional.isEmpty()) {
        const QString folder = dm.BackupPath.isEmpty() ? dm.folder().backupDir() : dm.BackupPath;
        const QString title = dm.BackupTitle.isEmpty() ? QStringLiteral("维拓会员管理系统") : dm.BackupTitle;
        b = vt::backupDatabase(dm.db(), folder, title);
    } else {
        b = vt::backupDatabaseTo(dm.db(), a.positional.at(0));
    }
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
    const vt::RestoreResult r = vt::restoreDatabase(dm, a.positional.at(0));
    if (!r.ok) {
        err() << r.message << "\n";
        return 1;
    }
    out() << "数据还原完成" << "\n";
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
    if (a.flags.contains(QStringLiteral("repair")) && vt::hasDayTotalFindings(r)) {
        if (const QString e = vt::RebuildDayTotals(dm.db()); !e.isEmpty()) {
            err() << "资金日汇总重建失败: " << e << "\n";
            return 1;
        }
        out() << "资金日汇总已按单据重建，再次核对：\n";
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
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    const QStringList withValue{QStringLiteral("data-dir"), QStringLiteral("server"), QStringLiteral("user"),
                                QStringLiteral("password"), QStringLiteral("database")};
    const Args a = vt::parseCommandLine(args, withValue, {QStringLiteral("force"), QStringLiteral("repair")});
    if (!a.ok()) {
        err() << a.error << "\n";
        return usage();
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
    out().flush();
    err().flush();
    return rc;
}
