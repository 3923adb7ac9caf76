/*
 * Edit list of goods categories built on TfrmRowsEditBase, which drives the list and edit cycle
 * through these overrides. Rows come from ListGoodsClasses; saving goes through SaveGoodsClass,
 * using id 0 for a new row, and deleting goes through DeleteGoodsClass. m_lastAttribute records
 * the attribute of the last row shown or saved, so a new row starts with it.
 */
#include "TfrmSpClass.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "stock/Goods.h"
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTableWidget>

using namespace vt;

TfrmSpClass::TfrmSpClass(TDM &dm, QWidget *parent)
    : TfrmRowsEditBase(QStringLiteral("商品类型"), QStringLiteral("总数量：%1个"), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmSpClass"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("类型名称"));
    m_attribute = new QComboBox(this);
    m_attribute->setObjectName(QStringLiteral("类型属性"));
    m_attribute->addItems({kAttrGoods, kAttrService});
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("商品类型："), m_name);
    form->addRow(QStringLiteral("商品属性："), m_attribute);
    addBody(form);
    QTableWidget *grid = createGrid({QStringLiteral("类型属性"), QStringLiteral("类型名称")});
    grid->setColumnWidth(0, 110);
    addBody(grid, 1);
    resize(380, 460);

    reload();
    ui::PrepareForm(this);
}

QList<GoodsClass> TfrmSpClass::readRows()
{
    return ListGoodsClasses(m_dm.db());
}

void TfrmSpClass::showRow(int row)
{
    const GoodsClass *r = row >= 0 ? &rows()[row] : nullptr;
    m_name->setText(r ? r->name : QString());
    // With no row, or an attribute that is not one of the two choices, findText gives -1 and the
    // combo box is left blank.
    m_attribute->setCurrentIndex(r ? m_attribute->findText(r->attribute) : -1);
    if (r)
        m_lastAttribute = r->attribute;
}

void TfrmSpClass::setFieldsEditable(bool editing)
{
    m_name->setReadOnly(!editing);
    m_attribute->setEnabled(editing);
}

void TfrmSpClass::fillNewRow()
{
    m_name->clear();
    // Before any row has been shown or saved, a new row defaults to 普通商品.
    m_attribute->setCurrentIndex(m_attribute->findText(m_lastAttribute.isEmpty() ? kAttrGoods : m_lastAttribute));
    m_name->setFocus();
}

void TfrmSpClass::beginModify()
{
    showCurrent();
    m_name->setFocus();
    m_name->selectAll();
}

OpResult TfrmSpClass::saveRow(bool adding, qint64 *savedId)
{
    *savedId = adding ? 0 : currentId();
    const OpResult r = SaveGoodsClass(m_dm, *savedId, m_attribute->currentText(), m_name->text(), savedId);
    // Remembered only after a successful save.
    if (r)
        m_lastAttribute = m_attribute->currentText();
    return r;
}

QWidget *TfrmSpClass::fieldFor(const QString &column) const
{
    if (column == QStringLiteral("类型属性"))
        return m_attribute;
    // Any column other than 类型属性, including 类型名称, maps to the name field.
    return m_name;
}

OpResult TfrmSpClass::removeRow(qint64 id)
{
    return DeleteGoodsClass(m_dm, id);
}

void TfrmSpClass::cancelled()
{
    // Cancelling an edit sets the post flag to "C".
    m_dm.PostFlag = QStringLiteral("C");
}
