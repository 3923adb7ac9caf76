#pragma once
#include "framework/TfrmListBase.h"

class QAction;
class QTreeWidgetItem;
namespace vt { class TDM; }

// "信息统计管理": the stored statistics rows by shop and attribute; adds, refreshes,
// shows and deletes them.
class TfrmMoneyRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmMoneyRec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();
    // The add and refresh commands of the three drop-downs (kind 0 day, 1 month, 2 year).
    void addStatistics(int kind);
    void refreshStatistics(int kind);
    void showDetail();
    void deleteCurrent();

protected:
    void openRow(int row) override;
    void afterLoad() override;

private:
    void fillTree();
    void showTreeNode(QTreeWidgetItem *item);
    vt::TDM &m_dm;
    QAction *m_refresh[3] = {};
    QList<QAction *> m_changing;
};
