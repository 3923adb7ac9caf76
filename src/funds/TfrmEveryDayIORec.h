#pragma once
#include "framework/TfrmListBase.h"

class QTreeWidgetItem;
namespace vt { class TDM; }

// "日常收支管理": the daily income and expense entries by type, with their sum.
class TfrmEveryDayIORec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmEveryDayIORec(vt::TDM &dm, QWidget *parent = nullptr);
    static vt::ListConfig listConfig();
    void addEntries();
    void modifyCurrent();
    void deleteCurrent();

protected:
    void openRow(int row) override;

private:
    void fillTree();
    void showTreeNode(QTreeWidgetItem *item);
    vt::TDM &m_dm;
};
