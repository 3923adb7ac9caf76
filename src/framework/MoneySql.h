#pragma once
#include "Dialect.h"
#include "Money.h"
#include <QString>
#include <QVariant>

namespace vt {

// Relative changes of stored money ("balance = balance + x") go through here and nowhere
// else: sales, returns, stock, top-ups, funds. PostgreSQL keeps money as NUMERIC(18,2)
// and adds exactly; SQLite keeps REAL, where adding binary fractions drifts
// (0.1 + 0.1 + 0.1 is 0.30000000000000004, which "= 0.3" does not find). Rounding every
// write to two decimals keeps each stored value the double nearest its cent amount, the
// same double a bound or typed "0.30" becomes, so equality and "<" compare as the shop
// reads the numbers. Stored files keep their column types: nothing else has to change.
//
// Usage: "UPDATE t SET " + moneyAddSql(d, "卡内金额") + ", ... WHERE ..." and bind
// moneyParam(delta) for its one "?", in order.

// "<col>=ROUND(COALESCE(<col>,0)+?,2)" with the column quoted as needed.
QString moneyAddSql(const Dialect &d, const QString &column);
// The right-hand side only: "ROUND(COALESCE(<col>,0)+?,2)".
QString moneyAddExpr(const Dialect &d, const QString &column);
// The value to bind for the "?" of the two above.
QVariant moneyParam(Money delta);

} // namespace vt
