#include "TfrmMain.h"
#include "BackupKeeping.h"
#include "TDM.h"
#include "HelpPage.h"
#include "FirstStart.h"
#include "TfrmFirstStart.h"
#include "TfrmLoad.h"
#include "TfrmSysExit.h"
#include "TfrmSysWaring.h"
#include "Warnings.h"
#include "Workstations.h"
#include "framework/TfrmListBase.h"
#include "framework/widgets/Questions.h"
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

TfrmMain::TfrmMain(vt::TDM &dm, QWidget *parent) : TfrmMain(dm, vt::CommandTable::installed(), parent) {}

TfrmMain::TfrmMain(vt::TDM &dm, const vt::CommandTable &commands, QWidget *parent)
    : QMainWindow(parent), m_dm(dm), m_commands(commands)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("会员管理系统"));
    setWindowIcon(vt::ui::programIcon());
    auto *area = new BackgroundArea(this);
    area->setBackground(QColor(0x3a, 0x6e, 0xa5));
    m_mdi = area;
    setCentralWidget(m_mdi);
    qApp->installEventFilter(this);
    buildMenus();
    buildToolBar();
    buildStatusBar();
}

TfrmMain::~TfrmMain()
{
    // Children outlive this object's members while QWidget tears them down.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        disconnect(sub, &QObject::destroyed, this, nullptr);
}

QAction *TfrmMain::addCommand(QMenu *menu, const vt::Command &command, QString &usedKeys)
{
    auto *a = menu->addAction(vt::ui::WithAccessKey(command.caption, usedKeys));
    a->setObjectName(command.caption);
    const QStringList rights = command.rights;
    const auto run = command.run;
    connect(a, &QAction::triggered, this, [this, rights, run] {
        if (!checkRights(rights))
            return;
        run(*this);
    });
    m_actions.insert(command.caption, a);
    return a;
}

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
    QAction *a = m_actions.value(caption);
    if (!a)
        return false;
    a->trigger();
    return true;
}

TfrmMain::Opener TfrmMain::currentOpener() const
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    QWidget *focus = QApplication::focusWidget();
    return {active, active && active->isAncestorOf(focus) ? focus : nullptr};
}

void TfrmMain::rememberOpener(QMdiSubWindow *sub)
{
    const Opener o = currentOpener();
    if (o.window && o.window != sub)
        m_openers.insert(sub, o);
}

QWidget *TfrmMain::openChild(const QString &key, const std::function<QWidget *()> &make, bool fillClientArea)
{
    if (QMdiSubWindow *sub = m_children.value(key)) {
        rememberOpener(sub);
        sub->showNormal();
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
        return sub->widget();
    }
    QWidget *w = make();
    if (!w)
        return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    // A window that chose its own size keeps it; the others get their layout's size.
    const QSize wanted = (w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint()).expandedTo(w->minimumSizeHint());
    const Opener opener = currentOpener();
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->installEventFilter(new EscClosesChild(sub));
    sub->setWindowTitle(w->windowTitle());
    m_children.insert(key, sub);
    if (opener.window)
        m_openers.insert(sub, opener);
    connect(sub, &QObject::destroyed, this, [this, key, sub] {
        m_children.remove(key);
        // A window may have changed the shop's name.
        if (!m_closing)
            refreshCaption();
        const Opener back = m_openers.take(sub);
        for (Opener &o : m_openers)
            if (o.window == sub)
                o = back;   // whoever this window opened goes back to its own opener
        if (m_closing || !back.window)
            return;
        // After the area has activated a window of its own choosing.
        QMetaObject::invokeMethod(this, [this, back] {
            if (!back.window || m_closing)
                return;
            m_mdi->setActiveSubWindow(back.window);
            if (back.focus)
                back.focus->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
    });
    // A window that closes itself (退出, Esc) takes its frame along; queued, because the
    // frame may itself be the one tearing the window down.
    connect(w, &QObject::destroyed, sub, [sub] { QMetaObject::invokeMethod(sub, &QWidget::close, Qt::QueuedConnection); });
    if (fillClientArea) {
        sub->setGeometry(0, 0, m_mdi->viewport()->width() - 5, m_mdi->viewport()->height() - 5);
    } else {
        // Frame and title bar around the window, then no larger than the client area.
        const QSize frame = (sub->sizeHint() - w->sizeHint()).expandedTo(QSize(0, 0));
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
        if (auto *list = qobject_cast<vt::TfrmListBase *>(sub->widget())) {
            // The page size may have changed in the parameters since it opened.
            list->setPageSize(m_dm.params.Pagesize);
            list->applyMode(mode);
        }
        rememberOpener(sub);
        sub->showNormal();
        m_mdi->setActiveSubWindow(sub);
        return;
    }
    vt::TfrmListBase *list = make();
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
    QStringList available;
    for (const QString &c : TfrmLoad::allCommands())
        if (m_actions.contains(c))
            available << c;
    openChild(key, [this, available] { return new TfrmLoad(available, [this](const QString &c) { runCommand(c); }); });
    if (QMdiSubWindow *sub = m_children.value(key)) {
        // Closing the navigation unticks the box.
        QCheckBox *box = m_navBox;
        connect(sub, &QObject::destroyed, box, [box] {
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

void TfrmMain::showFirstStart(bool startUp)
{
    if (startUp && (vt::FirstStartDismissed(m_dm) || vt::FirstStartComplete(vt::FirstStartItems(m_dm))))
        return;
    openChild(QStringLiteral("TfrmFirstStart"), [this] { return new TfrmFirstStart(*this); });
}

QString TfrmMain::helpSection(const QWidget *window)
{
    if (!window)
        return {};
    QString name = window->objectName();
    if (!name.startsWith(QLatin1String("Tfrm")))
        name = QString::fromLatin1(window->metaObject()->className()).section(QLatin1String("::"), -1);
    static const QList<QPair<QString, QStringList>> sections{
        {QStringLiteral("till"), {QStringLiteral("TfrmSale"), QStringLiteral("TfrmSaleBack"), QStringLiteral("TfrmSaleJZ"),
                                  QStringLiteral("TfrmSaleBackJZ"), QStringLiteral("TfrmSaleUp")}},
        {QStringLiteral("topup"), {QStringLiteral("TfrmMemHZ"), QStringLiteral("TfrmMemHD"), QStringLiteral("TfrmMemYa"),
                                   QStringLiteral("TfrmMemBiaoMonth"), QStringLiteral("TfrmMemIntDo"), QStringLiteral("TfrmMemBiaoMonthJZ")}},
        {QStringLiteral("stock"), {QStringLiteral("TfrmInInfo"), QStringLiteral("TfrmInBackInfo"), QStringLiteral("TfrmInRec"),
                                   QStringLiteral("TfrmInBackRec"), QStringLiteral("TfrmPD"), QStringLiteral("TfrmPDRec"),
                                   QStringLiteral("TfrmBS"), QStringLiteral("TfrmBSRec"), QStringLiteral("TfrmInModInfo")}},
        {QStringLiteral("goods"), {QStringLiteral("TfrmSpRec"), QStringLiteral("TfrmSpInfo"), QStringLiteral("TfrmSpClass"),
                                   QStringLiteral("TfrmInfoSel"), QStringLiteral("TfrmLabelPreview")}},
        {QStringLiteral("members"), {QStringLiteral("TfrmMemRec"), QStringLiteral("TfrmMemInfo"), QStringLiteral("TfrmQD"),
                                     QStringLiteral("TfrmMemList"), QStringLiteral("TfrmHyUp"), QStringLiteral("TfrmZMem"),
                                     QStringLiteral("TfrmMemReCard")}},
        {QStringLiteral("handover"), {QStringLiteral("TfrmBanMoney")}},
        {QStringLiteral("rankings"), {QStringLiteral("TfrmSaleSort"), QStringLiteral("TfrmMemSaleSort"),
                                      QStringLiteral("TfrmSaleClassSort"), QStringLiteral("TfrmMemClassSaleSort")}},
        {QStringLiteral("firststart"), {QStringLiteral("TfrmFirstStart")}},
        {QStringLiteral("params"), {QStringLiteral("TfrmParam"), QStringLiteral("TfrmShopInfo"), QStringLiteral("TfrmUserRight"),
                                    QStringLiteral("TfrmUserClass")}},
        {QStringLiteral("backup"), {QStringLiteral("TfrmRestoreChoose"), QStringLiteral("TfrmSysExit"),
                                    QStringLiteral("TfrmSysDataInitialization"), QStringLiteral("TfrmDelTimes")}},
    };
    for (const auto &s : sections)
        if (s.second.contains(name))
            return s.first;
    if (qobject_cast<const vt::TfrmListBase *>(window))
        return QStringLiteral("lists");
    return QStringLiteral("keys");
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // F1 (Shift+F1 where a window uses F1 itself) that reached a window unused opens the
    // help at that window's section.
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (w && w->isWindow() && k->key() == Qt::Key_F1 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            if (w == this) {
                QMdiSubWindow *active = m_mdi->activeSubWindow();
                openHelp(helpSection(active ? active->widget() : nullptr));
                return true;
            }
            if (qobject_cast<QDialog *>(w) && w->objectName() != QLatin1String("HelpDialog")) {
                showHelpOver(w, helpSection(w));
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showHelpOver(QWidget *dialog, const QString &section)
{
    // A modal dialog blocks the main window: the help opens as a window of the dialog.
    auto *help = new QDialog(dialog);
    help->setObjectName(QStringLiteral("HelpDialog"));
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setWindowTitle(QStringLiteral("使用帮助"));
    auto *lay = new QVBoxLayout(help);
    auto *browser = new QTextBrowser(help);
    browser->setObjectName(QStringLiteral("HelpPage"));
    browser->setHtml(vt::builtInHelpPage());
    if (!section.isEmpty())
        browser->scrollToAnchor(section);
    lay->addWidget(browser);
    help->resize(820, 560);
    help->show();
    QMetaObject::invokeMethod(browser, [browser, section] {
        if (!section.isEmpty())
            browser->scrollToAnchor(section);
    }, Qt::QueuedConnection);
}

void TfrmMain::openHelp(const QString &section)
{
    // Shown in a window of the program: a desktop without a browser or opener still has help.
    const QString page = vt::ensureHelpPage(m_dm.folder());
    QWidget *w = openChild(QStringLiteral("HelpPage"), [page] {
        auto *browser = new QTextBrowser;
        browser->setObjectName(QStringLiteral("HelpPage"));
        browser->setWindowTitle(QStringLiteral("使用帮助"));
        browser->setOpenExternalLinks(true);
        if (page.isEmpty())
            browser->setHtml(vt::builtInHelpPage());
        else
            browser->setSource(QUrl::fromLocalFile(page));
        browser->resize(900, 620);
        return browser;
    });
    if (auto *browser = qobject_cast<QTextBrowser *>(w); browser && !section.isEmpty()) {
        browser->scrollToAnchor(section);
        // Once laid out the anchor's place is known.
        QMetaObject::invokeMethod(browser, [browser, section] { browser->scrollToAnchor(section); }, Qt::QueuedConnection);
    }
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
    // Alt keys of the menu bar: letters no child window's buttons use, so that Alt+letter
    // is never ambiguous while a child window is in front.
    static const QHash<QString, QString> keys{
        {QStringLiteral("系统管理"), QStringLiteral("G")}, {QStringLiteral("基本设置"), QStringLiteral("J")},
        {QStringLiteral("档案管理"), QStringLiteral("A")}, {QStringLiteral("基本操作"), QStringLiteral("Z")},
        {QStringLiteral("系统查询"), QStringLiteral("Q")}, {QStringLiteral("系统报表"), QStringLiteral("L")},
        {QStringLiteral("今日信息"), QStringLiteral("T")}, {QStringLiteral("统计排行"), QStringLiteral("K")},
        {QStringLiteral("系统维护"), QStringLiteral("W")}, {QStringLiteral("帮助"), QStringLiteral("H")}};
    for (const QString &name : vt::CommandTable::menus()) {
        const std::vector<const vt::Command *> rows = m_commands.menu(name);
        if (rows.empty())
            continue;
        const QString key = keys.value(name);
        QMenu *menu = menuBar()->addMenu(key.isEmpty() ? name : name + QStringLiteral("(&") + key + QLatin1Char(')'));
        menu->setObjectName(QStringLiteral("menu_") + name);
        QString used;
        for (const vt::Command *c : rows) {
            if (c->isSeparator())
                menu->addSeparator();
            else
                addCommand(menu, *c, used);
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
    const QStringList texts{kTitle, QStringLiteral("操 作 员："), QString(), QStringLiteral("当前日期："), QString(),
                            QStringLiteral("数据文件夹："), m_dm.folder().root(), QString(), QString(), QString()};
    for (int i = 0; i < texts.size(); ++i) {
        auto *l = new QLabel(texts.at(i), this);
        l->setObjectName(QStringLiteral("panel%1").arg(i));
        if (i == 0) {
            l->setMinimumWidth(200);
            l->setAlignment(Qt::AlignCenter);
        }
        if (texts.at(i).isEmpty() && i > 6)
            l->hide();
        statusBar()->addWidget(l);
        m_panels << l;
    }
}

void TfrmMain::refreshCaption()
{
    if (!m_dm.params.店铺名称.trimmed().isEmpty())
        setWindowTitle(m_dm.params.店铺名称.trimmed());
}

void TfrmMain::refreshFromSession()
{
    refreshCaption();
    m_panels[2]->setText(m_dm.CurrentOperatorName.trimmed());
    m_panels[4]->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmMain::setBackgroundPicture(const QString &file)
{
    QPixmap p;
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
    m_restart = true;
    m_exitWithoutAsking = true;
    m_closing = true;
    m_mdi->closeAllSubWindows();
    close();
}

void TfrmMain::closeEvent(QCloseEvent *e)
{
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
    case TfrmSysExit::Choice::Remember:
        m_restart = true;
        break;
    case TfrmSysExit::Choice::Close:
        break;
    }
    m_closing = true;
    m_mdi->closeAllSubWindows();
    e->accept();
}

void TfrmMain::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // F10 that no window used opens the menu bar, as Alt does.
    if (e->key() == Qt::Key_F10 && e->modifiers() == Qt::NoModifier && !menuBar()->actions().isEmpty()) {
        menuBar()->setFocus(Qt::ShortcutFocusReason);
        menuBar()->setActiveAction(menuBar()->actions().first());
        return;
    }
    QMainWindow::keyPressEvent(e);
}
