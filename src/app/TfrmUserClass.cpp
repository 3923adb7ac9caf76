/*
 * Implements the TfrmRowsEditBase hooks for operators. Rows come from ListOperators, fill a
 * four-column grid, and load into the number, name and rights fields. Saving validates, then
 * writes through SaveOperator. The rights combo is refilled from the rights types when the window
 * is shown in browse mode, and before adding or modifying. Adding asks for the new password in
 * TfrmUserSn between validation and the write.
 */
#include "TfrmUserClass.h"
#include "TfrmUserSn.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableWidget>

using namespace vt;

TfrmUserClass::TfrmUserClass(TDM &dm, QWidget *parent)
    : TfrmRowsEditBase(QStringLiteral("管理员设置"), QStringLiteral("共有记录：%1 条"), parent), m_dm(dm)
{
    QTableWidget *grid = createGrid({QStringLiteral("ID"), QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("权限类型")});
    grid->setColumnWidth(0, 50);
    grid->setColumnWidth(1, 80);
    grid->setColumnWidth(2, 140);

    m_number = new QLineEdit(this);
    m_number->setObjectName(opfield::Number);
    m_name = new QLineEdit(this);
    m_name->setObjectName(opfield::Name);
    m_rights = new QComboBox(this);
    m_rights->setObjectName(opfield::RightsType);
    m_rights->setEditable(true);
    // Editable with NoInsert, so a typed name is used as text without being added to the list.
    m_rights->setInsertPolicy(QComboBox::NoInsert);
    auto *box = new QGroupBox(QStringLiteral("管理员信息"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("编　　号："), m_number);
    form->addRow(QStringLiteral("姓　　名："), m_name);
    form->addRow(QStringLiteral("操作权限："), m_rights);

    addBody(grid, 1);
    addBody(box);
    resize(520, 440);

    fillRightsTypes();
    reload();
    ui::PrepareForm(this);
}

void TfrmUserClass::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (mode() == Mode::Browse)
        fillRightsTypes();
}

void TfrmUserClass::fillRightsTypes()
{
    // The text is kept across clear(). findText gives -1 when the name is no longer listed, but
    // setEditText still shows it.
    const QString keep = m_rights->currentText();
    m_rights->clear();
    // After a database error the list stays empty, and the kept text is still put back.
    try {
        m_rights->addItems(RightsTypeNames(m_dm.db()));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    m_rights->setCurrentIndex(m_rights->findText(keep));
    m_rights->setEditText(keep);
}

QList<OperatorRow> TfrmUserClass::readRows()
{
    return ListOperators(m_dm.db());
}

QStringList TfrmUserClass::rowCells(int row) const
{
    const OperatorRow &r = rows()[row];
    return {QString::number(r.id), r.number, r.name, r.rightsType};
}

void TfrmUserClass::showRow(int row)
{
    // Row -1 shows empty fields through a default OperatorRow.
    const OperatorRow r = row >= 0 ? rows()[row] : OperatorRow{};
    m_number->setText(r.number);
    m_name->setText(r.name);
    m_rights->setCurrentIndex(m_rights->findText(r.rightsType));
    m_rights->setEditText(r.rightsType);
}

void TfrmUserClass::setFieldsEditable(bool editing)
{
    m_number->setReadOnly(!editing);
    m_name->setReadOnly(!editing);
    m_rights->setEnabled(editing);
}

QWidget *TfrmUserClass::fieldFor(const QString &name) const
{
    if (name == opfield::Number)
        return m_number;
    if (name == opfield::RightsType)
        return m_rights;
    // Any other name, including the name field's own, maps to the name edit.
    return m_name;
}

void TfrmUserClass::fillNewRow()
{
    fillRightsTypes();
    m_number->setText(NextOperatorNumber(m_dm.db()));
    m_name->clear();
    m_rights->setCurrentIndex(-1);
    m_rights->setEditText(QString());
    m_name->setFocus();
}

void TfrmUserClass::beginModify()
{
    fillRightsTypes();
    showCurrent();
    m_name->setFocus();
}

OpResult TfrmUserClass::saveRow(bool adding, qint64 *savedId)
{
    // A new row goes in with id 0; a modified row takes the current row's id.
    const OperatorInput in{adding ? 0 : int(currentId()), m_number->text(), m_name->text(), m_rights->currentText()};
    OpResult r = ValidateOperator(m_dm, in, adding);
    QString password;
    if (r && adding) {
        TfrmUserSn ask(m_dm, this);
        if (ask.exec() != QDialog::Accepted)
            return OpResult::fail({});   // backed out: the new row stays open for editing
        password = ask.password();
    }
    // When validation fails, SaveOperator is skipped, savedId gets 0, and the validation result is
    // returned.
    int id = 0;
    if (r)
        r = SaveOperator(m_dm, in, adding, password, &id);
    *savedId = id;
    return r;
}

OpResult TfrmUserClass::removeRow(qint64 id)
{
    return DeleteOperator(m_dm, int(id));
}
