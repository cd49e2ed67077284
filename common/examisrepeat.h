#pragma once

#include "db.h"

#include <functional>

namespace his {

// Module1.examIsRepeat: true when `table` holds a row whose `column` equals
// `value` by the data file's own comparison of texts (the name columns compare
// Latin letters without regard to case). `exceptNBBH`, when not 0, leaves that
// row out: a change dialog does not find the row it is changing. An empty
// table gives false. `table` and `column` are the program's own names; the
// typed value is bound.
bool examIsRepeat(db::Database& db, const QString& table, const QString& column, const QString& value,
                  qint64 exceptNBBH = 0);

// Runs `write`, which gives `column` of `table` the value `value` (a new row,
// or row `exceptNBBH` changed), in a savepoint of its own, so that a name
// another desk saved after the window's examIsRepeat is refused as that test
// refuses it: when the column's unique index refuses the write and the name
// is now there, nothing of `write` stays and false comes back. Every other
// failure is thrown. Inside the caller's transaction, if it has one.
bool writeUnlessRepeat(db::Database& db, const QString& table, const QString& column, const QString& value,
                       qint64 exceptNBBH, const std::function<void()>& write);

}  // namespace his
