#pragma once

// Statement pieces that several windows build alike, kept in one place so
// that the escaping of a typed pattern and the check of a changed row are
// written once.

#include "db.h"

namespace his::db {

// The typed text as the body of a LIKE pattern with ESCAPE '\': the
// characters %, _ and the backslash stand for themselves.
QString likeEscaped(const QString& typed);
// A prefix search: the escaped text followed by % (begins with).
QString prefixPattern(const QString& typed);

// A prefix search on `column` (an identifier the program names or has
// checked and quoted): "column LIKE ? ESCAPE '\'" and its one bound value.
struct PrefixMatch {
    QString sql;
    Params params;
};
PrefixMatch prefixMatch(const QString& column, const QString& typed);

// Writes `fields` into the row of `table` whose NBBH is `nbbh`. Returns false
// when no row changed: the row no longer exists (another desk deleted it).
bool updateRow(Database& db, const QString& table, const Fields& fields, qint64 nbbh);

}  // namespace his::db
