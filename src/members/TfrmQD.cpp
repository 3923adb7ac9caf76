#include "TfrmQD.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vt;

TfrmQD::TfrmQD(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("会员级别"));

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

    auto edit = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    m_name = edit(kLevelName);
    m_lower = edit(kLevelLower);
    m_upper = edit(kLevelUpper);
    m_rate = edit(kLevelRate);
    auto *fields = new QGridLayout;
    const struct {
        const char *label;
        QLineEdit *edit;
        const char *unit;
    } rows[] = {{"级别名称：", m_name, ""},
                {"积分区间(下限)：", m_lower, "分"},
                {"积分区间(上限)：", m_upper, "分"},
                {"折 扣 率：", m_rate, "%"}};
    int r = 0;
    for (const auto &row : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(row.label), this), r, 0, Qt::AlignRight);
        fields->addWidget(row.edit, r, 1);
        fields->addWidget(new QLabel(QString::fromUtf8(row.unit), this), r, 2);
        ++r;
    }

    m_grid = new QTableWidget(0, 2, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels({kLevelName, kLevelRate});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 160);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    status->addWidget(m_status, 1);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(4, 0, 4, 0);
    top->addWidget(bar);
    top->addLayout(fields);
    top->addWidget(m_grid, 1);
    top->addWidget(status);
    resize(380, 460);

    connect(m_add, &QAction::triggered, this, &TfrmQD::add);
    connect(m_modify, &QAction::triggered, this, &TfrmQD::modify);
    connect(m_delete, &QAction::triggered, this, &TfrmQD::remove);
    connect(m_save, &QAction::triggered, this, &TfrmQD::save);
    connect(m_cancel, &QAction::triggered, this, &TfrmQD::cancel);
    connect(m_exit, &QAction::triggered, this, &QWidget::close);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (m_mode == Mode::Browse)
            showCurrent();
    });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    reload();
    ui::PrepareForm(this);
}

void TfrmQD::reload(qint64 selectId)
{
    try {
        m_rows = ListLevels(m_dm.db());
    } catch (const DbError &e) {
        m_rows.clear();
        ui::showError(this, e.message());
    }
    m_grid->setRowCount(int(m_rows.size()));
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        m_grid->setItem(i, 0, new QTableWidgetItem(m_rows[i].name));
        m_grid->setItem(i, 1, new QTableWidgetItem(m_rows[i].rate));
        if (m_rows[i].id == selectId)
            select = i;
    }
    m_status->setText(QStringLiteral("总数量：%1").arg(m_rows.size()));
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    setMode(Mode::Browse);
    showCurrent();
}

const LevelRow *TfrmQD::current() const
{
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_rows.size() ? &m_rows[row] : nullptr;
}

void TfrmQD::showCurrent()
{
    const LevelRow *r = current();
    m_name->setText(r ? r->name : QString());
    m_lower->setText(r ? r->lower : QString());
    m_upper->setText(r ? r->upper : QString());
    m_rate->setText(r ? r->rate : QString());
}

void TfrmQD::setMode(Mode m)
{
    m_mode = m;
    const bool editing = m != Mode::Browse;
    for (QLineEdit *e : {m_name, m_lower, m_upper, m_rate})
        e->setReadOnly(!editing);
    m_save->setEnabled(editing);
    m_cancel->setEnabled(editing);
    m_modify->setEnabled(!editing && !m_rows.isEmpty());
    m_delete->setEnabled(!editing && !m_rows.isEmpty());
    m_grid->setEnabled(!editing);
}

QLineEdit *TfrmQD::field(const QString &column) const
{
    if (column == kLevelLower)
        return m_lower;
    if (column == kLevelUpper)
        return m_upper;
    if (column == kLevelRate)
        return m_rate;
    return m_name;
}

void TfrmQD::add()
{
    if (m_mode != Mode::Browse && !save())
        return;
    LevelBounds b;
    try {
        b = NewLevelBounds(m_dm.db());
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return;
    }
    setMode(Mode::Adding);
    m_oldName.clear();
    m_name->clear();
    m_lower->setText(b.lower ? QString::number(*b.lower) : QString());
    m_upper->setText(b.upper ? QString::number(*b.upper) : QString());
    m_rate->clear();
    m_name->setFocus();
}

void TfrmQD::modify()
{
    const LevelRow *r = current();
    if (m_mode != Mode::Browse || !r)
        return;
    showCurrent();
    m_oldName = r->name;
    setMode(Mode::Modifying);
    if (r->name.trimmed() == schema::kWalkInName) {
        m_name->setReadOnly(true);
        m_rate->setFocus();
        m_rate->selectAll();
    } else {
        m_name->setFocus();
    }
}

bool TfrmQD::save()
{
    if (m_mode == Mode::Browse)
        return true;
    const LevelRow *r = current();
    LevelEdit e;
    e.id = m_mode == Mode::Adding || !r ? 0 : r->id;
    e.name = m_name->text();
    e.lower = m_lower->text();
    e.upper = m_upper->text();
    e.rate = m_rate->text();
    e.oldName = m_oldName;
    qint64 id = 0;
    const OpResult res = SaveLevel(m_dm, e, &id);
    if (!res) {
        ui::showError(this, res.message);
        QLineEdit *f = field(res.field);
        f->setFocus();
        f->selectAll();
        return false;
    }
    reload(id);
    return true;
}

void TfrmQD::cancel()
{
    if (m_mode == Mode::Browse)
        return;
    m_dm.PostFlag = QStringLiteral("C");
    setMode(Mode::Browse);
    showCurrent();
}

void TfrmQD::remove()
{
    const LevelRow *r = current();
    if (m_mode != Mode::Browse || !r)
        return;
    if (r->name.trimmed() == schema::kWalkInName) {
        ui::showError(this, kMsgLevelWalkInNoDelete);
        return;
    }
    if (!ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？")))
        return;
    const qint64 id = r->id;
    const int row = m_grid->currentRow();
    const OpResult res = DeleteLevel(m_dm, id);
    if (!res)
        ui::showError(this, res.message);
    reload(res ? (row > 0 && row - 1 < m_rows.size() ? m_rows[row - 1].id : 0) : id);
}
