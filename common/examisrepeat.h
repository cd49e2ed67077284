#pragma once

#include "db.h"

namespace his {

// Module1.examIsRepeat: true when `table` holds a row whose `column` equals
// `value` by the data file's own comparison of texts (the name columns compare
// Latin letters without regard to case). `exceptNBBH`, when not 0, leaves that
// row out: a change dialog does not find the row it is changing. An empty
// table gives false. `table` and `column` are the program's own names; the
// typed value is bound.
bool examIsRepeat(db::Database& db, const QString& table, const QString& column, const QString& value,
                  qint64 exceptNBBH = 0);

}  // namespace his
