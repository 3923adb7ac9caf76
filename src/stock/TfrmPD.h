#pragma once
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class TfrmGoodsPanel;
namespace vt { class TDM; }

// "商品盘点信息": one count per "盘点(&O)"; shows gain or loss as the count is typed.
class TfrmPD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPD(vt::TDM &dm, QWidget *parent = nullptr);
    TfrmGoodsPanel *goodsPanel() const { return m_panel; }
    void post();

private:
    void lockCount();
    void updateDifference();

    vt::TDM &m_dm;
    TfrmGoodsPanel *m_panel = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_recorded = nullptr;
    QLineEdit *m_counted = nullptr;
    QLineEdit *m_gain = nullptr, *m_gainAmount = nullptr, *m_loss = nullptr, *m_lossAmount = nullptr;
    QPushButton *m_ok = nullptr;
};
