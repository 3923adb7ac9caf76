#pragma once
#include "framework/TfrmListBase.h"

class QTreeWidgetItem;
namespace vt { class TDM; }

// "会员档案": the member list with its type and level tree, sums of deposits, balances,
// uses and points, the member editor for new and changed members, deletion, Excel export
// and import, and the printed member list. Opened for queries and reports it shows only
// members whose card is in force and offers no editing.
class TfrmMemRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMemRec(vt::TDM &dm, vt::ListMode mode = vt::ListMode::Management, QWidget *parent = nullptr);
    static vt::ListConfig listConfig(const vt::TDM &dm, vt::ListMode mode);
    // 状态='生效中' in the dialect's quoting.
    static QString activeFilter(const vt::TDM &dm);

    // The commands (tool bar, tree and tests).
    void addMember(const QString &type);
    void modifyCurrent();
    void deleteCurrent();
    void importExcel();
    void showTreeNode(QTreeWidgetItem *item);

protected:
    void openRow(int row) override;
    void afterLoad() override;
    void prepareMode(vt::ListMode mode) override;

private:
    void fillTree();
    void editRow(int row);

    vt::TDM &m_dm;
    QAction *m_add = nullptr;
    QAction *m_modify = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_import = nullptr;
    QTreeWidgetItem *m_typeRoot = nullptr;
    QTreeWidgetItem *m_levelRoot = nullptr;
};
