/*
 * Tests whether a text is already taken in a table column, and runs a write whose clash on that
 * column comes back as false, by repeating the same test once the write has failed.
 */
#include "examisrepeat.h"

namespace his {

bool examIsRepeat(db::Database& db, const QString& table, const QString& column, const QString& value,
                  qint64 exceptNBBH)
{
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                      .arg(db::Database::quoteIdentifier(table), db::Database::quoteIdentifier(column));
    db::Params params{value};
    if (exceptNBBH != 0) {
        sql += QStringLiteral(" AND NBBH <> ?");
        params << exceptNBBH;
    }
    return db.exists(sql, params);
}

bool writeUnlessRepeat(db::Database& db, const QString& table, const QString& column, const QString& value,
                       qint64 exceptNBBH, const std::function<void()>& write)
{
    db::Transaction step(db);
    try {
        write();
    } catch (const db::DbError& e) {
        // A failure counts as a repeat only when the value is now found; a busy database, an ended
        // transaction or any other failure is rethrown unchanged.
        if (e.busy() || e.transactionEnded() || !examIsRepeat(db, table, column, value, exceptNBBH))
            throw;
        return false;
    }
    step.commit();
    return true;
}

}  // namespace his
