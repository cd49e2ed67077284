#pragma once

#include "db.h"
#include "password.h"

#include <QString>
#include <QStringList>

// The empty data file and the settings database, made from the schema and
// seed files under data/ (compiled in as resources) and, for the data file,
// the views declared in common/views.h.
namespace his::schema {

enum class Kind { DataFile, Settings };

QStringList scripts(Kind kind);  // the SQL texts in their order, the declared views last

// The scripts as the engine reads them: the seed's pwhash('...') hashed at
// `cost`; for the server, the types, number columns, case-insensitive name
// columns and functions in its own words.
QStringList render(Kind kind, db::Database::Engine engine, password::HashCost cost);
// One script of the embedded schema in the server's words (as
// db::dialect::schemaForServer writes it); the tables with
// a number column are added to `numberedTables`.
QString renderForServer(const QString& script, QStringList* numberedTables = nullptr);

// Makes a new data file at `location` (which must not exist), or the schema
// in an empty server database, with the password.
void create(const QString& location, const QString& password, Kind kind,
            password::HashCost cost = password::HashCost::configured());

// The statements of grantToDesks() for the database `database`.
QString deskGrants(const QString& deskRole, const QString& database);

// On a server database, run by its owner (`db` signed in as the owner): the
// desks' role `deskRole` may read, add, change and delete the rows of every
// table and use every number sequence, also of those the owner makes later,
// and nothing else (no table, schema or temporary table of its own). Nothing
// when `deskRole` is empty or the owner itself.
void grantToDesks(db::Database& db, const QString& deskRole);

// The desks' role of a server address: its user.
QString deskRole(const QString& address);

}  // namespace his::schema
