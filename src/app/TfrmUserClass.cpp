#include "TfrmUserClass.h"
#include "TfrmUserSn.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vt;

TfrmUserClass::TfrmUserClass(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("管理员设置"));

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

    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("权限类型")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 50);
    m_grid->setColumnWidth(1, 80);
    m_grid->setColumnWidth(2, 140);

    m_number = new QLineEdit(this);
    m_number->setObjectName(opfield::Number);
    m_name = new QLineEdit(this);
    m_name->setObjectName(opfield::Name);
    m_rights = new QComboBox(this);
    m_rights->setObjectName(opfield::RightsType);
    m_rights->setEditable(true);
    m_rights->setInsertPolicy(QComboBox::NoInsert);
    auto *box = new QGroupBox(QStringLiteral("管理员信息"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("编　　号："), m_number);
    form->addRow(QStringLiteral("姓　　名："), m_name);
    form->addRow(QStringLiteral("操作权限："), m_rights);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    status->addWidget(m_status, 1);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(4, 0, 4, 0);
    top->addWidget(bar);
    top->addWidget(m_grid, 1);
    top->addWidget(box);
    top->addWidget(status);
    resize(520, 440);

    connect(m_add, &QAction::triggered, this, &TfrmUserClass::add);
    connect(m_modify, &QAction::triggered, this, &TfrmUserClass::modify);
    connect(m_delete, &QAction::triggered, this, &TfrmUserClass::remove);
    connect(m_save, &QAction::triggered, this, &TfrmUserClass::save);
    connect(m_cancel, &QAction::triggered, this, &TfrmUserClass::cancel);
    connect(m_exit, &QAction::triggered, this, &QDialog::close);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (m_mode == Mode::Browse)
            showCurrent();
    });

    fillRightsTypes();
    reload();
    ui::PrepareForm(this);
}

void TfrmUserClass::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_mode == Mode::Browse)
        fillRightsTypes();
}

void TfrmUserClass::fillRightsTypes()
{
    const QString keep = m_rights->currentText();
    m_rights->clear();
    try {
        m_rights->addItems(RightsTypeNames(m_dm.db()));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    m_rights->setCurrentIndex(m_rights->findText(keep));
    m_rights->setEditText(keep);
}

void TfrmUserClass::reload(int selectId)
{
    try {
        m_rows = ListOperators(m_dm.db());
    } catch (const DbError &e) {
        m_rows.clear();
        ui::showError(this, e.message());
    }
    m_grid->setRowCount(int(m_rows.size()));
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const OperatorRow &r = m_rows[i];
        const QStringList cells{QString::number(r.id), r.number, r.name, r.rightsType};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(i, c, new QTableWidgetItem(cells[c]));
        if (r.id == selectId)
            select = i;
    }
    m_status->setText(QStringLiteral("共有记录：%1 条").arg(m_rows.size()));
    if (select >= 0)
        m_grid->setCurrentCell(select, 0);
    setMode(Mode::Browse);
    showCurrent();
}

int TfrmUserClass::currentId() const
{
    const int row = m_grid->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows[row].id : 0;
}

void TfrmUserClass::showCurrent()
{
    const int row = m_grid->currentRow();
    const OperatorRow r = row >= 0 && row < m_rows.size() ? m_rows[row] : OperatorRow{};
    m_number->setText(r.number);
    m_name->setText(r.name);
    m_rights->setCurrentIndex(m_rights->findText(r.rightsType));
    m_rights->setEditText(r.rightsType);
}

void TfrmUserClass::setMode(Mode m)
{
    m_mode = m;
    const bool editing = m != Mode::Browse;
    const bool hasRows = !m_rows.isEmpty();
    m_number->setReadOnly(!editing);
    m_name->setReadOnly(!editing);
    m_rights->setEnabled(editing);
    m_save->setEnabled(editing);
    m_cancel->setEnabled(editing);
    m_modify->setEnabled(!editing && hasRows);
    m_delete->setEnabled(!editing && hasRows);
    m_grid->setEnabled(!editing);
}

QWidget *TfrmUserClass::field(const QString &name) const
{
    if (name == opfield::Number)
        return m_number;
    if (name == opfield::RightsType)
        return m_rights;
    return m_name;
}

void TfrmUserClass::add()
{
    if (m_mode != Mode::Browse && !save())
        return;
    fillRightsTypes();
    setMode(Mode::Adding);
    m_number->setText(NextOperatorNumber(m_dm.db()));
    m_name->clear();
    m_rights->setCurrentIndex(-1);
    m_rights->setEditText(QString());
    m_name->setFocus();
}

void TfrmUserClass::modify()
{
    if (m_mode != Mode::Browse || currentId() == 0)
        return;
    fillRightsTypes();
    showCurrent();
    setMode(Mode::Modifying);
    m_name->setFocus();
}

bool TfrmUserClass::save()
{
    if (m_mode == Mode::Browse)
        return true;
    const bool adding = m_mode == Mode::Adding;
    const OperatorInput in{adding ? 0 : currentId(), m_number->text(), m_name->text(), m_rights->currentText()};
    OpResult r = ValidateOperator(m_dm, in, adding);
    QString password;
    if (r && adding) {
        TfrmUserSn ask(m_dm, this);
        if (ask.exec() != QDialog::Accepted)
            return false;   // the new row stays open for editing
        password = ask.password();
    }
    int id = 0;
    if (r)
        r = SaveOperator(m_dm, in, adding, password, &id);
    if (!r) {
        ui::showError(this, r.message);
        if (QWidget *f = field(r.field)) {
            f->setFocus();
            if (auto *e = qobject_cast<QLineEdit *>(f))
                e->selectAll();
        }
        return false;
    }
    reload(id);
    return true;
}

void TfrmUserClass::cancel()
{
    setMode(Mode::Browse);
    showCurrent();
}

void TfrmUserClass::remove()
{
    const int id = currentId();
    if (m_mode != Mode::Browse || id == 0)
        return;
    if (!ui::askOkCancel(this, QStringLiteral("你确定要删除该记录么？(Y/N)"), QStringLiteral("删除")))
        return;
    const OpResult r = DeleteOperator(m_dm, id);
    if (!r)
        ui::showError(this, r.message);
    const int row = m_grid->currentRow();
    reload(r ? (row > 0 && row - 1 < m_rows.size() ? m_rows[row - 1].id : 0) : id);
}
