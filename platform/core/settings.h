#pragma once

#include <QString>

namespace his {

// Where the system's files live and the secrets it opens them with.
//
// The program folder is the folder of the running executable, or HIS_HOME when
// that is set (tests and installs point it elsewhere).
//
// The database password is read, in this order, from the environment variable
// HIS_DB_PASSWORD, from the key "database/password" of the settings file
// "his.ini" in the program folder, and last from the documented default.
namespace settings {

QString programFolder();
QString programFile(const QString& name);  // a file beside the programs

// The folder for this user's run-time files (instance locks):
// HIS_RUNTIME_DIR, else the system's runtime folder.
QString runtimeFolder();

QString databasePassword();
QString defaultDatabasePassword();

// Whether connections to a database server must be encrypted (TLS): the
// environment variable HIS_DB_REQUIRE_TLS or "database/require_tls" of
// his.ini set to 1 or true. Without it TLS is used when the server offers it.
bool serverTlsRequired();

}  // namespace settings
}  // namespace his
