/*
 * Registers the member module's commands in a CommandTable. Each entry names a menu, a position
 * within it, a caption, the rights it needs, a window key and a factory that builds the window
 * from TDM. Plain child windows cover the dictionaries, card change and password change. One
 * TfrmMemRec factory and one TfrmMemReRec factory are each registered under several menus with
 * different ListModes. The loss and recovery commands are actions that open or reuse one TfrmHyUp
 * window and set its mode. A tool button is registered last.
 */
#include "MemberCommands.h"
#include "TfrmCompanyClass.h"
#include "TfrmDeportmenClass.h"
#include "TfrmHyUp.h"
#include "TfrmMemReCard.h"
#include "TfrmMemReRec.h"
#include "TfrmMemRePwd.h"
#include "TfrmMemRec.h"
#include "TfrmPaperClass.h"
#include "TfrmQD.h"
#include "app/Commands.h"
#include "app/TDM.h"
#include <tuple>

namespace vt {

void addMemberCommands(CommandTable &t)
{
    t.child(QStringLiteral("基本设置"), 50, QStringLiteral("会员级别"), {QStringLiteral("会员级别设置")},
            QStringLiteral("TfrmQD"), [](TDM &dm) { return new TfrmQD(dm); });
    t.child(QStringLiteral("基本设置"), 60, QStringLiteral("证件类型"), {QStringLiteral("证件类型设置")},
            QStringLiteral("TfrmPaperClass"), [](TDM &dm) { return new TfrmPaperClass(dm); });
    t.child(QStringLiteral("基本设置"), 70, QStringLiteral("单位类型"), {QStringLiteral("会员单位类型设置")},
            QStringLiteral("TfrmCompanyClass"), [](TDM &dm) { return new TfrmCompanyClass(dm); });
    t.child(QStringLiteral("基本设置"), 80, QStringLiteral("部门类型"), {QStringLiteral("会员部门类型设置")},
            QStringLiteral("TfrmDeportmenClass"), [](TDM &dm) { return new TfrmDeportmenClass(dm); });

    // The four member-list commands share this rights list, the window key and the factory; only
    // the menu, position, caption and ListMode differ, so each command opens TfrmMemRec in its own
    // mode.
    const QStringList rights = rightPair(QStringLiteral("会员档案"));
    auto members = [](TDM &dm, ListMode mode) -> TfrmListBase * { return new TfrmMemRec(dm, mode); };
    const QString key = QStringLiteral("TfrmMemRec");
    t.list(QStringLiteral("档案管理"), 60, QStringLiteral("会员档案"), rights, key, ListMode::Management, members);
    t.list(QStringLiteral("系统查询"), 40, QStringLiteral("会员信息查询"), rights, key, ListMode::Query, members);
    t.list(QStringLiteral("系统报表"), 40, QStringLiteral("会员信息报表"), rights, key, ListMode::Report, members);
    t.list(QStringLiteral("今日信息"), 40, QStringLiteral("今日会员信息报表"), rights, key, ListMode::Today, members);

    // One loss window serves both commands; opening it again switches its mode.
    const QStringList lossRight{QStringLiteral("会员挂失及恢复管理")};
    // Each tuple is a position, a caption and a mode, so the two menu entries differ only in those
    // three values.
    for (const auto &[position, caption, mode] :
         {std::tuple{70, QStringLiteral("会员挂失管理"), TfrmHyUp::Mode::Loss},
          std::tuple{80, QStringLiteral("会员挂失恢复"), TfrmHyUp::Mode::Lift}}) {
        // A plain copy the lambda can capture by value: the braced list's tuples end with the
        // loop, while the command runs whenever it is chosen.
        const TfrmHyUp::Mode m = mode;
        t.action(QStringLiteral("档案管理"), position, caption, lossRight, [m](CommandHost &h) {
            TDM &dm = h.dm();
            // The factory, with m, builds the window only when none is open under this key;
            // setMode runs on whatever openChild returns. A null result, or a widget of another
            // class, fails qobject_cast and is skipped.
            if (auto *w = qobject_cast<TfrmHyUp *>(h.openChild(QStringLiteral("TfrmHyUp"), [&dm, m] {
                    return new TfrmHyUp(dm, m);
                })))
                w->setMode(m);
        });
    }
    t.child(QStringLiteral("档案管理"), 110, QStringLiteral("会员换卡管理"), {QStringLiteral("会员换卡管理_读写")},
            QStringLiteral("TfrmMemReCard"), [](TDM &dm) { return new TfrmMemReCard(dm); });
    // An empty rights list: this command is registered with no right required.
    t.child(QStringLiteral("系统管理"), 70, QStringLiteral("更改会员密码"), {}, QStringLiteral("TfrmMemRePwd"),
            [](TDM &dm) { return new TfrmMemRePwd(dm); });

    const QStringList cardRights = rightPair(QStringLiteral("会员换卡管理"));
    // The ListMode is ignored: Query, Report and Today all build TfrmMemReRec the same way and
    // differ only in menu, caption and mode given to the table.
    auto cards = [](TDM &dm, ListMode) -> TfrmListBase * { return new TfrmMemReRec(dm); };
    const QString cardKey = QStringLiteral("TfrmMemReRec");
    t.list(QStringLiteral("系统查询"), 110, QStringLiteral("会员换卡信息查询"), cardRights, cardKey, ListMode::Query, cards);
    t.list(QStringLiteral("系统报表"), 110, QStringLiteral("会员换卡信息报表"), cardRights, cardKey, ListMode::Report, cards);
    t.list(QStringLiteral("今日信息"), 110, QStringLiteral("今日会员换卡信息报表"), cardRights, cardKey, ListMode::Today,
           cards);

    t.toolButton(80, QStringLiteral("会员档案"), {QStringLiteral("会员档案")}, QStringLiteral("members"));
}

} // namespace vt
