#include "Money.h"
#include <QRegularExpression>
#include <cmath>

namespace vt {

Money Money::fromDouble(double v)
{
    // Nudge by a tiny epsilon so that 2.675 (stored as 2.67499999…) rounds as typed.
    const double scaled = v * 100.0;
    const double r = std::round(scaled + (scaled >= 0 ? 1e-7 : -1e-7));
    // Converting NaN or a value beyond 64 bits is undefined: no amount, or the largest one.
    if (std::isnan(r))
        return {};
    if (r >= 9.2e18 || r <= -9.2e18)
        return fromCents(r > 0 ? INT64_MAX : -INT64_MAX);
    return fromCents(static_cast<std::int64_t>(r));
}

std::optional<Money> Money::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^([+-])?(\\d{1,15})?(?:\\.(\\d*))?$"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto m = re.match(t);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return std::nullopt;
    std::int64_t whole = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    QString frac = m.captured(3);
    std::int64_t cents = 0;
    if (!frac.isEmpty()) {
        const QString two = (frac + QStringLiteral("00")).left(2);
        cents = two.toLongLong();
        if (frac.size() > 2 && frac.at(2) >= QLatin1Char('5'))
            cents += 1; // half away from zero on the magnitude
    }
    std::int64_t total = whole * 100 + cents;
    if (m.captured(1) == QLatin1String("-"))
        total = -total;
    return fromCents(total);
}

Money Money::fromVariant(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromCents(v.toLongLong() * 100);
    default: {
        if (auto p = parse(v.toString()))
            return *p;
        return fromDouble(v.toDouble());
    }
    }
}

QString Money::toString() const
{
    const std::int64_t a = m_cents < 0 ? -m_cents : m_cents;
    return QStringLiteral("%1%2.%3")
        .arg(m_cents < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

QVariant Money::toVariant() const
{
    // A double with exactly two decimals: SQLite stores it as REAL, PostgreSQL casts to numeric.
    return QVariant(toDouble());
}

Money Money::times(double factor) const
{
    return fromDouble(toDouble() * factor);
}

double roundTo2(double v)
{
    return Money::fromDouble(v).toDouble();
}

} // namespace vt
