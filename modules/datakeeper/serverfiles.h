#pragma once

#include "datafiles.h"

#include <QString>

// The upkeep operations on a database on a server, each the counterpart of
// the whole-file work on a data file: a server database is made, replaced and
// compacted in place, and only while no desk holds it (its use lock). They
// sign in as the database's owner (the owner settings), never as the desks'
// role, the user of the address.
namespace his::datakeeper {

// True when `location` is a server address rather than a file path.
bool isServer(const QString& location);

// What "the file exists" means for a chosen location: a file that is there,
// or a server database that answers.
bool locationExists(const QString& location);

// True when `a` and `b` name the same data file or the same server database.
bool sameDatabase(const QString& a, const QString& b);

// True when the server database at `address` answers and holds tables (of
// any program).
bool serverDatabaseHasTables(const QString& address);

// Gives the server database at `address` the empty data file's tables and
// seed rows, making the database when the server has none of that name, and
// lets the address's user (the desks' role) read and write its rows. A
// database that holds tables is replaced (the caller asked first), in one
// transaction, and only while no desk holds it. False, with the reason in
// *why, when any step fails; the database is then as it was.
bool makeServerDatabase(const QString& address, QString* why);

// Compacts the server database at `address` with the server's own
// compaction, refused while a desk holds it.
Compaction compactServerDatabase(const QString& address, QString* why);

}  // namespace his::datakeeper
