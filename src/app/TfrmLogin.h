#pragma once
#include "app/Operators.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
namespace vt { class TDM; }

// The modal login. Accepted = logged in (the data module holds the operator and rights).
// Rejected: Esc, close box or "退出(&E)" — or a missing rights type (rightsMissing()), after
// which the caller ends the program as well.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(vt::TDM &dm, QWidget *parent = nullptr);
    bool rightsMissing() const { return m_failure == vt::LoginFailure::RightsMissing; }
    vt::LoginFailure lastFailure() const { return m_failure; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fillNames();
    void nameChosen();
    void logIn();

    vt::TDM &m_dm;
    QComboBox *m_name;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_exit;
    vt::LoginFailure m_failure = vt::LoginFailure::None;
};
