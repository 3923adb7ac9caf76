/*
 * Declares the rights types editor, a TfrmRowsEditBase over RightsTypeRow on a QDialog. It
 * implements the base's row hooks and publicly exposes checkBox and setAll for reaching the
 * per-right boxes. m_checks maps each right column name to its box.
 */
#pragma once
#include "app/Operators.h"
#include "framework/TfrmEditListBase.h"
#include <QDialog>
#include <QMap>

class QCheckBox;
class QLineEdit;
class QPushButton;
namespace vt { class TDM; }

// The rights types window ("操作权限设置"): one check box per right.
class TfrmUserRight : public vt::TfrmRowsEditBase<vt::RightsTypeRow, QDialog> {
    Q_OBJECT
public:
    explicit TfrmUserRight(vt::TDM &dm, QWidget *parent = nullptr);
    // QMap::value gives nullptr for a column without a box.
    QCheckBox *checkBox(const QString &column) const { return m_checks.value(column); }

    void setAll(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

    QList<vt::RightsTypeRow> readRows() override;
    QStringList rowCells(int row) const override { return {QString::number(rows()[row].id), rows()[row].name}; }
    void showRow(int row) override;
    void setFieldsEditable(bool editing) override;
    void fillNewRow() override;
    void beginModify() override;
    vt::OpResult saveRow(bool adding, qint64 *savedId) override;
    QWidget *fieldFor(const QString &name) const override;
    vt::OpResult removeRow(qint64 id) override;

private:
    vt::TDM &m_dm;
    QLineEdit *m_name;
    QMap<QString, QCheckBox *> m_checks;
    QPushButton *m_all;
    QPushButton *m_none;
};
