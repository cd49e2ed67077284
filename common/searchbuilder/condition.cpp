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

// A typed number as a bound value: a whole number stays whole.
QVariant numberValue(const QString& typed)
{
    const QString t = vb::Trim(typed);
    bool ok = false;
    const qlonglong whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    return t.toDouble();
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
        } else {
            params << numberValue(typed);
        }
        return row.column + QLatin1Char(' ') + row.comparison + QStringLiteral(" ?");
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
