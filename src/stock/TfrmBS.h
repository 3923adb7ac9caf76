/*
 * Declares the damage write-off dialog. It keeps the data module by reference, so the TDM must
 * outlive the dialog. post() and the goods panel are public, so callers can drive entry without
 * the buttons.
 */
#pragma once
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class TfrmGoodsPanel;
namespace vt { class TDM; }

// Damage write-off entry: one line per "报损(&O)", the window stays open.
class TfrmBS : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBS(vt::TDM &dm, QWidget *parent = nullptr);
    TfrmGoodsPanel *goodsPanel() const { return m_panel; }
    void post();

private:
    void lockLine();

    vt::TDM &m_dm;
    TfrmGoodsPanel *m_panel = nullptr;
    QLineEdit *m_stock = nullptr;
    QLineEdit *m_quantity = nullptr;
    QDateEdit *m_date = nullptr;
    QPushButton *m_ok = nullptr;
};
