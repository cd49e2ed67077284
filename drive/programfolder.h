#pragma once

// The program folder a test or a benchmark runs the windows in, on a data
// file or on a database of its own on a server.

#include "db.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace his::test {

// The maintenance address of the database server the tests make their data
// on, with the desks' role as its user (HIS_TEST_SERVER, e.g.
// postgresql://his_test_desk@127.0.0.1:54320/postgres), or empty when they
// use data files. The tests' databases are made by the owner (the owner
// settings, HIS_DB_OWNER and HIS_DB_OWNER_PASSWORD); the desks and windows
// work on them as the desks' role.
QString testServer();
inline bool onServer() { return !testServer().isEmpty(); }

// A connection of the owner to the server database at `address`.
std::unique_ptr<db::Database> openAsOwner(const QString& address);

// A database of the test's own on the test server, with the empty data
// file's schema; dropped when it ends.
class ServerDatabase {
public:
    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    QString address() const { return m_address; }

private:
    QString m_name;
    QString m_address;
};

// A program folder of the test's own: sys.mdb, mdb and db1.yy made from the
// schema with the test's password, HIS_HOME and HIS_RUNTIME_DIR pointing at
// it, the modules loaded from the build's bin folder. Undone when it ends.
// On a test server the current database recorded is a server database of
// the folder's own instead of db1.yy; RecordedFile records db1.yy on either
// engine (for tests of the data files themselves).
class ProgramFolder {
public:
    enum class DataFile { Recorded, NotRecorded, RecordedFile };
    explicit ProgramFolder(DataFile dataFile = DataFile::Recorded);
    ~ProgramFolder();

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const;
    QString dataFilePath() const { return file(QStringLiteral("db1.yy")); }
    // What sys.mdb records as current: db1.yy, or the server database.
    QString dataLocation() const { return m_server ? m_server->address() : dataFilePath(); }

    // A fresh connection to the current database.
    std::unique_ptr<db::Database> open() const;
    // Makes the template `name` in F1BOOK one that cannot be loaded: written
    // as `text`, or removed when `text` is empty.
    void spoilTemplate(const QString& name, const QByteArray& text = {}) const;
    // Makes another empty data file at `path`.
    static void makeDataFile(const QString& path);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldRuntime;
    std::unique_ptr<ServerDatabase> m_server;
};

inline void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

}  // namespace his::test
