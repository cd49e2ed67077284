#pragma once

#include "db.h"

// The rows that other rows name by number: a row named by a row being
// written is held against its deletion until the writer's transaction ends,
// and a deletion locks the row it deletes before it tests whether anything
// names it, so that the test and the writer never pass each other.
namespace his::held {

// Holds row `key` (by its NBBH) of `table` against its deletion until the
// transaction ends: a window calls it inside its transaction before it
// writes a row that names it, so that a deletion waits for that write's
// commit (then refuses) or its abandonment. On a server a key-share lock of
// the row, which leaves its other changes free; on a data file the write
// transaction holds the file already. False when the row is gone (deleted
// at another desk): the caller writes nothing.
bool hold(db::Database& db, const QString& table, qint64 key);

// Locks row `key` of `table` for its deletion, inside the caller's
// transaction: waits for every desk that holds it (hold, or
// Database::insertHeld) and reads what that desk committed, so that an
// in-use test that follows sees the rows that desk wrote. False when the row
// is gone.
bool lockForDeletion(db::Database& db, const QString& table, qint64 key);

}  // namespace his::held
