#pragma once

// Decimal: the exact number of a sheet cell and of formula values. A count of
// 10^-10 held in 128 bits: money (four decimals) is held exactly and sums of
// any length stay exact; products keep ten decimals and quotients are rounded
// to ten (halves away from zero). The magnitude is limited to 10^18; a result
// beyond it, a quotient by zero, or a double that is no number give the
// invalid value, which every operation passes on (a formula shows it as an
// error).

#include "money.h"

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace his {

class Decimal {
public:
    using Raw = __int128;
    static constexpr int Places = 10;
    static constexpr Raw Scale = Raw(10000000000LL);              // 10^10
    static constexpr Raw Limit = Raw(1000000000000000000LL) * Scale;  // 10^28: 10^18 whole

    constexpr Decimal() = default;
    static constexpr Decimal fromInt(std::int64_t n) { return fromRaw(Raw(n) * Scale); }
    static constexpr Decimal fromMoney(Money m) { return fromRaw(Raw(m.raw()) * (Scale / Money::Scale)); }
    // The shortest decimal that reads back as `v`, rounded to ten decimals
    // (0.1 is 0.1, not 0.1000000000000000055511151231257827).
    static Decimal fromDouble(double v);
    static constexpr Decimal invalid() { Decimal d; d.m_raw = Invalid; return d; }
    // Count of 10^-10; invalid beyond the limit.
    static constexpr Decimal fromRaw(Raw raw)
    {
        Decimal d;
        d.m_raw = (raw > Limit || raw < -Limit) ? Invalid : raw;
        return d;
    }

    // An optional sign, digits with at most one decimal point and, when
    // `exponent`, an exponent ("1.5e3"); blanks around are not taken. More
    // than ten decimals are rounded (halves to even). Nullopt for anything
    // else and for a number beyond the limit.
    static std::optional<Decimal> parse(QStringView text, bool exponent = false);

    constexpr bool isValid() const { return m_raw != Invalid; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return isValid() && m_raw < 0; }
    constexpr Raw raw() const { return m_raw; }

    // The nearest double (0 for the invalid value).
    double toDouble() const;
    // Rounded to 1/10000 yuan, halves to even; saturated at Money's range
    // (zero for the invalid value).
    Money toMoney() const;
    // The nearest whole number, halves away from zero; saturated at the
    // range of int (zero for the invalid value).
    int toInt() const;

    // The plain number with the fewest decimals needed: "33.5", "0",
    // "-2.0001"; "#ERR" for the invalid value.
    QString toString() const;
    // Exactly `decimals` decimals (0..10), halves away from zero, optionally
    // with thousands separators: "1,234.50".
    QString toString(int decimals, bool thousands = false) const;

    // Rounded to `digits` decimals, halves away from zero; negative digits
    // round to tens, hundreds... Any int is taken (beyond ten decimals the
    // number is unchanged, beyond the limit's digits it becomes 0).
    Decimal rounded(int digits) const;
    Decimal abs() const { return isValid() && m_raw < 0 ? fromRaw(-m_raw) : *this; }

    Decimal operator-() const { return isValid() ? fromRaw(-m_raw) : *this; }
    Decimal operator+(Decimal o) const;
    Decimal operator-(Decimal o) const;
    Decimal operator*(Decimal o) const;
    // Invalid when `o` is zero.
    Decimal operator/(Decimal o) const;
    Decimal dividedBy(std::int64_t n) const { return *this / fromInt(n); }
    Decimal& operator+=(Decimal o) { return *this = *this + o; }

    // Equal counts; the invalid value equals only itself and orders below
    // every number.
    constexpr bool operator==(const Decimal&) const = default;
    constexpr std::strong_ordering operator<=>(const Decimal& o) const { return m_raw <=> o.m_raw; }

private:
    static constexpr Raw Invalid = -Limit - 1;
    Raw m_raw = 0;
};

}  // namespace his
