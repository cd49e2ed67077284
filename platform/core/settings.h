#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace his {

// Where the system's files live and the secrets it opens them with.
//
// The program folder is the folder of the running executable, or HIS_HOME when
// that is set (tests and installs point it elsewhere).
//
// The database password is read, in this order, from the environment variable
// HIS_DB_PASSWORD, from the key "password" of the section [database] of the
// settings file "his.ini" in the program folder, and last from the documented
// default, which only counts when neither names one.
//
// his.ini is read as written: a line "key = value" below "[section]"; the
// value is the whole text after the first "=", without the spaces around
// it, and nothing in it is special (commas, semicolons, backslashes, quotes
// are part of it). Lines starting with ";" or "#" are comments. Section and
// key names are compared without regard to case.
namespace settings {

// A settings file that cannot be read as written (no access, a key given
// twice, an empty password): what() names the setting, in Chinese, and the
// desk refuses to start rather than use another value.
class SettingsError : public std::runtime_error {
public:
    explicit SettingsError(const QString& text);
    QString text() const { return m_text; }

private:
    QString m_text;
};

QString programFolder();
QString programFile(const QString& name);  // a file beside the programs
QString settingsFile();                     // his.ini in the program folder

// The folder for this user's run-time files (instance locks):
// HIS_RUNTIME_DIR, else the system's runtime folder.
QString runtimeFolder();

// The value of "section/key" in his.ini, or nothing when the file or the key
// is not there. Throws SettingsError when the file cannot be read.
std::optional<QString> iniValue(const QString& sectionAndKey);

// Throws SettingsError (see above).
QString databasePassword();
QString defaultDatabasePassword();

// The database server's owner of the hospital's database: the role the
// upkeep (making, replacing, compacting, upgrading, restoring a server
// database) signs in as, never the desks' role. Its name is read from the
// environment variable HIS_DB_OWNER, else "database/owner" of his.ini, else
// "his_owner"; its password from HIS_DB_OWNER_PASSWORD, else
// "database/owner_password" of his.ini; without one (empty) the server is
// asked with libpq's own password file (~/.pgpass) only. Throws
// SettingsError when his.ini cannot be read.
QString databaseOwner();
QString databaseOwnerPassword();
// The server address `address` with the owner as its user: the same
// database, signed in to as the owner.
QString ownerAddress(const QString& address);

// Whether connections to a database server must be encrypted (TLS): the
// environment variable HIS_DB_REQUIRE_TLS or "database/require_tls" of
// his.ini set to 1, true or yes; 0, false, no or nothing leave it to the
// server. Any other value throws SettingsError.
bool serverTlsRequired();

// The file of the root certificate (PEM) that a database server's
// certificate must be signed by: the environment variable HIS_DB_ROOT_CERT,
// else "database/root_cert" of his.ini; a relative path is taken in the
// program folder. Empty when neither names one. Throws SettingsError when
// TLS is required and none is named, or the file named is not there.
QString serverRootCertificate();

// The refusal of a desk's start: empty when every setting reads, else the
// sentence that says which setting is wrong.
QString startProblem();

}  // namespace settings
}  // namespace his
