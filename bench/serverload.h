#pragma once

#include "db.h"

#include <QList>
#include <QPair>
#include <QString>

// Copies a data file's rows into a server database that has the schema
// already: the file's rows replace what the database held (its seed rows
// too), numbers included, and each number sequence is moved past the numbers
// carried over. Connects with `password`, else libpq's own password file.
// Returns each table copied with its number of rows; throws
// std::runtime_error.
namespace his::datagen {

QList<QPair<QString, qint64>> copyIntoServer(db::Database& file, const QString& address, const QString& password);

}  // namespace his::datagen
