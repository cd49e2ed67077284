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
// one transaction, the row locked before the tests: a desk writing a row
// that names it (and holds it, as addRow holds an owner) is waited for and
// its row seen. Returns the messages of the tests that held (nothing was
// deleted then); empty when the row is gone. Throws DbError on failure.
QStringList deleteUnlessInUse(db::Database& db, const ReferencePattern& pattern, qint64 nbbh);

// Adds a row of `fields`; with an owner, the row names owner row `owner` and
// is written in the same statement as that row is found and held against its
// deletion (false when it is gone: nothing written).
bool addRow(db::Database& db, const ReferencePattern& pattern, db::Fields fields, qint64 owner);

// 医院信息's save: writes `fields` over the hospital's record, the first row
// of sys_yyxx (by NBBH; an older data file without the number has only that
// one row), or adds the record to a data file that has lost it. Two desks
// that find the record lost at the same moment add one record between them:
// the later save writes over the earlier.
void saveHospitalRecord(db::Database& db, const db::Fields& fields);

}  // namespace his::reference
