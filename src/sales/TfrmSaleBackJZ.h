#pragma once
#include "sales/PostReturn.h"
#include <QDialog>

class QLineEdit;
class QPushButton;

// "退售结算": splits the refund between cash and the member's card. Each change of one
// field sets the other to the rest of the amount due. Accepted only through "确定【F7】"
// once the amounts pass the checks; settlement() then holds them.
class TfrmSaleBackJZ : public QDialog {
    Q_OBJECT
public:
    TfrmSaleBackJZ(vt::Money due, bool walkIn, vt::Money balance, QWidget *parent = nullptr);

    const vt::ReturnSettlement &settlement() const { return m_settlement; }
    QLineEdit *cashEdit() const { return m_cash; }
    QLineEdit *cardEdit() const { return m_card; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QLineEdit *balanceEdit() const { return m_balance; }
    void confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow(QLineEdit *changed, QLineEdit *other);
    void focusField(QLineEdit *e);

    vt::Money m_dueAmount;
    bool m_walkIn = false;
    vt::ReturnSettlement m_settlement;
    QLineEdit *m_due = nullptr;
    QLineEdit *m_cash = nullptr;
    QLineEdit *m_card = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_remark = nullptr;
};
