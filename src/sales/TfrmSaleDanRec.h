#pragma once
#include "framework/TfrmListBase.h"

class QStandardItemModel;
class QTableView;
namespace vt { class TDM; }

// "商品销售单信息查询" / "商品销售退货单信息查询": the sale or return tickets, paged with sums,
// and below them the lines of the current ticket. Profits stay hidden without
// "查看进货价及利润".
class TfrmSaleDanRec : public vt::TfrmListBase {
    Q_OBJECT
public:
    explicit TfrmSaleDanRec(vt::TDM &dm, QWidget *parent = nullptr) : TfrmSaleDanRec(dm, false, parent) {}
    static vt::ListConfig listConfig(bool returns, bool showCost);
    QTableView *lineView() const { return m_lines; }

protected:
    TfrmSaleDanRec(vt::TDM &dm, bool returns, QWidget *parent);
    void afterLoad() override;

private:
    void showLines();
    vt::TDM &m_dm;
    bool m_returns = false;
    bool m_showCost = false;
    QStandardItemModel *m_lineModel = nullptr;
    QTableView *m_lines = nullptr;
};

class TfrmSaleBackDanRec : public TfrmSaleDanRec {
    Q_OBJECT
public:
    explicit TfrmSaleBackDanRec(vt::TDM &dm, QWidget *parent = nullptr) : TfrmSaleDanRec(dm, true, parent) {}
};
