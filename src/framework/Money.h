#pragma once
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace vt {

// Fixed-point money in cents. Doubles never carry money through the program:
// parsing, formatting and rounding all happen here, halves away from zero.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromCents(std::int64_t c) { Money m; m.m_cents = c; return m; }
    static Money fromDouble(double v);
    // Accepts "12", "12.5", "-3.456" (rounded to cents), blanks around; rejects anything else.
    static std::optional<Money> parse(const QString &text);
    // Database values: QString/decimal text from PostgreSQL, double/int from SQLite.
    static Money fromVariant(const QVariant &v);

    constexpr std::int64_t cents() const { return m_cents; }
    double toDouble() const { return double(m_cents) / 100.0; }
    QString toString() const;          // "0.00"
    QVariant toVariant() const;        // bound into SQL as a decimal text

    constexpr bool isZero() const { return m_cents == 0; }
    constexpr bool isNegative() const { return m_cents < 0; }

    friend constexpr Money operator+(Money a, Money b) { return fromCents(a.m_cents + b.m_cents); }
    friend constexpr Money operator-(Money a, Money b) { return fromCents(a.m_cents - b.m_cents); }
    constexpr Money operator-() const { return fromCents(-m_cents); }
    Money &operator+=(Money o) { m_cents += o.m_cents; return *this; }
    Money &operator-=(Money o) { m_cents -= o.m_cents; return *this; }
    // Multiplies by a quantity or rate and rounds to cents, halves away from zero.
    Money times(double factor) const;
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    std::int64_t m_cents = 0;
};

// Rounds a plain number to two decimals, halves away from zero (for amounts held as double).
double roundTo2(double v);

} // namespace vt
