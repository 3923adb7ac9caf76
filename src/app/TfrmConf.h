#pragma once
#include <QDialog>

class QLineEdit;
namespace vt { class TDM; }

// Asks the login password again before an operation that can lose data ("确认密码").
// resultText() is "OK" after a correct password, empty otherwise.
class TfrmConf : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConf(vt::TDM &dm, QWidget *parent = nullptr);
    QString resultText() const { return m_result; }

private:
    void confirm();
    void retype();

    vt::TDM &m_dm;
    QLineEdit *m_password;
    QString m_result;
};

namespace vt {
// Opens TfrmConf; true only when the operator typed the login password.
bool ConfirmLoginPassword(TDM &dm, QWidget *parent = nullptr);
}
