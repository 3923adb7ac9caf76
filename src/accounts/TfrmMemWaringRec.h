#pragma once
#include "framework/TfrmListBase.h"

class QTreeWidgetItem;
namespace vt { class TDM; }

// "会员事件提醒": the member event reminders with their tree of member types, levels, kinds
// and states, the editor for new and changed reminders, deletion, Excel and printing.
class TfrmMemWaringRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemWaringRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();

    void addReminder();
    void modifyCurrent();
    void deleteCurrent();
    void importExcel();
    void showTreeNode(QTreeWidgetItem *item);

protected:
    void openRow(int row) override;
    void afterLoad() override;

private:
    void fillTree();
    void editRow(int row);

    vt::TDM &m_dm;
    QAction *m_add = nullptr;
    QAction *m_modify = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_import = nullptr;
    QList<QPair<QTreeWidgetItem *, QString>> m_roots;   // root -> how its children filter
};
