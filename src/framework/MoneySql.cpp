#include "MoneySql.h"

namespace vt {

QString moneyAddExpr(const Dialect &d, const QString &column)
{
    const QString col = Dialect::ident(column);
    // The cast keeps PostgreSQL in NUMERIC whatever type the driver gives the parameter.
    const QString param = d.isPostgres() ? QStringLiteral("CAST(? AS NUMERIC(18,2))") : QStringLiteral("?");
    return QStringLiteral("ROUND(COALESCE(%1,0)+%2,2)").arg(col, param);
}

QString moneyAddSql(const Dialect &d, const QString &column)
{
    return Dialect::ident(column) + QLatin1Char('=') + moneyAddExpr(d, column);
}

QVariant moneyParam(Money delta)
{
    return delta.toVariant();
}

} // namespace vt
