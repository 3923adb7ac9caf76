#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace vt {

class TDM;
class TfrmListBase;
enum class ListMode;

// What a menu command may ask of the main window. The main window implements it; tests may
// implement it too.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual TDM &dm() = 0;
    // Parent for modal dialogs.
    virtual QWidget *window() = 0;
    // A child window exists at most once per key; an open one is brought to the front and
    // `make` is not called. Centred in the client area unless `fill`.
    virtual QWidget *openChild(const QString &key, const std::function<QWidget *()> &make, bool fill = false) = 0;
    // A list window filling the client area in a mode; an open one takes the new mode. The
    // query mode opens nothing when its dialog is cancelled.
    virtual void openList(const QString &key, const std::function<TfrmListBase *()> &make, ListMode mode) = 0;
    // Runs another command by caption, with its rights check.
    virtual bool runCommand(const QString &caption) = 0;
};

// One row of the menu: a caption under a top-level menu, its place, the rights of which any
// one lets the operator in (none: everyone), and what it does. A row without a caption is a
// separator; separators show only between two visible entries.
struct Command {
    QString menu;
    int position = 0;
    QString caption;
    QStringList rights;
    std::function<void(CommandHost &)> run;
    bool isSeparator() const { return caption.isEmpty(); }
};

// A tool-bar button: runs its one command, or drops down a menu of several. It shows when
// at least one of its commands exists. A button without a caption is a separator.
struct ToolButton {
    int position = 0;
    QString caption;
    QStringList commands;
    QString icon;  // icon name (see the main window for where icons come from)
    bool isSeparator() const { return caption.isEmpty(); }
};

// The menu as data. Each subsystem adds its rows through its own command file; the main
// window builds the menu bar, the tool bar, the navigation and the rights checks from it.
class CommandTable {
public:
    // The top-level menus in the order of the menu bar; a menu without entries is not shown.
    static const QStringList &menus();

    void add(Command c);
    void separator(const QString &menu, int position);
    // A window opened once per key, centred in the client area.
    void child(const QString &menu, int position, const QString &caption, const QStringList &rights,
               const QString &key, std::function<QWidget *(TDM &)> make);
    // A list window in a mode; the factory gets the mode so that a window can take a caption
    // or base condition of its own per command.
    void list(const QString &menu, int position, const QString &caption, const QStringList &rights,
              const QString &key, ListMode mode, std::function<TfrmListBase *(TDM &, ListMode)> make);
    // Anything else: a modal dialog, an action of the main window.
    void action(const QString &menu, int position, const QString &caption, const QStringList &rights,
                std::function<void(CommandHost &)> run);
    void toolButton(int position, const QString &caption, const QStringList &commands, const QString &icon = {});
    void toolSeparator(int position);

    // A caption's row, or nullptr.
    const Command *find(const QString &caption) const;
    bool contains(const QString &caption) const { return find(caption) != nullptr; }
    // The rows of one menu in order, separators trimmed to those between entries.
    std::vector<const Command *> menu(const QString &name) const;
    // Tool buttons with at least one existing command, separators trimmed likewise.
    std::vector<ToolButton> toolBar() const;
    const std::deque<Command> &all() const { return m_commands; }

    // The table the main window builds itself from; the executable fills it at start.
    static CommandTable &installed();

private:
    std::deque<Command> m_commands;
    std::vector<ToolButton> m_tools;
};

// Rights of a read-write/browse pair: "<area>_读写" or "<area>_浏览".
QStringList rightPair(const QString &area);

} // namespace vt
