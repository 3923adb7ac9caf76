/*
 * Holds the program's menu as a table of commands and tool buttons, which subsystems register and
 * the main window reads back. The helpers wrap a window factory in a run function that goes
 * through CommandHost, so a window is made only when its command runs. menu() and toolBar() sort
 * by position and trim separators to those between two visible entries; installed() gives the one
 * shared table.
 */
#include "Commands.h"
#include "framework/TfrmListBase.h"
#include <algorithm>
#include <QWidget>

namespace vt {

const QStringList &CommandTable::menus()
{
    static const QStringList m{QStringLiteral("系统管理"), QStringLiteral("基本设置"), QStringLiteral("档案管理"),
                               QStringLiteral("基本操作"), QStringLiteral("系统查询"), QStringLiteral("系统报表"),
                               QStringLiteral("今日信息"), QStringLiteral("统计排行"), QStringLiteral("系统维护"),
                               QStringLiteral("帮助")};
    return m;
}

// Q_ASSERT checks only in debug builds; a release build keeps a duplicate row, and find returns
// the first one.
void CommandTable::add(Command c)
{
    // A caption names one command; a second row for it would be unreachable.
    if (!c.isSeparator())
        Q_ASSERT(!contains(c.caption));
    // A deque keeps references to earlier elements valid on push_back, so the pointers handed out
    // by find and menu stay good as more rows are added.
    m_commands.push_back(std::move(c));
}

void CommandTable::separator(const QString &menu, int position)
{
    add(Command{menu, position, QString(), {}, {}});
}

void CommandTable::child(const QString &menu, int position, const QString &caption, const QStringList &rights,
                         const QString &key, std::function<QWidget *(TDM &)> make)
{
    add(Command{menu, position, caption, rights, [key, make](CommandHost &h) {
                    TDM &dm = h.dm();
                    // The factory runs only if openChild calls it, with the TDM the host returned
                    // when the command ran.
                    h.openChild(key, [&dm, make] { return make(dm); });
                }});
}

void CommandTable::list(const QString &menu, int position, const QString &caption, const QStringList &rights,
                        const QString &key, ListMode mode, std::function<TfrmListBase *(TDM &, ListMode)> make)
{
    add(Command{menu, position, caption, rights, [key, mode, make](CommandHost &h) {
                    TDM &dm = h.dm();
                    h.openList(key, [&dm, make, mode] { return make(dm, mode); }, mode);
                }});
}

void CommandTable::action(const QString &menu, int position, const QString &caption, const QStringList &rights,
                          std::function<void(CommandHost &)> run)
{
    add(Command{menu, position, caption, rights, std::move(run)});
}

void CommandTable::toolButton(int position, const QString &caption, const QStringList &commands, const QString &icon)
{
    m_tools.push_back(ToolButton{position, caption, commands, icon});
}

void CommandTable::toolSeparator(int position)
{
    m_tools.push_back(ToolButton{position, QString(), {}, {}});
}

const Command *CommandTable::find(const QString &caption) const
{
    for (const Command &c : m_commands)
        if (!c.isSeparator() && c.caption == caption)
            return &c;
    return nullptr;
}

std::vector<const Command *> CommandTable::menu(const QString &name) const
{
    std::vector<const Command *> rows;
    for (const Command &c : m_commands)
        if (c.menu == name)
            rows.push_back(&c);
    // stable_sort keeps rows of equal position in the order they were added.
    std::stable_sort(rows.begin(), rows.end(), [](const Command *a, const Command *b) { return a->position < b->position; });
    std::vector<const Command *> out;
    bool pending = false;
    for (const Command *c : rows) {
        if (c->isSeparator()) {
            // A separator before any entry is dropped, several in a row become one, and a trailing
            // one is never emitted: separators at 0, 2, 3 and 5 around entries at 1 and 4 give
            // entry, separator, entry.
            if (!out.empty())
                pending = true;
            continue;
        }
        if (pending)
            out.push_back(nullptr);
        pending = false;
        out.push_back(c);
    }
    // nullptr marks a separator between two entries.
    for (const Command *&c : out)
        if (!c) {
            // One shared empty Command, whose empty caption makes isSeparator true, stands for
            // every separator.
            static const Command sep;
            c = &sep;
        }
    return out;
}

std::vector<ToolButton> CommandTable::toolBar() const
{
    std::vector<ToolButton> rows = m_tools;
    std::stable_sort(rows.begin(), rows.end(), [](const ToolButton &a, const ToolButton &b) { return a.position < b.position; });
    std::vector<ToolButton> out;
    bool pending = false;
    for (ToolButton t : rows) {
        if (t.isSeparator()) {
            if (!out.empty())
                pending = true;
            continue;
        }
        // Commands that are not registered are dropped from the button, and a button left with
        // none is skipped, so it neither shows nor sets off a pending separator.
        QStringList present;
        for (const QString &c : t.commands)
            if (contains(c))
                present << c;
        if (present.isEmpty())
            continue;
        t.commands = present;
        if (pending)
            out.push_back(ToolButton{});
        pending = false;
        out.push_back(t);
    }
    return out;
}

CommandTable &CommandTable::installed()
{
    static CommandTable table;
    return table;
}

QStringList rightPair(const QString &area)
{
    return {area + QStringLiteral("_读写"), area + QStringLiteral("_浏览")};
}

} // namespace vt
