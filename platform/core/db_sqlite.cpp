// The embedded engine: an encrypted SQLCipher file.
//
// Durability. Every connection that may write opens the file with
// journal_mode = WAL and synchronous = FULL:
// - A commit appends the transaction's pages to the write-ahead log and, at
//   FULL, syncs the log to the disk before COMMIT returns; the commit record
//   is the last frame written. A desk therefore reports a save only once the
//   transaction is on the disk, and the file itself is only written later,
//   by a checkpoint that copies frames already synced.
// - A desk killed at any moment (SIGKILL, a crash) loses only what it had not
//   committed: the next connection to open the file reads the log, keeps the
//   frames up to the last commit record whose checksums hold, and ignores the
//   rest. A transaction is there entirely or not at all.
// - A power cut is the same to the file, as long as the disk keeps what it
//   reported synced (no lying write cache): before the cut every commit that
//   returned is in the synced log, and a checkpoint syncs the log before it
//   overwrites pages of the file, and the file before it starts the log anew.
// The engine's locks on the file and on its -shm side file belong to the
// process and the kernel drops them at any close() of the same file in the
// process; so nothing of a desk opens the data file, its log or its side
// file but this engine (see FileUseLock), or another desk could take the log
// for its own, check it into the file and delete it under this one.
#include "cipherkey.h"
#include "dbengine.h"
#include "statementcache.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

namespace his::db::detail {

namespace {

using SqliteStatementCache = StatementCache<sqlite3_stmt*>;

// sum() of whole numbers, added in 128 bits. The engine's own sum() stops
// with "integer overflow" as soon as a running sum leaves 64 bits, so its
// result depends on the order the rows come in: deposits of +500, -500 and
// -500 million million yuan (the total in range) failed when an index gave
// the repayments first. This one fails only when the total itself does not
// fit. Any real number among the values makes the sum real, as the engine's
// does; no value but NULLs gives NULL.
struct ExactSum {
    __int128 whole = 0;
    double real = 0;
    bool any = false;
    bool isReal = false;
};

void exactSumStep(sqlite3_context* context, int, sqlite3_value** values)
{
    auto* s = static_cast<ExactSum*>(sqlite3_aggregate_context(context, sizeof(ExactSum)));
    if (!s)
        return sqlite3_result_error_nomem(context);
    switch (sqlite3_value_numeric_type(values[0])) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER: s->whole += sqlite3_value_int64(values[0]); break;
    default:
        s->isReal = true;
        s->real += sqlite3_value_double(values[0]);
        break;
    }
    s->any = true;
}

void exactSumFinal(sqlite3_context* context)
{
    auto* s = static_cast<ExactSum*>(sqlite3_aggregate_context(context, 0));
    if (!s || !s->any)
        return sqlite3_result_null(context);
    if (s->isReal)
        return sqlite3_result_double(context, double(s->whole) + s->real);
    if (s->whole > INT64_MAX || s->whole < INT64_MIN)
        return sqlite3_result_error(context, "integer overflow", -1);
    sqlite3_result_int64(context, std::int64_t(s->whole));
}

// Gives a statement back to its connection's cache when its reader is done,
// or ends it when the connection has closed meanwhile.
struct StatementDeleter {
    std::weak_ptr<SqliteStatementCache> cache;
    QString sql;
    void operator()(sqlite3_stmt* s) const
    {
        if (const auto kept = cache.lock()) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
            kept->giveBack(sql, s);
        } else {
            sqlite3_finalize(s);
        }
    }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v, int& rc)
{
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
        return;
    }
    if (v.userType() == qMetaTypeId<Money>()) {
        rc = sqlite3_bind_int64(stmt, index, v.value<Money>().raw());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(v.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
        rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                 sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    default:
        return {};
    }
}

class SqliteEngine;

class SqliteCursor final : public Cursor {
public:
    SqliteCursor(SqliteEngine* engine, StatementPtr stmt, QString sql)
        : m_engine(engine), m_stmt(std::move(stmt)), m_sql(std::move(sql))
    {
    }
    bool next() override;
    int columnCount() const override { return sqlite3_column_count(m_stmt.get()); }
    QString columnName(int i) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt.get(), i)); }
    QVariant value(int i) const override { return columnValue(m_stmt.get(), i); }

private:
    SqliteEngine* m_engine;
    StatementPtr m_stmt;
    QString m_sql;
    bool m_done = false;
};

class SqliteEngine final : public Engine {
public:
    ~SqliteEngine() override { close(); }

    void open(const QString& path, const QString& password, Database::OpenMode mode)
    {
        m_statements = std::make_shared<SqliteStatementCache>(Database::statementCacheCapacity,
                                                              [](sqlite3_stmt* s) { sqlite3_finalize(s); });
        int flags = SQLITE_OPEN_NOMUTEX;
        switch (mode) {
        case Database::OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
        case Database::OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
        case Database::OpenMode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
        }
        QByteArray file = path.toUtf8();
        if (mode == Database::OpenMode::ReadOnly && !QFileInfo::exists(path + QStringLiteral("-wal"))
            && !QFileInfo::exists(path + QStringLiteral("-shm"))) {
            // No program has the file open: read it as it lies on disk. A plain
            // read-only open would still make the side files and leave them.
            file = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg = m_db ? lastMessage() : QString::fromUtf8(sqlite3_errstr(rc));
            close();
            throw DbError(QStringLiteral("open"), msg, {}, rc);
        }
        sqlite3_extended_result_codes(m_db, 1);
        // From the first statement on, a lock another connection holds for
        // a moment (a last one closing folds its log back into the file) is
        // waited for, not a refusal.
        sqlite3_busy_timeout(m_db, 5000);
        QByteArray passphrase = password.toUtf8();
        QByteArray key = cipherKey(m_db, passphrase);
        rc = sqlite3_key(m_db, key.constData(), int(key.size()));
        wipe(key);
        wipe(passphrase);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("key"), {}, rc);
        execute(QStringLiteral("PRAGMA cipher_page_size = 4096"), {});
        // Reading the schema proves the key: a wrong password or a file that is
        // no database fails here.
        query(QStringLiteral("SELECT count(*) FROM sqlite_master"), {})->next();
        rc = sqlite3_create_function_v2(m_db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                        exactSumStep, exactSumFinal, nullptr);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("sum"), {}, rc);
        execute(QStringLiteral("PRAGMA foreign_keys = ON"), {});
        if (mode != Database::OpenMode::ReadOnly) {
            query(QStringLiteral("PRAGMA journal_mode = WAL"), {})->next();
            execute(QStringLiteral("PRAGMA synchronous = FULL"), {});
        }
    }

    qint64 statementsPrepared() const override { return m_prepared; }
    qint64 statementsStarted() const override { return m_started; }

    bool isOpen() const override { return m_db != nullptr; }

    void close() noexcept override
    {
        if (!m_db)
            return;
        // Statements still being read are ended by their readers.
        m_statements.reset();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    QString lastMessage() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("数据库没有打开");
    }

    [[noreturn]] void fail(const QString& operation, const QString& sql, int rc) const
    {
        // SQLITE_BUSY: another connection holds the file's lock past the busy
        // timeout; SQLITE_LOCKED: a conflicting lock inside this process. Both
        // with their extended codes (BUSY_SNAPSHOT, LOCKED_SHAREDCACHE...).
        throw DbError(operation, lastMessage(), sql, rc, causeOf(rc));
    }

    // SQLITE_BUSY_SNAPSHOT: a read transaction's write, refused because
    // another connection has written since its snapshot.
    static DbError::Cause causeOf(int rc)
    {
        if (rc == SQLITE_BUSY_SNAPSHOT)
            return DbError::Cause::Serialization;
        const int primary = rc & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? DbError::Cause::Busy : DbError::Cause::Failed;
    }

    StatementPtr prepare(const QString& sql, const Params& params)
    {
        if (!m_db)
            throw DbError(QStringLiteral("prepare"), QStringLiteral("数据库没有打开"), sql);
        ++m_started;
        int rc = SQLITE_OK;
        sqlite3_stmt* raw = m_statements ? m_statements->take(sql) : nullptr;
        if (!raw) {
            const QByteArray text = sql.toUtf8();
            rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &raw, nullptr);
            ++m_prepared;
            if (rc != SQLITE_OK) {
                sqlite3_finalize(raw);
                fail(QStringLiteral("prepare"), sql, rc);
            }
            if (!raw)
                throw DbError(QStringLiteral("prepare"), QStringLiteral("空语句"), sql);
        }
        StatementPtr stmt(raw, StatementDeleter{m_statements, sql});
        const int expected = sqlite3_bind_parameter_count(raw);
        if (expected != params.size())
            throw DbError(QStringLiteral("bind"),
                          QStringLiteral("参数个数不符: 需要 %1, 给出 %2").arg(expected).arg(params.size()), sql);
        for (int i = 0; i < params.size(); ++i) {
            bindValue(raw, i + 1, params.at(i), rc);
            if (rc != SQLITE_OK)
                fail(QStringLiteral("bind"), sql, rc);
        }
        return stmt;
    }

    std::unique_ptr<Cursor> query(const QString& sql, const Params& params) override
    {
        return std::make_unique<SqliteCursor>(this, prepare(sql, params), sql);
    }

    void execute(const QString& sql, const Params& params) override
    {
        StatementPtr stmt = prepare(sql, params);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            fail(QStringLiteral("execute"), sql, rc);
    }

    void executeScript(const QString& sql) override
    {
        if (!m_db)
            throw DbError(QStringLiteral("script"), QStringLiteral("数据库没有打开"));
        char* err = nullptr;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString msg = err ? QString::fromUtf8(err) : lastMessage();
            sqlite3_free(err);
            throw DbError(QStringLiteral("script"), msg, {}, rc, causeOf(rc));
        }
    }

    int rowsAffected() const override { return m_db ? sqlite3_changes(m_db) : 0; }
    qint64 lastInsertId() override { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

    std::optional<qint64> insert(const QString& table, const Fields& fields, const HeldRow* held) override
    {
        // The file is held whole by its write transaction: the row held
        // needs only to be there.
        const InsertStatement statement = insertStatement(table, fields, held);
        execute(statement.sql, statement.values);
        if (held && rowsAffected() == 0)
            return std::nullopt;
        return lastInsertId();
    }

    qint64 takeNumber(const QString& table) override
    {
        // The engine's own counter of the AUTOINCREMENT key, moved on past both
        // itself and the highest number in the table (rows added with their own
        // number leave it behind).
        begin(Begin::Write);
        try {
            auto counted = query(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table});
            const qint64 seq = counted->next() ? counted->value(0).toLongLong() : 0;
            counted.reset();
            auto highest = query(QStringLiteral("SELECT max(NBBH) FROM %1").arg(Database::quoteIdentifier(table)), {});
            const qint64 top = highest->next() ? highest->value(0).toLongLong() : 0;
            highest.reset();
            const qint64 number = std::max(seq, top) + 1;
            execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"), {number, table});
            if (rowsAffected() == 0)
                execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, number});
            commit();
            return number;
        } catch (...) {
            rollback();
            throw;
        }
    }

    bool hasTable(const QString& name) override
    {
        auto c = query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
                       {name});
        return c->next();
    }

    QStringList columns(const QString& tableOrView) override
    {
        QStringList out;
        auto c = query(QStringLiteral("PRAGMA table_info(%1)").arg(Database::quoteIdentifier(tableOrView)), {});
        while (c->next())
            out << c->value(1).toString();
        return out;
    }

    QString rowKey(const QString& table) override
    {
        for (const QString& c : columns(table)) {
            if (c.compare(QLatin1String("NBBH"), Qt::CaseInsensitive) == 0)
                return c;
        }
        return QStringLiteral("rowid");
    }

    void begin(Begin kind) override
    {
        execute(kind == Begin::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), {});
    }
    void commit() override { execute(QStringLiteral("COMMIT"), {}); }
    void rollback() noexcept override { tryExecute(QStringLiteral("ROLLBACK")); }
    void savepoint(const QString& name) override { execute(QStringLiteral("SAVEPOINT ") + name, {}); }
    void release(const QString& name) override { execute(QStringLiteral("RELEASE SAVEPOINT ") + name, {}); }
    void rollbackTo(const QString& name) noexcept override
    {
        tryExecute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        tryExecute(QStringLiteral("RELEASE SAVEPOINT ") + name);
    }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }

    void setBusyTimeout(int milliseconds) override
    {
        if (m_db)
            sqlite3_busy_timeout(m_db, milliseconds);
    }

    // The file's use lock stands beside the connection (FileUseLock).
    bool takeExclusiveUse() override { return true; }
    void releaseExclusiveUse() override {}

    void setProgressHandler(int instructions, std::function<void()> step) override
    {
        m_progress = instructions > 0 ? std::move(step) : std::function<void()>();
        m_progressInstructions = instructions;
        installProgress();
    }

    void setLongWorkHandler(int milliseconds, std::function<void()> step) override
    {
        m_longWork = std::move(step);
        m_longWorkDue.setRemainingTime(std::max(0, milliseconds));
        installProgress();
    }

    void exportTo(const QString& targetPath, const QString& password) override
    {
        if (QFileInfo::exists(targetPath))
            throw DbError(QStringLiteral("export"), QStringLiteral("文件已存在: %1").arg(targetPath));
        // ATTACH opens with this connection's flags, which never create a file:
        // the target starts as an empty file (an empty database to the engine).
        {
            QFile target(targetPath);
            if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw DbError(QStringLiteral("export"), QStringLiteral("不能建立文件: %1").arg(targetPath));
        }
        try {
            execute(QStringLiteral("ATTACH DATABASE ? AS his_export KEY ?"), {targetPath, password});
        } catch (...) {
            QFile::remove(targetPath);
            throw;
        }
        try {
            execute(QStringLiteral("PRAGMA his_export.cipher_page_size = 4096"), {});
            query(QStringLiteral("SELECT sqlcipher_export('his_export')"), {})->next();
        } catch (...) {
            tryExecute(QStringLiteral("DETACH DATABASE his_export"));
            throw;
        }
        execute(QStringLiteral("DETACH DATABASE his_export"), {});
    }

private:
    bool tryExecute(const QString& sql) noexcept
    {
        try {
            execute(sql, {});
            return true;
        } catch (...) {
            return false;
        }
    }

    sqlite3* m_db = nullptr;
    std::function<void()> m_progress;
    int m_progressInstructions = 0;
    std::function<void()> m_longWork;
    QDeadlineTimer m_longWorkDue;

    // The engine's progress handler, while a step or the long-work handler
    // is set: every given number of instructions for the one, every thousand
    // for the other.
    void installProgress()
    {
        if (!m_db)
            return;
        if (!m_progress && !m_longWork) {
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
            return;
        }
        sqlite3_progress_handler(
            m_db, m_progress ? m_progressInstructions : 1000,
            [](void* self) {
                auto* e = static_cast<SqliteEngine*>(self);
                try {
                    if (e->m_progress)
                        e->m_progress();
                    if (e->m_longWork && e->m_longWorkDue.hasExpired()) {
                        const std::function<void()> step = std::move(e->m_longWork);
                        e->m_longWork = {};
                        step();
                    }
                } catch (...) {
                    // Nothing may leave through the engine's C code.
                }
                return 0;
            },
            this);
    }
    std::shared_ptr<SqliteStatementCache> m_statements;
    qint64 m_prepared = 0;
    qint64 m_started = 0;
};

bool SqliteCursor::next()
{
    if (m_done || !m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW)
        return true;
    m_done = true;
    if (rc != SQLITE_DONE)
        m_engine->fail(QStringLiteral("read"), m_sql, rc);
    return false;
}

}  // namespace

std::unique_ptr<Engine> openEmbedded(const QString& path, const QString& password, Database::OpenMode mode)
{
    auto engine = std::make_unique<SqliteEngine>();
    engine->open(path, password, mode);  // closes itself when it throws
    return engine;
}

}  // namespace his::db::detail
