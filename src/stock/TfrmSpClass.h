#pragma once
#include "framework/TfrmEditListBase.h"
#include "stock/GoodsClasses.h"
#include <QList>

class QComboBox;
class QLineEdit;
namespace vt { class TDM; }

// "商品类型": the goods categories, each under one attribute (普通商品 or 服务类). Each
// category has its discount row; a rename reaches the goods and documents of the category.
class TfrmSpClass : public vt::TfrmRowsEditBase<vt::GoodsClass> {
    Q_OBJECT
public:
    explicit TfrmSpClass(vt::TDM &dm, QWidget *parent = nullptr);

protected:
    QList<vt::GoodsClass> readRows() override;
    QStringList rowCells(int row) const override { return {rows()[row].attribute, rows()[row].name}; }
    void showRow(int row) override;
    void setFieldsEditable(bool editing) override;
    void fillNewRow() override;
    void beginModify() override;
    vt::OpResult saveRow(bool adding, qint64 *savedId) override;
    QWidget *fieldFor(const QString &column) const override;
    vt::OpResult removeRow(qint64 id) override;
    void cancelled() override;

private:
    vt::TDM &m_dm;
    QString m_lastAttribute;   // a new row takes the attribute of the last row shown or saved
    QLineEdit *m_name;
    QComboBox *m_attribute;
};
