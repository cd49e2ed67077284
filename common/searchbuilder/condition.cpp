#include "condition.h"

#include "vb.h"

#include <QDate>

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

QString prefixPattern(const QString& typed)
{
    QString out;
    out.reserve(typed.size() + 1);
    for (const QChar c : typed) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('%');
}

namespace {
bool isOrdering(const QString& c)
{
    return c == QLatin1String("=") || c == QLatin1String(">") || c == QLatin1String("<") ||
           c == QLatin1String(">=") || c == QLatin1String("<=");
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
            params << prefixPattern(typed);
            return row.column + QStringLiteral(" LIKE ? ESCAPE '\\'");
        }
        return {};
    }
    case FieldKind::Number:
    case FieldKind::Money: {
        const QString typed = row.value.toString();
        if (typed.isEmpty() || !vb::IsNumeric(typed) || !isOrdering(row.comparison))
            return {};
        if (row.kind == FieldKind::Money) {
            const auto m = Money::parse(vb::Trim(typed));
            if (!m)
                return {};
            params << qlonglong(m->raw());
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
        return QStringLiteral("date(") + row.column + QStringLiteral(") ") + row.comparison + QStringLiteral(" ?");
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
