#pragma once
#include "Commands.h"
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
namespace vt { class TDM; class TfrmListBase; enum class ListMode; }

// The frame window: menu, tool bar, status bar, background picture and the child windows.
// Menus, tool bar, navigation and rights checks come from the command table alone.
class TfrmMain : public QMainWindow, public vt::CommandHost {
    Q_OBJECT
public:
    explicit TfrmMain(vt::TDM &dm, QWidget *parent = nullptr);
    TfrmMain(vt::TDM &dm, const vt::CommandTable &commands, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Status bar after login and the caption from the loaded parameters.
    void refreshFromSession();
    void setBackgroundPicture(const QString &file);
    // While the workstation is locked the child windows are out of sight.
    void setWorkCovered(bool covered);
    // Start-up: the warnings window when any of its start-up flags is on.
    void showStartupWarnings();
    // The "图形菜单" check box: shows or hides the graphic navigation.
    QCheckBox *navigationBox() const { return m_navBox; }
    // Runs a menu command by its caption, as the tool bar and navigation do.
    bool runCommand(const QString &caption);
    QAction *commandAction(const QString &caption) const { return m_actions.value(caption); }
    QMdiArea *mdiArea() const { return m_mdi; }
    void showWarnings(bool startUp);
    void openHelp();
    void showAbout();

    // CommandHost
    vt::TDM &dm() override { return m_dm; }
    QWidget *window() override { return this; }
    QWidget *openChild(const QString &key, const std::function<QWidget *()> &make, bool fillClientArea = false) override;
    void openList(const QString &key, const std::function<vt::TfrmListBase *()> &make, vt::ListMode mode) override;

    // Set when the operator chose "切换用户": the caller restarts the program.
    bool restartRequested() const { return m_restart; }
    // Ends the program without the exit window and has the caller start it again (the
    // shift handover; a restore that replaced the database).
    void restartProgram();
    // Skips the exit window (tests, forced shutdown).
    void setExitWithoutAsking(bool on) { m_exitWithoutAsking = on; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QAction *addCommand(QMenu *menu, const vt::Command &command);
    void setNavigationVisible(bool on);
    bool checkRights(const QStringList &anyRights);
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();

    vt::TDM &m_dm;
    const vt::CommandTable &m_commands;
    QMdiArea *m_mdi = nullptr;
    QToolBar *m_toolBar = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QPointer<QMdiSubWindow>> m_children;
    QList<QLabel *> m_panels;
    QCheckBox *m_navBox = nullptr;
    bool m_restart = false;
    bool m_exitWithoutAsking = false;
    bool m_closing = false;
};
