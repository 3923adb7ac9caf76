/*
 * Declares the member-levels editor, which fills the row-edit base's hooks for reading, showing,
 * adding, modifying, saving and removing LevelRow records.
 */
#pragma once
#include "framework/TfrmEditListBase.h"
#include "members/Levels.h"
#include <QList>

class QLineEdit;
namespace vt { class TDM; }

// The member levels ("会员级别"): name, points band and discount rate of each level.
class TfrmQD : public vt::TfrmRowsEditBase<vt::LevelRow> {
    Q_OBJECT
public:
    explicit TfrmQD(vt::TDM &dm, QWidget *parent = nullptr);

protected:
    QList<vt::LevelRow> readRows() override;
    // Each list row shows two cells, the level's name and then its rate, taken from the rows the
    // base already holds.
    QStringList rowCells(int row) const override { return {rows()[row].name, rows()[row].rate}; }
    void showRow(int row) override;
    void setFieldsEditable(bool editing) override;
    void fillNewRow() override;
    void beginModify() override;
    vt::OpResult saveRow(bool adding, qint64 *savedId) override;
    QWidget *fieldFor(const QString &column) const override;
    bool confirmRemove(int row) override;
    vt::OpResult removeRow(qint64 id) override;
    void cancelled() override;

private:
    vt::TDM &m_dm;
    // Kept separately from the edited fields by beginModify and the save and cancel hooks.
    QString m_oldName;
    QLineEdit *m_name;
    QLineEdit *m_lower;
    QLineEdit *m_upper;
    QLineEdit *m_rate;
};
