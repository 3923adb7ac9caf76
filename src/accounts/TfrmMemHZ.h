#pragma once
#include "members/Members.h"
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员充值": tops up the stored-value card of the member found in the member frame.
class TfrmMemHZ : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMemHZ(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *balanceEdit() const { return m_balance; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *giftEdit() const { return m_gift; }
    QLineEdit *totalEdit() const { return m_total; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *topUpButton() const { return m_topUp; }
    // What the last top-up posted; stays until the next member is looked up.
    QLabel *postedLabel() const { return m_posted; }

    // The 充值(&O) button.
    void topUp();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void refuse(const QString &message);
    void updateTotal();
    void reset();
    void setAmountsEditable(bool editable);

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QLineEdit *m_balance = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_gift = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_topUp = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_posted = nullptr;
};
