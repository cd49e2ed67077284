#pragma once

#include "money.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace his::db {

using Params = QVariantList;
using Fields = QList<QPair<QString, QVariant>>;

// A failed database operation. what() is the engine's own message, which the
// clerk reads after a sentence of ours; the rest helps whoever reads a log.
class DbError : public std::runtime_error {
public:
    enum class Cause {
        Failed,
        // Another connection held what the operation needed (the file's write
        // lock, a row) for longer than the busy timeout.
        Busy,
        // Two connections each waited for what the other held; the server
        // refused this one's statement so that the other goes on.
        Deadlock,
        // What a read transaction read was changed by another connection
        // before this one's write in it.
        Serialization,
        // The connection to the server broke.
        ConnectionLost,
    };
    DbError(QString operation, QString engineMessage, QString statement = {}, int code = 0,
            Cause cause = Cause::Failed, bool server = false);
    const QString& operation() const { return m_operation; }
    const QString& engineMessage() const { return m_engineMessage; }
    const QString& statement() const { return m_statement; }
    int code() const { return m_code; }
    Cause cause() const { return m_cause; }
    // Refused because of another connection's work (Busy, Deadlock or
    // Serialization): nothing of the refused statement was done, and trying
    // again later may succeed.
    bool busy() const
    {
        return m_cause == Cause::Busy || m_cause == Cause::Deadlock || m_cause == Cause::Serialization;
    }
    // Raised by the server engine (else by a data file).
    bool fromServer() const { return m_server; }
    // The failure ended the transaction the operation ran in: the engine
    // rolled all of it back (a full disk at commit, a lost connection), or
    // it had ended before and the operation was refused. Nothing of that
    // transaction was written.
    bool transactionEnded() const { return m_transactionEnded; }

private:
    friend class Database;
    friend class Transaction;
    QString m_operation;
    QString m_engineMessage;
    QString m_statement;
    int m_code;
    Cause m_cause;
    bool m_server;
    bool m_transactionEnded = false;
};

class Database;

namespace detail {
class Engine;
class Cursor;
}

// A forward-only read: call next() before the first row.
class Query {
public:
    Query(Query&&) noexcept;
    Query& operator=(Query&&) noexcept;
    ~Query();

    bool next();
    bool atRow() const { return m_atRow; }

    int columnCount() const;
    QString columnName(int i) const;
    // -1 when there is no such column. Names are compared without regard to
    // case; a name is looked up once, later lookups of it cost a hash.
    int columnIndex(const QString& name) const;

    QVariant value(int i) const;
    QVariant value(const QString& name) const;
    bool isNull(const QString& name) const { return isNull(requireColumn(name)); }
    bool isNull(int i) const;
    // Null reads as the empty text, 0, or false.
    QString text(const QString& name) const { return text(requireColumn(name)); }
    qint64 integer(const QString& name) const { return integer(requireColumn(name)); }
    double real(const QString& name) const;
    Money money(const QString& name) const { return money(requireColumn(name)); }
    QString text(int i) const;
    qint64 integer(int i) const;
    Money money(int i) const;

    // Reads the rows not yet read to their end, now, and gives them back as
    // a read held in memory, positioned before its first row: it keeps no
    // statement open on the database, so that it may be read after its
    // transaction has ended, with the event loop running in between. This
    // query is left at its end.
    Query readAll();
    // The rows of a read made by readAll(); -1 for a read from the engine.
    qint64 rowCount() const;

private:
    friend class Database;
    Query(std::unique_ptr<detail::Cursor> cursor, QString sql);
    int requireColumn(const QString& name) const;
    const detail::Cursor& current() const;  // throws without a current row

    std::unique_ptr<detail::Cursor> m_cursor;
    QString m_sql;
    bool m_atRow = false;
    bool m_done = false;
    mutable QStringList m_columnNames;  // lower-cased, read once
    mutable QHash<QString, int> m_found;  // names as asked, with their column
};

// A row-at-a-time updatable read of one table: move through the rows of a
// condition, edit or add one row at a time and write it with update().
class Recordset {
public:
    Recordset(Database& db, QString table, QString where = {}, Params params = {},
              QString orderBy = {});

    bool eof() const { return m_pos >= static_cast<qsizetype>(m_keys.size()); }
    int recordCount() const { return static_cast<int>(m_keys.size()); }
    void moveFirst();
    void moveNext();

    QVariant field(const QString& name) const;
    QString text(const QString& name) const;
    qint64 integer(const QString& name) const;
    Money money(const QString& name) const;

    void addNew();
    void edit();
    void set(const QString& name, const QVariant& value);
    // Writes the pending addition or edit; returns the row's NBBH.
    qint64 update();
    void cancelUpdate();
    // Deletes the current row and stays before the next one.
    void remove();

private:
    void loadCurrent() const;

    Database* m_db;
    QString m_table;
    QString m_keyColumn;  // NBBH, or the key of a table without one
    std::vector<QVariant> m_keys;
    qsizetype m_pos = 0;
    enum class Mode { None, Edit, Add } m_mode = Mode::None;
    Fields m_pending;
    mutable qsizetype m_loadedPos = -1;
    mutable QStringList m_names;
    mutable QVariantList m_values;
};

class Transaction;
class ReadTransaction;

// One open database: an encrypted data file, or a database on a server
// (`postgresql://host[:port]/dbname`). Opening never creates a file unless
// asked to.
class Database {
public:
    enum class OpenMode { ReadWrite, ReadOnly, Create };
    enum class Engine { Embedded, Server };

    // Opens `location` with the database password: the key of a data file, or
    // the password of a server address (a server address never carries one).
    // Throws DbError when the file is missing, is no database of this engine,
    // the server refuses or the password is wrong. OpenMode::Create makes a
    // new empty file (and fails if one is there); on a server it opens a
    // database that must be empty.
    static std::unique_ptr<Database> open(const QString& location, const QString& password,
                                          OpenMode mode = OpenMode::ReadWrite);
    // True when `location` names a server database rather than a file.
    static bool isServerAddress(const QString& location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The file's absolute path, or the server address as given.
    QString path() const { return m_path; }
    Engine engine() const { return m_kind; }
    // Opened and not yet closed. A server connection that broke meanwhile
    // still counts as open: outside a transaction the next statement makes
    // it again (its session as before: settings, prepared statements, the
    // use lock) and goes on; inside one that statement fails
    // ConnectionLost, the transaction ended, and the statement after the
    // transaction's scopes have ended makes it again.
    bool isOpen() const;
    // Closing twice, or closing a database that never opened, does nothing.
    void close() noexcept;

    // Executes one statement with failure on error (throws DbError).
    void execute(const QString& sql, const Params& params = {});
    // Executes one statement without failure on error: an error is passed over
    // and false returned.
    bool tryExecute(const QString& sql, const Params& params = {}) noexcept;
    // Executes a script of several statements without parameters (schema files).
    void executeScript(const QString& sql);

    int rowsAffected() const;
    qint64 lastInsertId() const;

    Query query(const QString& sql, const Params& params = {});
    // The rows of a read, read now to their end and held in memory, as
    // query(sql, params).readAll() gives them.
    Query readAll(const QString& sql, const Params& params = {});

    // How a locked read holds the rows it reads until its transaction ends.
    enum class Lock {
        Update,    // no other desk changes, deletes or locks them
        Share,     // no other desk changes or deletes them; others may share
        KeyShare,  // no other desk deletes them; others may change them
    };
    // A read inside a Transaction that locks the rows it finds until the
    // transaction ends, so that what it decides still holds when the
    // transaction writes: on a server the SELECT's FOR UPDATE, FOR SHARE or
    // FOR KEY SHARE. It waits for a desk holding them in a conflicting way
    // (at most the busy timeout, then a busy DbError) and reads what that
    // desk committed. A data file's write transaction holds the whole file
    // from its BEGIN, so there it is the plain read. `sql` reads one table
    // (no join, aggregate, DISTINCT or GROUP BY); outside a transaction it
    // fails.
    Query queryLocked(const QString& sql, const Params& params, Lock lock);
    // The first column of the first row, or a null value without rows.
    QVariant scalar(const QString& sql, const Params& params = {});
    bool exists(const QString& sql, const Params& params = {});

    // Adds one row and returns its NBBH.
    qint64 insert(const QString& table, const Fields& fields);
    // Adds one row as insert() does, in the same statement as it finds row
    // `key` (by its NBBH) of table `held` and holds it against its deletion
    // until the transaction ends, as queryLocked(..., Lock::KeyShare) would:
    // the new row's NBBH (0 for a table without one), or nullopt when that
    // row is gone and nothing was added. Outside a transaction it fails.
    std::optional<qint64> insertHeld(const QString& table, const Fields& fields, const QString& held, qint64 key);

    // Takes the next NBBH of `table` for good, in a short transaction of its
    // own that commits at once: a number once taken is never given again, also
    // when the transaction that then adds its row (with this NBBH) rolls back.
    // Call it before that transaction begins; inside an open transaction it
    // fails.
    qint64 takeNumber(const QString& table);

    bool hasTable(const QString& name);
    QStringList columns(const QString& tableOrView);

    // The scopes open of the transaction the engine holds (0 when it holds
    // none, also after it ended one whose scopes are still open).
    int transactionDepth() const { return m_depth; }
    // True while the engine has a transaction open on this connection.
    bool inTransaction() const;
    // How long a write waits for what another connection holds.
    void setBusyTimeout(int milliseconds);
    // On a server, how long one statement may run before the server cancels
    // it (a failure that says so; 0: no bound), and with it how long the
    // desk waits for any answer of the server before it takes the connection
    // for lost (a little longer). A desk's sessions start bounded at
    // defaultStatementTimeout. Nothing on a data file, whose waits the busy
    // timeout bounds.
    void setStatementTimeout(int milliseconds);
    static constexpr int defaultStatementTimeout = 25000;
    // On a server, names the signed-in user in what the server shows of this
    // connection (application_name: the desk program, the workstation's host
    // name and `user`), also when the connection is made again. Nothing on a
    // data file.
    void setSessionUser(const QString& user);

    // Takes the database to itself for an operation that rewrites it: false
    // while another desk has it open. Given back by releaseExclusiveUse() or
    // when the connection closes. (A data file's use lock is FileUseLock.)
    bool takeExclusiveUse();
    void releaseExclusiveUse();

    // Calls `step` every `instructions` steps of the engine's work on a
    // statement, to act in the middle of a long one (a test's other desk);
    // an empty `step` ends it. The server engine has no such steps.
    void setProgressHandler(int instructions, std::function<void()> step);

    // Calls `step` once, from inside the engine, should a statement still be
    // at work `milliseconds` from now (the data file's engine running it, or
    // the desk waiting for the server's answer): what the desk waits for may
    // then be shown. An empty `step` takes it back; so does its call. `step`
    // must not use the database.
    void setLongWorkHandler(int milliseconds, std::function<void()> step);

    // Copies the whole database, encrypted with `password`, into a new file.
    void exportTo(const QString& targetPath, const QString& password);

    static QString quoteIdentifier(const QString& name);

    // Statements are prepared once per SQL text and kept for reuse (the
    // most recent `statementCacheCapacity`). The counts: statements
    // prepared, and statements started (prepared or reused).
    qint64 statementsPrepared() const;
    qint64 statementsStarted() const;
    static constexpr std::size_t statementCacheCapacity = 64;

private:
    friend class Query;
    friend class Recordset;
    friend class Transaction;
    friend class ReadTransaction;
    explicit Database(std::unique_ptr<detail::Engine> engine, Engine kind, QString path);
    QString rowKey(const QString& table);

    // Refuses the operation while a transaction the engine ended still has
    // scopes open, after noticing that the engine ended one.
    void checkScopes(const QString& operation, const QString& sql = {});
    // After a failure: notes whether it ended the open transaction.
    void noteFailure(DbError& e);
    // The engine ended the open transaction: its scopes become stale.
    void endScopes();
    template <typename Fn>
    auto guard(const QString& operation, const QString& sql, Fn&& fn);

    std::unique_ptr<detail::Engine> m_engine;
    Engine m_kind;
    QString m_path;
    int m_depth = 0;
    int m_stale = 0;     // scopes still open of transactions the engine ended
    quint64 m_epoch = 0; // moves on each time the engine ends a transaction
};

// What a transaction promises, on either engine.
//
// Transaction: the outermost scope begins a write transaction; inner scopes
// are savepoints inside it. A scope left without commit() rolls back what it
// began, inner scopes still open with it.
//  - All or nothing: what the outermost scope committed is there whole; what
//    it did not commit (rolled back, refused, or ended by the engine) is not
//    there at all.
//  - A failed statement undoes itself only: its transaction stands, with
//    everything done before it (a failed read too). The exception is a
//    failure that ends the transaction (DbError::transactionEnded(): a full
//    disk at commit, a lost connection): then nothing of it was written, the
//    depth is 0, and until every scope of that transaction has ended, every
//    statement and every new Transaction on this connection is refused (so
//    that nothing of the work goes on in transactions of its own).
//  - A failed commit either leaves the transaction open with its work (a
//    deferred check refused: mend and commit again, or roll back), or the
//    engine ended it (transactionEnded(), active() false).
//  - Rules: a rule that several desks must keep (enough stock, one number,
//    not yet settled) holds on both engines when it is ONE conditional
//    statement judged by rowsAffected() (UPDATE ... WHERE YPSL >= ?), or a
//    read that locks what it reads, followed by the write. A read, a decision
//    in C++ and an unconditional write is NOT safe on a server.
//  - On a data file the outermost scope is BEGIN IMMEDIATE: it takes the
//    file's one write lock at once, waiting up to the busy timeout for
//    another desk's write transaction, then refused Busy. While it is open no
//    other connection writes; its reads see the latest committed data and
//    its own changes (in effect serializable).
//  - On a server it is BEGIN at READ COMMITTED: desks write at once. Each
//    statement sees what was committed before it began (not one snapshot for
//    the transaction); a row it writes stays locked until the end, and
//    another desk's write of that row waits up to the busy timeout (Busy),
//    or one of two desks waiting for each other is refused (Deadlock). Such a
//    refusal undoes the refused statement only; the window decides (mostly:
//    roll back and tell the clerk). Take rows in a fixed order (by number)
//    to never deadlock, and write a row another desk needs only at the save.
//  - Outside any transaction a statement is a transaction of its own; on a
//    server one refused as a deadlock is tried again (up to three times).
//  - Cost on a server: an inner scope is a savepoint, sent with its first
//    statement that may need it; a scope in which only reads ran costs
//    nothing. A statement goes without a savepoint of its own unless it is
//    a read that keeps rows from changing (Lock::Update, Lock::Share) or
//    comes after one in its scope: going back past such a lock would give
//    it up. A Lock::KeyShare read is given up and read again with the rest. A statement that
//    fails undoes what ran since the innermost savepoint (its scope's, an
//    earlier statement's, or the transaction's beginning); a scope then
//    rolled back, as the windows do after a failure, costs nothing more.
//    When the caller goes on in that scope instead (or a read that has run
//    well before failed), the layer does that work again, each answer
//    checked against the first (rows written keep their numbers); when one
//    differs (another desk changed a row it read or wrote in the meantime)
//    the transaction has ended as with a lost connection
//    (transactionEnded()), nothing of it written.
//
// ReadTransaction: reads that belong together (a fill, a window's load, a
// statistic) see one snapshot of the committed data: a deferred BEGIN on a
// file, BEGIN ISOLATION LEVEL REPEATABLE READ on a server. It never waits for
// a writer and nothing waits for it. It is ended by COMMIT when the scope ends
// (a read has nothing to roll back). Inside an open transaction it does
// nothing. A Transaction begun in its scope is a savepoint inside it: its
// write is refused (Busy on a file, Serialization on a server) when another
// desk has changed the data since the snapshot.
class Transaction {
public:
    // Throws DbError when the transaction cannot begin (Busy), or when the
    // engine ended the transaction an enclosing scope belongs to.
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback() noexcept;
    // False once committed, rolled back, or ended by the engine. A scope
    // whose transaction the engine ended keeps every other operation on the
    // connection refused until it is rolled back or goes out of scope.
    bool active() const { return m_active; }
    int level() const { return m_level; }

private:
    bool stale() const;
    Database& m_db;
    int m_level = 0;
    quint64 m_epoch = 0;
    bool m_active = true;
    bool m_counted = true;  // among the open scopes (or the stale ones) until it ends
};

class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool began() const { return m_began; }

private:
    Database& m_db;
    quint64 m_epoch = 0;
    bool m_began = false;
};

}  // namespace his::db
