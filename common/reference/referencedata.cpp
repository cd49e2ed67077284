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

}  // namespace his::reference
