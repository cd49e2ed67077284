/*
 * Checks the state of the open transaction scopes before a statement goes to the engine, which
 * does the real work for a file or a server. Statements pass through guard(), which refuses them
 * on a closed database or while scopes of an ended transaction remain, and marks failures that
 * ended one. Transaction and ReadTransaction share the counters m_depth, m_stale and m_epoch of
 * their Database, so scopes must end before it is destroyed. Recordset keeps only the keys of its
 * rows and reads or writes each row by key through the same Database, which must outlive it as
 * well.
 */
#include "db.h"

#include "dbengine.h"

#include <QFileInfo>

namespace his::db {

DbError::DbError(QString operation, QString engineMessage, QString statement, int code, Cause cause, bool server)
    : std::runtime_error(engineMessage.toStdString()),
      m_operation(std::move(operation)),
      m_engineMessage(std::move(engineMessage)),
      m_statement(std::move(statement)),
      m_code(code),
      m_cause(cause),
      m_server(server)
{
}

namespace {

DbError notOpen(const QString& operation, const QString& sql = {})
{
    return DbError(operation, QStringLiteral("数据库没有打开"), sql);
}

const QString kTransactionEnded = QStringLiteral("数据库已经结束了本次事务，其中的修改都没有保存");

}  // namespace

// ---------------------------------------------------------------- Database

bool Database::isServerAddress(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// For a file, existence is tested before the engine is asked, so Create refuses a path already
// taken and the other modes refuse a missing one. The path is made absolute first, so path() stays
// right if the working directory changes.
std::unique_ptr<Database> Database::open(const QString& location, const QString& password, OpenMode mode)
{
    if (isServerAddress(location)) {
        auto engine = detail::openServerEngine(location, password, mode);
        return std::unique_ptr<Database>(new Database(std::move(engine), Engine::Server, location));
    }
    const QFileInfo info(location);
    if (mode == OpenMode::Create && info.exists())
        throw DbError(QStringLiteral("create"), QStringLiteral("文件已存在: %1").arg(location));
    if (mode != OpenMode::Create && !info.isFile())
        throw DbError(QStringLiteral("open"), QStringLiteral("找不到文件 %1").arg(location));
    const QString path = info.absoluteFilePath();
    auto engine = detail::openEmbedded(path, password, mode);
    return std::unique_ptr<Database>(new Database(std::move(engine), Engine::Embedded, path));
}

Database::Database(std::unique_ptr<detail::Engine> engine, Engine kind, QString path)
    : m_engine(std::move(engine)), m_kind(kind), m_path(std::move(path))
{
}

Database::~Database() { close(); }

bool Database::isOpen() const { return m_engine && m_engine->isOpen(); }

// A second call finds m_depth already 0 and leaves the counters alone. Scopes still open are moved
// to m_stale, so their later rollback() only counts down and does not touch the closed engine.
void Database::close() noexcept
{
    if (m_engine)
        m_engine->close();
    // Scopes still open find their transaction ended.
    if (m_depth > 0)
        endScopes();
}

// With m_depth 2, m_stale 0 and m_epoch 5 this leaves 0, 2 and 6. Both scopes remember epoch 5,
// see that it differs, and each takes one off m_stale when it ends; at 0 the connection accepts
// statements again.
void Database::endScopes()
{
    m_stale += m_depth;
    m_depth = 0;
    ++m_epoch;
}

// Compares our count with the engine's own state, since the engine may have ended the transaction
// without an error passing through guard(). Without the refusal, the rest of the work would run as
// separate statements, each committed on its own.
void Database::checkScopes(const QString& operation, const QString& sql)
{
    if (m_depth > 0 && !m_engine->inTransaction())
        endScopes();
    if (m_stale > 0) {
        DbError e(operation, kTransactionEnded, sql, 0, DbError::Cause::Failed, m_kind == Engine::Server);
        e.m_transactionEnded = true;
        throw e;
    }
}

// Changes the exception in flight: guard() and commit() catch it by reference and rethrow the same
// object, so the caller sees the flag.
void Database::noteFailure(DbError& e)
{
    if (m_depth > 0 && !m_engine->inTransaction())
        endScopes();
    if (m_stale > 0)
        e.m_transactionEnded = true;
}

// Its return type is deduced from the body, so it has to stand above its first use. An error
// thrown by `fn` that is not a DbError passes through unmarked; the next checkScopes() then
// notices a transaction that ended.
template <typename Fn>
auto Database::guard(const QString& operation, const QString& sql, Fn&& fn)
{
    if (!isOpen())
        throw notOpen(operation, sql);
    checkScopes(operation, sql);
    try {
        return fn();
    } catch (DbError& e) {
        noteFailure(e);
        throw;
    }
}

void Database::execute(const QString& sql, const Params& params)
{
    guard(QStringLiteral("execute"), sql, [&] { m_engine->execute(sql, params); });
}

// False also covers a closed database and a refused scope, not just an SQL error. Inside a
// transaction, false does not tell whether the transaction still stands.
bool Database::tryExecute(const QString& sql, const Params& params) noexcept
{
    try {
        execute(sql, params);
        return true;
    } catch (...) {
        return false;
    }
}

void Database::executeScript(const QString& sql)
{
    guard(QStringLiteral("script"), {}, [&] { m_engine->executeScript(sql); });
}

int Database::rowsAffected() const { return isOpen() ? m_engine->rowsAffected() : 0; }

qint64 Database::lastInsertId() const { return isOpen() ? m_engine->lastInsertId() : 0; }

// The guard covers only the making of the Query. Errors while its rows are read later do not pass
// through here.
Query Database::query(const QString& sql, const Params& params)
{
    return guard(QStringLiteral("prepare"), sql, [&] { return Query(m_engine->query(sql, params), sql); });
}

Query Database::readAll(const QString& sql, const Params& params)
{
    return guard(QStringLiteral("prepare"), sql, [&] { return Query(m_engine->readAll(sql, params), sql); });
}

// checkScopes() runs before the depth test because it may set m_depth to 0. In the other order, a
// transaction ended by the engine would be reported as a locked read outside any transaction.
Query Database::queryLocked(const QString& sql, const Params& params, Lock lock)
{
    if (!isOpen())
        throw notOpen(QStringLiteral("prepare"), sql);
    checkScopes(QStringLiteral("lock"), sql);
    if (m_depth == 0)
        throw DbError(QStringLiteral("lock"), QStringLiteral("加锁的读取只能在事务之中"), sql);
    if (m_kind == Engine::Embedded)
        return query(sql, params);
    // Indexed by the value of Lock, so the order must follow the enumerators: Update 0, Share 1,
    // KeyShare 2. The suffix goes at the very end of the text, so `sql` must not end in a
    // semicolon.
    static const QString suffixes[] = {QStringLiteral(" FOR UPDATE"), QStringLiteral(" FOR SHARE"),
                                       QStringLiteral(" FOR KEY SHARE")};
    const QString locked = sql + suffixes[int(lock)];
    return guard(QStringLiteral("lock"), locked, [&] { return Query(m_engine->query(locked, params), locked); });
}

// A null result means either no row or a NULL in the first column; exists() tells the two apart.
QVariant Database::scalar(const QString& sql, const Params& params)
{
    Query q = query(sql, params);
    if (!q.next())
        return {};
    return q.value(0);
}

bool Database::exists(const QString& sql, const Params& params)
{
    Query q = query(sql, params);
    return q.next();
}

qint64 Database::insert(const QString& table, const Fields& fields)
{
    return guard(QStringLiteral("insert"), table, [&] { return m_engine->insert(table, fields).value_or(0); });
}

// The scope is checked before the depth for the same reason as in queryLocked(). `row` lives on
// the stack and is lent to the engine for this one call.
std::optional<qint64> Database::insertHeld(const QString& table, const Fields& fields, const QString& held, qint64 key)
{
    if (!isOpen())
        throw notOpen(QStringLiteral("insert"), table);
    checkScopes(QStringLiteral("insert"), table);
    if (m_depth == 0)
        throw DbError(QStringLiteral("insert"), QStringLiteral("带锁的写入只能在事务之中"), table);
    const detail::HeldRow row{held, key};
    return guard(QStringLiteral("insert"), table, [&] { return m_engine->insert(table, fields, &row); });
}

qint64 Database::takeNumber(const QString& table)
{
    return guard(QStringLiteral("takeNumber"), table, [&] {
        // m_depth knows only the scopes made here; inTransaction() also catches a transaction
        // begun by a plain BEGIN through execute(). In either, the number could not be committed
        // on its own.
        if (m_depth != 0 || m_engine->inTransaction())
            throw DbError(QStringLiteral("takeNumber"), QStringLiteral("编号只能在事务之外取得"), table);
        return m_engine->takeNumber(table);
    });
}

qint64 Database::statementsPrepared() const { return m_engine ? m_engine->statementsPrepared() : 0; }

qint64 Database::statementsStarted() const { return m_engine ? m_engine->statementsStarted() : 0; }

bool Database::hasTable(const QString& name)
{
    return guard(QStringLiteral("read"), name, [&] { return m_engine->hasTable(name); });
}

QStringList Database::columns(const QString& tableOrView)
{
    return guard(QStringLiteral("read"), tableOrView, [&] { return m_engine->columns(tableOrView); });
}

QString Database::rowKey(const QString& table)
{
    return guard(QStringLiteral("read"), table, [&] { return m_engine->rowKey(table); });
}

bool Database::inTransaction() const { return isOpen() && m_engine->inTransaction(); }

void Database::setBusyTimeout(int milliseconds)
{
    if (isOpen())
        m_engine->setBusyTimeout(milliseconds);
}

void Database::setStatementTimeout(int milliseconds)
{
    if (isOpen())
        m_engine->setStatementTimeout(milliseconds);
}

void Database::setSessionUser(const QString& user)
{
    if (isOpen())
        m_engine->setSessionUser(user);
}

bool Database::takeExclusiveUse() { return isOpen() && m_engine->takeExclusiveUse(); }

void Database::releaseExclusiveUse()
{
    if (isOpen())
        m_engine->releaseExclusiveUse();
}

void Database::setProgressHandler(int instructions, std::function<void()> step)
{
    if (isOpen())
        m_engine->setProgressHandler(instructions, std::move(step));
}

void Database::setLongWorkHandler(int milliseconds, std::function<void()> step)
{
    if (isOpen())
        m_engine->setLongWorkHandler(milliseconds, std::move(step));
}

void Database::exportTo(const QString& targetPath, const QString& password)
{
    if (!isOpen())
        throw notOpen(QStringLiteral("export"));
    m_engine->exportTo(targetPath, password);
}

// An inner quote is doubled so that it cannot end the identifier early: a"b becomes "a""b".
QString Database::quoteIdentifier(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

namespace detail {

namespace {

// Gives the same text as quoteIdentifier(), but a name without a quote is appended directly, with
// no temporary string.
void appendQuoted(QString& out, const QString& name)
{
    if (name.contains(QLatin1Char('"'))) {
        out += Database::quoteIdentifier(name);
        return;
    }
    out += QLatin1Char('"');
    out += name;
    out += QLatin1Char('"');
}

}  // namespace

// INSERT INTO "table" ("a","b") VALUES (?,?), written straight into one text.
InsertStatement insertStatement(const QString& table, const Fields& fields, const HeldRow* held)
{
    InsertStatement statement;
    QString& sql = statement.sql;
    // An estimate only: 60 for the fixed words and about 20 for each field. A longer statement
    // simply makes the string grow.
    sql.reserve(60 + table.size() + fields.size() * 20 + (held ? held->table.size() : 0));
    sql += QLatin1String("INSERT INTO ");
    appendQuoted(sql, table);
    // An empty column list is not valid here, so a row without fields takes the DEFAULT VALUES
    // form. That form has no SELECT to tie to a held row, hence the refusal below.
    if (fields.isEmpty() && !held) {
        sql += QLatin1String(" DEFAULT VALUES");
        return statement;
    }
    if (fields.isEmpty())
        throw DbError(QStringLiteral("insert"), QStringLiteral("没有要写的字段"), table);
    statement.values.reserve(fields.size() + 1);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        sql += i == 0 ? QLatin1String(" (") : QLatin1String(",");
        appendQuoted(sql, fields.at(i).first);
        statement.values << fields.at(i).second;
    }
    // With fields A and B, held table H and key 7 the text becomes INSERT INTO "T" ("A","B")
    // SELECT ?,? FROM "H" WHERE NBBH = ?, bound to A's value, B's value and 7. If H has no row 7,
    // the SELECT yields nothing and no row is added.
    sql += held ? QLatin1String(") SELECT ") : QLatin1String(") VALUES (");
    for (qsizetype i = 0; i < fields.size(); ++i)
        sql += i == 0 ? QLatin1String("?") : QLatin1String(",?");
    if (!held) {
        sql += QLatin1Char(')');
        return statement;
    }
    sql += QLatin1String(" FROM ");
    appendQuoted(sql, held->table);
    sql += QLatin1String(" WHERE NBBH = ?");
    // Bound last because its placeholder stands last in the text.
    statement.values << held->key;
    return statement;
}

}  // namespace detail

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(Database& db, QString table, QString where, Params params, QString orderBy)
    : m_db(&db), m_table(std::move(table))
{
    // All keys are read now, the rows themselves later one at a time. Rows added afterwards do not
    // appear, and one deleted meanwhile is noticed only when it is loaded.
    m_keyColumn = db.rowKey(m_table);
    const QString key = Database::quoteIdentifier(m_keyColumn);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(m_keyColumn == QLatin1String("rowid") ? m_keyColumn : key,
                                                         Database::quoteIdentifier(m_table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // ORDER BY 1 sorts by the first selected column, which is the key. `where` and `orderBy` go
    // into the text as given, so values belong in `params`.
    sql += QStringLiteral(" ORDER BY ") + (orderBy.isEmpty() ? QStringLiteral("1") : orderBy);
    Query q = db.query(sql, params);
    while (q.next())
        m_keys.push_back(q.value(0));
}

void Recordset::moveFirst() { m_pos = 0; m_mode = Mode::None; m_pending.clear(); }

// Stops one past the last key, where eof() is true. An addition or edit not yet written is
// dropped.
void Recordset::moveNext()
{
    if (!eof())
        ++m_pos;
    m_mode = Mode::None;
    m_pending.clear();
}

namespace {
QString keyCondition(const QString& keyColumn)
{
    return (keyColumn == QLatin1String("rowid") ? keyColumn : Database::quoteIdentifier(keyColumn))
        + QStringLiteral(" = ?");
}
}  // namespace

// Keeps the row last read, so several field() calls on one row cost one SELECT. A change made
// elsewhere stays unseen until another row is loaded or m_loadedPos is set back to -1.
void Recordset::loadCurrent() const
{
    if (eof())
        throw DbError(QStringLiteral("read"), QStringLiteral("没有当前记录"), m_table);
    if (m_pos == m_loadedPos)
        return;
    Query q = m_db->query(QStringLiteral("SELECT * FROM %1 WHERE %2")
                              .arg(Database::quoteIdentifier(m_table), keyCondition(m_keyColumn)),
                          {m_keys[size_t(m_pos)]});
    if (!q.next())
        throw DbError(QStringLiteral("read"), QStringLiteral("记录已被删除"), m_table);
    // Cleared only once the new row is found, so a failed read leaves the kept values still
    // matching m_loadedPos.
    m_names.clear();
    m_values.clear();
    for (int i = 0; i < q.columnCount(); ++i) {
        m_names << q.columnName(i);
        m_values << q.value(i);
    }
    m_loadedPos = m_pos;
}

// Values given to set() win over the stored row, so an edit reads back before it is written. While
// adding, a field not yet set reads as null, even if its name is unknown, and never falls through
// to the row at m_pos.
QVariant Recordset::field(const QString& name) const
{
    for (const auto& [n, v] : m_pending) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    if (m_mode == Mode::Add)
        return {};
    loadCurrent();
    int i = -1;
    for (int k = 0; k < m_names.size() && i < 0; ++k) {
        if (m_names.at(k).compare(name, Qt::CaseInsensitive) == 0)
            i = k;
    }
    if (i < 0)
        throw DbError(QStringLiteral("read"), QStringLiteral("找不到字段 %1").arg(name), m_table);
    return m_values.at(i);
}

QString Recordset::text(const QString& name) const { return field(name).toString(); }
qint64 Recordset::integer(const QString& name) const { return detail::integerOf(field(name)); }
Money Recordset::money(const QString& name) const { return detail::moneyOf(field(name)); }

void Recordset::addNew() { m_mode = Mode::Add; m_pending.clear(); }

void Recordset::edit()
{
    if (eof())
        throw DbError(QStringLiteral("edit"), QStringLiteral("没有当前记录"), m_table);
    m_mode = Mode::Edit;
    m_pending.clear();
}

// Names are matched without regard to case so that a column appears once in the statement: setting
// "a" to 1 and then "A" to 2 leaves the single entry "a" with 2.
void Recordset::set(const QString& name, const QVariant& value)
{
    if (m_mode == Mode::None)
        throw DbError(QStringLiteral("set"), QStringLiteral("没有使用 AddNew 或 Edit 操作"), m_table);
    for (auto& [n, v] : m_pending) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    m_pending.append({name, value});
}

// The mode and the pending values are cleared only after the write succeeded, so after a failure
// the caller can correct a value and call again, or cancel. A row added here does not join m_keys:
// the count and the position stay as they were.
qint64 Recordset::update()
{
    qint64 number = 0;
    if (m_mode == Mode::Add) {
        number = m_db->insert(m_table, m_pending);
    } else if (m_mode == Mode::Edit) {
        const QVariant key = m_keys[size_t(m_pos)];
        number = key.toLongLong();
        if (!m_pending.isEmpty()) {
            QStringList sets;
            Params values;
            for (const auto& [n, v] : m_pending) {
                sets << Database::quoteIdentifier(n) + QStringLiteral(" = ?");
                values << v;
            }
            // The key's placeholder comes after those of SET. Fields A = 1 and B = 2 on row 7 give
            // SET "A" = ?,"B" = ? with the values 1, 2, 7.
            values << key;
            m_db->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                              .arg(Database::quoteIdentifier(m_table), sets.join(QLatin1Char(',')),
                                   keyCondition(m_keyColumn)),
                          values);
            // A change of the key itself moves the row.
            for (const auto& [n, v] : m_pending) {
                // With the old key kept, the next loadCurrent() would look for a row that is no
                // longer there and report it deleted.
                if (n.compare(m_keyColumn, Qt::CaseInsensitive) == 0)
                    m_keys[size_t(m_pos)] = v;
            }
        }
        // The kept row holds the values from before the write, so the next field() must read it
        // again.
        m_loadedPos = -1;
    } else {
        throw DbError(QStringLiteral("update"), QStringLiteral("没有使用 AddNew 或 Edit 操作"), m_table);
    }
    m_mode = Mode::None;
    m_pending.clear();
    return number;
}

void Recordset::cancelUpdate() { m_mode = Mode::None; m_pending.clear(); }

void Recordset::remove()
{
    if (eof())
        throw DbError(QStringLiteral("delete"), QStringLiteral("没有当前记录"), m_table);
    m_db->execute(QStringLiteral("DELETE FROM %1 WHERE %2")
                      .arg(Database::quoteIdentifier(m_table), keyCondition(m_keyColumn)),
                  {m_keys[size_t(m_pos)]});
    // Erasing moves the next key into m_pos: with keys 3, 5, 8 at position 1, row 5 goes and
    // position 1 is row 8. As m_pos does not change, m_loadedPos has to be reset, or field() would
    // still answer from row 5.
    m_keys.erase(m_keys.begin() + m_pos);
    m_loadedPos = -1;
    m_mode = Mode::None;
    m_pending.clear();
}

// ---------------------------------------------------------------- Transaction

namespace {
// Level 0 is the BEGIN itself, so the first savepoint is his_level_1. Nested scopes get different
// names because each has its own level.
QString savepointName(int level) { return QStringLiteral("his_level_%1").arg(level); }
}  // namespace

// The depth rises only after the engine has begun. If that throws, no destructor runs for this
// object, and a count already raised would never come down.
Transaction::Transaction(Database& db) : m_db(db)
{
    m_db.guard(QStringLiteral("begin"), {}, [&] {
        m_level = m_db.m_depth;
        if (m_level == 0)
            m_db.m_engine->begin(detail::Engine::Begin::Write);
        else
            m_db.m_engine->savepoint(savepointName(m_level));
    });
    m_epoch = m_db.m_epoch;
    ++m_db.m_depth;
}

Transaction::~Transaction() { rollback(); }

bool Transaction::stale() const { return m_epoch != m_db.m_epoch; }

void Transaction::commit()
{
    // Catches a transaction the engine ended without an error seen here; otherwise a lost
    // transaction would be taken for one that can be committed.
    if (m_counted && !stale() && m_db.m_depth > 0 && m_db.isOpen() && !m_db.m_engine->inTransaction())
        m_db.endScopes();
    if (m_counted && stale()) {
        // Refused until the scope ends: its work is gone.
        m_active = false;
        DbError e(QStringLiteral("commit"), kTransactionEnded, {}, 0, DbError::Cause::Failed,
                  m_db.m_kind == Database::Engine::Server);
        e.m_transactionEnded = true;
        throw e;
    }
    if (!m_active)
        throw DbError(QStringLiteral("commit"), QStringLiteral("事务已经结束"));
    // Only the innermost scope may commit: an outer scope of level 0 with one scope inside sees
    // depth 2, not 1, and is refused.
    if (m_db.m_depth != m_level + 1)
        throw DbError(QStringLiteral("commit"), QStringLiteral("内层事务还没有结束"));
    if (!m_db.isOpen())
        throw notOpen(QStringLiteral("commit"));
    try {
        if (m_level == 0)
            m_db.m_engine->commit();
        else
            m_db.m_engine->release(savepointName(m_level));
    } catch (DbError& e) {
        // If the engine kept the transaction, nothing is counted down and m_active stays true, so
        // the caller can commit again or roll back.
        m_db.noteFailure(e);
        if (stale())
            m_active = false;  // the engine rolled the whole transaction back
        throw;
    }
    m_active = false;
    m_counted = false;
    --m_db.m_depth;
}

// m_counted lets it act once: after a commit or an earlier rollback, the destructor's call returns
// at once.
void Transaction::rollback() noexcept
{
    if (!m_counted)
        return;
    m_counted = false;
    m_active = false;
    if (stale()) {
        --m_db.m_stale;  // the engine has already undone it all
        return;
    }
    // Returns to the depth found when this scope began.
    m_db.m_depth = m_level;
    if (!m_db.isOpen())
        return;
    // Inner scopes still open are undone with this one.
    if (m_level == 0)
        m_db.m_engine->rollback();
    else
        m_db.m_engine->rollbackTo(savepointName(m_level));
}

// ---------------------------------------------------------------- ReadTransaction

ReadTransaction::ReadTransaction(Database& db) : m_db(db)
{
    // Inside an enclosing scope the reads join its transaction. On a closed database or with stale
    // scopes nothing is begun or thrown here; the first read reports the error instead.
    if (m_db.m_depth == 0 && m_db.m_stale == 0 && m_db.isOpen()) {
        m_db.guard(QStringLiteral("begin"), {}, [&] { m_db.m_engine->begin(detail::Engine::Begin::Read); });
        m_began = true;
        m_epoch = m_db.m_epoch;
        ++m_db.m_depth;
    }
}

ReadTransaction::~ReadTransaction()
{
    if (!m_began)
        return;
    if (m_epoch != m_db.m_epoch) {
        --m_db.m_stale;
        return;
    }
    // It began only at depth 0, so that is the depth to return to.
    m_db.m_depth = 0;
    if (!m_db.isOpen())
        return;
    // A destructor must not let an exception out, as that would end the program. The rollback
    // keeps a failed COMMIT from leaving the connection inside the read transaction.
    try {
        m_db.m_engine->commit();
    } catch (...) {
        m_db.m_engine->rollback();
    }
}

}  // namespace his::db
