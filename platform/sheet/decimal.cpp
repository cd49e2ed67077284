/*
 * Converts, rounds and computes numbers held as a signed 128-bit count of 10^-10. Most rounding,
 * and all multiplying and dividing, works on the unsigned magnitude; signed_ then restores the
 * sign and turns a result beyond the limit into the invalid value. Doubles that are not small
 * whole numbers pass through their shortest text and parse, so they round as typed text does. Ties
 * depend on the path: parse and toMoney round them to even, roundedQuotient away from zero.
 */
#include "decimal.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace his {

namespace {

using U = unsigned __int128;

constexpr U pow10(int k)
{
    U p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

// a / b rounded, halves away from zero (b > 0; 2 * (a % b) fits).
U roundedQuotient(U a, U b)
{
    const U q = a / b, r = a % b;
    // Comparing r with b - r finds the half without doubling r. For 7 / 2, q is 3 and r is 1, and
    // 1 >= 1 gives 4.
    return r >= b - r ? q + 1 : q;
}

U magnitude(Decimal::Raw r) { return r < 0 ? U(-r) : U(r); }

Decimal signed_(U m, bool negative)
{
    // Checked while still unsigned, since a large magnitude could turn negative when converted to
    // Raw.
    if (m > U(Decimal::Limit)) return Decimal::invalid();
    const Decimal::Raw r = Decimal::Raw(m);
    return Decimal::fromRaw(negative ? -r : r);
}

QString digitsOf(U m)
{
    if (m == 0) return QStringLiteral("0");
    // A 128-bit number has at most 39 digits; they are filled in from the end of the buffer.
    char buf[48];
    int i = sizeof buf;
    while (m) {
        buf[--i] = char('0' + int(m % 10));
        m /= 10;
    }
    return QString::fromLatin1(buf + i, int(sizeof buf) - i);
}

}  // namespace

Decimal Decimal::fromDouble(double v)
{
    if (!std::isfinite(v)) return invalid();
    // A whole number below 2^53 is its own shortest decimal (a list's key
    // column, a count): taken as it is, without the text round trip.
    if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) return fromInt(std::int64_t(v));
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    if (res.ec != std::errc()) return invalid();
    // to_chars may choose exponent form, so parse must accept an exponent here.
    const auto d = parse(QString::fromLatin1(buf, int(res.ptr - buf)), true);
    return d ? *d : invalid();
}

std::optional<Decimal> Decimal::parse(QStringView s, bool exponent)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    // The significant digits (the first 40; later ones only decide a tie),
    // and where the decimal point stands among them.
    std::string mant;
    bool sticky = false;
    // Zeros after the point but before the first significant digit move this below zero. "0.05"
    // gives mant "5" and pointAt -1, so k is 9 and the count becomes 500000000.
    long long pointAt = 0;     // digits of mant before the point (may be < 0)
    int seen = 0;
    auto digit = [&](char d, bool beforePoint) {
        ++seen;
        if (mant.empty() && d == '0') {
            if (!beforePoint) --pointAt;
            return;
        }
        if (mant.size() < 40) mant.push_back(d);
        else if (d != '0') sticky = true;
        if (beforePoint) ++pointAt;
    };
    auto isDigit = [&](qsizetype k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    for (; isDigit(i); ++i) digit(char(s[i].unicode()), true);
    if (i < n && s[i] == u'.') {
        ++i;
        for (; isDigit(i); ++i) digit(char(s[i].unicode()), false);
    }
    // Leading zeros count as seen although they are not stored, so "0" is a number while "." or a
    // lone sign is not.
    if (seen == 0) return std::nullopt;
    if (exponent && i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) {
            expNegative = s[i] == u'-';
            ++i;
        }
        if (!isDigit(i)) return std::nullopt;
        long long e = 0;
        // The cap keeps a long run of exponent digits from overflowing.
        for (; isDigit(i); ++i) e = std::min(e * 10 + (s[i].unicode() - u'0'), 1000000LL);
        pointAt += expNegative ? -e : e;
    }
    if (i != n) return std::nullopt;
    // Returned before the size check, so that "0e99" is zero and not out of range.
    if (mant.empty()) return Decimal();

    // The count is the first k digits of 0.mant x 10^(pointAt + Places).
    const long long k = pointAt + Places;
    // The limit 10^28 itself has 29 digits, so a longer count is surely beyond it; stopping here
    // also keeps m within 128 bits.
    if (k > 29) return std::nullopt;
    U m = 0;
    for (long long j = 0; j < k; ++j) m = m * 10 + U(j < qsizetype(mant.size()) ? mant[j] - '0' : 0);
    // Halves to even on the digits beyond.
    if (k >= 0 && k < qsizetype(mant.size())) {
        const int next = mant[k] - '0';
        bool beyond = sticky;
        for (size_t j = size_t(k) + 1; j < mant.size() && !beyond; ++j) beyond = mant[j] != '0';
        // For 0.00000000025 the count is 2 and the next digit 5 with nothing beyond, so the even 2
        // stays; 0.00000000035 goes from 3 to 4.
        if (next > 5 || (next == 5 && (beyond || (m & 1))))
            ++m;
    }
    if (m > U(Limit)) return std::nullopt;
    const Raw r = Raw(m);
    return fromRaw(negative ? -r : r);
}

double Decimal::toDouble() const
{
    if (!isValid()) return 0;
    // A whole number below 2^53 converts exactly. The rest go through text, which rounds once,
    // where converting the count and then dividing could round twice.
    if (m_raw % Scale == 0 && magnitude(m_raw / Scale) < (U(1) << 53))
        return double(static_cast<long long>(m_raw / Scale));
    return toString().toDouble();
}

Money Decimal::toMoney() const
{
    if (!isValid()) return Money();
    constexpr Raw step = Scale / Money::Scale;
    Raw q = m_raw / step, r = m_raw % step;
    const Raw twice = 2 * (r < 0 ? -r : r);
    // The remainder has the sign of m_raw, hence the absolute value above and the signed step
    // below. For -0.00015, q is -1 with exactly half a step left, and the odd q moves to -2.
    if (twice > step || (twice == step && (q & 1)))
        q += m_raw < 0 ? -1 : 1;
    if (q > Raw(std::numeric_limits<std::int64_t>::max())) return Money::fromRaw(std::numeric_limits<std::int64_t>::max());
    if (q < Raw(std::numeric_limits<std::int64_t>::min())) return Money::fromRaw(std::numeric_limits<std::int64_t>::min());
    return Money::fromRaw(std::int64_t(q));
}

int Decimal::toInt() const
{
    if (!isValid()) return 0;
    const U q = roundedQuotient(magnitude(m_raw), U(Scale));
    // A negative magnitude of 2^31 also lands here, and the minimum of int is then its exact
    // value.
    if (q > U(std::numeric_limits<int>::max())) return m_raw < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    return m_raw < 0 ? -int(q) : int(q);
}

QString Decimal::toString() const
{
    if (!isValid()) return QStringLiteral("#ERR");
    const U m = magnitude(m_raw);
    QString s = digitsOf(m / U(Scale));
    U frac = m % U(Scale);
    if (frac) {
        // Padding to ten places keeps the zeros after the point: 2.05 has the fraction 500000000,
        // which becomes "0500000000" and then "05".
        QString f = digitsOf(frac).rightJustified(Places, u'0');
        while (f.endsWith(u'0')) f.chop(1);
        s += u'.' + f;
    }
    if (m_raw < 0) s.prepend(u'-');
    return s;
}

QString Decimal::toString(int decimals, bool thousands) const
{
    if (!isValid()) return QStringLiteral("#ERR");
    decimals = std::clamp(decimals, 0, Places);
    // Rounding before the split lets a carry reach the whole part: 9.996 with two decimals gives m
    // = 1000, shown as "10.00".
    const U m = roundedQuotient(magnitude(m_raw), pow10(Places - decimals));
    const U unit = pow10(decimals);
    QString whole = digitsOf(m / unit);
    if (thousands) {
        // Works from the right so that earlier positions stay valid, and stops before 0 so that
        // "123" gets no leading comma.
        for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
            whole.insert(at, u',');
    }
    QString s = whole;
    if (decimals > 0)
        s += u'.' + digitsOf(m % unit).rightJustified(decimals, u'0');
    // A value rounded to nothing loses its sign: -0.001 with two decimals is "0.00".
    if (m_raw < 0 && m != 0) s.prepend(u'-');
    return s;
}

Decimal Decimal::rounded(int digits) const
{
    if (!isValid() || digits >= Places) return *this;
    // The clamp keeps the subtraction from overflowing for extreme digits and the power within 128
    // bits. With digits = -2, drop is 12 and 1250 becomes 1300.
    const int drop = Places - std::max(digits, Places - 30);  // 1..30
    if (drop >= 30) return Decimal();
    const U p = pow10(drop);
    return signed_(roundedQuotient(magnitude(m_raw), p) * p, m_raw < 0);
}

Decimal Decimal::operator+(Decimal o) const
{
    if (!isValid() || !o.isValid()) return invalid();
    // Two valid counts add up to at most 2 x 10^28, which fits in Raw, so fromRaw can judge the
    // sum.
    return fromRaw(m_raw + o.m_raw);
}

Decimal Decimal::operator-(Decimal o) const
{
    if (!isValid() || !o.isValid()) return invalid();
    return fromRaw(m_raw - o.m_raw);
}

Decimal Decimal::operator*(Decimal o) const
{
    if (!isValid() || !o.isValid()) return invalid();
    // (ai S + af)(bi S + bf) / S = ai bi S + ai bf + af bi + af bf / S, each
    // term within 128 bits for operands within the limit.
    const U a = magnitude(m_raw), b = magnitude(o.m_raw), S = U(Scale);
    const U ai = a / S, af = a % S, bi = b / S, bf = b % S;
    const U hi = ai * bi;
    // Tested before hi is multiplied by S, which could otherwise overflow.
    if (hi > U(Limit / Scale)) return invalid();
    const U m = hi * S + ai * bf + af * bi + roundedQuotient(af * bf, S);
    return signed_(m, (m_raw < 0) != (o.m_raw < 0));
}

Decimal Decimal::operator/(Decimal o) const
{
    if (!isValid() || !o.isValid() || o.m_raw == 0) return invalid();
    const U a = magnitude(m_raw), b = magnitude(o.m_raw), S = U(Scale);
    const U q = a / b, r = a % b;
    // Rejects a large quotient before q * S can overflow. The remainder is below b, so r * S stays
    // under 10^38 and fits.
    if (q > U(Limit) / S + 1) return invalid();
    const U m = q * S + roundedQuotient(r * S, b);
    return signed_(m, (m_raw < 0) != (o.m_raw < 0));
}

}  // namespace his
