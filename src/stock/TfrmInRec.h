#pragma once
#include "framework/TfrmListBase.h"
#include "stock/StockDocuments.h"

class QTreeWidgetItem;
namespace vt { class TDM; }

// "进货管理" / "退货管理": the purchase or return lines with a category tree, sums over the
// whole filter, the entry window, the correction window and deletion.
class TfrmInRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    TfrmInRec(vt::TDM &dm, vt::InOut kind, QWidget *parent = nullptr);
    static vt::ListConfig listConfig(vt::InOut kind);
    vt::InOut kind() const { return m_kind; }

    void addLines();
    void modifyCurrent();
    void deleteCurrent();
    void showTreeNode(QTreeWidgetItem *item);

protected:
    void openRow(int row) override;
    void afterLoad() override;

private:
    void fillTree();

    vt::TDM &m_dm;
    vt::InOut m_kind;
    QAction *m_add = nullptr;
    QAction *m_modify = nullptr;
    QAction *m_delete = nullptr;
    QTreeWidgetItem *m_root = nullptr;
};
