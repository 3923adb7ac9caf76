#include "TfrmUserRight.h"
#include "app/Rights.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vt;

TfrmUserRight::TfrmUserRight(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("操作权限设置"));

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [&](const QString &text, const char *name) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    m_add = action(QStringLiteral("添加"), "add");
    m_modify = action(QStringLiteral("修改"), "modify");
    m_delete = action(QStringLiteral("删除"), "delete");
    bar->addSeparator();
    m_save = action(QStringLiteral("保存"), "save");
    m_cancel = action(QStringLiteral("取消"), "cancel");
    bar->addSeparator();
    m_exit = action(QStringLiteral("退出"), "exit");

    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("类型名称")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 40);
    m_grid->setFixedWidth(180);

    m_name = new QLineEdit(this);
    m_name->setObjectName(opfield::Name);
    auto *nameRow = new QFormLayout;
    nameRow->addRow(QStringLiteral("权限名称："), m_name);

    // Pairs of read-write and browse rights two to a line, then the single rights.
    auto *rightsBox = new QGroupBox(QStringLiteral("操作权限"), this);
    auto *grid = new QGridLayout(rightsBox);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    int pairIndex = 0, single = 0;
    const QStringList cols = schema::rightColumns();
    int pairRows = 0;
    for (const QString &c : cols)
        if (c.endsWith(QStringLiteral("_读写")))
            ++pairRows;
    pairRows = (pairRows + 1) / 2;
    for (const QString &c : cols) {
        auto *cb = new QCheckBox(RightCaption(c), rightsBox);
        cb->setObjectName(c);
        cb->installEventFilter(this);
        m_checks.insert(c, cb);
        if (c.endsWith(QStringLiteral("_读写")) || c.endsWith(QStringLiteral("_浏览"))) {
            const int pair = pairIndex / 2;
            const int col = (pair % 2) * 2 + (pairIndex % 2);
            grid->addWidget(cb, pair / 2, col);
            ++pairIndex;
        } else {
            grid->addWidget(cb, pairRows + 1 + single / 4, single % 4);
            ++single;
        }
    }
    auto *line = new QFrame(rightsBox);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, pairRows, 0, 1, 4);

    m_all = new QPushButton(QStringLiteral("全选择"), this);
    m_all->setObjectName(QStringLiteral("selectAll"));
    m_none = new QPushButton(QStringLiteral("全反选"), this);
    m_none->setObjectName(QStringLiteral("selectNone"));
    auto *allRow = new QHBoxLayout;
    allRow->addStretch();
    allRow->addWidget(m_all);
    allRow->addWidget(m_none);

    auto *right = new QVBoxLayout;
    right->addLayout(nameRow);
    right->addWidget(rightsBox, 1);
    right->addLayout(allRow);
    auto *body = new QHBoxLayout;
    body->addWidget(m_grid);
    body->addLayout(right, 1);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    status->addWidget(m_status, 1);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(4, 0, 4, 0);
    top->addWidget(bar);
    top->addLayout(body, 1);
    top->addWidget(status);

    connect(m_add, &QAction::triggered, this, &TfrmUserRight::add);
    connect(m_modify, &QAction::triggered, this, &TfrmUserRight::modify);
    connect(m_delete, &QAction::triggered, this, &TfrmUserRight::remove);
    connect(m_save, &QAction::triggered, this, &TfrmUserRight::save);
    connect(m_cancel, &QAction::triggered, this, &TfrmUserRight::cancel);
    connect(m_exit, &QAction::triggered, this, &QDialog::close);
    connect(m_all, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(m_none, &QPushButton::clicked, this, [this] { setAll(false); });
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (m_mode == Mode::Browse)
            showCurrent();
    });

    reload();
    ui::PrepareForm(this);
}

bool TfrmUserRight::eventFilter(QObject *watched, QEvent *e)
{
    // Read-only rather than disabled while browsing, so that the rights stay readable.
    if (m_mode == Mode::Browse && qobject_cast<QCheckBox *>(watched)) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfrmUserRight::reload(int selectId)
{
    try {
        m_rows = ListRightsTypes(m_dm.db());
    } catch (const DbError &e) {
        m_rows.clear();
        ui::showError(this, e.message());
    }
    m_grid->setRowCount(int(m_rows.size()));
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(QString::number(m_rows[i].id)));
        m_grid->setItem(i, 1, new QTableWidgetItem(m_rows[i].name));
        if (m_rows[i].id == selectId)
            select = i;
    }
    m_status->setText(QStringLiteral("共有记录：%1 条").arg(m_rows.size()));
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    setMode(Mode::Browse);
    showCurrent();
}

int TfrmUserRight::currentId() const
{
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : 0;
}

void TfrmUserRight::showCurrent()
{
    const int row = m_grid->currentRow();
    const RightsTypeRow r = row >= 0 && row < m_rows.size() ? m_rows[row] : RightsTypeRow{};
    m_name->setText(r.name);
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        it.value()->setChecked(r.flags.value(it.key(), false));
}

void TfrmUserRight::setMode(Mode m)
{
    m_mode = m;
    const bool editing = m != Mode::Browse;
    const bool hasRows = !m_rows.isEmpty();
    m_name->setReadOnly(!editing);
    for (QCheckBox *cb : std::as_const(m_checks))
        cb->setFocusPolicy(editing ? Qt::StrongFocus : Qt::NoFocus);
    m_all->setEnabled(editing);
    m_none->setEnabled(editing);
    m_save->setEnabled(editing);
    m_cancel->setEnabled(editing);
    m_modify->setEnabled(!editing && hasRows);
    m_delete->setEnabled(!editing && hasRows);
    m_grid->setEnabled(!editing);
}

void TfrmUserRight::setAll(bool on)
{
    if (m_mode == Mode::Browse)
        return;
    for (QCheckBox *cb : std::as_const(m_checks))
        cb->setChecked(on);
}

void TfrmUserRight::add()
{
    if (m_mode != Mode::Browse && !save())
        return;
    setMode(Mode::Adding);
    m_name->clear();
    // A new type starts with every right on.
    for (QCheckBox *cb : std::as_const(m_checks))
        cb->setChecked(true);
    m_name->setFocus();
}

void TfrmUserRight::modify()
{
    if (m_mode != Mode::Browse || currentId() == 0)
        return;
    setMode(Mode::Modifying);
    m_name->setFocus();
}

bool TfrmUserRight::save()
{
    if (m_mode == Mode::Browse)
        return true;
    const bool adding = m_mode == Mode::Adding;
    QMap<QString, bool> flags;
    for (auto it = m_checks.cbegin(); it != m_checks.cend(); ++it)
        flags.insert(it.key(), it.value()->isChecked());
    int id = 0;
    const OpResult r = SaveRightsType(m_dm, adding ? 0 : currentId(), m_name->text(), flags, adding, &id);
    if (!r) {
        ui::showError(this, r.message);
        if (r.field == opfield::Name) {
            m_name->setFocus();
            m_name->selectAll();
        }
        return false;
    }
    reload(id);
    return true;
}

void TfrmUserRight::cancel()
{
    setMode(Mode::Browse);
    showCurrent();
}

void TfrmUserRight::remove()
{
    const int id = currentId();
    if (m_mode != Mode::Browse || id == 0)
        return;
    if (!ui::askOkCancel(this, QStringLiteral("你确定要删除该记录么？(Y/N)"), QStringLiteral("删除")))
        return;
    const OpResult r = DeleteRightsType(m_dm, id);
    if (!r)
        ui::showError(this, r.message);
    const int row = m_grid->currentRow();
    reload(r ? (row > 0 && row - 1 < m_rows.size() ? m_rows[row - 1].id : 0) : id);
}
