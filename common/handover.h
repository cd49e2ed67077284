#pragma once

#include <QDateTime>
#include <QString>

// The proof that goes with a user number handed from one desk to the setup
// desk: a short-lived, single-use token signed with the system's secret.
namespace his::handover {

// The environment variable that carries the token to the started program.
inline constexpr char TokenVariable[] = "HIS_HANDOVER_PROOF";
inline constexpr int LifetimeSeconds = 60;

QString issue(qint32 user, const QDateTime& now);

// True when the token was issued for this user, is signed with the secret,
// has not expired, and has not been accepted before (it is used up here).
bool accept(qint32 user, const QString& token, const QDateTime& now);

}  // namespace his::handover
