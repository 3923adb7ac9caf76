/*
 * Sets up the shared new-password dialog for member passwords, with its captions and messages, and
 * adds ask(), which runs it modally and returns result().
 */
#include "TfrmMemSn.h"

using namespace vt;

TfrmMemSn::TfrmMemSn(QWidget *parent)
    : ui::NewPasswordDialog({QStringLiteral("会员密码"), QStringLiteral("密码："),
                             QStringLiteral("密码前后输入不一致，请您重新输入"),
                             QStringLiteral("您确定要把会员密码设置为空么?(Yes/No)"),
                             /*mismatchFocusesConfirm=*/false, ui::MaskChar::Platform},
                            parent)
{
    setObjectName(QStringLiteral("TfrmMemSn"));
}

QString TfrmMemSn::ask(QWidget *parent)
{
    TfrmMemSn dlg(parent);
    dlg.exec();
    return dlg.result();
}
