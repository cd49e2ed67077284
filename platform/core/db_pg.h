#pragma once

// The server engine: a PostgreSQL database reached through libpq. Its parts:
// the connection, its session and its reconnection (db_pg.cpp), statements
// and the values they carry (db_pg_statements.cpp), transactions
// (db_pg_transactions.cpp) and the server's errors in the layer's terms
// (db_pg_errors.cpp); the statements' text in the server's words comes from
// sqldialect.h. Nothing outside platform/core includes this.

#include "dbengine.h"
#include "statementcache.h"

#include <QHash>
#include <QVarLengthArray>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace his::db::detail::pg {

// The key of the advisory lock that marks a database in use; the server keeps
// advisory locks per database.
constexpr qint64 kUseLock = 0x4849530001LL;

// The cost the planner gives to starting parallel workers, raised for a
// desk's sessions (from 1000) so that a window's list is planned without
// workers while a statistic's scans of whole tables keep them (measured on
// five years of generated data: the month's prescription list no longer
// goes parallel, the income and stock statistics still do).
constexpr int kParallelSetupCost = 20000;

// Server types the layer reads as numbers (pg_type OIDs).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// The SQLSTATE of a failed result ("" without one).
QByteArray stateOf(const PGresult* r);
QVariant readValue(const PGresult* r, int row, int col);

// Parameters as text the server converts to whatever the statement needs, as
// the embedded engine's loose typing does; bytes travel as bytes. The texts
// stand one after the other in one buffer, so that a statement's values
// cost one allocation however many there are.
struct BoundParams {
    QByteArray texts;
    QVarLengthArray<QByteArray, 2> bytes;
    QVarLengthArray<const char*, 12> pointers;
    QVarLengthArray<int, 12> lengths;
    QVarLengthArray<int, 12> formats;

    explicit BoundParams(const Params& params);
};

class PgCursor final : public Cursor {
public:
    explicit PgCursor(ResultPtr result) : m_result(std::move(result)), m_rows(PQntuples(m_result.get())) {}
    bool next() override { return ++m_row < m_rows; }
    int columnCount() const override { return PQnfields(m_result.get()); }
    QString columnName(int i) const override { return QString::fromUtf8(PQfname(m_result.get(), i)); }
    QVariant value(int i) const override { return readValue(m_result.get(), m_row, i); }

private:
    ResultPtr m_result;
    int m_rows;
    int m_row = -1;
};

// Reads what is left of a pipeline up to its end (its sync, when it was
// sent) and leaves pipeline mode; what remains of a pipeline cut short is
// read and dropped.
void endPipeline(PGconn* conn, bool synced);

// PQgetResult, which waits for the server's answer; should the connection's
// long-work handler (PgEngine::setLongWorkHandler, on this thread) fall due
// while it waits, it is called first.
PGresult* awaitResult(PGconn* conn);
// PQexecPrepared (text results), its answer awaited through awaitResult
// while a long-work handler is set.
PGresult* execPrepared(PGconn* conn, const char* name, int n, const char* const* values, const int* lengths,
                       const int* formats);

// A value of the connection settings, quoted.
QString conninfoValue(const QString& v);

// Why a connection could not be made, in the clerk's words; libpq's own text
// follows as the detail.
QString connectProblem(const QString& address, const QString& detail);

// Ends the connections that the server has not answered in time. A desk
// waits for the server in libpq's own blocking calls; while one waits it is
// watched, and when its time is up its socket is shut down, which ends the
// wait at once with a broken connection. One thread watches every
// connection of the process; it looks once in a while, so that watching a
// statement costs no more than a lock.
class Watchdog {
public:
    static Watchdog& instance();
    quint64 watch(int socket, std::chrono::steady_clock::time_point deadline, std::atomic<bool>* fired);
    void unwatch(quint64 id);

private:
    struct Watched {
        int socket;
        std::chrono::steady_clock::time_point deadline;
        std::atomic<bool>* fired;
    };

    Watchdog();
    void run();

    std::mutex m_mutex;
    std::map<quint64, Watched> m_watched;
    quint64 m_next = 0;
};

class PgEngine final : public Engine {
public:
    ~PgEngine() override { close(); }

    // db_pg.cpp: the connection and its session.
    void open(const QString& address, const QString& password, Database::OpenMode mode);
    bool isOpen() const override { return m_opened; }
    void close() noexcept override;
    void setSessionUser(const QString& user) override;
    void setStatementTimeout(int milliseconds) override;
    void setBusyTimeout(int milliseconds) override;
    bool takeExclusiveUse() override;
    void releaseExclusiveUse() override;
    void setProgressHandler(int, std::function<void()>) override {}
    void setLongWorkHandler(int milliseconds, std::function<void()> step) override;
    void exportTo(const QString& targetPath, const QString& password) override;

    // db_pg_statements.cpp: statements.
    std::unique_ptr<Cursor> query(const QString& sql, const Params& params) override;
    // db_pg_stream.cpp: a read held whole, its rows taken as they come.
    std::unique_ptr<Cursor> readAll(const QString& sql, const Params& params) override;
    void execute(const QString& sql, const Params& params) override;
    void executeScript(const QString& sql) override;
    int rowsAffected() const override { return m_changes; }
    qint64 lastInsertId() override;
    std::optional<qint64> insert(const QString& table, const Fields& fields, const HeldRow* held) override;
    qint64 takeNumber(const QString& table) override;
    bool hasTable(const QString& name) override;
    QStringList columns(const QString& tableOrView) override;
    QString rowKey(const QString& table) override;
    qint64 statementsPrepared() const override { return m_prepared; }
    qint64 statementsStarted() const override { return m_started; }

    // db_pg_transactions.cpp: transactions.
    void begin(Begin kind) override;
    void commit() override;
    void rollback() noexcept override;
    void savepoint(const QString& name) override;
    void release(const QString& name) override;
    void rollbackTo(const QString& name) noexcept override;
    bool inTransaction() const override;

private:
    // While one exists, the connection's wait for the server is bounded:
    // when the server has not answered within answerBound() the connection
    // is taken for lost (its socket shut down: the wait ends at once).
    class Bound {
    public:
        explicit Bound(PgEngine& engine);
        ~Bound();
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;

    private:
        quint64 m_id = 0;
    };

    // What one exchange with the server gave: the statement's result, or the
    // first failure; and whether a statement sent to be prepared now stands
    // on the server.
    struct Exchange {
        ResultPtr result;
        ResultPtr failure;
        bool prepared = false;
        int pendingDone = 0;  // of the commands that went with it, those that ran
    };
    // What the layer knows of a statement kept on the server.
    struct Kept {
        int params = 0;
        bool reads = false;    // only reads, and waits for no other desk
        bool locks = false;    // a read that keeps what it reads from changing
        bool again = true;     // may run again to the same effect (takes no number)
        bool ranWell = false;  // has run without failing on this connection
    };
    // What a write transaction has done, in order, to do it again: a
    // command of the layer's own (a scope's savepoint, its release), or a
    // statement with its values and the digest of its answer.
    struct Done {
        QByteArray command;
        QString sql;
        Params params;
        size_t digest = 0;
    };
    // The commands of one exchange in the order sent.
    enum class Step { Pending, ReleaseRun, Savepoint, Prepare, Statement };
    using Steps = QVarLengthArray<Step, 16>;
    // How a failed statement is undone: outside a transaction by the
    // server; inside one by the transaction done again without it (a read
    // that has run well before: doAgain), by going back to the innermost
    // savepoint when nothing but reads has run since it (a scope's, or an
    // earlier statement's), by going back to it and doing again what ran
    // since, when the caller goes on in the scope (Later: see mend), or
    // else by a savepoint of its own.
    enum class Undo { Alone, Again, Innermost, Later, Own };
    // A scope's savepoint, and what the scope around it had when it began.
    struct Scope {
        QByteArray savepoint;  // "SAVEPOINT name"
        int run = 0;
        bool clean = false;
        size_t runFrom = 0;
        bool locked = false;
        bool lockedInScope = false;
    };
    // A statement's savepoint is kept once the statement has run: the end
    // of the scope it ran in (a scope's RELEASE or ROLLBACK TO, the
    // COMMIT) ends it with the scope's own, so that a statement costs one
    // command more than alone instead of two. The first kept in a scope is
    // his_run, those after it his_statement (a failed statement's
    // savepoint, the innermost, is found by its name); once kRun are kept,
    // the next statement first releases the scope's run, so that a long
    // transaction never nests deeper than that.
    static constexpr int kRun = 32;
    static constexpr const char* kBeginWrite = "BEGIN ISOLATION LEVEL READ COMMITTED";

    // A statement's bound and a little more: the server cancels a statement
    // that runs too long and says so before this ends the wait.
    int answerBound() const { return m_statementMs > 0 ? m_statementMs + qMax(1000, m_statementMs / 5) : 0; }

    // db_pg.cpp
    ResultPtr exec(const QByteArray& sql);
    void noteTransaction();
    QString applicationName() const;
    void ready(const QString& operation, const QString& sql);
    void reconnect(const QString& operation, const QString& sql);
    void dropConnection() noexcept;
    void connect(bool again);
    void plainNow(const QString& sql);
    QVariant scalarNow(const QString& sql);

    // db_pg_statements.cpp
    void plain(const QString& sql);
    void deallocate(const QByteArray& name);
    Exchange exchange(const QByteArray& name, const QByteArray* text, const BoundParams& bound, int n, Undo undo);
    bool send(const QList<QByteArray>& pending, const QByteArray& name, const QByteArray* text,
              const BoundParams& bound, int n, bool savepoint, Steps& steps);
    void undoFailed(const Exchange& x, Undo undo, bool savepointSet, qsizetype pending);
    Undo undoFor(bool inside, bool alone, bool locks) const;
    QByteArray innermostSavepoint() const;
    bool receive(const Steps& steps, Exchange& out);
    QByteArray statementFor(const QString& sql, QByteArray& text, Kept& known);
    ResultPtr run(const QString& sql, const Params& params, const QString& operation);
    static bool onlyReads(const QString& sql);
    static bool locksRows(const QString& sql);
    static bool keepsRows(const QString& sql);
    QVariant scalar(const QString& sql, const Params& params = {});
    const QStringList& cachedColumns(const QString& table);
    bool hasNumber(const QString& table);

    // db_pg_stream.cpp
    struct HeldRead {
        std::unique_ptr<Cursor> rows;  // none: failed
        ResultPtr failure;
        bool inside = false;    // in a transaction
        bool prepared = false;  // a statement sent to be prepared stands
        bool anyRow = false;    // some rows came before the failure
    };
    HeldRead holdRows(const QByteArray& name, const QByteArray* text, const BoundParams& bound, int n);
    void streamRows(HeldRead& out);

    // db_pg_transactions.cpp
    QList<QByteArray> takePending();
    QList<QByteArray> takeBegin();
    QByteArray withPending(const QByteArray& sql);
    void undoTo(const QByteArray& set) noexcept;
    void endScope();
    void noteDone(const QString& sql, const Params& params, const PGresult* r);
    void notePending(const QList<QByteArray>& pending, int ran);
    void doAgain() noexcept;
    void mend();
    bool redoFrom(size_t from) noexcept;
    void endTransaction() noexcept;
    bool redo(const Done& done) noexcept;

    // db_pg_errors.cpp
    DbError::Cause causeOf(const QByteArray& state) const;
    [[noreturn]] void fail(const QString& operation, const QString& sql, const PGresult* r);

    PGconn* m_conn = nullptr;
    QString m_address;
    QString m_info;      // the connection's settings but its name and password
    QString m_password;
    Database::OpenMode m_mode = Database::OpenMode::ReadWrite;
    QString m_program;
    QString m_user;
    bool m_opened = false;
    bool m_open = false;  // the server holds a transaction of this connection
    int m_busyMs = 5000;
    int m_statementMs = Database::defaultStatementTimeout;
    std::atomic<bool> m_timedOut{false};
    QList<QByteArray> m_pending;  // commands that go with the next statement
    bool m_beginPending = false;  // m_pending begins the transaction
    int m_run = 0;                // statement savepoints kept in the innermost scope
    // Nothing but reads has run since the innermost savepoint (a scope's,
    // sent or waiting, or a kept statement's): a statement that fails can
    // go back to it and needs no savepoint of its own.
    bool m_clean = false;
    // A read that keeps what it reads from changing has run since the
    // innermost savepoint (m_locked), or anywhere in the innermost scope:
    // going back past it would give the lock up.
    bool m_locked = false;
    bool m_lockedInScope = false;
    // Where in m_done the statement whose savepoint is the innermost was
    // noted (while m_run > 0).
    size_t m_runFrom = 0;
    // A statement failed without a savepoint of its own: the server's
    // transaction waits, failed, to go back to m_broken (the innermost
    // savepoint then) and do m_done from m_brokenFrom on again, unless the
    // scope it failed in is rolled back first.
    QByteArray m_broken;
    size_t m_brokenFrom = 0;
    bool m_writing = false;  // the transaction is a write transaction
    std::vector<Scope> m_scopes;  // the inner scopes open, innermost last
    int m_changes = 0;
    bool m_shared = false;
    bool m_exclusive = false;
    QHash<QString, QStringList> m_columns;
    QHash<QString, bool> m_numbered;  // by the table's name as the caller writes it
    std::unique_ptr<StatementCache<QByteArray>> m_statements;
    QHash<QByteArray, Kept> m_kept;
    // A write transaction whose statements are noted in m_done, so that a
    // read that failed without a savepoint of its own can be undone by
    // doing the rest again; false once something not noted has run in it.
    bool m_replayable = false;
    std::vector<Done> m_done;
    static constexpr size_t kDoneAtMost = 5000;
    qint64 m_nextName = 0;
    qint64 m_prepared = 0;
    qint64 m_started = 0;
};


}  // namespace his::db::detail::pg
