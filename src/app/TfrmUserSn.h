#pragma once
#include "framework/widgets/PasswordDialogs.h"

namespace vt { class TDM; }

// Asks the password of a new operator ("管理员密码"). Accepted: password() holds it as typed.
class TfrmUserSn : public vt::ui::NewPasswordDialog {
    Q_OBJECT
public:
    explicit TfrmUserSn(vt::TDM &dm, QWidget *parent = nullptr);
};
