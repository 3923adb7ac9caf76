#include "TfrmMain.h"
#include "TDM.h"
#include "HelpPage.h"
#include "TfrmBackPic.h"
#include "TfrmLoad.h"
#include <QCheckBox>
#include "TfrmSysWaring.h"
#include "Warnings.h"
#include "framework/TfrmListBase.h"
#include "maintenance/TfrmLogInfoRec.h"
#include "accounts/TfrmMemHZ.h"
#include "accounts/TfrmMemHZRec.h"
#include "members/TfrmCompanyClass.h"
#include "members/TfrmDeportmenClass.h"
#include "members/TfrmMemRec.h"
#include "members/TfrmPaperClass.h"
#include "members/TfrmQD.h"
#include <QDesktopServices>
#include <QUrl>
#include "TfrmParam.h"
#include "TfrmRePwd.h"
#include "TfrmShopInfo.h"
#include "TfrmSysExit.h"
#include "TfrmSysHandup.h"
#include "TfrmUserClass.h"
#include "TfrmUserRight.h"
#include "framework/widgets/Messages.h"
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

} // namespace

TfrmMain::TfrmMain(vt::TDM &dm, QWidget *parent) : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("会员管理系统"));
    auto *area = new BackgroundArea(this);
    area->setBackground(QColor(0x3a, 0x6e, 0xa5));
    m_mdi = area;
    setCentralWidget(m_mdi);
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

QAction *TfrmMain::addCommand(QMenu *menu, const QString &caption, const QStringList &anyRights, std::function<void()> run)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(caption);
    connect(a, &QAction::triggered, this, [this, anyRights, run] {
        if (!checkRights(anyRights))
            return;
        run();
    });
    m_actions.insert(caption, a);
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

QWidget *TfrmMain::openChild(const QString &key, const Factory &make, bool fillClientArea)
{
    if (QMdiSubWindow *sub = m_children.value(key)) {
        sub->showNormal();
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
        return sub->widget();
    }
    QWidget *w = make();
    if (!w)
        return nullptr;
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(w->windowTitle());
    m_children.insert(key, sub);
    connect(sub, &QObject::destroyed, this, [this, key] { m_children.remove(key); });
    // A window that closes itself (退出, Esc) takes its frame along; queued, because the
    // frame may itself be the one tearing the window down.
    connect(w, &QObject::destroyed, sub, [sub] { QMetaObject::invokeMethod(sub, &QWidget::close, Qt::QueuedConnection); });
    if (fillClientArea) {
        sub->setGeometry(0, 0, m_mdi->viewport()->width() - 5, m_mdi->viewport()->height() - 5);
    } else {
        sub->adjustSize();
        const QSize s = sub->size();
        sub->move(qMax(0, (m_mdi->viewport()->width() - s.width()) / 2), qMax(0, (m_mdi->viewport()->height() - s.height()) / 2));
    }
    sub->show();
    return w;
}

void TfrmMain::openList(const QString &key, const std::function<vt::TfrmListBase *()> &make, vt::ListMode mode)
{
    if (QMdiSubWindow *sub = m_children.value(key)) {
        auto *list = qobject_cast<vt::TfrmListBase *>(sub->widget());
        if (list && mode != vt::ListMode::Management)
            list->applyMode(mode);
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
    if (vt::anyStartupWarning(m_dm.params))
        showWarnings(true);
}

void TfrmMain::openHelp()
{
    const QString page = vt::ensureHelpPage(m_dm.folder());
    if (page.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        vt::ui::showError(this, QStringLiteral("无法打开帮助文件：%1").arg(page));
}

void TfrmMain::buildMenus()
{
    QMenu *sys = menuBar()->addMenu(QStringLiteral("系统管理"));
    addCommand(sys, QStringLiteral("店铺信息"), {QStringLiteral("店铺信息设置")},
               [this] { openChild(QStringLiteral("TfrmShopInfo"), [this] { return new vt::TfrmShopInfo(m_dm); }); });
    addCommand(sys, QStringLiteral("操作权限设置"), {QStringLiteral("操作权限设置")},
               [this] { openChild(QStringLiteral("TfrmUserRight"), [this] { return new TfrmUserRight(m_dm); }); });
    addCommand(sys, QStringLiteral("管理员设置"), {QStringLiteral("管理员设置")},
               [this] { openChild(QStringLiteral("TfrmUserClass"), [this] { return new TfrmUserClass(m_dm); }); });
    addCommand(sys, QStringLiteral("系统参数"), {QStringLiteral("系统参数设置")},
               [this] { openChild(QStringLiteral("TfrmParam"), [this] { return new vt::TfrmParam(m_dm); }); });
    addCommand(sys, QStringLiteral("背景图设置"), {}, [this] {
        TfrmBackPic dlg(m_dm, this);
        dlg.exec();
        if (!dlg.chosen().isEmpty())
            setBackgroundPicture(dlg.chosen());
    });
    sys->addSeparator();
    addCommand(sys, QStringLiteral("更改管理员密码"), {},
               [this] { openChild(QStringLiteral("TfrmRePwd"), [this] { return new TfrmRePwd(m_dm); }); });
    addCommand(sys, QStringLiteral("离开挂起"), {}, [this] {
        TfrmSysHandup lock(m_dm, this);
        lock.exec();
    });
    addCommand(sys, QStringLiteral("系统报警"), {}, [this] { showWarnings(false); });
    sys->addSeparator();
    addCommand(sys, QStringLiteral("退出系统"), {}, [this] { close(); });

    QMenu *basic = menuBar()->addMenu(QStringLiteral("基本设置"));
    addCommand(basic, QStringLiteral("会员级别"), {QStringLiteral("会员级别设置")},
               [this] { openChild(QStringLiteral("TfrmQD"), [this] { return new TfrmQD(m_dm); }); });
    addCommand(basic, QStringLiteral("证件类型"), {QStringLiteral("证件类型设置")},
               [this] { openChild(QStringLiteral("TfrmPaperClass"), [this] { return new TfrmPaperClass(m_dm); }); });
    addCommand(basic, QStringLiteral("单位类型"), {QStringLiteral("会员单位类型设置")},
               [this] { openChild(QStringLiteral("TfrmCompanyClass"), [this] { return new TfrmCompanyClass(m_dm); }); });
    addCommand(basic, QStringLiteral("部门类型"), {QStringLiteral("会员部门类型设置")},
               [this] { openChild(QStringLiteral("TfrmDeportmenClass"), [this] { return new TfrmDeportmenClass(m_dm); }); });

    // Each list command opens its window in a mode; the menus below share the windows.
    const QStringList memberRights{QStringLiteral("会员档案_读写"), QStringLiteral("会员档案_浏览")};
    const QStringList topUpRight{QStringLiteral("会员充值_读写")};
    const QStringList topUpRights{QStringLiteral("会员充值_读写"), QStringLiteral("会员充值_浏览")};
    const QStringList logRight{QStringLiteral("查看操作日志信息")};
    auto memberList = [this](vt::ListMode mode) {
        openList(QStringLiteral("TfrmMemRec"), [this, mode] { return new TfrmMemRec(m_dm, mode); }, mode);
    };
    auto topUpList = [this](vt::ListMode mode) {
        openList(QStringLiteral("TfrmMemHZRec"), [this] { return new TfrmMemHZRec(m_dm); }, mode);
    };
    auto logList = [this](vt::ListMode mode) {
        openList(QStringLiteral("TfrmLogInfoRec"), [this] { return new TfrmLogInfoRec(m_dm); }, mode);
    };

    QMenu *files = menuBar()->addMenu(QStringLiteral("档案管理"));
    addCommand(files, QStringLiteral("会员档案"), memberRights, [memberList] { memberList(vt::ListMode::Management); });

    QMenu *ops = menuBar()->addMenu(QStringLiteral("基本操作"));
    addCommand(ops, QStringLiteral("会员充值管理"), topUpRight,
               [this] { openChild(QStringLiteral("TfrmMemHZ"), [this] { return new TfrmMemHZ(m_dm); }); });

    QMenu *queries = menuBar()->addMenu(QStringLiteral("系统查询"));
    addCommand(queries, QStringLiteral("会员信息查询"), memberRights, [memberList] { memberList(vt::ListMode::Query); });
    addCommand(queries, QStringLiteral("会员充值信息查询"), topUpRight, [topUpList] { topUpList(vt::ListMode::Query); });

    QMenu *reports = menuBar()->addMenu(QStringLiteral("系统报表"));
    addCommand(reports, QStringLiteral("会员信息报表"), memberRights, [memberList] { memberList(vt::ListMode::Report); });
    addCommand(reports, QStringLiteral("会员充值信息报表"), topUpRight, [topUpList] { topUpList(vt::ListMode::Report); });
    reports->addSeparator();
    addCommand(reports, QStringLiteral("操作日志报表"), logRight, [logList] { logList(vt::ListMode::Report); });

    QMenu *today = menuBar()->addMenu(QStringLiteral("今日信息"));
    addCommand(today, QStringLiteral("今日会员信息报表"), memberRights, [memberList] { memberList(vt::ListMode::Today); });
    addCommand(today, QStringLiteral("今日会员充值信息报表"), topUpRights, [topUpList] { topUpList(vt::ListMode::Today); });
    today->addSeparator();
    addCommand(today, QStringLiteral("今日操作日志信息报表"), logRight, [logList] { logList(vt::ListMode::Today); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助"));
    addCommand(help, QStringLiteral("使用帮助"), {}, [this] { openHelp(); });
    addCommand(help, QStringLiteral("关于"), {}, [this] {
        QDialog about(this);
        about.setWindowTitle(QStringLiteral("关于"));
        auto *lay = new QVBoxLayout(&about);
        auto *text = new QLabel(QStringLiteral("<h2>%1</h2><p>会员管理与收银系统</p><p>数据文件夹：%2</p>")
                                    .arg(kTitle, m_dm.folder().root().toHtmlEscaped()), &about);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lay->addWidget(text);
        about.exec();
    });
}

void TfrmMain::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("工具栏"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto button = [this](const QString &caption, const QString &command) {
        if (!m_actions.contains(command))
            return;
        QAction *a = m_toolBar->addAction(caption);
        a->setObjectName(QStringLiteral("tb_") + caption);
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
    };
    button(QStringLiteral("操作权限"), QStringLiteral("操作权限设置"));
    button(QStringLiteral("管理员"), QStringLiteral("管理员设置"));
    button(QStringLiteral("离开挂起"), QStringLiteral("离开挂起"));
    m_toolBar->addSeparator();
    button(QStringLiteral("系统参数"), QStringLiteral("系统参数"));
    button(QStringLiteral("系统报警"), QStringLiteral("系统报警"));
    button(QStringLiteral("更改密码"), QStringLiteral("更改管理员密码"));
    m_toolBar->addSeparator();
    button(QStringLiteral("会员档案"), QStringLiteral("会员档案"));
    m_toolBar->addSeparator();
    button(QStringLiteral("使用帮助"), QStringLiteral("使用帮助"));
    button(QStringLiteral("关于"), QStringLiteral("关于"));
    m_toolBar->addSeparator();
    button(QStringLiteral("退出系统"), QStringLiteral("退出系统"));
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

void TfrmMain::refreshFromSession()
{
    if (!m_dm.params.店铺名称.trimmed().isEmpty())
        setWindowTitle(m_dm.params.店铺名称.trimmed());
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
    QMainWindow::keyPressEvent(e);
}
