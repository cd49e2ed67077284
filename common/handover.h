#pragma once

#include "db.h"

#include <QDateTime>
#include <QString>

// The proof that goes with a user number handed from a signed-in desk to the
// setup desk: a random single-use token that the handing desk writes into the
// data file (sys_handover) for that user, valid for about a minute. The setup
// desk accepts the number only when it finds the token there for that user
// and deletes it in the same transaction. Making one is no easier than
// writing to the data file itself; no setting of the verifying program
// changes what it accepts.
namespace his::handover {

// The environment variable that carries the token to the started program.
inline constexpr char TokenVariable[] = "HIS_HANDOVER_PROOF";
inline constexpr int LifetimeSeconds = 60;

// Writes a new token for `user` into the data file, in a short transaction of
// its own, and returns it. Throws DbError when it cannot be written.
QString issue(db::Database& db, qint32 user, const QDateTime& now);

// Takes back a token that was issued but never handed over.
void withdraw(db::Database& db, const QString& token) noexcept;

// True when the data file holds `token` for `user`, not expired; the token is
// used up here (deleted, whoever it was for), and expired tokens go with it.
bool accept(db::Database& db, qint32 user, const QString& token, const QDateTime& now);

}  // namespace his::handover
