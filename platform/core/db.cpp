#include "db.h"
#include "statementcache.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

namespace his::db {

DbError::DbError(QString operation, QString engineMessage, QString statement, int code, Cause cause)
    : std::runtime_error(engineMessage.toStdString()),
      m_operation(std::move(operation)),
      m_engineMessage(std::move(engineMessage)),
      m_statement(std::move(statement)),
      m_code(code),
      m_cause(cause)
{
}

namespace detail {
void StatementDeleter::operator()(sqlite3_stmt* s) const
{
    if (const auto kept = cache.lock()) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        kept->giveBack(sql, s);
    } else {
        sqlite3_finalize(s);
    }
}
}  // namespace detail

namespace {

// SQLITE_BUSY: another connection held the file's lock past the busy timeout;
// SQLITE_LOCKED: a conflicting lock inside this process. Both also with their
// extended codes (BUSY_SNAPSHOT, LOCKED_SHAREDCACHE...).
DbError::Cause causeOf(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? DbError::Cause::Busy : DbError::Cause::Failed;
}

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

qint64 toInteger(const QVariant& v)
{
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

Money toMoney(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QString)
        return Money::parse(v.toString()).value_or(Money());
    return Money::fromRaw(v.toLongLong());
}

}  // namespace

// ---------------------------------------------------------------- Database

std::unique_ptr<Database> Database::open(const QString& path, const QString& password, OpenMode mode)
{
    const QFileInfo info(path);
    if (mode == OpenMode::Create && info.exists())
        throw DbError(QStringLiteral("create"), QStringLiteral("文件已存在: %1").arg(path));
    if (mode != OpenMode::Create && !info.isFile())
        throw DbError(QStringLiteral("open"), QStringLiteral("找不到文件 %1").arg(path));

    std::unique_ptr<Database> db(new Database);
    db->m_path = info.absoluteFilePath();
    db->m_statements = std::make_shared<detail::SqliteStatementCache>(
        statementCacheCapacity, [](sqlite3_stmt* s) { sqlite3_finalize(s); });
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    QByteArray file = db->m_path.toUtf8();
    if (mode == OpenMode::ReadOnly && !QFileInfo::exists(db->m_path + QStringLiteral("-wal"))
        && !QFileInfo::exists(db->m_path + QStringLiteral("-shm"))) {
        // No program has the file open: read it as it lies on disk. A plain
        // read-only open would still make the side files and leave them.
        file = "file:" + QUrl::toPercentEncoding(db->m_path, "/") + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(file.constData(), &db->m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db->m_db ? db->lastMessage() : QString::fromUtf8(sqlite3_errstr(rc));
        db->close();
        throw DbError(QStringLiteral("open"), msg, {}, rc);
    }
    sqlite3_extended_result_codes(db->m_db, 1);
    const QByteArray key = password.toUtf8();
    rc = sqlite3_key(db->m_db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        db->fail(QStringLiteral("key"), {}, rc);
    try {
        db->execute(QStringLiteral("PRAGMA cipher_page_size = 4096"));
        // Reading the schema proves the key: a wrong password or a file that is
        // no database fails here.
        db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        sqlite3_busy_timeout(db->m_db, 5000);
        db->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (mode != OpenMode::ReadOnly) {
            db->scalar(QStringLiteral("PRAGMA journal_mode = WAL"));
            db->execute(QStringLiteral("PRAGMA synchronous = FULL"));
        }
    } catch (...) {
        db->close();
        throw;
    }
    return db;
}

Database::~Database() { close(); }

void Database::close() noexcept
{
    if (!m_db)
        return;
    // Statements still being read are ended by their readers.
    m_statements.reset();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_depth = 0;
}

QString Database::lastMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("数据库没有打开");
}

void Database::fail(const QString& operation, const QString& sql, int rc) const
{
    throw DbError(operation, lastMessage(), sql, rc, causeOf(rc));
}

detail::StatementPtr Database::prepare(const QString& sql, const Params& params)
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
    detail::StatementPtr stmt(raw, detail::StatementDeleter{m_statements, sql});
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

void Database::execute(const QString& sql, const Params& params)
{
    detail::StatementPtr stmt = prepare(sql, params);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("execute"), sql, rc);
}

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

int Database::rowsAffected() const { return m_db ? sqlite3_changes(m_db) : 0; }

qint64 Database::lastInsertId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

Query Database::query(const QString& sql, const Params& params)
{
    return Query(this, prepare(sql, params), sql);
}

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
    QStringList names;
    QStringList marks;
    Params values;
    for (const auto& [name, value] : fields) {
        names << quoteIdentifier(name);
        marks << QStringLiteral("?");
        values << value;
    }
    const QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table))
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(quoteIdentifier(table), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    execute(sql, values);
    return lastInsertId();
}

qint64 Database::takeNumber(const QString& table)
{
    if (m_depth != 0)
        throw DbError(QStringLiteral("takeNumber"), QStringLiteral("编号只能在事务之外取得"), table);
    // The engine's own counter of the AUTOINCREMENT key, moved on past both
    // itself and the highest number in the table (rows added with their own
    // number leave it behind).
    Transaction t(*this);
    const qint64 counted =
        scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table}).toLongLong();
    const qint64 highest = scalar(QStringLiteral("SELECT max(NBBH) FROM %1").arg(quoteIdentifier(table))).toLongLong();
    const qint64 number = std::max(counted, highest) + 1;
    execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"), {number, table});
    if (rowsAffected() == 0)
        execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, number});
    t.commit();
    return number;
}

bool Database::hasTable(const QString& name)
{
    return exists(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"),
                  {name});
}

QStringList Database::columns(const QString& tableOrView)
{
    QStringList out;
    Query q = query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(tableOrView)));
    while (q.next())
        out << q.text(QStringLiteral("name"));
    return out;
}

void Database::exportTo(const QString& targetPath, const QString& password)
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
        execute(QStringLiteral("PRAGMA his_export.cipher_page_size = 4096"));
        scalar(QStringLiteral("SELECT sqlcipher_export('his_export')"));
    } catch (...) {
        tryExecute(QStringLiteral("DETACH DATABASE his_export"));
        throw;
    }
    execute(QStringLiteral("DETACH DATABASE his_export"));
}

QString Database::quoteIdentifier(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// ---------------------------------------------------------------- Query

Query::Query(Database* db, detail::StatementPtr stmt, QString sql)
    : m_db(db), m_stmt(std::move(stmt)), m_sql(std::move(sql))
{
}

Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;
Query::~Query() = default;

bool Query::next()
{
    if (m_done || !m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) {
        m_atRow = true;
        return true;
    }
    m_atRow = false;
    m_done = true;
    if (rc != SQLITE_DONE)
        m_db->fail(QStringLiteral("read"), m_sql, rc);
    return false;
}

int Query::columnCount() const { return sqlite3_column_count(m_stmt.get()); }

QString Query::columnName(int i) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt.get(), i));
}

int Query::columnIndex(const QString& name) const
{
    if (m_columnNames.isEmpty()) {
        const int n = columnCount();
        for (int i = 0; i < n; ++i)
            m_columnNames << columnName(i).toLower();
    }
    return int(m_columnNames.indexOf(name.toLower()));
}

int Query::requireColumn(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("read"), QStringLiteral("找不到字段 %1").arg(name), m_sql);
    return i;
}

QVariant Query::value(int i) const
{
    if (!m_atRow)
        throw DbError(QStringLiteral("read"), QStringLiteral("没有当前记录"), m_sql);
    return columnValue(m_stmt.get(), i);
}

QVariant Query::value(const QString& name) const { return value(requireColumn(name)); }
QString Query::text(const QString& name) const { return value(name).toString(); }
qint64 Query::integer(const QString& name) const { return toInteger(value(name)); }
double Query::real(const QString& name) const { return value(name).toDouble(); }
Money Query::money(const QString& name) const { return toMoney(value(name)); }

// ---------------------------------------------------------------- Recordset

Recordset::Recordset(Database& db, QString table, QString where, Params params, QString orderBy)
    : m_db(&db), m_table(std::move(table))
{
    QString sql = QStringLiteral("SELECT rowid FROM %1").arg(Database::quoteIdentifier(m_table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + (orderBy.isEmpty() ? QStringLiteral("rowid") : orderBy);
    Query q = db.query(sql, params);
    while (q.next())
        m_rowids.push_back(q.value(0).toLongLong());
}

void Recordset::moveFirst() { m_pos = 0; m_mode = Mode::None; m_pending.clear(); }

void Recordset::moveNext()
{
    if (!eof())
        ++m_pos;
    m_mode = Mode::None;
    m_pending.clear();
}

void Recordset::loadCurrent() const
{
    if (eof())
        throw DbError(QStringLiteral("read"), QStringLiteral("没有当前记录"), m_table);
    const qint64 rowid = m_rowids[size_t(m_pos)];
    if (rowid == m_loadedRowid)
        return;
    Query q = m_db->query(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(Database::quoteIdentifier(m_table)),
                          {rowid});
    if (!q.next())
        throw DbError(QStringLiteral("read"), QStringLiteral("记录已被删除"), m_table);
    m_names.clear();
    m_values.clear();
    for (int i = 0; i < q.columnCount(); ++i) {
        m_names << q.columnName(i);
        m_values << q.value(i);
    }
    m_loadedRowid = rowid;
}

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
qint64 Recordset::integer(const QString& name) const { return toInteger(field(name)); }
Money Recordset::money(const QString& name) const { return toMoney(field(name)); }

void Recordset::addNew() { m_mode = Mode::Add; m_pending.clear(); }

void Recordset::edit()
{
    if (eof())
        throw DbError(QStringLiteral("edit"), QStringLiteral("没有当前记录"), m_table);
    m_mode = Mode::Edit;
    m_pending.clear();
}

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

qint64 Recordset::update()
{
    qint64 rowid = 0;
    if (m_mode == Mode::Add) {
        rowid = m_db->insert(m_table, m_pending);
    } else if (m_mode == Mode::Edit) {
        rowid = m_rowids[size_t(m_pos)];
        if (!m_pending.isEmpty()) {
            QStringList sets;
            Params values;
            for (const auto& [n, v] : m_pending) {
                sets << Database::quoteIdentifier(n) + QStringLiteral(" = ?");
                values << v;
            }
            values << rowid;
            m_db->execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                              .arg(Database::quoteIdentifier(m_table), sets.join(QLatin1Char(','))),
                          values);
        }
        m_loadedRowid = -1;
    } else {
        throw DbError(QStringLiteral("update"), QStringLiteral("没有使用 AddNew 或 Edit 操作"), m_table);
    }
    m_mode = Mode::None;
    m_pending.clear();
    return rowid;
}

void Recordset::cancelUpdate() { m_mode = Mode::None; m_pending.clear(); }

void Recordset::remove()
{
    if (eof())
        throw DbError(QStringLiteral("delete"), QStringLiteral("没有当前记录"), m_table);
    m_db->execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Database::quoteIdentifier(m_table)),
                  {m_rowids[size_t(m_pos)]});
    m_rowids.erase(m_rowids.begin() + m_pos);
    m_loadedRowid = -1;
    m_mode = Mode::None;
    m_pending.clear();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db), m_level(db.m_depth)
{
    if (m_level == 0)
        m_db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_db.execute(QStringLiteral("SAVEPOINT his_level_%1").arg(m_level));
    ++m_db.m_depth;
}

Transaction::~Transaction() { rollback(); }

void Transaction::commit()
{
    if (!m_active)
        throw DbError(QStringLiteral("commit"), QStringLiteral("事务已经结束"));
    if (m_db.m_depth != m_level + 1)
        throw DbError(QStringLiteral("commit"), QStringLiteral("内层事务还没有结束"));
    if (m_level == 0)
        m_db.execute(QStringLiteral("COMMIT"));
    else
        m_db.execute(QStringLiteral("RELEASE SAVEPOINT his_level_%1").arg(m_level));
    m_active = false;
    --m_db.m_depth;
}

void Transaction::rollback() noexcept
{
    if (!m_active)
        return;
    m_active = false;
    if (!m_db.isOpen())
        return;
    // Inner scopes still open are undone with this one.
    if (m_level == 0) {
        m_db.tryExecute(QStringLiteral("ROLLBACK"));
    } else {
        m_db.tryExecute(QStringLiteral("ROLLBACK TO SAVEPOINT his_level_%1").arg(m_level));
        m_db.tryExecute(QStringLiteral("RELEASE SAVEPOINT his_level_%1").arg(m_level));
    }
    m_db.m_depth = m_level;
}

// ---------------------------------------------------------------- ReadTransaction

ReadTransaction::ReadTransaction(Database& db) : m_db(db)
{
    if (m_db.m_depth == 0 && m_db.isOpen()) {
        m_db.execute(QStringLiteral("BEGIN"));
        m_began = true;
        ++m_db.m_depth;
    }
}

ReadTransaction::~ReadTransaction()
{
    if (!m_began)
        return;
    m_db.m_depth = 0;
    if (m_db.isOpen() && !m_db.tryExecute(QStringLiteral("COMMIT")))
        m_db.tryExecute(QStringLiteral("ROLLBACK"));
}

}  // namespace his::db
