#pragma once

// The two engines under the database layer. Nothing outside platform/core
// includes this: modules and common code see only db.h.

#include "db.h"
#include "sqldialect.h"

#include <functional>
#include <memory>

namespace his::db::detail {

// The row an insert needs: the row of `table` whose NBBH is `key`.
struct HeldRow {
    QString table;
    qint64 key = 0;
};

// A value as Query::integer and Query::money read it: null is 0, a double
// is rounded to the nearest whole number, a text is parsed.
qint64 integerOf(const QVariant& v);
Money moneyOf(const QVariant& v);

// The rows of one statement, read forward.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool next() = 0;  // throws DbError
    virtual int columnCount() const = 0;
    virtual QString columnName(int i) const = 0;
    virtual QVariant value(int i) const = 0;
    // The typed reads of Query; by default through value(). A cursor that
    // holds its values in another form reads them straight from it.
    virtual QString text(int i) const { return value(i).toString(); }
    virtual qint64 integer(int i) const { return integerOf(value(i)); }
    virtual Money money(int i) const { return moneyOf(value(i)); }
    virtual bool isNull(int i) const { return value(i).isNull(); }
    // The rows a cursor holds in memory; -1 for one that reads them from
    // the engine as it goes.
    virtual qint64 rowCount() const { return -1; }
};

// The rest of `source`'s rows, read now to their end and held in memory.
std::unique_ptr<Cursor> heldRows(Cursor& source);

class Engine {
public:
    enum class Begin { Write, Read };

    virtual ~Engine() = default;
    virtual bool isOpen() const = 0;
    virtual void close() noexcept = 0;

    virtual std::unique_ptr<Cursor> query(const QString& sql, const Params& params) = 0;
    // The rows of a read, read to their end and held in memory.
    virtual std::unique_ptr<Cursor> readAll(const QString& sql, const Params& params)
    {
        return heldRows(*query(sql, params));
    }
    virtual void execute(const QString& sql, const Params& params) = 0;
    virtual void executeScript(const QString& sql) = 0;
    virtual int rowsAffected() const = 0;
    virtual qint64 lastInsertId() = 0;
    // Adds a row; returns its NBBH (0 for a table without one). With `held`,
    // only while that row is there, held against its deletion
    // (Database::insertHeld): nullopt when it is gone.
    virtual std::optional<qint64> insert(const QString& table, const Fields& fields, const HeldRow* held = nullptr) = 0;

    // The next NBBH of `table`, taken for good in a transaction of its own
    // (called outside any transaction).
    virtual qint64 takeNumber(const QString& table) = 0;

    virtual bool hasTable(const QString& name) = 0;
    virtual QStringList columns(const QString& tableOrView) = 0;
    // The column a recordset finds rows by: NBBH, else the table's key.
    virtual QString rowKey(const QString& table) = 0;

    virtual void begin(Begin kind) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    virtual void savepoint(const QString& name) = 0;
    virtual void release(const QString& name) = 0;
    virtual void rollbackTo(const QString& name) noexcept = 0;
    virtual bool inTransaction() const = 0;

    virtual void setBusyTimeout(int milliseconds) = 0;
    // The server engine's bound on a statement, and the user it names; a
    // data file has neither.
    virtual void setStatementTimeout(int) {}
    virtual void setSessionUser(const QString&) {}
    virtual bool takeExclusiveUse() = 0;
    virtual void releaseExclusiveUse() = 0;
    virtual void setProgressHandler(int instructions, std::function<void()> step) = 0;
    virtual void setLongWorkHandler(int milliseconds, std::function<void()> step) = 0;
    virtual void exportTo(const QString& targetPath, const QString& password) = 0;

    // Statements prepared, and statements started (prepared or reused).
    virtual qint64 statementsPrepared() const = 0;
    virtual qint64 statementsStarted() const = 0;
};

// The INSERT both engines run for Engine::insert: the named columns with a
// `?` for each value (DEFAULT VALUES when there are none), and the values in
// the order of their marks.
struct InsertStatement {
    QString sql;
    Params values;
};
// With `held`, the values are selected from that row, so that the row is
// added only while it is there: INSERT INTO "table" ("a","b") SELECT ?,?
// FROM "held" WHERE NBBH = ?, the key the last value.
InsertStatement insertStatement(const QString& table, const Fields& fields, const HeldRow* held = nullptr);

std::unique_ptr<Engine> openEmbedded(const QString& path, const QString& password, Database::OpenMode mode);
// Writes one snapshot of the server database into a new data file at
// `targetPath` (made from the empty data file beside the programs), encrypted
// with `password`.
void copyServerToFile(Engine& server, const QString& targetPath, const QString& password);

// The server engine, in the library libhis_dbserver.so.
std::unique_ptr<Engine> openServer(const QString& address, const QString& password, Database::OpenMode mode);
// The same through that library, loaded from the program folder the first
// time; throws DbError when it cannot be loaded.
std::unique_ptr<Engine> openServerEngine(const QString& address, const QString& password, Database::OpenMode mode);

// The statement in the server's words (see sqldialect.h); `count` receives
// the number of its `?` marks. Throws DbError for what it refuses.
inline QString serverStatement(const QString& sql, int* count = nullptr)
{
    return dialect::statementForServer(sql, count);
}

}  // namespace his::db::detail
