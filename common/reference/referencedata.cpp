/*
 * Builds and runs the SQL behind the reference windows and the hospital record. The delete, the
 * insert under an owner and the hospital save each open a transaction and commit only on the path
 * that succeeded, so an early return leaves nothing written. Row numbers travel as bound values,
 * and the names taken from a pattern are quoted where a statement is built here.
 */
#include "referencedata.h"

#include "held.h"

namespace his::reference {

QString ownerName(db::Database& db, const OwnerPlan& owner, qint64 nbbh)
{
    return db
        .scalar(QStringLiteral("SELECT %1 FROM %2 WHERE NBBH = ?")
                    .arg(db::Database::quoteIdentifier(owner.nameColumn), db::Database::quoteIdentifier(owner.table)),
                {nbbh})
        .toString();
}

// A hit does not stop the loop, so a row named by two tables yields both messages at once.
QStringList inUseMessages(db::Database& db, const ReferencePattern& pattern, qint64 nbbh)
{
    QStringList out;
    for (const InUseTest& test : pattern.inUse) {
        if (db.exists(test.sql, {nbbh}))
            out << test.message;
    }
    return out;
}

QStringList deleteUnlessInUse(db::Database& db, const ReferencePattern& pattern, qint64 nbbh)
{
    db::Transaction t(db);
    // False ends in the same empty list as a finished delete, so callers treat both alike.
    if (!held::lockForDeletion(db, pattern.table, nbbh))
        return {};
    const QStringList named = inUseMessages(db, pattern, nbbh);
    if (!named.isEmpty())
        return named;
    db.execute(QStringLiteral("DELETE FROM %1 WHERE NBBH = ?").arg(db::Database::quoteIdentifier(pattern.table)),
               {nbbh});
    t.commit();
    return {};
}

bool addRow(db::Database& db, const ReferencePattern& pattern, db::Fields fields, qint64 owner)
{
    if (!pattern.owner) {
        db.insert(pattern.table, fields);
        return true;
    }
    fields.append({pattern.owner->linkColumn, owner});
    db::Transaction t(db);
    if (!db.insertHeld(pattern.table, fields, pattern.owner->table, owner))
        return false;
    t.commit();
    return true;
}

void saveHospitalRecord(db::Database& db, const db::Fields& fields)
{
    const QString table = QStringLiteral("sys_yyxx");
    db::Transaction t(db);
    const bool numbered = db.columns(table).contains(QLatin1String("NBBH"), Qt::CaseInsensitive);
    const QString any = QStringLiteral("SELECT 1 FROM sys_yyxx");
    if (!db.exists(any)) {
        // A data file that lost its record gets it back, as record 1: a desk
        // that adds it at the same moment adds the same number, so the later
        // of the two waits for the earlier, is refused by the number and then
        // writes over the record the earlier added.
        if (!numbered) {
            db.insert(table, fields);
            t.commit();
            return;
        }
        db::Fields first = fields;
        first.prepend({QStringLiteral("NBBH"), 1});
        bool added = false;
        {
            // The insert has a nested transaction, so a refused insert can be given up while t
            // goes on to the update.
            db::Transaction step(db);
            try {
                db.insert(table, first);
                step.commit();
                added = true;
            } catch (const db::DbError& e) {
                // Only a clash with a record that now exists falls through to the update; any
                // other failure is passed on.
                if (e.busy() || e.transactionEnded() || !db.exists(any))
                    throw;
            }
        }
        if (added) {
            t.commit();
            return;
        }
    }
    {
        db::Params params;
        QStringList sets;
        for (const auto& [column, value] : fields) {
            sets << column + QStringLiteral(" = ?");
            params << value;
        }
        // With records 3 and 7 only 3 is written; without the number there is no WHERE, which
        // relies on the single row.
        db.execute(QStringLiteral("UPDATE sys_yyxx SET %1%2")
                       .arg(sets.join(QStringLiteral(", ")),
                            numbered ? QStringLiteral(" WHERE NBBH = (SELECT min(NBBH) FROM sys_yyxx)") : QString()),
                   params);
    }
    t.commit();
}

}  // namespace his::reference
