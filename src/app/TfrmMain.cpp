/*
 * Builds the main frame window: the menu bar, tool bar, check box and status bar all come from the
 * command table, and commands run as child windows inside an MDI area. Each menu action first
 * checks the operator's rights through the data module and then runs its command. The tool bar and
 * the navigation window reach commands only through runCommand(), so they pass the same check.
 * Child windows are kept by key in m_children, which makes a second open of a key raise the
 * existing window. closeEvent() and restartProgram() share the restart and closing flags that the
 * caller reads after the window ends.
 */
#include "TfrmMain.h"
#include "BackupKeeping.h"
#include "TDM.h"
#include "HelpPage.h"
#include "TfrmLoad.h"
#include "TfrmSysExit.h"
#include "TfrmSysWaring.h"
#include "Warnings.h"
#include "Workstations.h"
#include "framework/TfrmListBase.h"
#include "framework/widgets/Messages.h"
#include "widgets/AppLook.h"
#include <QCheckBox>
#include <QTextBrowser>
#include <QUrl>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The client area paints the chosen background picture stretched over itself.
class BackgroundArea : public QMdiArea {
public:
    using QMdiArea::QMdiArea;
    void setPicture(const QPixmap &p)
    {
        m_picture = p;
        viewport()->update();
    }

protected:
    // Without a picture the area paints its normal background colour. With one, the picture is
    // stretched to the whole viewport, whatever its aspect ratio.
    void paintEvent(QPaintEvent *e) override
    {
        if (m_picture.isNull()) {
            QMdiArea::paintEvent(e);
            return;
        }
        QPainter p(viewport());
        p.drawPixmap(viewport()->rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

const QString kTitle = QStringLiteral("维拓会员管理系统");

// Esc that a child window leaves unused reaches its frame: it closes that window, so that
// only Esc in the main window itself asks to leave the program.
class EscClosesChild : public QObject {
public:
    using QObject::QObject;

protected:
    // Only a plain Esc counts; Esc with a modifier, and every other event, passes on unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
            && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
            if (auto *sub = qobject_cast<QMdiSubWindow *>(watched)) {
                sub->close();
                return true;
            }
        }
        return false;
    }
};

} // namespace

// Delegates to the full constructor with the installed command table.
TfrmMain::TfrmMain(vt::TDM &dm, QWidget *parent) : TfrmMain(dm, vt::CommandTable::installed(), parent) {}

TfrmMain::TfrmMain(vt::TDM &dm, const vt::CommandTable &commands, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_commands(commands)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("会员管理系统"));
    setWindowIcon(vt::ui::programIcon());
    // The stored pointer has the base type; setBackgroundPicture() casts it back to reach
    // setPicture().
    auto *area = new BackgroundArea(this);
    area->setBackground(QColor(0x3a, 0x6e, 0xa5));
    m_mdi = area;
    // The menus come first because buildToolBar() and the navigation look up commands in the
    // m_actions that buildMenus() fills.
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolBar();
    buildStatusBar();
}

TfrmMain::~TfrmMain()
{
    // Children outlive this object's members while QWidget tears them down; a window
    // already closed but not yet deleted is no longer in the area's list.
    for (QMdiSubWindow *sub : findChildren<QMdiSubWindow *>())
        disconnect(sub, &QObject::destroyed, this, nullptr);
}

QAction *TfrmMain::addCommand(QMenu *menu, const vt::Command &command)
{
    auto *a = menu->addAction(command.caption);
    a->setObjectName(command.caption);
    // The rights and run function are copied into the lambda, so it needs nothing from the command
    // table entry once the action exists.
    const QStringList rights = command.rights;
    const auto run = command.run;
    connect(a, &QAction::triggered, this, [this, rights, run] {
        if (!checkRights(rights))
            return;
        run(*this);
    });
    // Keyed by caption; a second command with the same caption replaces the first in the lookup
    // used by runCommand().
    m_actions.insert(command.caption, a);
    return a;
}

// Any one of the listed rights is enough, and an empty list means the command is open to everyone.
// Only a failed check shows the error.
bool TfrmMain::checkRights(const QStringList &anyRights)
{
    if (anyRights.isEmpty())
        return true;
    for (const QString &r : anyRights)
        if (m_dm.HasRight(r))
            return true;
    vt::ui::showError(this, QStringLiteral("您没有这个权限!"));
    return false;
}

bool TfrmMain::runCommand(const QString &caption)
{
    // An unknown caption returns false and does nothing; a known one triggers the action, so the
    // rights check still applies.
    QAction *a = m_actions.value(caption);
    if (!a)
        return false;
    a->trigger();
    return true;
}

QWidget *TfrmMain::openChild(const QString &key, const std::function<QWidget *()> &make, bool fillClientArea)
{
    // An open key is restored and activated, and make is not called; the caller gets the existing
    // widget.
    if (QMdiSubWindow *sub = m_children.value(key)) {
        sub->showNormal();
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
        return sub->widget();
    }
    QWidget *w = make();
    if (!w)
        return nullptr;
    // Both the widget and its frame delete on close, and the lambda below drops the key once the
    // frame is gone.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // A window that chose its own size keeps it; the others get their layout's size.
    const QSize wanted = (w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint()).expandedTo(w->minimumSizeHint());
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->installEventFilter(new EscClosesChild(sub));
    sub->setWindowTitle(w->windowTitle());
    m_children.insert(key, sub);
    connect(sub, &QObject::destroyed, this, [this, key] { m_children.remove(key); });
    // A window that closes itself (退出, Esc) takes its frame along; queued, because the
    // frame may itself be the one tearing the window down.
    connect(w, &QObject::destroyed, sub, [sub] { QMetaObject::invokeMethod(sub, &QWidget::close, Qt::QueuedConnection); });
    if (fillClientArea) {
        // Five pixels short of the viewport on each axis, at the top-left corner.
        sub->setGeometry(0, 0, m_mdi->viewport()->width() - 5, m_mdi->viewport()->height() - 5);
    } else {
        // Frame and title bar around the window, then no larger than the client area.
        const QSize frame = (sub->sizeHint() - w->sizeHint()).expandedTo(QSize(0, 0));
        // Example: widget hint 400×300 and frame hint 410×330 give a frame of 10×30, so the frame
        // is sized 410×330 and, in an 800×600 viewport, moved to (195, 135). A window larger than
        // the viewport is clipped to it and placed at 0.
        sub->resize((wanted + frame).boundedTo(m_mdi->viewport()->size()));
        const QSize s = sub->size();
        sub->move(qMax(0, (m_mdi->viewport()->width() - s.width()) / 2), qMax(0, (m_mdi->viewport()->height() - s.height()) / 2));
    }
    sub->show();
    return w;
}

void TfrmMain::openList(const QString &key, const std::function<vt::TfrmListBase *()> &make, vt::ListMode mode)
{
    if (QMdiSubWindow *sub = m_children.value(key)) {
        // The open window takes the mode of the command that raised it: 会员档案 after a
        // report shows its editing buttons again.
        if (auto *list = qobject_cast<vt::TfrmListBase *>(sub->widget()))
            list->applyMode(mode);
        sub->showNormal();
        m_mdi->setActiveSubWindow(sub);
        return;
    }
    vt::TfrmListBase *list = make();
    // A list that refuses the mode is deleted and nothing opens; an accepted one fills the client
    // area.
    if (!list->applyMode(mode)) {
        delete list;
        return;
    }
    openChild(key, [list] { return list; }, true);
}

void TfrmMain::showWarnings(bool startUp)
{
    if (QMdiSubWindow *sub = m_children.value(QStringLiteral("TfrmSysWaring")))
        sub->close();
    // The startUp flag is passed to the window at the moment it is constructed.
    openChild(QStringLiteral("TfrmSysWaring"), [this, startUp] { return new TfrmSysWaring(m_dm, startUp); });
}

void TfrmMain::setNavigationVisible(bool on)
{
    const QString key = QStringLiteral("TfrmLoad");
    if (!on) {
        if (QMdiSubWindow *sub = m_children.value(key))
            sub->close();
        return;
    }
    // Only captions that have a menu action become navigation buttons.
    QStringList available;
    for (const QString &c : TfrmLoad::allCommands())
        if (m_actions.contains(c))
            available << c;
    openChild(key, [this, available] { return new TfrmLoad(available, [this](const QString &c) { runCommand(c); }); });
    if (QMdiSubWindow *sub = m_children.value(key)) {
        // Closing the navigation unticks the box.
        QCheckBox *box = m_navBox;
        connect(sub, &QObject::destroyed, box, [box] {
            // Blocked so that unticking does not call setNavigationVisible(false) again for a
            // window that is already going away.
            const QSignalBlocker block(box);
            box->setChecked(false);
        });
    }
}

void TfrmMain::showStartupWarnings()
{
    // A failed scheduled backup is shown even when no other warning is switched on.
    if (vt::anyStartupWarning(m_dm.params) || vt::TillNumbersShared(m_dm.db()) || vt::readBackupFailure(m_dm.folder()))
        showWarnings(true);
}

void TfrmMain::openHelp()
{
    // Shown in a window of the program: a desktop without a browser or opener still has help.
    const QString page = vt::ensureHelpPage(m_dm.folder());
    openChild(QStringLiteral("HelpPage"), [page] {
        auto *browser = new QTextBrowser;
        browser->setObjectName(QStringLiteral("HelpPage"));
        browser->setWindowTitle(QStringLiteral("使用帮助"));
        browser->setOpenExternalLinks(true);
        // An empty page path falls back to the help built into the program.
        if (page.isEmpty())
            browser->setHtml(vt::builtInHelpPage());
        else
            browser->setSource(QUrl::fromLocalFile(page));
        // Resizing here sets WA_Resized, so openChild() keeps 900×620 instead of using the size
        // hint.
        browser->resize(900, 620);
        return browser;
    });
}

void TfrmMain::showAbout()
{
    QDialog about(this);
    about.setWindowTitle(QStringLiteral("关于"));
    auto *lay = new QVBoxLayout(&about);
    auto *text = new QLabel(QStringLiteral("<h2>%1</h2><p>会员管理与收银系统</p><p>数据文件夹：%2</p>")
                                .arg(kTitle, m_dm.folder().root().toHtmlEscaped()), &about);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(text);
    about.exec();
}

void TfrmMain::buildMenus()
{
    for (const QString &name : vt::CommandTable::menus()) {
        const std::vector<const vt::Command *> rows = m_commands.menu(name);
        // Menus without any rows are left off the menu bar.
        if (rows.empty())
            continue;
        QMenu *menu = menuBar()->addMenu(name);
        for (const vt::Command *c : rows) {
            if (c->isSeparator())
                menu->addSeparator();
            else
                addCommand(menu, *c);
        }
    }
}

void TfrmMain::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("工具栏"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    for (const vt::ToolButton &t : m_commands.toolBar()) {
        if (t.isSeparator()) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction *a = m_toolBar->addAction(vt::ui::commandIcon(t.icon), t.caption);
        a->setObjectName(QStringLiteral("tb_") + t.caption);
        // A button with one command runs it directly; with several it gets a drop-down menu.
        // Either way the commands go through runCommand(), so an unknown caption silently does
        // nothing.
        if (t.commands.size() == 1) {
            const QString command = t.commands.first();
            connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
            continue;
        }
        // Several commands: the button drops down their menu.
        auto *drop = new QMenu(m_toolBar);
        for (const QString &command : t.commands)
            connect(drop->addAction(command), &QAction::triggered, this, [this, command] { runCommand(command); });
        a->setMenu(drop);
        if (auto *b = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(a)))
            b->setPopupMode(QToolButton::InstantPopup);
    }
    auto *spacer = new QWidget(m_toolBar);
    spacer->setFixedWidth(30);
    m_toolBar->addWidget(spacer);
    m_navBox = new QCheckBox(QStringLiteral("图形菜单"), m_toolBar);
    m_navBox->setObjectName(QStringLiteral("chkNavigation"));
    m_toolBar->addWidget(m_navBox);
    connect(m_navBox, &QCheckBox::toggled, this, &TfrmMain::setNavigationVisible);
}

void TfrmMain::buildStatusBar()
{
    // Ten panels: 2 gets the operator name and 4 the date from refreshFromSession(), while 6 shows
    // the data folder.
    const QStringList texts{kTitle, QStringLiteral("操 作 员："), QString(), QStringLiteral("当前日期："), QString(),
                            QStringLiteral("数据文件夹："), m_dm.folder().root(), QString(), QString(), QString()};
    for (int i = 0; i < texts.size(); ++i) {
        auto *l = new QLabel(texts.at(i), this);
        l->setObjectName(QStringLiteral("panel%1").arg(i));
        if (i == 0) {
            l->setMinimumWidth(200);
            l->setAlignment(Qt::AlignCenter);
        }
        // Only the empty panels after index 6 are hidden; the empty panels 2 and 4 stay visible to
        // receive text later.
        if (texts.at(i).isEmpty() && i > 6)
            l->hide();
        statusBar()->addWidget(l);
        m_panels << l;
    }
}

void TfrmMain::refreshFromSession()
{
    // A blank shop name keeps the existing caption.
    if (!m_dm.params.店铺名称.trimmed().isEmpty())
        setWindowTitle(m_dm.params.店铺名称.trimmed());
    m_panels[2]->setText(m_dm.CurrentOperatorName.trimmed());
    m_panels[4]->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmMain::setBackgroundPicture(const QString &file)
{
    QPixmap p;
    // A missing path or a non-file leaves the pixmap null, which restores the plain background; a
    // failed load does the same.
    if (!file.trimmed().isEmpty() && QFileInfo(file).isFile())
        p.load(file);
    static_cast<BackgroundArea *>(m_mdi)->setPicture(p);
}

void TfrmMain::setWorkCovered(bool covered)
{
    m_mdi->setVisible(!covered);
}

void TfrmMain::restartProgram()
{
    // All three flags are set before close(), so closeEvent() accepts the close without showing
    // the exit window.
    m_restart = true;
    m_exitWithoutAsking = true;
    m_closing = true;
    m_mdi->closeAllSubWindows();
    close();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // Lets a repeated close through once the program is already ending.
    if (m_exitWithoutAsking || m_closing) {
        e->accept();
        return;
    }
    TfrmSysExit dlg(m_dm, this);
    dlg.exec();
    switch (dlg.choice()) {
    case TfrmSysExit::Choice::Cancel:
        e->ignore();
        return;
    // "切换用户" closes the window like an exit but sets the restart flag for the caller.
    case TfrmSysExit::Choice::Remember:
        m_restart = true;
        break;
    case TfrmSysExit::Choice::Close:
        break;
    }
    // Set before the children close, so any close request that arrives during that close passes
    // without asking again.
    m_closing = true;
    m_mdi->closeAllSubWindows();
    e->accept();
}

void TfrmMain::keyPressEvent(QKeyEvent *e)
{
    // Esc in the frame itself goes through close() and therefore through the exit window.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(e);
}
