// The desktop program: start-up, login, main window, exit or restart.
#include "app/DataFolder.h"
#include "app/PrivateFiles.h"
#include "app/Initializer.h"
#include "app/Parameters.h"
#include "app/TDM.h"
#include "app/TfrmBackPic.h"
#include "app/TfrmLogin.h"
#include "app/TfrmMain.h"
#include "app/Workstations.h"
#include "app/widgets/AppLook.h"
#include "bin/wiring/AllCommands.h"
#include "bin/wiring/ProgramInfo.h"
#include "devices/widgets/DeviceUi.h"
#include "framework/IniFile.h"
#include "framework/widgets/Messages.h"
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

void startDatabaseTool(const QString &dataDir)
{
    // DatabaseTool is expected beside this executable.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/DatabaseTool");
    // It is started detached, so it keeps running after this program exits with status 1.
    QProcess::startDetached(tool, {QStringLiteral("--data-dir"), dataDir});
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything written under the data folder is the user's alone, whatever the umask.
    vt::restrictNewFiles();
    // rc carries the info-option exit status and later the event loop's result.
    int rc = 0;
    if (vt::answerInfoOption(argc, argv, "vtmember",
                             QStringLiteral("用法: vtmember [--data-dir 目录]\n"
                                            "维拓会员管理系统：会员管理与收银。\n\n"
                                            "  --data-dir 目录  使用这个数据文件夹；不给时用 $VT_HOME，\n"
                                            "                   再不然用 $XDG_DATA_HOME/vtmember（~/.local/share/vtmember）\n"
                                            "  --help           显示本说明\n"
                                            "  --version        显示版本\n"),
                             &rc))
        return rc;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("维拓会员管理系统"));
    QApplication::setApplicationDisplayName(QStringLiteral("维拓会员管理系统"));
    vt::ui::setupApplication(app);

    // Device dialogs and menu commands are installed before any window is made.
    vt::installDeviceUi();
    vt::installAllCommands();
    const QString dataDir = vt::DataFolder::resolve(vt::DataFolder::fromArguments(app.arguments()));
    const vt::DataFolder folder(dataDir);
    // A missing settings store marks a new data folder. It is built with default options, which
    // use the embedded database.
    if (!QFileInfo::exists(folder.settingsStore())) {
        // First start: a new data folder on the embedded database.
        QString err;
        vt::InitOptions o;
        if (!vt::initializeDataFolder(folder, o, &err)) {
            vt::ui::showError(nullptr, QStringLiteral("无法建立数据文件夹：%1").arg(err));
            return 1;
        }
    }

    // What an installation leaves in the data folder (the default background picture).
    TfrmBackPic::installDefaultPicture(folder);

    vt::TDM dm(dataDir);
    TfrmMain main(dm);

    // Busy means another till holds the database. Each OK tries again, and Cancel leaves a busy
    // failure that exits quietly.
    vt::OpenResult opened = dm.openDatabase();
    // Another till holding the database for longer than the busy timeout: offer to wait more.
    while (!opened.ok && opened.busy &&
           vt::ui::askOkCancel(nullptr, opened.fatalMessage + QStringLiteral("\n\n按“确定”再试一次，按“取消”退出。")))
        opened = dm.openDatabase();
    // Notices are shown whether or not the database opened.
    for (const QString &n : opened.notices)
        vt::ui::showError(nullptr, n);
    if (!opened.ok) {
        // When the result asks for DatabaseTool, its message is informational and the tool is
        // started before exiting.
        if (opened.startDatabaseTool) {
            vt::ui::showInfo(nullptr, opened.fatalMessage);
            startDatabaseTool(dataDir);
        } else if (!opened.busy) {
            vt::ui::showError(nullptr, opened.fatalMessage);
        }
        return 1;
    }
    try {
        vt::LoadParameters(dm);
    } catch (...) {
        vt::ui::showError(nullptr, vt::kMsgParamsBroken);
        return 1;
    }
    // A new workstation does not silently take a till number another one uses.
    try {
        // The till number changes only when this is the first start, another recent workstation
        // shares the number, a free number exists and the user agrees.
        const vt::TillRegistration till = vt::RegisterWorkstation(dm);
        if (till.firstStart && till.shared && !till.freeNumber.isEmpty() &&
            vt::ui::askYesNo(nullptr, vt::SharedTillQuestion(dm.TillNo, till.freeNumber)))
            vt::ChangeTillNumber(dm, till.freeNumber);
    } catch (const vt::DbError &e) {
        vt::ui::showError(nullptr, e.message());
    } catch (...) {
    }
    // The window is refreshed once before login and again after it, when the session holds the
    // operator.
    main.refreshFromSession();
    try {
        // A missing or unreadable background setting leaves the default picture.
        main.setBackgroundPicture(dm.ini().readString(QStringLiteral("VANTOR"), QStringLiteral("IMAGE")));
    } catch (...) {
    }

    TfrmLogin login(dm);
    // Closing the login dialog ends the program with status 0.
    if (login.exec() != QDialog::Accepted)
        return 0;

    main.refreshFromSession();
    main.showMaximized();
    dm.RefreshMemberExpiry();
    // Apply the ticked "图形菜单".
    main.navigationBox()->setChecked(true);
    main.showStartupWarnings();

    rc = app.exec();
    if (main.restartRequested()) {
        // The database is closed before the new copy of the program starts, with the same
        // arguments.
        dm.db().close();
        QProcess::startDetached(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    }
    return rc;
}
