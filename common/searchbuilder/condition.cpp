#include "condition.h"

#include "vb.h"

#include <QDate>

#include <limits>
#include <stdexcept>

namespace his::search {

QString comparisonOf(const QString& caption)
{
    if (caption == QStringLiteral("等于"))
        return QStringLiteral("=");
    if (caption == QStringLiteral("大于"))
        return QStringLiteral(">");
    if (caption == QStringLiteral("小于"))
        return QStringLiteral("<");
    if (caption == QStringLiteral("大于等于"))
        return QStringLiteral(">=");
    if (caption == QStringLiteral("小于等于"))
        return QStringLiteral("<=");
    if (caption == QStringLiteral("好像"))
        return QStringLiteral("like");
    return {};
}

namespace {
bool isOrdering(const QString& c)
{
    return c == QLatin1String("=") || c == QLatin1String(">") || c == QLatin1String("<") ||
           c == QLatin1String(">=") || c == QLatin1String("<=");
}

// A typed amount in 1/10000 yuan, exactly: the counts just below and just
// above it (equal when it has at most four decimals). nullopt when the
// amount is beyond a 64-bit count.
struct MoneyBounds {
    qint64 floor;
    qint64 ceil;
};
std::optional<MoneyBounds> moneyBounds(const QString& typed)
{
    const QString t = vb::Trim(typed);
    const std::optional<Money> cut = Money::parse(t, Money::Rounding::Truncate);  // toward zero
    if (!cut)
        return std::nullopt;
    bool beyond = false;  // a non-zero decimal after the fourth
    if (const qsizetype point = t.indexOf(QLatin1Char('.')); point >= 0) {
        for (qsizetype k = point + 5; k < t.size(); ++k)
            beyond = beyond || (t.at(k).isDigit() && t.at(k) != QLatin1Char('0'));
    }
    const qint64 raw = cut->raw();
    if (!beyond)
        return MoneyBounds{raw, raw};
    if (raw == std::numeric_limits<qint64>::max() || raw == std::numeric_limits<qint64>::min())
        return std::nullopt;
    const bool negative = t.startsWith(QLatin1Char('-'));
    return negative ? MoneyBounds{raw - 1, raw} : MoneyBounds{raw, raw + 1};
}

// A money column compared with a typed amount without rounding it first:
// between two counts, "less than 12.00005" holds for 12.0000 and "equal"
// for none.
QString moneyComparison(const QString& column, const QString& comparison, const MoneyBounds& b, db::Params& params)
{
    if (comparison == QLatin1String("=")) {
        if (b.floor == b.ceil) {
            params << b.floor;
            return column + QStringLiteral(" = ?");
        }
        params << b.floor << b.ceil;
        return QStringLiteral("(") + column + QStringLiteral(" > ? and ") + column + QStringLiteral(" < ?)");
    }
    const bool upper = comparison == QLatin1String(">") || comparison == QLatin1String("<=");
    params << (upper ? b.floor : b.ceil);
    return column + QLatin1Char(' ') + comparison + QStringLiteral(" ?");
}

// A typed number (sign, digits, at most one point) against a whole-number
// column, exactly: the whole numbers just below and just above it (equal
// when it is whole). A bound beyond the 64-bit range is nullopt, and
// `above` tells on which side the number lies then.
struct WholeBounds {
    std::optional<qint64> floor;
    std::optional<qint64> ceil;
    bool above = false;  // the number is beyond the largest 64-bit value
};
WholeBounds wholeBounds(const QString& typed)
{
    const QString t = vb::Trim(typed);
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        ++i;
    // The whole part's magnitude, held up to one past the largest magnitude
    // of a 64-bit value; more is "beyond".
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max()) + 1;
    quint64 magnitude = 0;
    bool beyond = false;
    for (; i < t.size() && t.at(i) != QLatin1Char('.'); ++i) {
        const quint64 digit = quint64(t.at(i).unicode() - '0');
        if (!beyond && magnitude > (limit - digit) / 10)
            beyond = true;
        else if (!beyond)
            magnitude = magnitude * 10 + digit;
    }
    bool fraction = false;  // a non-zero digit after the point
    for (++i; i < t.size(); ++i)
        fraction = fraction || t.at(i) != QLatin1Char('0');
    WholeBounds b;
    b.above = !negative;
    if (beyond)
        return b;
    if (!negative) {
        if (magnitude < limit)
            b.floor = qint64(magnitude);
        if (magnitude + (fraction ? 1 : 0) < limit)
            b.ceil = qint64(magnitude + (fraction ? 1 : 0));
        return b;
    }
    // -magnitude, and one less when there is a fraction.
    if (magnitude + (fraction ? 1 : 0) <= limit)
        b.floor = magnitude + (fraction ? 1 : 0) == limit ? std::numeric_limits<qint64>::min()
                                                          : -qint64(magnitude + (fraction ? 1 : 0));
    b.ceil = magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return b;
}

// A whole-number column compared with a typed number as the database would
// compare it with the number itself, but with whole bound values only, so
// that the server never has to take a fraction or a number beyond its
// integers for the column's type. Nothing of the column can be beyond the
// 64-bit range: a bound beyond it makes the row all of the column's values
// or none.
QString wholeComparison(const QString& column, const QString& comparison, const WholeBounds& b, db::Params& params)
{
    const QString none = QStringLiteral("1 = 0");
    const QString all = column + QStringLiteral(" IS NOT NULL");
    if (comparison == QLatin1String("=")) {
        if (!b.floor || !b.ceil || *b.floor != *b.ceil)
            return none;
        params << *b.floor;
        return column + QStringLiteral(" = ?");
    }
    // x > n  <=>  x > floor(n);   x <= n  <=>  x <= floor(n);
    // x < n  <=>  x < ceil(n);    x >= n  <=>  x >= ceil(n).
    const bool upper = comparison == QLatin1String(">") || comparison == QLatin1String("<=");
    const std::optional<qint64> bound = upper ? b.floor : b.ceil;
    if (!bound) {
        const bool greater = comparison.startsWith(QLatin1Char('>'));
        return greater == b.above ? none : all;
    }
    params << *bound;
    return column + QLatin1Char(' ') + comparison + QStringLiteral(" ?");
}
}  // namespace

bool inRange(FieldKind kind, const QString& typed)
{
    if (kind != FieldKind::Money || typed.isEmpty() || !vb::IsNumeric(typed))
        return true;
    return moneyBounds(typed).has_value();
}

QString rowCondition(const RowValue& row, db::Params& params)
{
    if (row.column.isEmpty())
        return {};
    switch (row.kind) {
    case FieldKind::None:
        return {};
    case FieldKind::Text: {
        const QString typed = row.value.toString();
        if (typed.isEmpty())
            return {};
        if (row.comparison == QLatin1String("=")) {
            params << typed;
            return row.column + QStringLiteral(" = ?");
        }
        if (row.comparison == QLatin1String("like")) {
            const db::PrefixMatch match = db::prefixMatch(row.column, typed);
            params += match.params;
            return match.sql;
        }
        return {};
    }
    case FieldKind::Number:
    case FieldKind::Money: {
        const QString typed = row.value.toString();
        if (typed.isEmpty() || !vb::IsNumeric(typed) || !isOrdering(row.comparison))
            return {};
        if (row.kind == FieldKind::Money) {
            const std::optional<MoneyBounds> bounds = moneyBounds(typed);
            if (!bounds)
                throw std::out_of_range("amount beyond the money range");
            return moneyComparison(row.column, row.comparison, *bounds, params);
        }
        return wholeComparison(row.column, row.comparison, wholeBounds(typed), params);
    }
    case FieldKind::Date: {
        const QDate day = row.value.toDate();
        if (!day.isValid() || !isOrdering(row.comparison))
            return {};
        params << day.toString(QStringLiteral("yyyy-MM-dd"));
        // The day of a date or date-time text (ISO, so the first ten characters).
        return QStringLiteral("substr(") + row.column + QStringLiteral(", 1, 10) ") + row.comparison + QStringLiteral(" ?");
    }
    case FieldKind::PickList:
        if (row.value.isNull() || !row.value.isValid())
            return {};
        params << row.value.toLongLong();
        return row.column + QStringLiteral(" = ?");
    }
    return {};
}

SearchCondition buildCondition(const QList<RowValue>& rows, const QString& restriction,
                               const db::Params& restrictionParams)
{
    QString text;
    db::Params params;
    for (const RowValue& row : rows) {
        db::Params mine;
        const QString one = rowCondition(row, mine);
        if (one.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char(' ') + (row.join == QLatin1String("or") ? QStringLiteral("or") : QStringLiteral("and")) +
                    QLatin1Char(' ');
        text += one;
        params += mine;
    }
    SearchCondition out;
    if (!restriction.isEmpty()) {
        out.where = text.isEmpty() ? QStringLiteral("WHERE ") + restriction
                                   : QStringLiteral("WHERE (") + text + QStringLiteral(") and ") + restriction;
        out.params = params + restrictionParams;
    } else if (!text.isEmpty()) {
        out.where = QStringLiteral("WHERE ") + text;
        out.params = params;
    }
    return out;
}

qint32 GetRecordCount(db::Database& db, const QString& source, const SearchCondition& condition)
{
    QString sql = QStringLiteral("SELECT count(*) AS countOfnbbh FROM ") + db::Database::quoteIdentifier(source);
    if (!condition.where.isEmpty())
        sql += QLatin1Char(' ') + condition.where;
    return qint32(db.scalar(sql, condition.params).toLongLong());
}

}  // namespace his::search
