#pragma once
#include "sales/PostReturn.h"
#include "sales/TfrmSettleBase.h"

// "退售结算": splits the refund between cash and the member's card. Each change of one
// field sets the other to the rest of the amount due. Accepted only through "确定【F7】"
// once the amounts pass the checks; settlement() then holds them.
class TfrmSaleBackJZ : public TfrmSettleBase {
    Q_OBJECT
public:
    TfrmSaleBackJZ(vt::Money due, bool walkIn, vt::Money balance, QWidget *parent = nullptr);

    const vt::ReturnSettlement &settlement() const { return m_settlement; }
    QLineEdit *balanceEdit() const { return m_balance; }

protected:
    vt::OpResult check() override;

private:
    void follow(QLineEdit *changed, QLineEdit *other);

    vt::Money m_dueAmount;
    bool m_walkIn = false;
    vt::ReturnSettlement m_settlement;
    QLineEdit *m_balance = nullptr;
};
