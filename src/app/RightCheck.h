#pragma once
#include "Operators.h"
#include "Rights.h"
#include "framework/OpResult.h"
#include <QString>

namespace vt {

class TDM;

inline const QString kOperatorsRight = QStringLiteral("管理员设置");
inline const QString kRightsTypesRight = QStringLiteral("操作权限设置");
inline const QString kMaintainRight = QStringLiteral("系统数据维护");

// What an operation returns first when the logged-in operator lacks the right `column`:
// the program's refusal (kMsgNoRight), before anything is read, changed or written. Every
// operation that changes data or writes files starts with it, whatever its window checked.
OpResult RequireRight(const TDM &dm, const QString &column);

// Every right on: the command-line tool, run by the account that owns the data folder.
OperatorRights EveryRight(const QString &typeName);

} // namespace vt
