#pragma once
#include "members/Members.h"
#include <QWidget>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员办卡押金管理": takes a card deposit or gives it back, with its receipt.
class TfrmMemYa : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMemYa(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QRadioButton *returnButton() const { return m_return; }
    QRadioButton *payButton() const { return m_pay; }
    QLineEdit *amountEdit() const { return m_amount; }
    QLineEdit *remarkEdit() const { return m_remark; }
    QPushButton *okButton() const { return m_ok; }

    // The 确定(&O) button.
    void post();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void refuse(const QString &message);
    void release();
    void setEditable(bool editable);
    void fillReturn();

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QRadioButton *m_return = nullptr;
    QRadioButton *m_pay = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_remark = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
