#pragma once

#include "db.h"
#include "filedialog.h"
#include "messagerecorder.h"
#include "process.h"
#include "programfolder.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace his::test {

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

// Another desk whose work commits in the middle of this desk's: `work` runs
// at once on a connection of its own to `folder`'s database, in a
// transaction that a thread of its own holds open, and commits once `desk`
// is in the middle of a statement: on a server when the desk's session waits
// for a lock (what `work` holds); on a data file, which shows no such wait,
// at the first steps of the desk's next statement (its reading has begun by
// then). It commits at the latest `atMost` after it was made. A failure of
// `work` is thrown by the constructor, one of the commit by finish().
class CommitsMidway {
public:
    CommitsMidway(const ProgramFolder& folder, db::Database& desk, std::function<void(db::Database&)> work,
                  std::chrono::milliseconds atMost = std::chrono::milliseconds(1500));
    ~CommitsMidway();
    CommitsMidway(const CommitsMidway&) = delete;
    CommitsMidway& operator=(const CommitsMidway&) = delete;
    // Waits for the other desk's commit.
    void finish();

private:
    void go() noexcept;

    db::Database& m_desk;
    std::promise<void> m_go;
    std::atomic<bool> m_gone{false};
    std::future<void> m_done;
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

}  // namespace his::test
