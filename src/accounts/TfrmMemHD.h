/*
 * Declares the count-card top-up window, a MemberActionWindow whose overrides handle the found
 * member, the posting and the editable state. post() simply calls act().
 */
#pragma once
#include "members/widgets/MemberActionWindow.h"

// "会员充次": sells uses on a count card, with its receipt and the cash drawer.
class TfrmMemHD : public MemberActionWindow {
    Q_OBJECT
public:
    explicit TfrmMemHD(vt::TDM &dm, QWidget *parent = nullptr);

    QLineEdit *leftEdit() const { return m_left; }
    QLineEdit *countsEdit() const { return m_counts; }
    QLineEdit *giftEdit() const { return m_gift; }
    QLineEdit *creditedEdit() const { return m_credited; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *remarkEdit() const { return m_remark; }
    // The button returned is the base class's m_action, not a member of this class.
    QPushButton *okButton() const { return m_action; }

    // The 充次(&O) button.
    void post() { act(); }

protected:
    void memberFound(const vt::MemberRow &row) override;
    void act() override;
    void setEditable(bool editable) override;

private:
    void reset();
    void updateTotal();

    QLineEdit *m_left = nullptr;
    QLineEdit *m_counts = nullptr;
    QLineEdit *m_gift = nullptr;
    QLineEdit *m_credited = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_remark = nullptr;
};
