#pragma once
#include "members/widgets/MemberActionWindow.h"

// "修改会员密码": the old password is asked here instead of through TfrmInput.
class TfrmMemRePwd : public MemberActionWindow {
    Q_OBJECT
public:
    explicit TfrmMemRePwd(vt::TDM &dm, QWidget *parent = nullptr);

    QLineEdit *oldEdit() const { return m_old; }
    QLineEdit *newEdit() const { return m_new; }
    QLineEdit *confirmEdit() const { return m_confirm; }
    QPushButton *okButton() const { return m_action; }

    // The 确定(&O) button.
    void change() { act(); }

protected:
    void memberFound(const vt::MemberRow &row) override;
    void act() override;
    void setEditable(bool editable) override;

private:
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
};
