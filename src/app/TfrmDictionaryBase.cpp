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
    addBody(form);
    addBody(createGrid({kDictionaryNameColumn}), 1);
    resize(360, 420);

    reload();
    ui::PrepareForm(this);
}

QList<DictionaryEntry> TfrmDictionaryBase::readRows()
{
    return ListDictionary(m_dm.db(), m_kind);
}

void TfrmDictionaryBase::showRow(int row)
{
    m_name->setText(row >= 0 ? rows()[row].name : QString());
}

void TfrmDictionaryBase::setFieldsEditable(bool editing)
{
    m_name->setReadOnly(!editing);
}

void TfrmDictionaryBase::fillNewRow()
{
    m_name->clear();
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
    return SaveDictionaryEntry(m_dm, m_kind, *savedId, m_name->text(), savedId);
}

QWidget *TfrmDictionaryBase::fieldFor(const QString &) const
{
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
