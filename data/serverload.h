#pragma once

#include "db.h"

#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

// A data file's rows carried into a server database: every table's rows as
// they are in the file, numbers included, and each number sequence moved past
// the numbers carried over, in one transaction.
namespace his::serverload {

// A refusal or failure, said in Chinese (the server's own text at most as a
// detail on a line of its own).
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

using Copied = QList<QPair<QString, qint64>>;  // each table with its number of rows

// Into a server database that has the schema already: the file's rows
// replace what it held (its seed rows too). Signs in as the address's user
// with `password`, else through libpq's own password file; the user must own
// the tables (the owner, not the desks' role).
Copied copyIntoServer(db::Database& file, const QString& address, const QString& password);

// Restores the data file `file` (a backup) into the server database named by
// `address`, whose user is the desks' role: signed in as the database's
// owner (the owner settings), the database is made when the server has none
// of that name; one that holds any table is refused, and so is one that
// another connection (a desk) has open. The schema, the rows, the sequences
// and the desks' role's grants are made in one transaction: a failure leaves
// the database empty.
Copied restoreIntoServer(db::Database& file, const QString& address);

}  // namespace his::serverload
