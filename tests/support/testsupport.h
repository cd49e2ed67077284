#pragma once

#include "db.h"
#include "messagebox.h"
#include "filedialog.h"
#include "process.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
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

// Runs the script `sql` on the database of `db` as its owner: on a server
// through an owner's connection of its own, for a fixture's tables, triggers
// and functions, which the desks' role may not make; on a data file through
// `db` itself.
void executeAsOwner(db::Database& db, const QString& sql);

// Runs a test's own table definitions, written as for a data file, on the
// database's engine, as its owner.
void executeSchema(db::Database& db, const QString& sql);

// Makes each `event` (INSERT, UPDATE, DELETE) on `table` fail (made as the
// owner) with
// `message`, on the database's engine: a trigger called `name`, run
// `timing` (BEFORE or AFTER) each row; with a `condition` (on NEW or OLD,
// e.g. "NEW.YPZL_NBBH = 2") only the rows it holds for.
void refuseWrites(db::Database& db, const QString& name, const QString& timing, const QString& event,
                  const QString& table, const QString& message, const QString& condition = {});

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

// Records every message box and answers it: from the queue when there is an
// answer waiting, else with the box's default answer.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    void answerNext(ui::Answer a) { m_answers.push_back(a); }
    const QList<ui::Message>& shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    QList<ui::Message> m_shown;
    std::deque<ui::Answer> m_answers;
};

// Records the programs that would have been started.
class LaunchRecorder {
public:
    LaunchRecorder();
    ~LaunchRecorder();
    const QList<process::Launch>& launched() const { return m_launched; }

private:
    QList<process::Launch> m_launched;
};

// The one message a window shows for the template `name` that cannot be
// loaded: the template's name and the reason, as an error.
inline bool reportsUnloadableTemplate(const MessageRecorder& boxes, const QString& name, const QString& reason = {})
{
    return boxes.shown().size() == 1 && boxes.shown().first().icon == ui::Icon::Error
        && boxes.texts().first().contains(QStringLiteral("“%1”无法载入").arg(name))
        && boxes.texts().first().contains(reason);
}

// A fixed clock for the test's scope.
class FakeClock {
public:
    explicit FakeClock(const QDateTime& at);
    ~FakeClock();
    void set(const QDateTime& at) { m_now = at; }

private:
    QDateTime m_now;
};

// What the clerk reads when a database operation fails with `engineText`
// (any cause but a busy data file): our sentence, then the engine's text.
inline QString databaseFailed(const QString& engineText)
{
    return QStringLiteral("数据库操作失败，本次操作没有完成。\n") + engineText;
}
// What the clerk reads when another desk holds what a write needs: the data
// file on a data file, the same data on a server.
inline const QString kDataFileBusy = onServer() ? QStringLiteral("另一个工作台正在使用同一数据，请稍后再试。")
                                                : QStringLiteral("另一个工作台正在使用数据文件，请稍后再试。");

// How long `db` waits for a lock another connection holds before its
// operation fails as busy: tests shorten it so that a busy case takes no
// seconds.
void setBusyTimeout(db::Database& db, int ms);

// Another desk in the middle of a save, holding what every other desk's write
// needs: a transaction on `db` that holds the data file's write lock, or on a
// server every table locked against writes (reads go on). Rolled back when
// it goes without commit().
class HeldWriteLock {
public:
    explicit HeldWriteLock(db::Database& db);
    void commit() { m_transaction.commit(); }
    void rollback() noexcept { m_transaction.rollback(); }

private:
    db::Transaction m_transaction;
};

// A small disk of the test's own: a tmpfs mounted on a temporary folder, on
// which a data file's commit can meet a full disk. Where the machine does not
// let the test mount one (not root, no tmpfs), available() is false and
// reason() says why. Unmounted when it ends.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 16 * 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool available() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    // Fills what is left of it with a file of its own; empty() removes it.
    void fill();
    void empty();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

// Makes the temporary folders made in its scope (a ProgramFolder's among
// them) on `folder`.
class TemporaryFoldersOn {
public:
    explicit TemporaryFoldersOn(const QString& folder);
    ~TemporaryFoldersOn();

private:
    QByteArray m_old;
    bool m_had;
};

// Makes every commit of a transaction that wrote `table` end the transaction
// on a server: a deferred trigger, run at the commit, that ends its own
// connection (as a server stopped or a cable pulled at that moment would).
// Nothing on a data file.
void endSessionAtCommit(db::Database& db, const QString& table);
// Ends the server session of `db` now from another connection, as a server
// restart ends it, and waits until its server process is gone. Server only.
void endSession(db::Database& db);

// A commit that fails and whose transaction the engine ends, for a table of
// cases (addEndedCommitRows(): a column "how"): "full disk", on a data file
// (the test's program folder on a small disk of its own, filled just before
// the commit), and "connection ended", on a server (endSessionAtCommit()).
// Made before the test's program folder; a row of the other engine, or one
// the machine cannot give, does not apply().
class EndedCommit {
public:
    explicit EndedCommit(const QString& how);
    bool applies() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }
    // On the database the window writes, once the test's own data is in:
    // every commit of a transaction that wrote `table` ends it.
    void arm(db::Database& db, const QString& table);
    // Just before the commit, and just after it.
    void strike();
    void heal();

private:
    bool m_fullDisk;
    QString m_reason;
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<TemporaryFoldersOn> m_here;
};
void addEndedCommitRows();

// Answers the file dialogs from a queue (an empty answer cancels) and keeps
// what each one asked for.
class FileAnswers {
public:
    FileAnswers()
    {
        ui::setFileResponder([this](const ui::FileRequest& r) {
            asked << r;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
    }
    ~FileAnswers() { ui::setFileResponder({}); }
    void answer(const QString& path) { answers << path; }

    QStringList answers;
    QList<ui::FileRequest> asked;
};

inline QByteArray bytesOf(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

}  // namespace his::test
