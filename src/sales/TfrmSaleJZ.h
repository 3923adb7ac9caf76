#pragma once
#include "sales/PostSale.h"
#include "sales/TfrmSettleBase.h"

namespace vt {
class TDM;
}

// "销售结算": splits the amount due between cash and the member's card. Accepted only
// through "确定【F7】" once the amounts pass the checks; settlement() then holds them.
class TfrmSaleJZ : public TfrmSettleBase {
    Q_OBJECT
public:
    // balance and counts of the member (the walk-in member pays cash only).
    TfrmSaleJZ(vt::TDM &dm, vt::Money due, std::int64_t countsDue, bool walkIn, vt::Money balance,
               std::int64_t counts, QWidget *parent = nullptr);

    const vt::Settlement &settlement() const { return m_settlement; }

    QLineEdit *changeEdit() const { return m_change; }

protected:
    vt::OpResult check() override;

private:
    void updateChange();

    vt::TDM &m_dm;
    vt::Money m_dueAmount;
    vt::Money m_balanceAmount;
    bool m_walkIn = false;
    vt::Settlement m_settlement;
    QLineEdit *m_change = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_counts = nullptr;
    QLineEdit *m_countsDue = nullptr;
};
