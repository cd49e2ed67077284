#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>

namespace his {

// An exact amount of money: a 64-bit count of 1/10000 yuan, as the data file
// stores it. There is no constructor from double; amounts come from text, from
// whole yuan or from the stored count.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    enum class Rounding { HalfEven, HalfUp, Truncate };

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t raw) { Money m; m.m_raw = raw; return m; }
    static constexpr Money fromYuan(std::int64_t yuan) { return fromRaw(yuan * Scale); }

    // Parses an optional sign, digits, an optional decimal point with digits,
    // and surrounding spaces. More than four decimals are rounded as asked.
    // Anything else (letters, thousands separators, exponents) gives nullopt.
    static std::optional<Money> parse(const QString& text, Rounding mode = Rounding::HalfEven);

    constexpr std::int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }

    // The plain number with the fewest decimals needed: "33.5", "0", "-2.0001".
    QString toString() const;
    // Exactly `decimals` decimals (0..4), rounded as asked: "33.50".
    QString toString(int decimals, Rounding mode = Rounding::HalfEven) const;

    // Rounded to `decimals` decimals (0..4).
    Money rounded(int decimals, Rounding mode) const;

    constexpr Money operator-() const { return fromRaw(-m_raw); }
    constexpr Money operator+(Money o) const { return fromRaw(m_raw + o.m_raw); }
    constexpr Money operator-(Money o) const { return fromRaw(m_raw - o.m_raw); }
    constexpr Money& operator+=(Money o) { m_raw += o.m_raw; return *this; }
    constexpr Money& operator-=(Money o) { m_raw -= o.m_raw; return *this; }
    constexpr Money operator*(std::int64_t n) const { return fromRaw(m_raw * n); }
    // Division by a whole number, rounded as asked.
    Money dividedBy(std::int64_t n, Rounding mode) const;

    constexpr auto operator<=>(const Money&) const = default;

    // Bound to SQL as its stored count.
    operator QVariant() const;

private:
    std::int64_t m_raw = 0;
};

// Rounds the integer quotient a / b (b > 0) by the given mode.
std::int64_t roundedDivide(std::int64_t a, std::int64_t b, Money::Rounding mode);

}  // namespace his

Q_DECLARE_METATYPE(his::Money)

inline his::Money::operator QVariant() const { return QVariant::fromValue(*this); }
