#pragma once

#include <QByteArray>

struct sqlite3;

namespace his::db::detail {

// The key to give the engine for the file just opened on `db`: the key that
// the engine would derive from `passphrase` and the file's salt
// (PBKDF2-HMAC-SHA1 with the engine's own number of rounds), derived here
// at a fraction of the engine's cost and given in the engine's raw form
// (x'…'); the passphrase itself when the file has no salt yet (a new file)
// or the engine derives its keys in another way. Either opens the same
// files with the same passwords, and refuses the same wrong ones.
// The caller wipes the result once the engine has it.
QByteArray cipherKey(sqlite3* db, const QByteArray& passphrase);

// Overwrites `secret` with zeros where it lies.
void wipe(QByteArray& secret) noexcept;

}  // namespace his::db::detail
