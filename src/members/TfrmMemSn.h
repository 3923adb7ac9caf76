#pragma once
#include "framework/widgets/PasswordDialogs.h"

// "会员密码": the new password of a member, typed twice. result() is the password as typed,
// or "<NONE>" when the operator cancelled.
class TfrmMemSn : public vt::ui::NewPasswordDialog {
    Q_OBJECT
public:
    explicit TfrmMemSn(QWidget *parent = nullptr);
    QString result() const { return QDialog::result() == Accepted ? password() : QStringLiteral("<NONE>"); }

    // Opens the dialog modally and returns result().
    static QString ask(QWidget *parent);
};
