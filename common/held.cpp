/*
 * Locks one row by its NBBH through a locking read and reports whether the row was there; hold()
 * and lockForDeletion() differ only in the lock they ask for, KeyShare or Update.
 */
#include "held.h"

namespace his::held {

namespace {
bool lockRow(db::Database& db, const QString& table, qint64 key, db::Database::Lock lock)
{
    db::Query q = db.queryLocked(
        QStringLiteral("SELECT NBBH FROM %1 WHERE NBBH = ?").arg(db::Database::quoteIdentifier(table)), {key}, lock);
    return q.next();
}
}  // namespace

bool hold(db::Database& db, const QString& table, qint64 key)
{
    return lockRow(db, table, key, db::Database::Lock::KeyShare);
}

bool lockForDeletion(db::Database& db, const QString& table, qint64 key)
{
    return lockRow(db, table, key, db::Database::Lock::Update);
}

}  // namespace his::held
