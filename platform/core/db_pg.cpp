// The server engine: a PostgreSQL database reached through libpq.
#include "dbengine.h"
#include "settings.h"
#include "statementcache.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrl>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace his::db::detail {

namespace {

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

// Ends the connections that the server has not answered in time. A desk
// waits for the server in libpq's own blocking calls; while one waits it is
// watched, and when its time is up its socket is shut down, which ends the
// wait at once with a broken connection. One thread watches every
// connection of the process; it looks once in a while, so that watching a
// statement costs no more than a lock.
class Watchdog {
public:
    static Watchdog& instance()
    {
        static Watchdog* dog = new Watchdog;  // lives as long as the process
        return *dog;
    }

    quint64 watch(int socket, std::chrono::steady_clock::time_point deadline, std::atomic<bool>* fired)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const quint64 id = ++m_next;
        m_watched.emplace(id, Watched{socket, deadline, fired});
        return id;
    }

    void unwatch(quint64 id)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_watched.erase(id);
    }

private:
    struct Watched {
        int socket;
        std::chrono::steady_clock::time_point deadline;
        std::atomic<bool>* fired;
    };

    Watchdog()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = m_watched.begin(); it != m_watched.end();) {
                if (it->second.deadline <= now) {
                    // Still the connection's socket: it is unwatched before
                    // the connection can close it.
                    it->second.fired->store(true);
                    ::shutdown(it->second.socket, SHUT_RDWR);
                    it = m_watched.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    std::mutex m_mutex;
    std::map<quint64, Watched> m_watched;
    quint64 m_next = 0;
};

// Why a connection could not be made, in the clerk's words; libpq's own text
// follows as the detail.
QString connectProblem(const QString& address, const QString& detail)
{
    QString why;
    if (detail.contains(QLatin1String("does not match host name")))
        why = QStringLiteral("数据库服务器的证书不是发给 %1 的，不能确认它就是本系统的数据库服务器，没有连接。");
    else if (detail.contains(QLatin1String("certificate verify failed")))
        why = QStringLiteral("数据库服务器 %1 的证书不是由设置的根证书签发的，不能确认它就是本系统的数据库服务器，没有连接。");
    else if (detail.contains(QLatin1String("root certificate")))
        why = QStringLiteral("不能读取设置的根证书，不能确认数据库服务器 %1 的身份，没有连接。");
    else if (detail.contains(QLatin1String("channel binding")))
        why = QStringLiteral("数据库服务器 %1 没有用通道绑定验证密码，不能确认它的身份，没有连接。");
    else if (detail.contains(QLatin1String("SSL")) && detail.contains(QLatin1String("not support")))
        why = QStringLiteral("数据库服务器 %1 不支持加密连接，而设置要求加密连接，没有连接。");
    else if (detail.contains(QLatin1String("password authentication failed"))
             || detail.contains(QLatin1String("no password supplied")))
        why = QStringLiteral("数据库服务器 %1 不接受数据库密码。");
    else if (detail.contains(QLatin1String("timeout expired")))
        why = QStringLiteral("数据库服务器 %1 在规定的时间内没有回答，没有连接。");
    else if (detail.contains(QLatin1String("does not exist")))
        why = QStringLiteral("数据库服务器上没有数据库 %1。");
    else if (detail.contains(QLatin1String("Connection refused")) || detail.contains(QLatin1String("could not connect"))
             || detail.contains(QLatin1String("could not translate host name")))
        why = QStringLiteral("不能连接数据库服务器 %1：服务器没有运行，或者地址不对。");
    else
        why = QStringLiteral("不能连接数据库服务器 %1。");
    return why.arg(address) + QStringLiteral("\n详细信息：") + detail;
}

class PgEngine final : public Engine {
public:
    ~PgEngine() override { close(); }

    void open(const QString& address, const QString& password, Database::OpenMode mode)
    {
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
        try {
            if (settings::serverTlsRequired()) {
                // Encrypted to the server the root certificate vouches for, by
                // the name the address gives, and the password proven over
                // that very channel: a machine posing as the server is refused
                // before it sees anything of the password.
                const QString root = settings::serverRootCertificate();
                info << QStringLiteral("sslmode=verify-full") << QStringLiteral("sslrootcert=") + conninfoValue(root)
                     << QStringLiteral("channel_binding=require");
            } else {
                info << QStringLiteral("sslmode=prefer");
            }
        } catch (const settings::SettingsError& e) {
            throw DbError(QStringLiteral("open"), e.text());
        }
        // A peer that stops answering is noticed: keepalives on an idle
        // connection, and a bound on data sent and not acknowledged.
        info << QStringLiteral("connect_timeout=10") << QStringLiteral("client_encoding=UTF8")
             << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=10")
             << QStringLiteral("keepalives_interval=5") << QStringLiteral("keepalives_count=3")
             << QStringLiteral("tcp_user_timeout=20000");
        // A desk's statements are short: compiling them (JIT) costs more
        // than it saves, and a parallel plan is worth its workers only for a
        // statistic's large scans, not for a window's list.
        info << QStringLiteral("options=") + conninfoValue(QStringLiteral(
                    "-c jit=off -c parallel_setup_cost=%1 -c DateStyle=ISO -c standard_conforming_strings=on")
                                                              .arg(kParallelSetupCost));
        m_address = address;
        m_info = info.join(QLatin1Char(' '));
        m_password = password;
        m_mode = mode;
        m_program = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
        if (m_program.isEmpty())
            m_program = QStringLiteral("his");
        connect(false);
        m_opened = true;
        if (mode == Database::OpenMode::Create) {
            const QVariant tables = scalar(QStringLiteral(
                "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = current_schema() AND c.relkind IN ('r','v')"));
            if (tables.toLongLong() != 0) {
                close();
                throw DbError(QStringLiteral("create"), QStringLiteral("数据库 %1 不是空的").arg(address));
            }
        }
    }

    bool isOpen() const override { return m_opened; }

    void close() noexcept override
    {
        // The server ends a connection's prepared statements with it.
        PGconn* conn = m_conn;
        // The use lock is given back at once: the server would let it go only
        // when the connection's process has ended, a moment later.
        if (conn && (m_shared || m_exclusive) && PQstatus(conn) == CONNECTION_OK) {
            const Bound bound(*this);
            if (PQtransactionStatus(conn) != PQTRANS_IDLE)
                PQclear(PQexec(conn, "ROLLBACK"));
            if (PQstatus(conn) == CONNECTION_OK)
                PQclear(PQexec(conn, "SELECT pg_advisory_unlock_all()"));
        }
        m_opened = false;
        m_shared = false;
        m_exclusive = false;
        m_open = false;
        m_pending.clear();
        m_beginPending = false;
        dropConnection();
        m_columns.clear();
    }

    void setSessionUser(const QString& user) override
    {
        m_user = user;
        // The name is the clerk's: it goes to the server as a value, never
        // as part of the statement.
        scalar(QStringLiteral("SELECT set_config('application_name', ?, false)"), {applicationName()});
    }

    void setStatementTimeout(int milliseconds) override
    {
        m_statementMs = qMax(0, milliseconds);
        const QString set = QStringLiteral("SET statement_timeout = %1").arg(m_statementMs);
        plain(inTransaction() ? QStringLiteral("SAVEPOINT his_statement; %1; RELEASE SAVEPOINT his_statement").arg(set)
                              : set);
    }

    DbError::Cause causeOf(const QByteArray& state) const
    {
        if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD || state.startsWith("08") || state.startsWith("57P0"))
            return DbError::Cause::ConnectionLost;
        if (state == "55P03")  // lock_not_available: waited past lock_timeout
            return DbError::Cause::Busy;
        if (state == "40P01")
            return DbError::Cause::Deadlock;
        if (state == "40001")
            return DbError::Cause::Serialization;
        return DbError::Cause::Failed;
    }

    [[noreturn]] void fail(const QString& operation, const QString& sql, const PGresult* r)
    {
        // The server's own sentence, as the embedded engine gives it: without
        // the severity, the context (the function that raised it) and hints.
        const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        QString msg = primary ? QString::fromUtf8(primary).trimmed() : QString();
        if (msg.isEmpty() && m_conn)
            msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        if (msg.startsWith(QLatin1String("ERROR:")))
            msg = msg.mid(6).trimmed();
        const QByteArray state = stateOf(r);
        const DbError::Cause cause = causeOf(state);
        if (cause == DbError::Cause::ConnectionLost) {
            // The clerk is told now: the transaction that was open is gone.
            m_open = false;
            msg = (m_timedOut.exchange(false)
                       ? QStringLiteral("数据库服务器 %1 秒没有回答。\n").arg((answerBound() + 999) / 1000)
                       : QString())
                + QStringLiteral("详细信息：") + msg;
        } else if (state == "57014") {
            msg = QStringLiteral("数据库服务器在 %1 秒之内没有做完，已取消。\n详细信息：%2")
                      .arg((m_statementMs + 999) / 1000)
                      .arg(msg);
        }
        throw DbError(operation, msg, sql, 0, cause, true);
    }

    // A statement without parameters, or several (the layer's own).
    void plain(const QString& sql)
    {
        ready(QStringLiteral("execute"), sql);
        ResultPtr r = exec(withPending(sql.toUtf8()));
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(QStringLiteral("execute"), sql, r.get());
    }

    qint64 statementsPrepared() const override { return m_prepared; }
    qint64 statementsStarted() const override { return m_started; }

    // Ends a kept statement on the server. In a failed transaction the server
    // takes nothing but its end: the statement then stays until the
    // connection closes (as it does on a broken connection).
    void deallocate(const QByteArray& name)
    {
        m_paramCounts.remove(name);
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            return;
        exec("DEALLOCATE " + name);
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
        const Bound watched(*this);
        const QList<QByteArray> pending = takePending();
        if (!text && !savepoint && pending.isEmpty()) {
            out.result.reset(PQexecPrepared(m_conn, name.constData(), n, bound.pointers.data(), bound.lengths.data(),
                                            bound.formats.data(), 0));
            const ExecStatusType st = out.result ? PQresultStatus(out.result.get()) : PGRES_FATAL_ERROR;
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                out.failure = std::move(out.result);
            noteTransaction();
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
        noteTransaction();
        return out;
    }


    ResultPtr run(const QString& sql, const Params& params, const char* operation)
    {
        ready(QString::fromLatin1(operation), sql);
        ++m_started;
        const BoundParams bound(params);
        const int n = int(params.size());
        bool madeAgain = false;
        for (int attempt = 0;; ++attempt) {
            const bool inside = inTransaction();
            QByteArray name = m_statements ? m_statements->take(sql) : QByteArray();
            QByteArray text;
            int expected = 0;
            if (name.isEmpty()) {
                text = dialect::statementForServer(sql, &expected).toUtf8();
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
            if (kept && PQstatus(m_conn) == CONNECTION_OK) {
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
            // Alone, a statement the connection broke under is run once more on
            // a connection made again, when nothing of it can have been done:
            // the server said it ended the session (its transaction then rolls
            // back), or the statement only reads. A write whose fate is unknown
            // is not written twice: it fails, and the next statement connects.
            if (!inside && !madeAgain && PQstatus(m_conn) == CONNECTION_BAD && !m_timedOut.load()
                && (state.startsWith("57P0") || onlyReads(sql))) {
                madeAgain = true;
                reconnect(QString::fromLatin1(operation), sql);
                continue;
            }
            fail(QString::fromLatin1(operation), sql, x.failure.get());
        }
    }

    static bool onlyReads(const QString& sql)
    {
        const QString head = sql.trimmed().left(8).toUpper();
        return head.startsWith(QLatin1String("SELECT")) && !sql.contains(QLatin1String("nextval"), Qt::CaseInsensitive)
            && !sql.contains(QLatin1String(" FOR "), Qt::CaseInsensitive);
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
        ready(QStringLiteral("script"), sql.left(200));
        ResultPtr r = exec(withPending(dialect::statementForServer(sql).toUtf8()));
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
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            // The connection broke in the transaction: it is gone.
            m_open = false;
            fail(QStringLiteral("commit"), QString::fromUtf8(sql), nullptr);
        }
        ResultPtr r = exec(sql);
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK) {
            if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_INERROR)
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
        if (begun && m_conn && PQstatus(m_conn) == CONNECTION_OK)
            exec("ROLLBACK");
        m_open = false;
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
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
            exec(withPending("ROLLBACK TO " + set + "; RELEASE " + set));
    }
    bool inTransaction() const override
    {
        // A transaction whose BEGIN has not gone yet has lost nothing to a
        // broken connection: the connection is made again before it goes.
        if (m_beginPending)
            return true;
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
            return false;
        const PGTransactionStatusType st = PQtransactionStatus(m_conn);
        return st == PQTRANS_INTRANS || st == PQTRANS_INERROR || st == PQTRANS_ACTIVE;
    }

    void setBusyTimeout(int milliseconds) override
    {
        // The server's 0 waits for ever; a data file's 0 does not wait.
        m_busyMs = qMax(1, milliseconds);
        const QString set = QStringLiteral("SET lock_timeout = %1").arg(m_busyMs);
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
        // A backup reads whole tables: no bound on its statements.
        const int bound = m_statementMs;
        setStatementTimeout(0);
        try {
            copyServerToFile(*this, targetPath, password);
        } catch (...) {
            try {
                setStatementTimeout(bound);
            } catch (...) {
            }
            throw;
        }
        setStatementTimeout(bound);
    }

private:
    // While one exists, the connection's wait for the server is bounded:
    // when the server has not answered within answerBound() the connection
    // is taken for lost (its socket shut down: the wait ends at once).
    class Bound {
    public:
        explicit Bound(PgEngine& engine) : m_engine(engine)
        {
            const int ms = engine.answerBound();
            if (ms > 0 && engine.m_conn && PQsocket(engine.m_conn) >= 0)
                m_id = Watchdog::instance().watch(
                    PQsocket(engine.m_conn), std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                    &engine.m_timedOut);
        }
        ~Bound()
        {
            if (m_id)
                Watchdog::instance().unwatch(m_id);
        }
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;

    private:
        PgEngine& m_engine;
        quint64 m_id = 0;
    };

    // A statement's bound and a little more: the server cancels a statement
    // that runs too long and says so before this ends the wait.
    int answerBound() const { return m_statementMs > 0 ? m_statementMs + qMax(1000, m_statementMs / 5) : 0; }

    // One exchange without parameters, bounded; its result (the first
    // failure of several statements).
    ResultPtr exec(const QByteArray& sql)
    {
        const Bound bound(*this);
        ResultPtr r(PQexec(m_conn, sql.constData()));
        noteTransaction();
        return r;
    }

    // What the server holds of this connection's transaction, as last seen
    // while the connection stood.
    void noteTransaction()
    {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
            m_open = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    }

    // What pg_stat_activity shows for this desk: its program, the
    // workstation, and the signed-in user once there is one.
    QString applicationName() const
    {
        QString name = m_program + QLatin1Char('@') + QSysInfo::machineHostName();
        if (!m_user.isEmpty())
            name += QLatin1Char(' ') + m_user;
        return name;
    }

    // Before anything goes to the server: a connection that broke is made
    // again when it held no transaction; one that held a transaction fails,
    // once, for that transaction is gone (the layer then refuses the work
    // until its scopes end, and the statement after that connects).
    void ready(const QString& operation, const QString& sql)
    {
        if (!m_opened)
            throw DbError(operation, QStringLiteral("数据库没有打开"), sql, 0, DbError::Cause::Failed, true);
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) {
            if (m_open || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
                return;  // a break shows in the statement's answer
            // Idle: a connection the server has ended (a restart, a backend
            // terminated) has left its last words and its end on the socket.
            for (int i = 0; i < 4 && PQstatus(m_conn) == CONNECTION_OK; ++i) {
                pollfd p{PQsocket(m_conn), POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0 || !PQconsumeInput(m_conn))
                    break;
            }
            if (PQstatus(m_conn) == CONNECTION_OK)
                return;
        }
        if (m_open) {
            m_open = false;
            fail(operation, sql, nullptr);
        }
        reconnect(operation, sql);
    }

    // The connection made again as it was: settings, the statements of the
    // layer, the use lock; the kept statements are prepared again as they
    // run. Commands waiting for the next statement (a BEGIN not yet sent)
    // wait on.
    void reconnect(const QString& operation, const QString& sql)
    {
        const QList<QByteArray> pending = m_pending;
        const bool beginPending = m_beginPending;
        dropConnection();
        m_timedOut = false;
        try {
            connect(true);
        } catch (const DbError& e) {
            dropConnection();
            throw DbError(operation,
                          QStringLiteral("重新连接数据库服务器没有成功。\n") + e.engineMessage(), sql, 0,
                          DbError::Cause::ConnectionLost, true);
        }
        m_pending = pending;
        m_beginPending = beginPending;
    }

    // Forgets the connection and what stood on it.
    void dropConnection() noexcept
    {
        PGconn* conn = std::exchange(m_conn, nullptr);
        m_statements.reset();  // nothing to end: m_conn is gone
        m_paramCounts.clear();
        m_open = false;
        if (conn)
            PQfinish(conn);
    }

    // Connects with the settings of open() and sets the session up.
    void connect(bool again)
    {
        m_statements = std::make_unique<StatementCache<QByteArray>>(
            Database::statementCacheCapacity, [this](const QByteArray& name) { deallocate(name); });
        const QString base = m_info + QStringLiteral(" application_name=") + conninfoValue(applicationName());
        // The database password setting first; without one that the server
        // takes, libpq's own password file.
        m_conn = PQconnectdb((base + QStringLiteral(" password=") + conninfoValue(m_password)).toUtf8().constData());
        if (PQstatus(m_conn) != CONNECTION_OK && PQconnectionUsedPassword(m_conn)) {
            PQfinish(m_conn);
            m_conn = PQconnectdb(base.toUtf8().constData());
        }
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const QString msg = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            dropConnection();
            throw DbError(QStringLiteral("open"), connectProblem(m_address, msg), {}, 0,
                          again ? DbError::Cause::ConnectionLost : DbError::Cause::Failed, true);
        }
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        try {
            plainNow(QStringLiteral("SET lock_timeout = %1; SET statement_timeout = %2").arg(m_busyMs).arg(m_statementMs));
            // A statement's own savepoint and its release, prepared once per
            // connection (a connection made again prepares them again, as it
            // prepares its kept statements again).
            for (const auto& [name, text] : {std::pair{"his_savepoint", "SAVEPOINT his_statement"},
                                             std::pair{"his_release", "RELEASE SAVEPOINT his_statement"}}) {
                const Bound bound(*this);
                ResultPtr r(PQprepare(m_conn, name, text, 0, nullptr));
                if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
                    fail(QStringLiteral("open"), QString::fromLatin1(text), r.get());
            }
            if (m_mode == Database::OpenMode::ReadOnly)
                plainNow(QStringLiteral("SET default_transaction_read_only = on"));
            // The use lock, as it was held.
            const bool exclusive = again && m_exclusive;
            m_shared = m_exclusive = false;
            const bool taken = scalarNow(QStringLiteral("SELECT %1(%2)")
                                             .arg(exclusive ? QStringLiteral("pg_try_advisory_lock")
                                                            : QStringLiteral("pg_try_advisory_lock_shared"))
                                             .arg(kUseLock))
                                   .toBool();
            if (!taken)
                throw DbError(QStringLiteral("open"),
                              QStringLiteral("数据库 %1 正在整理或不能访问，请稍后再试。").arg(m_address), {}, 0,
                              DbError::Cause::Busy, true);
            (exclusive ? m_exclusive : m_shared) = true;
        } catch (...) {
            dropConnection();
            throw;
        }
    }

    // The session's own commands while it is set up (no check of the
    // connection: it has just been made).
    void plainNow(const QString& sql)
    {
        ResultPtr r = exec(sql.toUtf8());
        const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(QStringLiteral("open"), sql, r.get());
    }
    QVariant scalarNow(const QString& sql)
    {
        ResultPtr r = exec(sql.toUtf8());
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            fail(QStringLiteral("open"), sql, r.get());
        return PQntuples(r.get()) > 0 ? readValue(r.get(), 0, 0) : QVariant();
    }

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
