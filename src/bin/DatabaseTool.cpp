/*
 * Starts the window that sets a data folder's database. It answers --help and --version before any
 * QApplication exists. Otherwise it applies the shared look and opens TfrmDatabaseTool on the
 * folder from --data-dir or the default one.
 */
#include "app/DataFolder.h"
#include "app/PrivateFiles.h"
#include "app/TfrmDatabaseTool.h"
#include "app/widgets/AppLook.h"
#include "bin/wiring/ProgramInfo.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    // Everything written under the data folder is the user's alone, whatever the umask.
    vt::restrictNewFiles();
    int rc = 0;
    // When an info option is handled, rc is set to 0 and returned.
    if (vt::answerInfoOption(argc, argv, "DatabaseTool",
                             QStringLiteral("用法: DatabaseTool [--data-dir 目录]\n"
                                            "设置数据文件夹使用的数据库（本机 SQLite 或 PostgreSQL 服务器）。\n\n"
                                            "  --data-dir 目录  数据文件夹；不给时与 vtmember 相同\n"
                                            "  --help           显示本说明\n"
                                            "  --version        显示版本\n"),
                             &rc))
        return rc;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DatabaseTool"));
    vt::ui::setupApplication(app);
    // A missing --data-dir resolves to the same default folder vtmember uses.
    const QString dir = vt::DataFolder::resolve(vt::DataFolder::fromArguments(app.arguments()));
    TfrmDatabaseTool w(dir);
    w.show();
    return app.exec();
}
