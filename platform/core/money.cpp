/*
 * Rounds, parses and prints amounts in integer arithmetic throughout, so no binary fraction
 * enters. Division and rounding to fewer decimals share one integer routine, and printing with a
 * fixed number of decimals goes through that rounding first. Parsing rounds by itself, on the
 * decimal digits it reads. Unusable text or sums come back as nullopt, while arithmetic that
 * leaves the range throws.
 */
#include "money.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace his {

std::int64_t roundedDivide(std::int64_t a, std::int64_t b, Money::Rounding mode)
{
    if (b == 0)
        throw std::domain_error("division of an amount by zero");
    // INT64_MIN / -1 is the one quotient that does not fit.
    if (b == -1 && a == INT64_MIN)
        throw MoneyOverflow();
    // Division truncates toward zero and the remainder takes the sign of a, so rounding can only
    // move q away from zero.
    std::int64_t q = a / b;
    const std::int64_t r = a % b;
    if (r == 0 || mode == Money::Rounding::Truncate)
        return q;
    // |r| < |b|; compare |r| with |b| - |r| so that nothing is doubled.
    const std::uint64_t ar = r < 0 ? 0 - std::uint64_t(r) : std::uint64_t(r);
    const std::uint64_t ab = b < 0 ? 0 - std::uint64_t(b) : std::uint64_t(b);
    const std::uint64_t rest = ab - ar;
    bool away = false;
    // For 25 / 10, q is 2 and both ar and rest are 5, a tie: HalfUp gives 3, HalfEven keeps the
    // even 2. With -25 HalfUp gives -3.
    if (ar > rest)
        away = true;
    else if (ar == rest)
        away = mode == Money::Rounding::HalfUp || (q % 2 != 0);
    if (away) {
        // The exact quotient lies between q and the next whole number away
        // from zero, on the side of the quotient's sign.
        const bool negative = (a < 0) != (b < 0);
        if (__builtin_add_overflow(q, negative ? -1 : 1, &q))
            throw MoneyOverflow();
    }
    return q;
}

std::optional<Money> Money::parse(const QString& text, Rounding mode)
{
    int i = 0;
    int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    while (n > i && text.at(n - 1) == QLatin1Char(' '))
        --n;
    if (i >= n)
        return std::nullopt;
    bool negative = false;
    if (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // The whole yuan never exceed what the range holds.
    constexpr std::int64_t maxWhole = MaxRaw / Scale;
    std::int64_t whole = 0;
    int digits = 0;
    bool tooLarge = false;
    // isDigit also accepts digits of other scripts; the bound of 128 keeps to ASCII, where
    // subtracting '0' gives the digit's value.
    for (; i < n && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i, ++digits) {
        const int d = text.at(i).unicode() - '0';
        if (whole > (maxWhole - d) / 10)
            tooLarge = true;
        else
            whole = whole * 10 + d;
    }
    // Up to 18 decimals are read; the rest only decide the rounding direction.
    std::int64_t frac = 0;      // the first five decimals, scaled by 10^5
    bool beyond = false;        // any non-zero decimal after the fifth
    int fracDigits = 0;
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        for (; i < n && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i, ++fracDigits) {
            const int d = text.at(i).unicode() - '0';
            if (fracDigits < 5)
                frac = frac * 10 + d;
            else if (d != 0)
                beyond = true;
        }
        // Pads to five places, so that ".5" becomes 50000 and the division by 10 below yields
        // 5000.
        for (int k = fracDigits; k < 5; ++k)
            frac *= 10;
    }
    // "5." and ".5" pass, but a lone sign or point has no digit and is refused.
    if (i != n || (digits == 0 && fracDigits == 0) || tooLarge)
        return std::nullopt;
    // frac is in units of 1/100000 yuan; reduce to 1/10000 with rounding.
    std::int64_t raw = 0;
    if (__builtin_add_overflow(whole * Scale, frac / 10, &raw))
        return std::nullopt;
    const int fifth = static_cast<int>(frac % 10);
    bool up = false;
    switch (mode) {
    case Rounding::Truncate: break;
    case Rounding::HalfUp: up = fifth >= 5; break;
    case Rounding::HalfEven:
        // A tie needs a fifth decimal of 5 with nothing but zeros after it: "0.00005" gives 0,
        // "0.00015" gives 0.0002, and "0.000051" rounds up to 0.0001.
        up = fifth > 5 || (fifth == 5 && (beyond || (raw % 2) != 0));
        break;
    }
    if (up && raw == MaxRaw)
        return std::nullopt;
    if (up)
        ++raw;
    // The sign is applied last, so rounding works on the magnitude and is the same for both signs.
    return fromRaw(negative ? -raw : raw);
}

Money Money::rounded(int decimals, Rounding mode) const
{
    if (decimals >= 4)
        return *this;
    std::int64_t unit = 1;
    for (int k = decimals; k < 4; ++k)
        unit *= 10;
    // With two decimals unit is 100: raw 12350 becomes 124 under HalfEven, then 12400. Multiplying
    // back can throw MoneyOverflow near the ends of the range.
    return fromRaw(roundedDivide(m_raw, unit, mode)) * unit;
}

Money Money::dividedBy(std::int64_t n, Rounding mode) const
{
    return fromRaw(roundedDivide(m_raw, n, mode));
}

QString Money::toString(int decimals, Rounding mode) const
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 4)
        decimals = 4;
    const Money r = rounded(decimals, mode);
    const std::int64_t a = std::llabs(r.m_raw);
    QString s = QString::number(a / Scale);
    if (decimals > 0) {
        QString f = QString::number(a % Scale).rightJustified(4, QLatin1Char('0'));
        s += QLatin1Char('.') + f.left(decimals);
    }
    // The sign comes from the rounded amount, so raw -49 at two decimals prints "0.00" without a
    // minus.
    if (r.m_raw < 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

QString Money::toString() const
{
    const std::int64_t a = std::llabs(m_raw);
    QString s = QString::number(a / Scale);
    std::int64_t frac = a % Scale;
    if (frac != 0) {
        // The leading zeros carry the place value: a remainder of 1 must print as "0001".
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    if (m_raw < 0)
        s.prepend(QLatin1Char('-'));
    return s;
}

std::optional<Money> Money::fromSum(const QVariant& sum)
{
    if (sum.isNull())
        return Money();
    // The lowest 64-bit count is turned away here because fromRaw would throw on it.
    if (sum.typeId() != QMetaType::LongLong || sum.toLongLong() < -MaxRaw)
        return std::nullopt;
    return fromRaw(sum.toLongLong());
}

}  // namespace his
