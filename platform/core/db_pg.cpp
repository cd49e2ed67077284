// The server engine: a PostgreSQL database reached through libpq.
#include "dbengine.h"
#include "settings.h"
#include "statementcache.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <libpq-fe.h>

#include <QRandomGenerator>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace his::db::detail {

QString serverStatement(const QString& sql, int* count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const qsizetype len = sql.size();
    qsizetype i = 0;
    while (i < len) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text, '' inside it.
            const qsizetype start = i++;
            while (i < len) {
                if (sql.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < len && sql.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('"')) {
            const qsizetype start = i++;
            while (i < len) {
                if (sql.at(i) == QLatin1Char('"')) {
                    if (i + 1 < len && sql.at(i + 1) == QLatin1Char('"')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out += QStringView(sql).mid(start, i - start).toString().toLower();
        } else if (c == QLatin1Char('-') && i + 1 < len && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype start = i;
            while (i < len && sql.at(i) != QLatin1Char('\n'))
                ++i;
            out += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('/') && i + 1 < len && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? len : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if ((c == QLatin1Char('L') || c == QLatin1Char('l')) && i + 4 <= len
                   && QStringView(sql).mid(i, 4).compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0
                   && (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_')))
                   && (i + 4 == len || !(sql.at(i + 4).isLetterOrNumber() || sql.at(i + 4) == QLatin1Char('_')))) {
            // The embedded engine's LIKE ignores the case of Latin letters.
            out += QLatin1String("ILIKE");
            i += 4;
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            // A whole word, so that LIKE inside a name stays as it is.
            const qsizetype start = i;
            while (i < len && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_')))
                ++i;
            out += QStringView(sql).mid(start, i - start);
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    if (count)
        *count = n;
    return out;
}

namespace {

// The key of the advisory lock that marks a database in use; the server keeps
// advisory locks per database.
constexpr qint64 kUseLock = 0x4849530001LL;

// Server types the layer reads as numbers (pg_type OIDs).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// The SQLSTATE of a failed result ("" without one).
QByteArray stateOf(const PGresult* r)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

QVariant readValue(const PGresult* r, int row, int col)
{
    if (PQgetisnull(r, row, col))
        return {};
    const char* raw = PQgetvalue(r, row, col);
    const int length = PQgetlength(r, row, col);
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return QVariant::fromValue<qlonglong>(QByteArray::fromRawData(raw, length).toLongLong());
    case kNumeric: {
        const QByteArray text = QByteArray::fromRawData(raw, length);
        bool ok = false;
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return QVariant::fromValue<qlonglong>(whole);
        return text.toDouble();
    }
    case kFloat4:
    case kFloat8:
        return QByteArray::fromRawData(raw, length).toDouble();
    case kBool:
        return QVariant::fromValue<qlonglong>(raw[0] == 't' ? 1 : 0);
    case kBytea: {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(raw), &size);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(raw, length);
    }
}

// Parameters as text the server converts to whatever the statement needs, as
// the embedded engine's loose typing does; bytes travel as bytes.
struct BoundParams {
    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    explicit BoundParams(const Params& params)
    {
        const size_t n = size_t(params.size());
        values.resize(n);
        pointers.resize(n);
        lengths.resize(n);
        formats.resize(n);
        types.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = params.at(qsizetype(i));
            types[i] = 0;
            formats[i] = 0;
            if (!v.isValid() || v.isNull()) {
                pointers[i] = nullptr;
                lengths[i] = 0;
                continue;
            }
            QByteArray& t = values[i];
            if (v.userType() == qMetaTypeId<Money>()) {
                t = QByteArray::number(v.value<Money>().raw());
            } else {
                switch (v.typeId()) {
                case QMetaType::Bool: t = v.toBool() ? "1" : "0"; break;
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort: t = QByteArray::number(v.toLongLong()); break;
                case QMetaType::ULong:
                case QMetaType::ULongLong: t = QByteArray::number(qint64(v.toULongLong())); break;
                case QMetaType::Double:
                case QMetaType::Float: t = QByteArray::number(v.toDouble(), 'g', 17); break;
                case QMetaType::QByteArray:
                    t = v.toByteArray();
                    types[i] = kBytea;
                    formats[i] = 1;
                    break;
                case QMetaType::QDate: t = v.toDate().toString(Qt::ISODate).toUtf8(); break;
                case QMetaType::QDateTime:
                    t = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                    break;
                default: t = v.toString().toUtf8(); break;
                }
            }
            pointers[i] = t.constData();
            lengths[i] = int(t.size());
        }
    }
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

QString conninfoValue(const QString& v)
{
    QString out = v;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

class PgEngine final : public Engine {
public:
    ~PgEngine() override { close(); }

    void open(const QString& address, const QString& password, Database::OpenMode mode)
    {
        m_statements = std::make_unique<StatementCache<QByteArray>>(
            Database::statementCacheCapacity, [this](const QByteArray& name) { deallocate(name); });
        const QUrl url(address, QUrl::StrictMode);
        const QString dbname = url.path().mid(1);
        if (!url.isValid() || url.host().isEmpty() || dbname.isEmpty() || dbname.contains(QLatin1Char('/')))
            throw DbError(QStringLiteral("open"),
                          QStringLiteral("服务器地址 %1 不对，应为 postgresql://主机[:端口]/数据库名").arg(address));
        if (!url.password().isEmpty())
            throw DbError(QStringLiteral("open"), QStringLiteral("服务器地址不能含有密码，密码由数据库密码设置给出"));
        QStringList info;
        info << QStringLiteral("host=") + conninfoValue(url.host());
        if (url.port() > 0)
            info << QStringLiteral("port=%1").arg(url.port());
        info << QStringLiteral("dbname=") + conninfoValue(dbname);
        if (!url.userName().isEmpty())
            info << QStringLiteral("user=") + conninfoValue(url.userName());
        info << QStringLiteral("sslmode=") + (settings::serverTlsRequired() ? QStringLiteral("require")
                                                                            : QStringLiteral("prefer"));
        info << QStringLiteral("connect_timeout=10") << QStringLiteral("client_encoding=UTF8")
             << QStringLiteral("application_name=his");
        const QString base = info.join(QLatin1Char(' '));
        // The database password setting first; without one that the server
        // takes, libpq's own password file.
        m_conn = PQconnectdb((base + QStringLiteral(" password=") + conninfoValue(password)).toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK && PQconnectionUsedPassword(m_conn)) {
            PQfinish(m_conn);
            m_conn = PQconnectdb(base.toUtf8().constData());
        }
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const QString msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            close();
            throw DbError(QStringLiteral("open"), msg);
        }
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        plain(QStringLiteral("SET lock_timeout = 5000; SET DateStyle = ISO; SET standard_conforming_strings = on"));
        // A statement's own savepoint and its release, prepared once per
        // connection (a connection made again prepares them again, as it
        // prepares its kept statements again).
        for (const auto& [name, text] : {std::pair{"his_savepoint", "SAVEPOINT his_statement"},
                                         std::pair{"his_release", "RELEASE SAVEPOINT his_statement"}}) {
            ResultPtr r(PQprepare(m_conn, name, text, 0, nullptr));
            if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
                fail(QStringLiteral("open"), QString::fromLatin1(text), r.get());
        }
        if (mode == Database::OpenMode::ReadOnly)
            plain(QStringLiteral("SET default_transaction_read_only = on"));
        if (mode == Database::OpenMode::Create) {
            const QVariant tables = scalar(QStringLiteral(
                "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = current_schema() AND c.relkind IN ('r','v')"));
            if (tables.toLongLong() != 0)
                throw DbError(QStringLiteral("create"), QStringLiteral("数据库 %1 不是空的").arg(address));
        }
        if (!scalar(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(kUseLock)).toBool())
            throw DbError(QStringLiteral("open"), QStringLiteral("数据库 %1 正在整理或不能访问，请稍后再试。").arg(address),
                          {}, 0, DbError::Cause::Busy, true);
        m_shared = true;
    }

    bool isOpen() const override { return m_conn != nullptr; }

    void close() noexcept override
    {
        // The server ends a connection's prepared statements with it.
        PGconn* conn = m_conn;
        // The use lock is given back at once: the server would let it go only
        // when the connection's process has ended, a moment later.
        if (conn && (m_shared || m_exclusive) && PQstatus(conn) == CONNECTION_OK) {
            if (PQtransactionStatus(conn) != PQTRANS_IDLE)
                PQclear(PQexec(conn, "ROLLBACK"));
            PQclear(PQexec(conn, "SELECT pg_advisory_unlock_all()"));
        }
        m_shared = false;
        m_exclusive = false;
        m_pending.clear();
        m_beginPending = false;
        m_conn = nullptr;
        m_statements.reset();
        m_paramCounts.clear();
        if (conn)
            PQfinish(conn);
        m_columns.clear();
    }

    DbError::Cause causeOf(const QByteArray& state) const
    {
        if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD || state.startsWith("08"))
            return DbError::Cause::ConnectionLost;
        if (state == "55P03")  // lock_not_available: waited past lock_timeout
            return DbError::Cause::Busy;
        if (state == "40P01")
            return DbError::Cause::Deadlock;
        if (state == "40001")
            return DbError::Cause::Serialization;
        return DbError::Cause::Failed;
    }

    [[noreturn]] void fail(const QString& operation, const QString& sql, const PGresult* r) const
    {
        // The server's own sentence, as the embedded engine gives it: without
        // the severity, the context (the function that raised it) and hints.
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        QString msg = primary ? QString::fromUtf8(primary).trimmed() : QString();
        if (msg.isEmpty() && m_conn)
            msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        if (msg.startsWith(QLatin1String("ERROR:")))
            msg = msg.mid(6).trimmed();
        throw DbError(operation, msg, sql, 0, causeOf(stateOf(r)), true);
    }

    // A statement without parameters, or several (the layer's own).
    void plain(const QString& sql)
    {
        ResultPtr r(PQexec(m_conn, withPending(sql.toUtf8()).constData()));
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(QStringLiteral("execute"), sql, r.get());
    }

    qint64 statementsPrepared() const override { return m_prepared; }
    qint64 statementsStarted() const override { return m_started; }

    // Ends a kept statement on the server. In a failed transaction the server
    // takes nothing but its end: the statement then stays until the
    // connection closes.
    void deallocate(const QByteArray& name)
    {
        m_paramCounts.remove(name);
        if (!m_conn || PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            return;
        ResultPtr r(PQexec(m_conn, ("DEALLOCATE " + name).constData()));
    }

    // What one exchange with the server gave: the statement's result, or the
    // first failure; and whether a statement sent to be prepared now stands
    // on the server.
    struct Exchange {
        ResultPtr result;
        ResultPtr failure;
        bool prepared = false;
    };

    // Runs the kept statement `name` with its values, prepared first when
    // `text` is given, and inside a transaction in a savepoint of its own
    // (so that its failure undoes only itself, as on a data file): all of it
    // sent at once and answered in one round trip.
    Exchange exchange(const QByteArray& name, const QByteArray* text, const BoundParams& bound, int n,
                      bool savepoint)
    {
        Exchange out;
        const QList<QByteArray> pending = takePending();
        if (!text && !savepoint && pending.isEmpty()) {
            out.result.reset(PQexecPrepared(m_conn, name.constData(), n, bound.pointers.data(), bound.lengths.data(),
                                            bound.formats.data(), 0));
            const ExecStatusType st = out.result ? PQresultStatus(out.result.get()) : PGRES_FATAL_ERROR;
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                out.failure = std::move(out.result);
            return out;
        }
        if (PQenterPipelineMode(m_conn) != 1) {
            out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
            return out;
        }
        // The commands in the order sent, and which one is the statement.
        enum class Kind { Pending, Savepoint, Prepare, Statement, Release };
        std::vector<Kind> kinds;
        bool sent = true;
        for (const QByteArray& command : pending) {
            kinds.push_back(Kind::Pending);
            sent = sent && PQsendQueryParams(m_conn, command.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        }
        if (savepoint) {
            kinds.push_back(Kind::Savepoint);
            sent = sent && PQsendQueryPrepared(m_conn, "his_savepoint", 0, nullptr, nullptr, nullptr, 0);
        }
        if (text) {
            kinds.push_back(Kind::Prepare);
            sent = sent && PQsendPrepare(m_conn, name.constData(), text->constData(), 0, nullptr);
        }
        kinds.push_back(Kind::Statement);
        sent = sent && PQsendQueryPrepared(m_conn, name.constData(), n, bound.pointers.data(), bound.lengths.data(),
                                           bound.formats.data(), 0);
        if (savepoint) {
            kinds.push_back(Kind::Release);
            sent = sent && PQsendQueryPrepared(m_conn, "his_release", 0, nullptr, nullptr, nullptr, 0);
        }
        sent = sent && PQpipelineSync(m_conn);
        bool savepointSet = false;
        if (sent) {
            for (size_t i = 0; i < kinds.size(); ++i) {
                while (PGresult* raw = PQgetResult(m_conn)) {
                    ResultPtr r(raw);
                    const ExecStatusType st = PQresultStatus(raw);
                    if (st == PGRES_FATAL_ERROR) {
                        if (!out.failure)
                            out.failure = std::move(r);
                    } else if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
                        if (kinds[i] == Kind::Statement)
                            out.result = std::move(r);
                        else if (kinds[i] == Kind::Prepare)
                            out.prepared = true;
                        else if (kinds[i] == Kind::Savepoint)
                            savepointSet = true;
                    }
                }
                if (PQstatus(m_conn) == CONNECTION_BAD)
                    break;
            }
            // The end of the pipeline.
            for (int nulls = 0; nulls < 3 && PQstatus(m_conn) != CONNECTION_BAD;) {
                PGresult* raw = PQgetResult(m_conn);
                if (!raw) {
                    ++nulls;
                    continue;
                }
                const ExecStatusType st = PQresultStatus(raw);
                PQclear(raw);
                if (st == PGRES_PIPELINE_SYNC)
                    break;
            }
        }
        if (PQexitPipelineMode(m_conn) != 1 && PQstatus(m_conn) != CONNECTION_BAD) {
            // Something is still pending: what remains is read and dropped.
            while (PGresult* raw = PQgetResult(m_conn))
                PQclear(raw);
            PQexitPipelineMode(m_conn);
        }
        if (!out.failure && !out.result)
            out.failure.reset(PQmakeEmptyPGresult(m_conn, PGRES_FATAL_ERROR));
        if (out.failure) {
            out.result.reset();
            // The statement's savepoint undoes it; the transaction goes on.
            if (savepointSet && PQstatus(m_conn) == CONNECTION_OK)
                PQclear(PQexec(m_conn, "ROLLBACK TO SAVEPOINT his_statement; RELEASE SAVEPOINT his_statement"));
        }
        return out;
    }

    ResultPtr run(const QString& sql, const Params& params, const char* operation)
    {
        if (!m_conn)
            throw DbError(QString::fromLatin1(operation), QStringLiteral("数据库没有打开"), sql, 0,
                          DbError::Cause::Failed, true);
        ++m_started;
        const bool inside = inTransaction();
        const BoundParams bound(params);
        const int n = int(params.size());
        for (int attempt = 0;; ++attempt) {
            QByteArray name = m_statements ? m_statements->take(sql) : QByteArray();
            QByteArray text;
            int expected = 0;
            if (name.isEmpty()) {
                text = serverStatement(sql, &expected).toUtf8();
                name = "his_" + QByteArray::number(++m_nextName);
                ++m_prepared;
            } else {
                expected = m_paramCounts.value(name);
            }
            const bool fresh = !text.isEmpty();
            if (expected != n) {
                if (!fresh)
                    m_statements->giveBack(sql, name);
                throw DbError(QStringLiteral("bind"),
                              QStringLiteral("参数个数不符: 需要 %1, 给出 %2").arg(expected).arg(n), sql, 0,
                              DbError::Cause::Failed, true);
            }
            Exchange x = exchange(name, fresh ? &text : nullptr, bound, n, inside);
            const bool kept = !fresh || x.prepared;
            if (fresh && x.prepared)
                m_paramCounts.insert(name, expected);
            if (!x.failure) {
                if (m_statements)
                    m_statements->giveBack(sql, name);
                return std::move(x.result);
            }
            const QByteArray state = stateOf(x.failure.get());
            // A statement whose tables have changed since it was prepared may
            // no longer run: it is prepared again ("cached plan must not
            // change result type" is tried again at once).
            if (kept) {
                if (state == "0A000" || state == "26000" || state == "42P01" || state == "42703")
                    deallocate(name);
                else if (m_statements)
                    m_statements->giveBack(sql, name);
            }
            if (state == "0A000" && attempt == 0)
                continue;
            // Alone, a statement refused as a deadlock was undone whole and is
            // simply tried again.
            if (!inside && state == "40P01" && attempt < 3) {
                std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 40)));
                continue;
            }
            fail(QString::fromLatin1(operation), sql, x.failure.get());
        }
    }

    QVariant scalar(const QString& sql, const Params& params = {})
    {
        ResultPtr r = run(sql, params, "read");
        if (PQntuples(r.get()) == 0 || PQnfields(r.get()) == 0)
            return {};
        return readValue(r.get(), 0, 0);
    }

    std::unique_ptr<Cursor> query(const QString& sql, const Params& params) override
    {
        return std::make_unique<PgCursor>(run(sql, params, "read"));
    }

    void execute(const QString& sql, const Params& params) override
    {
        ResultPtr r = run(sql, params, "execute");
        m_changes = QByteArray(PQcmdTuples(r.get())).toInt();
    }

    void executeScript(const QString& sql) override
    {
        if (!m_conn)
            throw DbError(QStringLiteral("script"), QStringLiteral("数据库没有打开"));
        ResultPtr r(PQexec(m_conn, withPending(serverStatement(sql).toUtf8()).constData()));
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
            fail(QStringLiteral("script"), sql.left(200), r.get());
    }

    int rowsAffected() const override { return m_changes; }

    qint64 lastInsertId() override
    {
        try {
            return scalar(QStringLiteral("SELECT lastval()")).toLongLong();
        } catch (const DbError&) {
            return 0;  // no number taken yet on this connection
        }
    }

    const QStringList& cachedColumns(const QString& table)
    {
        const QString key = table.toLower();
        auto it = m_columns.find(key);
        if (it == m_columns.end()) {
            // The layer's own look-up is not one of the caller's statements.
            const qint64 prepared = m_prepared;
            const qint64 started = m_started;
            it = m_columns.insert(key, columns(table));
            m_prepared = prepared;
            m_started = started;
        }
        return *it;
    }

    bool hasNumber(const QString& table)
    {
        return cachedColumns(table).contains(QLatin1String("nbbh"), Qt::CaseInsensitive);
    }

    qint64 insert(const QString& table, const Fields& fields) override
    {
        InsertStatement statement = insertStatement(table, fields);
        const bool numbered = hasNumber(table);
        if (numbered)
            statement.sql += QStringLiteral(" RETURNING nbbh");
        ResultPtr r = run(statement.sql, statement.values, "execute");
        m_changes = QByteArray(PQcmdTuples(r.get())).toInt();
        return numbered && PQntuples(r.get()) > 0 ? readValue(r.get(), 0, 0).toLongLong() : qint64(0);
    }

    qint64 takeNumber(const QString& table) override
    {
        // A sequence never rolls back: the number stays taken whatever
        // becomes of the transaction that uses it.
        if (!hasNumber(table))
            throw DbError(QStringLiteral("takeNumber"), QStringLiteral("表 %1 没有编号").arg(table), table);
        return scalar(QStringLiteral("SELECT nextval(pg_get_serial_sequence(quote_ident(lower(?)), 'nbbh'))"), {table})
            .toLongLong();
    }

    bool hasTable(const QString& name) override
    {
        return scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c "
                                     "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                     "WHERE n.nspname = current_schema() AND c.relkind IN ('r','v','m','p') "
                                     "AND c.relname = lower(?)"),
                      {name})
                   .toLongLong()
            > 0;
    }

    QStringList columns(const QString& tableOrView) override
    {
        ResultPtr r = run(QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a "
                                         "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                                         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                         "WHERE n.nspname = current_schema() AND c.relname = lower(?) "
                                         "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                          {tableOrView}, "read");
        QStringList out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out << QString::fromUtf8(PQgetvalue(r.get(), i, 0));
        return out;
    }

    QString rowKey(const QString& table) override
    {
        if (hasNumber(table))
            return QStringLiteral("nbbh");
        const QVariant key = scalar(
            QStringLiteral("SELECT a.attname FROM pg_catalog.pg_index i "
                           "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                           "JOIN pg_catalog.pg_class c ON c.oid = i.indrelid "
                           "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                           "WHERE n.nspname = current_schema() AND c.relname = lower(?) AND i.indisprimary"),
            {table});
        if (key.isNull())
            throw DbError(QStringLiteral("read"), QStringLiteral("表 %1 没有编号或主键").arg(table), table);
        return key.toString();
    }

    // The layer's own commands that need no answer of their own (a BEGIN,
    // a savepoint, its release) wait for the next statement and go with it
    // in its round trip; a scope in which nothing ran costs nothing.
    QList<QByteArray> takePending()
    {
        m_beginPending = false;
        return std::exchange(m_pending, {});
    }
    QByteArray withPending(const QByteArray& sql)
    {
        QList<QByteArray> commands = takePending();
        if (commands.isEmpty())
            return sql;
        commands << sql;
        return commands.join("; ");
    }

    void begin(Begin kind) override
    {
        // Writes at READ COMMITTED whatever the server's default; reads that
        // belong together see one snapshot, as in the data file.
        m_pending = {kind == Begin::Write ? QByteArray("BEGIN ISOLATION LEVEL READ COMMITTED")
                                          : QByteArray("BEGIN ISOLATION LEVEL REPEATABLE READ")};
        m_beginPending = true;
    }
    void commit() override
    {
        if (m_beginPending) {
            takePending();  // nothing ran in it
            return;
        }
        // A deferred check that fails at COMMIT would end the transaction and
        // lose its work; the data file keeps the transaction open instead, so
        // the caller can mend the cause and commit again. The checks run first
        // inside a savepoint, so that a failing one leaves the work in place.
        const QByteArray sql =
            withPending("SAVEPOINT his_commit; SET CONSTRAINTS ALL IMMEDIATE; RELEASE SAVEPOINT his_commit; COMMIT");
        ResultPtr r(PQexec(m_conn, sql.constData()));
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK) {
            if (PQtransactionStatus(m_conn) == PQTRANS_INERROR)
                rollbackTo(QStringLiteral("his_commit"));
            fail(QStringLiteral("commit"), QString::fromUtf8(sql), r.get());
        }
        // A transaction that had failed is rolled back by COMMIT, with no
        // error of its own.
        if (qstrcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0)
            throw DbError(QStringLiteral("commit"), QStringLiteral("事务已被数据库回滚"), QString::fromUtf8(sql), 0,
                          DbError::Cause::Failed, true);
    }
    void rollback() noexcept override
    {
        const bool begun = !m_beginPending;
        takePending();
        if (begun && m_conn)
            PQclear(PQexec(m_conn, "ROLLBACK"));
    }
    void savepoint(const QString& name) override { m_pending << "SAVEPOINT " + name.toUtf8(); }
    void release(const QString& name) override
    {
        const QByteArray set = "SAVEPOINT " + name.toUtf8();
        if (!m_pending.isEmpty() && m_pending.constLast() == set)
            m_pending.removeLast();  // nothing ran in it
        else
            m_pending << "RELEASE " + set;
    }
    void rollbackTo(const QString& name) noexcept override
    {
        const QByteArray set = "SAVEPOINT " + name.toUtf8();
        const qsizetype at = m_pending.lastIndexOf(set);
        if (at >= 0) {
            m_pending.resize(at);  // never sent: nothing to undo
            return;
        }
        if (m_conn)
            PQclear(PQexec(m_conn, withPending("ROLLBACK TO " + set + "; RELEASE " + set).constData()));
    }
    bool inTransaction() const override
    {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
            return false;
        if (m_beginPending)
            return true;
        const PGTransactionStatusType st = PQtransactionStatus(m_conn);
        return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
    }

    void setBusyTimeout(int milliseconds) override
    {
        // The server's 0 waits for ever; a data file's 0 does not wait.
        const QString set = QStringLiteral("SET lock_timeout = %1").arg(qMax(1, milliseconds));
        plain(inTransaction() ? QStringLiteral("SAVEPOINT his_statement; %1; RELEASE SAVEPOINT his_statement").arg(set)
                              : set);
    }

    bool takeExclusiveUse() override
    {
        if (m_exclusive)
            return true;
        if (m_shared)
            scalar(QStringLiteral("SELECT pg_advisory_unlock_shared(%1)").arg(kUseLock));
        m_shared = false;
        m_exclusive = scalar(QStringLiteral("SELECT pg_try_advisory_lock(%1)").arg(kUseLock)).toBool();
        if (!m_exclusive)
            m_shared = scalar(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(kUseLock)).toBool();
        return m_exclusive;
    }

    void releaseExclusiveUse() override
    {
        if (!m_exclusive)
            return;
        scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kUseLock));
        m_exclusive = false;
        m_shared = scalar(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(kUseLock)).toBool();
    }

    void setProgressHandler(int, std::function<void()>) override {}

    void exportTo(const QString& targetPath, const QString& password) override
    {
        copyServerToFile(*this, targetPath, password);
    }

private:
    PGconn* m_conn = nullptr;
    QList<QByteArray> m_pending;  // commands that go with the next statement
    bool m_beginPending = false;  // m_pending begins the transaction
    int m_changes = 0;
    bool m_shared = false;
    bool m_exclusive = false;
    QHash<QString, QStringList> m_columns;
    std::unique_ptr<StatementCache<QByteArray>> m_statements;
    QHash<QByteArray, int> m_paramCounts;
    qint64 m_nextName = 0;
    qint64 m_prepared = 0;
    qint64 m_started = 0;
};

}  // namespace

std::unique_ptr<Engine> openServer(const QString& address, const QString& password, Database::OpenMode mode)
{
    auto engine = std::make_unique<PgEngine>();
    engine->open(address, password, mode);
    return engine;
}

}  // namespace his::db::detail
