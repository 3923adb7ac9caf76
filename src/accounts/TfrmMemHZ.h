#pragma once
#include "members/widgets/MemberActionWindow.h"

// "会员充值": tops up the stored-value card of the member found in the member frame.
class TfrmMemHZ : public MemberActionWindow {
    Q_OBJECT
public:
    explicit TfrmMemHZ(vt::TDM &dm, QWidget *parent = nullptr);

    QLineEdit *balanceEdit() const { return m_balance; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *giftEdit() const { return m_gift; }
    QLineEdit *totalEdit() const { return m_total; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *topUpButton() const { return m_action; }
    // What the last top-up posted; stays until the next member is looked up.
    QLabel *postedLabel() const { return m_posted; }

    // The 充值(&O) button.
    void topUp() { act(); }

protected:
    void memberFound(const vt::MemberRow &row) override;
    void act() override;
    void setEditable(bool editable) override;

private:
    void updateTotal();
    void reset();

    QLineEdit *m_balance = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_gift = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_remark = nullptr;
};
