#pragma once

#include "db.h"
#include "filelock.h"

#include <QString>

#include <exception>
#include <memory>

class QWidget;

namespace his {

// The database a desk works on, with the lock that marks a data file in use
// for as long as the desk has it open (none for a server database, whose
// connection holds its own). The lock is declared first so that it goes
// last, after the connection has closed.
struct OpenDataFile {
    std::unique_ptr<FileUseLock> lock;
    std::unique_ptr<db::Database> database;
};

// Opens the current database named in sys.mdb: a data file or a server
// address (postgresql://host[:port]/dbname). When none is recorded
// ("Null") it makes db1.yy in the program folder from the empty data file
// (when missing) and records it, so that a fresh install runs at once.
// Failures are reported in a message box.
class DatabaseOpener {
public:
    // What an open came to: the database, or why not (the words the clerk
    // reads), or an exception that left it.
    struct Outcome {
        OpenDataFile open;
        QString error;
        std::exception_ptr exception;
    };

    explicit DatabaseOpener(QWidget* parent = nullptr) : m_parent(parent) {}

    bool OpenCurrentDatabase();
    // The same open without a window: it shows nothing, and may run on a
    // thread of its own (a desk opens while it makes its windows).
    static Outcome openCurrent();
    // Takes what openCurrent() came to as OpenCurrentDatabase() would have:
    // a failure is reported here, an exception thrown here.
    bool takeOutcome(Outcome outcome);
    // The open data file; only after OpenCurrentDatabase() returned true.
    OpenDataFile GetCurrentDatabase();

    // The reason of the last failure (also shown to the clerk).
    QString lastError() const { return m_error; }

private:

    QWidget* m_parent;
    OpenDataFile m_open;
    QString m_error;
};

}  // namespace his
