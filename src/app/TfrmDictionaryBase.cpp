/*
 * Implements the TfrmRowsEditBase hooks for one DictionaryKind. Rows come from ListDictionary, and
 * saving and deleting go to SaveDictionaryEntry and DeleteDictionaryEntry with the window's TDM.
 * showRow makes the name field and one field per extra column mirror the current grid row, and the
 * base's editing states switch them between read-only and editable.
 */
#include "TfrmDictionaryBase.h"
#include "TDM.h"
#include "framework/widgets/FormHelpers.h"
#include <QFormLayout>
#include <QLineEdit>
#include <QTableWidget>

namespace vt {

TfrmDictionaryBase::TfrmDictionaryBase(TDM &dm, const DictionaryKind &kind, QWidget *parent)
    : TfrmRowsEditBase(kind.caption, QStringLiteral("总数量：%1个"), parent), m_dm(dm), m_kind(kind)
{
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("name"));
    auto *form = new QFormLayout;
    form->addRow(kind.fieldLabel, m_name);
    for (int i = 0; i < kind.extraColumns.size(); ++i) {
        auto *e = new QLineEdit(this);
        e->setObjectName(kind.extraColumns[i]);
        // A missing label falls back to the column name followed by a full-width colon.
        form->addRow(kind.extraLabels.value(i, kind.extraColumns[i] + QStringLiteral("：")), e);
        m_extra << e;
    }
    addBody(form);
    // Grid columns follow the field order, the name column first and then each extra column,
    // matching rowCells.
    addBody(createGrid(QStringList{kind.nameColumn} + kind.extraColumns), 1);
    resize(m_extra.isEmpty() ? QSize(360, 420) : QSize(760, 560));

    reload();
    ui::PrepareForm(this);
}

QList<DictionaryEntry> TfrmDictionaryBase::readRows()
{
    return ListDictionary(m_dm.db(), m_kind);
}

void TfrmDictionaryBase::showRow(int row)
{
    // A negative row, meaning no current row, clears the fields; an extra value missing from the
    // entry's list shows empty.
    m_name->setText(row >= 0 ? rows()[row].name : QString());
    for (int i = 0; i < m_extra.size(); ++i)
        m_extra[i]->setText(row >= 0 ? rows()[row].extra.value(i) : QString());
}

void TfrmDictionaryBase::setFieldsEditable(bool editing)
{
    m_name->setReadOnly(!editing);
    for (QLineEdit *e : m_extra)
        e->setReadOnly(!editing);
}

void TfrmDictionaryBase::fillNewRow()
{
    m_name->clear();
    for (QLineEdit *e : m_extra)
        e->clear();
    m_name->setFocus();
}

void TfrmDictionaryBase::beginModify()
{
    showCurrent();
    m_name->setFocus();
    m_name->selectAll();
}

OpResult TfrmDictionaryBase::saveRow(bool adding, qint64 *savedId)
{
    *savedId = adding ? 0 : currentId();
    QStringList extra;
    for (QLineEdit *e : m_extra)
        extra << e->text();
    return SaveDictionaryEntry(m_dm, m_kind, *savedId, m_name->text(), savedId, extra);
}

QWidget *TfrmDictionaryBase::fieldFor(const QString &) const
{
    // Every column name maps to the name field.
    return m_name;
}

OpResult TfrmDictionaryBase::removeRow(qint64 id)
{
    return DeleteDictionaryEntry(m_dm, m_kind, id);
}

void TfrmDictionaryBase::cancelled()
{
    m_dm.PostFlag = QStringLiteral("C");
}

} // namespace vt
