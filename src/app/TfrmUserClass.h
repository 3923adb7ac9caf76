#pragma once
#include "app/Operators.h"
#include "framework/TfrmEditListBase.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
namespace vt { class TDM; }

// The operators window ("管理员设置"). The password column is never shown; a new
// operator's password is asked in TfrmUserSn when the row is saved.
class TfrmUserClass : public vt::TfrmRowsEditBase<vt::OperatorRow, QDialog> {
    Q_OBJECT
public:
    explicit TfrmUserClass(vt::TDM &dm, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *e) override;

    QList<vt::OperatorRow> readRows() override;
    QStringList rowCells(int row) const override;
    void showRow(int row) override;
    void setFieldsEditable(bool editing) override;
    void fillNewRow() override;
    void beginModify() override;
    vt::OpResult saveRow(bool adding, qint64 *savedId) override;
    QWidget *fieldFor(const QString &name) const override;
    vt::OpResult removeRow(qint64 id) override;

private:
    void fillRightsTypes();

    vt::TDM &m_dm;
    QLineEdit *m_number;
    QLineEdit *m_name;
    QComboBox *m_rights;
};
