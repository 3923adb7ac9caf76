#pragma once
#include "stock/StockDocuments.h"
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class TfrmGoodsPanel;
namespace vt { class TDM; }

// "进货信息" / "退货信息": enters purchase or return lines one after another; supplier,
// document number and date stay for the next line.
class TfrmInInfo : public QDialog {
    Q_OBJECT
public:
    TfrmInInfo(vt::TDM &dm, vt::InOut kind, QWidget *parent = nullptr);

    TfrmGoodsPanel *goodsPanel() const { return m_panel; }
    void post();

private:
    void goodsFound();
    void lockLine();
    void updateTotal();
    void newDocNo();

    vt::TDM &m_dm;
    vt::InOut m_kind;
    QLineEdit *m_docNo = nullptr;
    QComboBox *m_supplier = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_total = nullptr;
    QPushButton *m_ok = nullptr;
    TfrmGoodsPanel *m_panel = nullptr;
};
