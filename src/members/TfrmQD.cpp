/*
 * Edits member levels (name, point range, discount rate) in a TfrmRowsEditBase form whose base
 * keeps the loaded rows and current row and calls the hooks here to read, show, prefill, save and
 * delete them. Reading goes through ListLevels, saving through SaveLevel and deleting through
 * DeleteLevel. m_oldName carries the name a modified level had, so SaveLevel gets both the old and
 * the new name. The walk-in level cannot be renamed or deleted.
 */
#include "TfrmQD.h"
#include "app/TDM.h"
#include "framework/Schema.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace vt;

TfrmQD::TfrmQD(TDM &dm, QWidget *parent)
    : TfrmRowsEditBase(QStringLiteral("会员级别"), QStringLiteral("总数量：%1"), parent), m_dm(dm)
{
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
    // Each row places caption, edit and unit in columns 0 to 2; an empty unit still adds a blank
    // label.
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
    addBody(fields);

    QTableWidget *grid = createGrid({kLevelName, kLevelRate});
    grid->setColumnWidth(0, 160);
    addBody(grid, 1);
    resize(380, 460);

    reload();
    ui::PrepareForm(this);
}

QList<LevelRow> TfrmQD::readRows()
{
    return ListLevels(m_dm.db());
}

void TfrmQD::showRow(int row)
{
    // A negative row shows empty fields.
    const LevelRow *r = row >= 0 ? &rows()[row] : nullptr;
    m_name->setText(r ? r->name : QString());
    m_lower->setText(r ? r->lower : QString());
    m_upper->setText(r ? r->upper : QString());
    m_rate->setText(r ? r->rate : QString());
}

void TfrmQD::setFieldsEditable(bool editing)
{
    for (QLineEdit *e : {m_name, m_lower, m_upper, m_rate})
        e->setReadOnly(!editing);
}

QWidget *TfrmQD::fieldFor(const QString &column) const
{
    if (column == kLevelLower)
        return m_lower;
    if (column == kLevelUpper)
        return m_upper;
    if (column == kLevelRate)
        return m_rate;
    // Any column not matched, including the name column, maps to the name edit.
    return m_name;
}

void TfrmQD::fillNewRow()
{
    const LevelBounds b = NewLevelBounds(m_dm.db());
    // A cleared m_oldName tells SaveLevel there is no previous name to carry.
    m_oldName.clear();
    m_name->clear();
    // A bound NewLevelBounds gives no value for leaves its field empty.
    m_lower->setText(b.lower ? QString::number(*b.lower) : QString());
    m_upper->setText(b.upper ? QString::number(*b.upper) : QString());
    m_rate->clear();
    m_name->setFocus();
}

void TfrmQD::beginModify()
{
    showCurrent();
    const LevelRow &r = rows()[currentRow()];
    m_oldName = r.name;
    // For the walk-in level only the rate may change; focus goes to it with its text selected for
    // overtyping.
    if (r.name.trimmed() == schema::kWalkInName) {
        m_name->setReadOnly(true);
        m_rate->setFocus();
        m_rate->selectAll();
    } else {
        m_name->setFocus();
    }
}

OpResult TfrmQD::saveRow(bool adding, qint64 *savedId)
{
    LevelEdit e;
    // A new level is sent with id 0; savedId receives the id from SaveLevel.
    e.id = adding ? 0 : currentId();
    e.name = m_name->text();
    e.lower = m_lower->text();
    e.upper = m_upper->text();
    e.rate = m_rate->text();
    e.oldName = m_oldName;
    return SaveLevel(m_dm, e, savedId);
}

bool TfrmQD::confirmRemove(int row)
{
    if (rows()[row].name.trimmed() == schema::kWalkInName) {
        ui::showError(this, kMsgLevelWalkInNoDelete);
        return false;
    }
    return ui::askYesNo(this, QStringLiteral("您确定要删除当前的记录信息么？"));
}

OpResult TfrmQD::removeRow(qint64 id)
{
    return DeleteLevel(m_dm, id);
}

void TfrmQD::cancelled()
{
    // A cancelled edit leaves C in the data module's PostFlag.
    m_dm.PostFlag = QStringLiteral("C");
}
