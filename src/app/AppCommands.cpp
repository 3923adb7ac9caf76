/*
 * Registers the 系统管理 and 帮助 menu entries and the toolbar buttons in a CommandTable. child entries
 * give a window name and a factory that builds the window from the TDM. action entries run a
 * lambda against the CommandHost, and those that need the main frame's own methods reach it
 * through frame(). Toolbar buttons carry a label, a list of command titles and a key, and the
 * numbers give each entry or separator its place.
 */
#include "AppCommands.h"
#include "Commands.h"
#include "TfrmBackPic.h"
#include "TfrmMain.h"
#include "TfrmRePwd.h"
#include "TfrmShopInfo.h"
#include "TfrmSysHandup.h"
#include "TfrmUserClass.h"
#include "TfrmUserRight.h"

namespace vt {

namespace {

// The frame's own actions need the frame itself, not only the host interface.
TfrmMain *frame(CommandHost &h)
{
    // Null when the host's window is not a TfrmMain, which is why every caller checks the result.
    return qobject_cast<TfrmMain *>(h.window());
}

} // namespace

void addAppCommands(CommandTable &t)
{
    const QString sys = QStringLiteral("系统管理");
    t.child(sys, 10, QStringLiteral("店铺信息"), {QStringLiteral("店铺信息设置")}, QStringLiteral("TfrmShopInfo"),
            [](TDM &dm) { return new TfrmShopInfo(dm); });
    t.child(sys, 20, QStringLiteral("操作权限设置"), {QStringLiteral("操作权限设置")}, QStringLiteral("TfrmUserRight"),
            [](TDM &dm) { return new TfrmUserRight(dm); });
    t.child(sys, 30, QStringLiteral("管理员设置"), {QStringLiteral("管理员设置")}, QStringLiteral("TfrmUserClass"),
            [](TDM &dm) { return new TfrmUserClass(dm); });
    t.action(sys, 50, QStringLiteral("背景图设置"), {}, [](CommandHost &h) {
        TfrmBackPic dlg(h.dm(), h.window());
        dlg.exec();
        // An empty choice leaves the background as it was.
        if (!dlg.chosen().isEmpty())
            if (TfrmMain *m = frame(h))
                m->setBackgroundPicture(dlg.chosen());
    });
    t.separator(sys, 55);
    t.child(sys, 60, QStringLiteral("更改管理员密码"), {}, QStringLiteral("TfrmRePwd"), [](TDM &dm) { return new TfrmRePwd(dm); });
    t.action(sys, 90, QStringLiteral("离开挂起"), {}, [](CommandHost &h) {
        TfrmSysHandup lock(h.dm(), h.window());
        // The member data on screen stays out of sight while the workstation is locked.
        TfrmMain *m = frame(h);
        if (m)
            QObject::connect(&lock, &TfrmSysHandup::lockedChanged, m, &TfrmMain::setWorkCovered);
        lock.exec();
        // The work area is uncovered after the dialog closes, whatever state the last signal left.
        if (m)
            m->setWorkCovered(false);
    });
    t.action(sys, 100, QStringLiteral("系统报警"), {}, [](CommandHost &h) {
        if (TfrmMain *m = frame(h))
            m->showWarnings(false);
    });
    t.separator(sys, 105);
    // Closes the host window itself; what happens on close is up to that window.
    t.action(sys, 110, QStringLiteral("退出系统"), {}, [](CommandHost &h) { h.window()->close(); });

    const QString help = QStringLiteral("帮助");
    t.action(help, 10, QStringLiteral("使用帮助"), {}, [](CommandHost &h) {
        if (TfrmMain *m = frame(h))
            m->openHelp();
    });
    t.action(help, 30, QStringLiteral("关于"), {}, [](CommandHost &h) {
        if (TfrmMain *m = frame(h))
            m->showAbout();
    });

    t.toolButton(10, QStringLiteral("操作权限"), {QStringLiteral("操作权限设置")}, QStringLiteral("rights"));
    t.toolButton(20, QStringLiteral("管理员"), {QStringLiteral("管理员设置")}, QStringLiteral("operators"));
    t.toolButton(30, QStringLiteral("离开挂起"), {QStringLiteral("离开挂起")}, QStringLiteral("lock"));
    t.toolSeparator(35);
    t.toolButton(50, QStringLiteral("系统报警"), {QStringLiteral("系统报警")}, QStringLiteral("warnings"));
    // This one button lists both password commands.
    t.toolButton(60, QStringLiteral("更改密码"), {QStringLiteral("更改管理员密码"), QStringLiteral("更改会员密码")},
                 QStringLiteral("password"));
    t.toolSeparator(65);
    t.toolSeparator(105);
    t.toolSeparator(115);
    t.toolButton(120, QStringLiteral("使用帮助"), {QStringLiteral("使用帮助")}, QStringLiteral("help"));
    t.toolButton(130, QStringLiteral("关于"), {QStringLiteral("关于")}, QStringLiteral("about"));
    t.toolSeparator(135);
    t.toolButton(140, QStringLiteral("退出系统"), {QStringLiteral("退出系统")}, QStringLiteral("exit"));
}

} // namespace vt
