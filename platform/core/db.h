#pragma once

#include "money.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace his::db {

using Params = QVariantList;
using Fields = QList<QPair<QString, QVariant>>;

// A failed database operation. what() is the engine's own message, which the
// clerk reads after a sentence of ours; the rest helps whoever reads a log.
// busy() tells that another connection held what the operation needed (the
// file's write lock, a row) for longer than the busy timeout: nothing of the
// operation was done, and trying again later may succeed.
class DbError : public std::runtime_error {
public:
    enum class Cause { Failed, Busy };
    DbError(QString operation, QString engineMessage, QString statement = {}, int code = 0,
            Cause cause = Cause::Failed);
    const QString& operation() const { return m_operation; }
    const QString& engineMessage() const { return m_engineMessage; }
    const QString& statement() const { return m_statement; }
    int code() const { return m_code; }
    bool busy() const { return m_cause == Cause::Busy; }

private:
    QString m_operation;
    QString m_engineMessage;
    QString m_statement;
    int m_code;
    Cause m_cause;
};

class Database;

namespace detail {
template <class Statement> class StatementCache;
using SqliteStatementCache = StatementCache<sqlite3_stmt*>;
// Gives a statement back to its connection's cache when its reader is done,
// or ends it when the connection has closed meanwhile.
struct StatementDeleter {
    std::weak_ptr<SqliteStatementCache> cache;
    QString sql;
    void operator()(sqlite3_stmt* s) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;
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
    int columnIndex(const QString& name) const;  // -1 when there is no such column

    QVariant value(int i) const;
    QVariant value(const QString& name) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    // Null reads as the empty text, 0, or false.
    QString text(const QString& name) const;
    qint64 integer(const QString& name) const;
    double real(const QString& name) const;
    Money money(const QString& name) const;

private:
    friend class Database;
    Query(Database* db, detail::StatementPtr stmt, QString sql);
    int requireColumn(const QString& name) const;

    Database* m_db = nullptr;
    detail::StatementPtr m_stmt;
    QString m_sql;
    bool m_atRow = false;
    bool m_done = false;
    mutable QStringList m_columnNames;  // lower-cased, read once
};

// A row-at-a-time updatable read of one table: move through the rows of a
// condition, edit or add one row at a time and write it with update().
class Recordset {
public:
    Recordset(Database& db, QString table, QString where = {}, Params params = {},
              QString orderBy = {});

    bool eof() const { return m_pos >= static_cast<qsizetype>(m_rowids.size()); }
    int recordCount() const { return static_cast<int>(m_rowids.size()); }
    void moveFirst();
    void moveNext();

    QVariant field(const QString& name) const;
    QString text(const QString& name) const;
    qint64 integer(const QString& name) const;
    Money money(const QString& name) const;

    void addNew();
    void edit();
    void set(const QString& name, const QVariant& value);
    // Writes the pending addition or edit; returns the row's NBBH (its rowid).
    qint64 update();
    void cancelUpdate();
    // Deletes the current row and stays before the next one.
    void remove();

private:
    void loadCurrent() const;

    Database* m_db;
    QString m_table;
    std::vector<qint64> m_rowids;
    qsizetype m_pos = 0;
    enum class Mode { None, Edit, Add } m_mode = Mode::None;
    Fields m_pending;
    mutable qint64 m_loadedRowid = -1;
    mutable QStringList m_names;
    mutable QVariantList m_values;
};

class Transaction;
class ReadTransaction;

// One open data file. Opening never creates a file unless asked to.
class Database {
public:
    enum class OpenMode { ReadWrite, ReadOnly, Create };

    // Opens `path` with the database password (SQLCipher key). Throws DbError
    // when the file is missing, is no database of this engine, or the password
    // is wrong. OpenMode::Create makes a new empty file (and fails if one is there).
    // OpenMode::ReadOnly changes nothing in or beside the file.
    static std::unique_ptr<Database> open(const QString& path, const QString& password,
                                          OpenMode mode = OpenMode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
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
    // The first column of the first row, or a null value without rows.
    QVariant scalar(const QString& sql, const Params& params = {});
    bool exists(const QString& sql, const Params& params = {});

    // Adds one row and returns its NBBH.
    qint64 insert(const QString& table, const Fields& fields);

    // Takes the next NBBH of `table` for good, in a short transaction of its
    // own that commits at once: a number once taken is never given again, also
    // when the transaction that then adds its row (with this NBBH) rolls back.
    // Call it before that transaction begins; inside an open transaction it
    // fails.
    qint64 takeNumber(const QString& table);

    bool hasTable(const QString& name);
    QStringList columns(const QString& tableOrView);

    int transactionDepth() const { return m_depth; }

    // Copies the whole database, encrypted with `password`, into a new file.
    void exportTo(const QString& targetPath, const QString& password);

    sqlite3* handle() const { return m_db; }

    static QString quoteIdentifier(const QString& name);

    // Statements are prepared once per SQL text and kept for reuse (the
    // most recent `statementCacheCapacity`). The counts: statements
    // prepared, and statements started (prepared or reused).
    qint64 statementsPrepared() const { return m_prepared; }
    qint64 statementsStarted() const { return m_started; }
    static constexpr std::size_t statementCacheCapacity = 64;

private:
    friend class Query;
    friend class Recordset;
    friend class Transaction;
    friend class ReadTransaction;
    Database() = default;
    detail::StatementPtr prepare(const QString& sql, const Params& params);
    [[noreturn]] void fail(const QString& operation, const QString& sql, int rc) const;
    QString lastMessage() const;

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_depth = 0;
    std::shared_ptr<detail::SqliteStatementCache> m_statements;
    qint64 m_prepared = 0;
    qint64 m_started = 0;
};

// A transaction scope. The outermost begins with BEGIN IMMEDIATE (a busy file
// is reported at once); inner ones are savepoints. A scope left without
// commit() rolls back what it began.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback() noexcept;
    bool active() const { return m_active; }
    int level() const { return m_level; }

private:
    Database& m_db;
    int m_level;
    bool m_active = true;
};

// Reads that belong together (a fill, a window's load, a statistic) in one
// read transaction: a plain deferred BEGIN when no transaction is open, ended
// by COMMIT when the scope ends (a read has nothing to roll back). Inside an
// open transaction it does nothing. While it is open, a Transaction begun in
// its scope is a savepoint inside it.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool began() const { return m_began; }

private:
    Database& m_db;
    bool m_began = false;
};

}  // namespace his::db
