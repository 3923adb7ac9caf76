/*
 * Configures the shared new-password dialog with this window's captions and messages. A mismatch
 * focuses the confirm box, and input is masked with asterisks.
 */
#include "TfrmUserSn.h"

using namespace vt;

TfrmUserSn::TfrmUserSn(TDM &, QWidget *parent)
    : ui::NewPasswordDialog({QStringLiteral("管理员密码"), QStringLiteral("密　　码："),
                             QStringLiteral("【密码】前后输入不一致，请您重新输入"),
                             QStringLiteral("您确定要把【密码】设置为【空】么?"),
                             /*mismatchFocusesConfirm=*/true, ui::MaskChar::Asterisk},
                            parent)
{
}
