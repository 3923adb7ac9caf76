#pragma once
#include "members/Members.h"
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vt {
class MemberFrame;
class TDM;
}

// "修改会员密码": the old password is asked here instead of through TfrmInput.
class TfrmMemRePwd : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMemRePwd(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *oldEdit() const { return m_old; }
    QLineEdit *newEdit() const { return m_new; }
    QLineEdit *confirmEdit() const { return m_confirm; }
    QPushButton *okButton() const { return m_ok; }

    // The 确定(&O) button.
    void change();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void refuse(const QString &message);
    void release();
    void setEditable(bool editable);

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
