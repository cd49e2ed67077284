#pragma once

#include "db.h"
#include "refused.h"

#include <QList>
#include <QString>

// The users (sys_YHB) as the rows that name them see them: a user is not
// deleted while a window of that user is writing, nor once a saved row names
// that user as its creator, settler or receiver.
namespace his::users {

// The super user, who is never deleted.
inline constexpr qint64 SuperUser = 1;

// Holds user `user` against deletion until the transaction ends: a window
// calls it at the start of its writing transaction, before it writes a row
// stamped with the user, so that a deletion waits for that window's save
// (then refuses) or its abandonment. On a server a key-share lock of the
// user's row, which leaves the user's other changes (a new password) free;
// on a data file the write transaction holds the file already. A user
// deleted at another desk since signing in writes nothing more: Refused with
// goneText(), and the transaction's scope rolls back what it began.
void hold(db::Database& db, qint64 user);
// "当前操作员已被另一个工作台删除！…"
QString goneText();
// Holds user `user` as hold() does; false, holding nothing, when the user has
// no row (deleted at another desk).
bool holdIfThere(db::Database& db, qint64 user);

// What the rights window saves for a user.
struct Rights {
    QString kl;                 // the hash of the typed password
    bool keepPassword = false;  // both boxes left empty: a password the user has stays
    QList<qint64> functions;    // the ticked functions (sys_GNB.NBBH), in the tree's order
};
// Writes `rights` for user `user` inside the caller's transaction. The user's
// row is held first (holdIfThere): a deletion at another desk then waits for
// this transaction to end, or has ended before it, and then nothing is
// written and the answer is false. The password becomes `kl`, but for
// keepPassword, when the user has one already. The grants are all written
// anew, but for the super user, whose grants never change. Two saves of one
// user's rights take turns: the later waits for the earlier to end and then
// writes over what it committed.
bool saveRights(db::Database& db, qint64 user, const Rights& rights);

// The change of password of user `user`, whose old password was checked
// against `checkedKL`, the hash then stored: `newKL` is stored in one
// statement, only while the user's row still holds `checkedKL`. False, with
// nothing written, when another desk has deleted the user or changed the
// password since the check.
bool changePassword(db::Database& db, qint64 user, const QString& checkedKL, const QString& newKL);

enum class Removal {
    Removed,
    SuperUser,          // the super user: nothing written
    Gone,               // no such user
    InUse,              // a window of the user is writing at another desk
    InPrescriptions,    // a prescription names the user as its creator
    InReceipts,         // a purchase receipt names the user
    CreatedInpatients,  // an inpatient names the user as his creator
    SettledInpatients,  // an inpatient names the user as his settler
    Deposits,           // a deposit names the user as its receiver
};
// Deletes user `user` with the user's grants in one transaction: the user's
// row is locked first, which waits for every window of the user that is
// writing (hold) up to the busy timeout, then refused InUse; then the
// deletion is refused while a saved row names the user.
Removal remove(db::Database& db, qint64 user);
// The clerk's message for a refused removal; empty for Removed and Gone.
QString refusal(Removal r);

}  // namespace his::users
