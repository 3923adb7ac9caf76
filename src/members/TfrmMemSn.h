#pragma once
#include <QDialog>

class QLineEdit;

// "会员密码": the new password of a member, typed twice. result() is the password as typed,
// or "<NONE>" when the operator cancelled.
class TfrmMemSn : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemSn(QWidget *parent = nullptr);
    QString result() const { return m_result; }

    // Opens the dialog modally and returns result().
    static QString ask(QWidget *parent);

private:
    void confirm();
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QString m_result = QStringLiteral("<NONE>");
};
