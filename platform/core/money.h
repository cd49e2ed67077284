#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace his {

// An amount whose exact value lies outside the range of Money. Every Money
// operation that cannot give the exact result throws it instead of wrapping
// around.
class MoneyOverflow : public std::overflow_error {
public:
    MoneyOverflow() : std::overflow_error("amount out of range") {}
};

// An exact amount of money: a 64-bit count of 1/10000 yuan, as the data file
// stores it. There is no constructor from double; amounts come from text, from
// whole yuan or from the stored count.
class Money {
public:
    static constexpr std::int64_t Scale = 10000;

    enum class Rounding { HalfEven, HalfUp, Truncate };

    constexpr Money() = default;
    // The range is symmetric: -max() to max(); the one count below it is no
    // amount, so negation and absolute values always fit.
    static constexpr std::int64_t MaxRaw = INT64_MAX;
    static constexpr Money max() { Money m; m.m_raw = MaxRaw; return m; }
    static constexpr Money min() { Money m; m.m_raw = -MaxRaw; return m; }

    static constexpr Money fromRaw(std::int64_t raw)
    {
        if (raw < -MaxRaw)
            throw MoneyOverflow();
        Money m;
        m.m_raw = raw;
        return m;
    }
    static constexpr Money fromYuan(std::int64_t yuan)
    {
        std::int64_t raw = 0;
        if (__builtin_mul_overflow(yuan, Scale, &raw))
            throw MoneyOverflow();
        return fromRaw(raw);
    }

    // Parses an optional sign, digits, an optional decimal point with digits,
    // and surrounding spaces. More than four decimals are rounded as asked.
    // Anything else (letters, thousands separators, exponents) and an amount
    // outside the range give nullopt.
    static std::optional<Money> parse(const QString& text, Rounding mode = Rounding::HalfEven);
    // A Sum() of stored amounts as an engine gives it: a whole count (zero for
    // no rows, NULL), or nullopt when the sum lies beyond the range (a real
    // number, which a server gives for a sum beyond 64 bits).
    static std::optional<Money> fromSum(const QVariant& sum);

    constexpr std::int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }

    // The plain number with the fewest decimals needed: "33.5", "0", "-2.0001".
    QString toString() const;
    // Exactly `decimals` decimals (0..4), rounded as asked: "33.50".
    QString toString(int decimals, Rounding mode = Rounding::HalfEven) const;

    // Rounded to `decimals` decimals (0..4).
    Money rounded(int decimals, Rounding mode) const;

    // The exact sum, difference or product, or nullopt when it lies outside
    // the range.
    constexpr std::optional<Money> plus(Money o) const noexcept
    {
        std::int64_t r = 0;
        if (__builtin_add_overflow(m_raw, o.m_raw, &r) || r < -MaxRaw)
            return std::nullopt;
        return unchecked(r);
    }
    constexpr std::optional<Money> minus(Money o) const noexcept
    {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(m_raw, o.m_raw, &r) || r < -MaxRaw)
            return std::nullopt;
        return unchecked(r);
    }
    constexpr std::optional<Money> times(std::int64_t n) const noexcept
    {
        std::int64_t r = 0;
        if (__builtin_mul_overflow(m_raw, n, &r) || r < -MaxRaw)
            return std::nullopt;
        return unchecked(r);
    }

    // The operators throw MoneyOverflow where the forms above give nullopt.
    constexpr Money operator-() const { return unchecked(-m_raw); }
    constexpr Money operator+(Money o) const { return orThrow(plus(o)); }
    constexpr Money operator-(Money o) const { return orThrow(minus(o)); }
    constexpr Money& operator+=(Money o) { return *this = *this + o; }
    constexpr Money& operator-=(Money o) { return *this = *this - o; }
    constexpr Money operator*(std::int64_t n) const { return orThrow(times(n)); }
    // Division by a whole number, rounded as asked; by 0 it throws
    // std::domain_error.
    Money dividedBy(std::int64_t n, Rounding mode) const;

    constexpr auto operator<=>(const Money&) const = default;

    // Bound to SQL as its stored count.
    operator QVariant() const;

private:
    static constexpr Money unchecked(std::int64_t raw) noexcept { Money m; m.m_raw = raw; return m; }
    static constexpr Money orThrow(std::optional<Money> m)
    {
        if (!m)
            throw MoneyOverflow();
        return *m;
    }

    std::int64_t m_raw = 0;
};

// Rounds the integer quotient a / b (b not 0) by the given mode; throws
// std::domain_error for b = 0 and MoneyOverflow when the quotient does not fit.
std::int64_t roundedDivide(std::int64_t a, std::int64_t b, Money::Rounding mode);

}  // namespace his

Q_DECLARE_METATYPE(his::Money)

inline his::Money::operator QVariant() const { return QVariant::fromValue(*this); }
