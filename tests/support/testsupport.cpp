/*
 * Gives the tests failures and timings they can bring about at will, on a database server as well
 * as on a data file. Helpers that need triggers choose their SQL by the engine and, on a server,
 * run it over the owner's connection. The classes change state outside themselves, such as a
 * mount, TMPDIR, the process starter or the clock, and put it back in their destructors, so their
 * scope must enclose the code under test. EndedCommit builds on the small disk, the TMPDIR switch
 * and the session-ending trigger. CommitsMidway runs a rival transaction on a second thread.
 */
#include "testsupport.h"

#include "clock.h"
#include "schema.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/mount.h>

namespace his::test {

// On a server the script runs in a session other than the one of `db`, so it is no part of a
// transaction that `db` has open.
void executeAsOwner(db::Database& db, const QString& sql)
{
    if (db.engine() == db::Database::Engine::Server)
        openAsOwner(db.path())->executeScript(sql);
    else
        db.executeScript(sql);
}

void executeSchema(db::Database& db, const QString& sql)
{
    executeAsOwner(db, db.engine() == db::Database::Engine::Server ? schema::renderForServer(sql) : sql);
}

void refuseWrites(db::Database& db, const QString& name, const QString& timing, const QString& event,
                  const QString& table, const QString& message, const QString& condition)
{
    QString text = message;
    // The message becomes an SQL literal, so a quote in it must be doubled or it would end the
    // literal early.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString when = condition.isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(condition);
    if (db.engine() == db::Database::Engine::Server) {
        executeAsOwner(db, QStringLiteral("CREATE FUNCTION %1_fn() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                        "BEGIN RAISE EXCEPTION '%4'; END $$; "
                                        "CREATE TRIGGER %1 %2 %3 ON %5 FOR EACH ROW%6 EXECUTE FUNCTION %1_fn();")
                             .arg(name, timing, event, text, table, when));
    } else {
        // SQLite takes the trigger's body inline, while the server needs a function first. The
        // placeholders differ too: %4 is the table here but the message above.
        db.executeScript(QStringLiteral("CREATE TRIGGER %1 %2 %3 ON %4%6 BEGIN SELECT RAISE(ABORT, '%5'); END;")
                             .arg(name, timing, event, table, text, when));
    }
}

// A failure does not throw: it leaves the reason and m_mounted false, so a test can skip where
// mounting is not permitted.
SmallDisk::SmallDisk(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    // A plain unmount fails while a file on the disk is still open. MNT_DETACH then takes the
    // mount out of the tree at once and lets it go when the last user closes.
    if (m_mounted && ::umount2(QFile::encodeName(m_dir.path()).constData(), 0) != 0)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    QFile filler(QDir(path()).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        qFatal("cannot make the filler on %s", qPrintable(path()));
    const QByteArray block(64 * 1024, 'x');
    // QFile buffers its writes, so only the flush shows that the disk took the block.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // What is left is less than a block: filled byte by byte.
    const QByteArray one(1, 'x');
    while (filler.write(one) == 1 && filler.flush()) {
    }
}

void SmallDisk::empty() { QFile::remove(QDir(path()).filePath(QStringLiteral("filler"))); }

// m_had tells an unset TMPDIR from an empty one, so that the destructor restores exactly what was
// there. Only folders made after this point land in `folder`.
TemporaryFoldersOn::TemporaryFoldersOn(const QString& folder)
    : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(folder));
}

TemporaryFoldersOn::~TemporaryFoldersOn()
{
    if (m_had)
        qputenv("TMPDIR", m_old);
    else
        qunsetenv("TMPDIR");
}

void endSessionAtCommit(db::Database& db, const QString& table)
{
    if (db.engine() != db::Database::Engine::Server)
        return;
    // The deferred constraint trigger fires at COMMIT, not at the write, so the statements before
    // it succeed. The sleep keeps the backend busy until the termination signal takes effect. All
    // tables share the one function, but each gets its own trigger.
    executeAsOwner(db, QStringLiteral("CREATE OR REPLACE FUNCTION his_end_session_fn() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                    "BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
                                    "PERFORM pg_sleep(5); RETURN NULL; END $$; "
                                    "CREATE CONSTRAINT TRIGGER his_end_session_%1 AFTER INSERT OR UPDATE ON %1 "
                                    "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION his_end_session_fn();")
                             .arg(table));
}

void endSession(db::Database& db)
{
    QVERIFY(db.engine() == db::Database::Engine::Server);
    auto other = db::Database::open(testServer(), settings::databasePassword());
    const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QVERIFY(other->scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
    // pg_terminate_backend only sends the signal, so the second session looks until the process is
    // gone, for about 5 seconds (500 × 10 ms).
    for (int i = 0; i < 500; ++i) {
        if (other->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid}).toInt() == 0)
            return;
        QTest::qWait(10);
    }
    QFAIL("the ended session's server process is still there");
}

// Any `how` but "full disk" means an ended connection. Each kind works on one engine only; for the
// other, m_reason says why and nothing is set up.
EndedCommit::EndedCommit(const QString& how) : m_fullDisk(how == QLatin1String("full disk"))
{
    if (m_fullDisk && onServer()) {
        m_reason = QStringLiteral("the server's own disk is not the test's to fill");
        return;
    }
    if (!m_fullDisk && !onServer()) {
        m_reason = QStringLiteral("a data file has no connection to end");
        return;
    }
    if (m_fullDisk) {
        m_disk = std::make_unique<SmallDisk>();
        if (!m_disk->available()) {
            m_reason = QStringLiteral("a full disk needs a disk of the test's own: ") + m_disk->reason();
            return;
        }
        m_here = std::make_unique<TemporaryFoldersOn>(m_disk->path());
    }
}

// Only the ended connection is prepared here; the full disk comes with strike().
void EndedCommit::arm(db::Database& db, const QString& table)
{
    if (!m_fullDisk)
        endSessionAtCommit(db, table);
}

void EndedCommit::strike()
{
    if (m_disk)
        m_disk->fill();
}

void EndedCommit::heal()
{
    if (m_disk)
        m_disk->empty();
}

void addEndedCommitRows()
{
    QTest::addColumn<QString>("how");
    // The constructor of EndedCommit compares against this exact text, so the two must change
    // together.
    QTest::newRow("full disk") << QStringLiteral("full disk");
    QTest::newRow("connection ended") << QStringLiteral("connection ended");
}

LaunchRecorder::LaunchRecorder()
{
    // Answering true makes the caller believe the program started. The starter holds `this`, so
    // the destructor has to remove it.
    process::setStarter([this](const process::Launch& l) {
        m_launched << l;
        return true;
    });
}

LaunchRecorder::~LaunchRecorder() { process::setStarter({}); }

FakeClock::FakeClock(const QDateTime& at) : m_now(at)
{
    // m_now is read at each call, so a later change to it moves the time at once.
    clock::setSource([this] { return m_now; });
}

FakeClock::~FakeClock() { clock::setSource({}); }

void setBusyTimeout(db::Database& db, int ms)
{
    db.setBusyTimeout(ms);
}

HeldWriteLock::HeldWriteLock(db::Database& db) : m_transaction(db)
{
    if (db.engine() != db::Database::Engine::Server)
        return;  // the transaction began with the file's write lock
    const QString tables = db.scalar(QStringLiteral(
        "SELECT string_agg(quote_ident(tablename), ',') FROM pg_tables WHERE schemaname = current_schema()")).toString();
    // The lock lasts until m_transaction ends. EXCLUSIVE mode blocks writers but still lets plain
    // SELECTs through.
    db.execute(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables));
}

// Returns once `work` is done but not committed. The commit follows when `desk` waits for a lock
// (server) or runs its first step (data file), at the latest after `atMost`, which also counts the
// time of the work.
CommitsMidway::CommitsMidway(const ProgramFolder& folder, db::Database& desk,
                             std::function<void(db::Database&)> work, std::chrono::milliseconds atMost)
    : m_desk(desk)
{
    std::shared_ptr<db::Database> other = folder.open();
    std::shared_ptr<db::Database> watch;
    qint64 session = 0;
    if (desk.engine() == db::Database::Engine::Server) {
        // Read outside any transaction, so that each look sees the sessions
        // as they are now.
        watch = folder.open();
        session = desk.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    }
    auto ready = std::make_shared<std::promise<void>>();
    std::future<void> worked = ready->get_future();
    std::shared_future<void> midway = m_go.get_future().share();
    const auto until = std::chrono::steady_clock::now() + atMost;
    m_done = std::async(std::launch::async, [other, watch, session, work = std::move(work), ready, midway, until] {
        db::Transaction t(*other);
        try {
            work(*other);
        } catch (...) {
            // Hands the failure to worked.get() below, which throws it in the test's own thread;
            // the transaction is left uncommitted.
            ready->set_exception(std::current_exception());
            return;
        }
        ready->set_value();
        if (watch) {
            const QString waiting = QStringLiteral(
                "SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND wait_event_type = 'Lock'");
            while (std::chrono::steady_clock::now() < until && watch->scalar(waiting, {session}).toInt() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            midway.wait_until(until);
        }
        t.commit();
    });
    worked.get();
    // Set only after the work is done, so the first step `desk` runs from here on releases the
    // commit.
    if (!watch)
        desk.setProgressHandler(1, [this] { go(); });
}

CommitsMidway::~CommitsMidway()
{
    // Without this the thread on a data file would wait out its deadline before finish() could
    // return.
    go();
    try {
        finish();
    } catch (...) {
        // The test has failed already or fails on what the desk did.
    }
}

void CommitsMidway::go() noexcept
{
    // The progress handler calls this again and again, and a second set_value() would throw, which
    // noexcept turns into an abort.
    if (!m_gone.exchange(true))
        m_go.set_value();
}

void CommitsMidway::finish()
{
    if (!m_done.valid())
        return;
    // The handler holds `this` and must go first. get() then waits for the commit, passes on its
    // failure and leaves m_done invalid, so a second call returns at once.
    m_desk.setProgressHandler(0, {});
    m_done.get();
}

}  // namespace his::test
