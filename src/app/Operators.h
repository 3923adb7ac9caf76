#pragma once
#include "framework/OpResult.h"
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vt {

class Database;
class TDM;

// Fields an operation names for the window to focus.
namespace opfield {
inline const QString Name = QStringLiteral("name");
inline const QString Number = QStringLiteral("number");
inline const QString RightsType = QStringLiteral("rightsType");
inline const QString Password = QStringLiteral("password");
inline const QString OldPassword = QStringLiteral("oldPassword");
inline const QString NewPassword = QStringLiteral("newPassword");
inline const QString ConfirmPassword = QStringLiteral("confirmPassword");
} // namespace opfield

inline const QString kMsgLoginFailed = QStringLiteral("请输入的[用户名]或[密码]错误,请您重新输入");
inline const QString kMsgRightsMissing =
    QStringLiteral("该用户的操作权限没有设置或是被删除,没法进行操作权限识别,没法实现系统操作!!");
inline const QString kMsgOldPasswordWrong = QStringLiteral("您输入的[原密码]有误，请您重新输入");
inline const QString kMsgAskEmptyPassword = QStringLiteral("[新密码]为空，您确定是要设置为空密码么?");
inline const QString kMsgPasswordsDiffer = QStringLiteral("密码前后输入不一致，请您重新输入");
inline const QString kMsgPasswordChanged = QStringLiteral("管理员密码修改完毕，请您记住您的密码");
inline const QString kMsgOperatorNameEmpty = QStringLiteral("管理员姓名不能为空，请你重新输入");
inline const QString kMsgRightsTypeUnknown = QStringLiteral("您所选择的权限类型并不存在，或是已经被取消，请你重新输入");
inline const QString kMsgOperatorNumberExists = QStringLiteral("该管理员编号已经存在，请你重新输入");
inline const QString kMsgOperatorNameExists = QStringLiteral("该管理员姓名已经存在，请你重新输入");
inline const QString kMsgRightsNameEmpty = QStringLiteral("权限名称不能为空，请你重新输入");
inline const QString kMsgRightsNameExists = QStringLiteral("该类型名称已经存在，请你重新输入");
inline const QString kMsgCannotDeleteSelf = QStringLiteral("不能删除当前正在登录的管理员");
inline const QString kMsgLastAdministrator =
    QStringLiteral("系统中至少要保留一个拥有[管理员设置]权限的管理员，否则将无法再管理操作员，不能进行此操作");
inline const QString kMsgOperatorUnknown = QStringLiteral("没有找到该管理员：");
inline const QString kMsgNoRight = QStringLiteral("您没有这个权限!");
inline const QString kMsgRecordGone = QStringLiteral("该记录已经不存在，可能已被其他用户删除");

// Operator names for the login list: trimmed 姓名 in table order.
QStringList OperatorNames(const Database &db);

// ---- Login and the operator's own password ----

enum class LoginFailure {
    None,
    BadCredentials,   // unknown name or wrong password: the window stays open
    RightsMissing,    // the operator's rights type is gone: the program ends
    DatabaseError,
};

struct LoginResult : OpResult {
    LoginFailure failure = LoginFailure::None;
};

// Name trimmed, password exactly as typed. On success fills the data module's operator
// values and CurrentRights. A plain-text stored password that matches is replaced by its hash.
LoginResult Login(TDM &dm, const QString &name, const QString &typedPassword);

// Re-reads the logged-in operator's row and checks the typed password against it.
bool VerifyCurrentOperatorPassword(TDM &dm, const QString &typed);

// Reloads CurrentRights from the operator's rights type.
OpResult ReloadCurrentRights(TDM &dm);

struct PasswordChangeResult : OpResult {
    // The new password is blank: ask kMsgAskEmptyPassword and call again with
    // confirmedEmpty = true on Yes.
    bool askEmpty = false;
};

// Checks in order: old password, blank new password (question), confirmation; stores the
// new password's hash.
PasswordChangeResult ChangeOwnPassword(TDM &dm, const QString &oldPassword, const QString &newPassword,
                                       const QString &confirm, bool confirmedEmpty);

// Sets an operator's password by name (administration tool). The name is trimmed.
OpResult SetOperatorPassword(TDM &dm, const QString &name, const QString &newPassword);

// ---- Operators (管理员档案) ----

struct OperatorRow {
    int id = 0;
    QString number;
    QString name;
    QString rightsType;
};

struct OperatorInput {
    int id = 0;            // the row being modified; ignored when adding
    QString number;        // 编号
    QString name;          // 姓名
    QString rightsType;    // 权限类型
};

// Every operator in table order; the password is never read.
QList<OperatorRow> ListOperators(const Database &db);
// Every 类型名称 of 操作权限 (trimmed, table order).
QStringList RightsTypeNames(const Database &db);
// The number a new operator gets; empty when record numbering fails.
QString NextOperatorNumber(const Database &db);

// The checks of a save without writing (the window asks the new operator's password only
// after these pass).
OpResult ValidateOperator(TDM &dm, const OperatorInput &in, bool adding);
// Checks again and writes the row; a new operator gets `password` as its hash. A blank
// 编号 is given the next number. *savedId receives the row's ID.
OpResult SaveOperator(TDM &dm, const OperatorInput &in, bool adding, const QString &password = {},
                      int *savedId = nullptr);
// Refuses deleting the logged-in operator and the last operator allowed to manage operators.
OpResult DeleteOperator(TDM &dm, int id);

// ---- Rights types (操作权限) ----

struct RightsTypeRow {
    int id = 0;
    QString name;
    QMap<QString, bool> flags;   // every right column
};

QList<RightsTypeRow> ListRightsTypes(const Database &db);

// Writes a rights type. Rights missing from `flags` are on for a new row and unchanged for
// an existing one. Reloads CurrentRights when the saved type is the operator's own.
OpResult SaveRightsType(TDM &dm, int id, const QString &name, const QMap<QString, bool> &flags, bool adding,
                        int *savedId = nullptr);
OpResult DeleteRightsType(TDM &dm, int id);

} // namespace vt
