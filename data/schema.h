#pragma once

#include "password.h"

#include <QString>
#include <QStringList>

// The empty data file and the settings database, made from the schema and
// seed files under data/ (compiled in as resources).
namespace his::schema {

enum class Kind { DataFile, Settings };

QStringList scripts(Kind kind);  // the SQL texts in their order

// Makes a new file at `path` (which must not exist) with the password.
// The seed's pwhash('') is hashed at `cost`.
void create(const QString& path, const QString& password, Kind kind,
            password::HashCost cost = password::HashCost::configured());

}  // namespace his::schema
