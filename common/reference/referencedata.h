#pragma once

#include "db.h"
#include "referencepattern.h"

namespace his::reference {

// GetKSXXFromNBBH: the name of owner row `nbbh`, the empty text when there is
// no such row.
QString ownerName(db::Database& db, const OwnerPlan& owner, qint64 nbbh);

// The messages of the in-use tests that find a row naming `nbbh`, in order.
QStringList inUseMessages(db::Database& db, const ReferencePattern& pattern, qint64 nbbh);

// Deletes row `nbbh` unless an in-use test finds it named, tests and delete in
// one transaction. Returns the messages of the tests that held (nothing was
// deleted then); empty when the row is gone. Throws DbError on failure.
QStringList deleteUnlessInUse(db::Database& db, const ReferencePattern& pattern, qint64 nbbh);

}  // namespace his::reference
