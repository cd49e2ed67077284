/*
 * Texts typed by clerks become whole numbers or money without passing through a double. IsNumeric
 * screens the text, Money parses it once trimmed, and CLng and CInt round the amount to a whole
 * number before they check the range. A text that fails at one of these steps gives nullopt, which
 * callers can tell from a genuine zero.
 */
#include "vb.h"

#include <cmath>
#include <limits>

namespace his::vb {

QString LTrim(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

QString RTrim(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString Trim(const QString& s) { return LTrim(RTrim(s)); }

bool IsNumeric(const QString& s)
{
    const QString t = Trim(s);
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9')
            ++digits;
        else if (c == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    // At least one digit is required, so an empty text, a lone sign and a lone point all fail,
    // while "5." and ".5" pass.
    return digits > 0;
}

qint64 roundHalfEven(double v)
{
    return static_cast<qint64>(std::nearbyint(v));  // the default mode rounds halves to even
}

namespace {

// Whole number of a numeric text, rounded half to even, exactly.
std::optional<qint64> wholeOf(const QString& s)
{
    if (!IsNumeric(s))
        return std::nullopt;
    const std::optional<Money> m = Money::parse(Trim(s), Money::Rounding::HalfEven);
    if (!m)
        return std::nullopt;
    // Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4.
    return roundedDivide(m->raw(), Money::Scale, Money::Rounding::HalfEven);
}

}  // namespace

std::optional<qint32> CLng(const QString& s)
{
    const auto v = wholeOf(s);
    if (!v || *v > std::numeric_limits<qint32>::max() || *v < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return static_cast<qint32>(*v);
}

std::optional<qint16> CInt(const QString& s)
{
    const auto v = wholeOf(s);
    // The range is checked after rounding: "32767.4" gives 32767, but "32767.5" rounds to 32768
    // and gives nullopt.
    if (!v || *v > std::numeric_limits<qint16>::max() || *v < std::numeric_limits<qint16>::min())
        return std::nullopt;
    return static_cast<qint16>(*v);
}

std::optional<Money> CCur(const QString& s)
{
    if (!IsNumeric(s))
        return std::nullopt;
    return Money::parse(Trim(s), Money::Rounding::HalfEven);
}

}  // namespace his::vb
