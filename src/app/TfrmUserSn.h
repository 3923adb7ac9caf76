#pragma once
#include <QDialog>

class QLineEdit;
namespace vt { class TDM; }

// Asks the password of a new operator ("管理员密码"). Accepted: password() holds it as typed.
class TfrmUserSn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserSn(vt::TDM &dm, QWidget *parent = nullptr);
    QString password() const;

private:
    void confirm();
    QLineEdit *m_password;
    QLineEdit *m_confirm;
};
