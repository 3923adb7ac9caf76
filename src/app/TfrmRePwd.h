/*
 * Declares the password-change dialog, which holds the operator's name, the old, new and confirm
 * fields, and the focus lookup used on errors.
 */
#pragma once
#include <QDialog>

class QLineEdit;
namespace vt { class TDM; }

// The logged-in operator changes the own password ("更改口令").
class TfrmRePwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRePwd(vt::TDM &dm, QWidget *parent = nullptr);

private:
    void change();
    QLineEdit *field(const QString &name) const;

    vt::TDM &m_dm;
    QLineEdit *m_operator;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
};
