#pragma once
#include "framework/TfrmListBase.h"

class QTreeWidgetItem;
namespace vt { class TDM; }

// "商品销售查询" / "商品退货查询": every sold or returned goods line with its ticket's
// member and payment, a tree of goods categories and card types, sums over the whole
// filter. Purchase prices and profits stay hidden without "查看进货价及利润".
class TfrmSaleRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmSaleRec(vt::TDM &dm, QWidget *parent = nullptr) : TfrmSaleRec(dm, false, parent) {}
    static vt::ListConfig listConfig(bool returns, bool showCost);
    void showTreeNode(QTreeWidgetItem *item);

protected:
    TfrmSaleRec(vt::TDM &dm, bool returns, QWidget *parent);
    void afterLoad() override;

private:
    void fillTree();
    vt::TDM &m_dm;
    bool m_returns = false;
};

class TfrmSaleBackRec : public TfrmSaleRec {
    Q_OBJECT
public:
    explicit TfrmSaleBackRec(vt::TDM &dm, QWidget *parent = nullptr) : TfrmSaleRec(dm, true, parent) {}
};
