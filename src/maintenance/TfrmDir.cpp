/*
 * Builds a folder picker: a directory-only tree, quick-place buttons and an editable path field.
 * go moves the tree to a folder and writes that folder into the field, and clicking a tree row
 * also fills the field. open accepts only an absolute path to an existing directory and stores it
 * cleaned, with a trailing slash. choose wraps the whole dialog and returns an empty string on
 * cancel.
 */
#include "TfrmDir.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Appends "/" only when it is missing. For example, "/home/a" becomes "/home/a/" while "/" stays
// "/".
QString withSlash(QString p)
{
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

} // namespace

TfrmDir::TfrmDir(const QString &start, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDir"));
    setWindowTitle(QStringLiteral("备份文件保存路径"));
    setModal(true);
    m_model = new QFileSystemModel(this);
    // Only directories are listed, with "." and ".." left out.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setModel(m_model);
    // Only the name column stays visible; every later column is hidden.
    for (int c = 1; c < m_model->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_tree->header()->hide();
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));

    auto *places = new QHBoxLayout;
    const QString home = QDir::homePath();
    const QList<QPair<QString, QString>> quick{
        {QStringLiteral("桌面"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)},
        {QStringLiteral("我的文档"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
        {QStringLiteral("我的电脑"), QStringLiteral("/")},
        {QStringLiteral("网上邻居"), QStringLiteral("/mnt")},
    };
    for (const auto &q : quick) {
        auto *b = new QPushButton(q.first, this);
        b->setAutoDefault(false);
        // A quick place that is not an existing directory on this machine falls back to the home
        // folder, for example when "/mnt" is absent.
        const QString dir = QFileInfo(q.second).isDir() ? q.second : home;
        // dir is captured by value, so each button keeps its own target after the loop ends.
        connect(b, &QPushButton::clicked, this, [this, dir] { go(dir); });
        places->addWidget(b);
    }
    places->addStretch();

    auto *ok = new QPushButton(QStringLiteral("打开(&O)"), this);
    ok->setObjectName(QStringLiteral("open"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("路径："), this));
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(ok);
    pathRow->addWidget(cancel);

    auto *top = new QVBoxLayout(this);
    top->addLayout(places);
    top->addWidget(m_tree, 1);
    top->addLayout(pathRow);
    resize(520, 460);

    connect(m_tree, &QTreeView::clicked, this, [this](const QModelIndex &i) { m_path->setText(withSlash(m_model->filePath(i))); });
    connect(ok, &QPushButton::clicked, this, &TfrmDir::open);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts at the given folder when it exists, and otherwise at home.
    go(QFileInfo(start).isDir() ? start : home);
    vt::ui::PrepareForm(this);
}

void TfrmDir::go(const QString &dir)
{
    // A path the model cannot index yields an invalid index. The tree then selects nothing, but
    // the field still shows the path.
    const QModelIndex i = m_model->index(dir);
    m_tree->setCurrentIndex(i);
    m_tree->scrollTo(i);
    m_tree->expand(i);
    m_path->setText(withSlash(dir));
}

void TfrmDir::open()
{
    const QString p = m_path->text().trimmed();
    // A folder path of this computer, or a mounted network share under it.
    if (!QDir::isAbsolutePath(p) || !QFileInfo(p).isDir()) {
        vt::ui::showWarning(this, QStringLiteral("路径有误，请您重新选择或输入"));
        m_path->setFocus();
        return;
    }
    // cleanPath folds "." and ".." and doubled slashes. For example, "/tmp//a/../b" is stored as
    // "/tmp/b/".
    m_chosen = withSlash(QDir::cleanPath(p));
    accept();
}

QString TfrmDir::choose(QWidget *parent, const QString &start)
{
    TfrmDir d(start, parent);
    // path() is read only after exec has returned Accepted, so a cancelled dialog yields an empty
    // string.
    return d.exec() == QDialog::Accepted ? d.path() : QString();
}
