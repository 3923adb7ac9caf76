/*
 * Declares the deposit window and exposes its choice buttons, amount and remark edits and OK
 * button so other code can read or drive them; post() runs the same step as pressing OK.
 */
#pragma once
#include "members/widgets/MemberActionWindow.h"

class QRadioButton;

// "会员办卡押金管理": takes a card deposit or gives it back, with its receipt.
class TfrmMemYa : public MemberActionWindow {
    Q_OBJECT
public:
    explicit TfrmMemYa(vt::TDM &dm, QWidget *parent = nullptr);

    // Set by the constructor, so not null once the window exists.
    QRadioButton *returnButton() const { return m_return; }
    QRadioButton *payButton() const { return m_pay; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *okButton() const { return m_action; }

    // The 确定(&O) button.
    void post() { act(); }

protected:
    void memberFound(const vt::MemberRow &row) override;
    void act() override;
    void setEditable(bool editable) override;

private:
    void fillReturn();

    QRadioButton *m_return = nullptr;
    QRadioButton *m_pay = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_remark = nullptr;
};
