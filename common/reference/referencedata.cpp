#include "referencedata.h"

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
    const QStringList held = inUseMessages(db, pattern, nbbh);
    if (!held.isEmpty())
        return held;
    db.execute(QStringLiteral("DELETE FROM %1 WHERE NBBH = ?").arg(db::Database::quoteIdentifier(pattern.table)),
               {nbbh});
    t.commit();
    return {};
}

}  // namespace his::reference
