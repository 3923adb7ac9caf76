#pragma once
#include "framework/TfrmEditListBase.h"
#include "app/Dictionary.h"
#include <QList>

class QLineEdit;
namespace vt { class TDM; }

namespace vt {

// The small dictionary window: one name field (类型名称), a grid of the names and the status
// "总数量：" n "个"; a kind with extra columns gets a field and a grid column for each.
// Saving and deleting go through the dictionary operations of the DictionaryKind the
// window is built with.
class TfrmDictionaryBase : public TfrmRowsEditBase<DictionaryEntry> {
    Q_OBJECT
public:
    TfrmDictionaryBase(TDM &dm, const DictionaryKind &kind, QWidget *parent = nullptr);

    const DictionaryKind &kind() const { return m_kind; }

protected:
    QList<DictionaryEntry> readRows() override;
    QStringList rowCells(int row) const override { return QStringList{rows()[row].name} + rows()[row].extra; }
    void showRow(int row) override;
    void setFieldsEditable(bool editing) override;
    void fillNewRow() override;
    void beginModify() override;
    OpResult saveRow(bool adding, qint64 *savedId) override;
    QWidget *fieldFor(const QString &) const override;
    OpResult removeRow(qint64 id) override;
    void cancelled() override;

private:
    TDM &m_dm;
    DictionaryKind m_kind;
    QLineEdit *m_name;
    QList<QLineEdit *> m_extra;
};

} // namespace vt
