/*
 * Builds statement text in which values stay as ? marks with bound parameters, while column and
 * table names are joined into the text.
 */
#include "statements.h"

#include <QStringList>

namespace his::db {

QString likeEscaped(const QString& typed)
{
    QString out;
    out.reserve(typed.size() + 1);
    for (const QChar c : typed) {
        // The backslash is escaped along with the wildcards, because it is the ESCAPE character
        // itself: 5%_ becomes 5\%\_.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString prefixPattern(const QString& typed) { return likeEscaped(typed) + QLatin1Char('%'); }

PrefixMatch prefixMatch(const QString& column, const QString& typed)
{
    return {column + QStringLiteral(" LIKE ? ESCAPE '\\'"), {prefixPattern(typed)}};
}

bool updateRow(Database& db, const QString& table, const Fields& fields, qint64 nbbh)
{
    QStringList sets;
    Params params;
    for (const auto& [column, value] : fields) {
        sets << Database::quoteIdentifier(column) + QStringLiteral(" = ?");
        params << value;
    }
    // Bound last, because marks are filled by position and the WHERE mark follows those of SET.
    params << nbbh;
    db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE NBBH = ?")
                   .arg(Database::quoteIdentifier(table), sets.join(QStringLiteral(", "))),
               params);
    return db.rowsAffected() > 0;
}

}  // namespace his::db
