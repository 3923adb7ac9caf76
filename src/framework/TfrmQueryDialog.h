#pragma once
#include "framework/Database.h"
#include "framework/QueryCondition.h"
#include <optional>

class QWidget;

namespace vt {

// exec() code of a query dialog whose " 多项查询 " / " 单项查询 " label was clicked.
inline constexpr int kQueryDialogSwitch = 2;

// The query dialogs for a list: opens the single- or multi-condition dialog (switching
// between them when the operator asks) over the fields of options.source, and returns the
// condition, or nothing when the operator cancels. A database error while reading the
// fields is shown and counts as cancelled.
std::optional<QueryDialogResult> QueryDialog(QWidget *parent, const Database &db, const QueryDialogOptions &options);

} // namespace vt
