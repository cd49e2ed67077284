// The server engine's connection: made, set up for a desk's session, watched
// while it waits for the server, and made again after a break.
#include "db_pg.h"
#include "settings.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrl>

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include <thread>
#include <utility>

namespace his::db::detail {

namespace pg {

namespace {
// The long-work handler set on this thread, and the engine's connection it
// watches (made again after a break: the one the engine holds then).
struct LongWork {
    PGconn* const* conn = nullptr;
    std::chrono::steady_clock::time_point due;
    std::function<void()> step;
};
thread_local LongWork t_longWork;
}  // namespace

PGresult* awaitResult(PGconn* conn)
{
    LongWork& w = t_longWork;
    while (w.step && *w.conn == conn && PQisBusy(conn)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(w.due - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            const std::function<void()> step = std::move(w.step);
            w = LongWork{};
            try {
                step();
            } catch (...) {
                // What the desk shows meanwhile does not end the statement.
            }
            break;
        }
        pollfd p{PQsocket(conn), POLLIN, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 0 && !PQconsumeInput(conn))
            break;  // the answer tells what failed
    }
    return PQgetResult(conn);
}

PGresult* execPrepared(PGconn* conn, const char* name, int n, const char* const* values, const int* lengths,
                       const int* formats)
{
    if (!t_longWork.step || *t_longWork.conn != conn)
        return PQexecPrepared(conn, name, n, values, lengths, formats, 0);
    if (!PQsendQueryPrepared(conn, name, n, values, lengths, formats, 0))
        return PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);  // with the connection's message
    // As PQexecPrepared: the last result, but a failure over what follows it.
    PGresult* kept = nullptr;
    while (PGresult* r = awaitResult(conn)) {
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
    }
    return kept ? kept : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
}

QString conninfoValue(const QString& v)
{
    QString out = v;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

Watchdog& Watchdog::instance()
{
    static Watchdog* dog = new Watchdog;  // lives as long as the process
    return *dog;
}

quint64 Watchdog::watch(int socket, std::chrono::steady_clock::time_point deadline, std::atomic<bool>* fired)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const quint64 id = ++m_next;
    m_watched.emplace(id, Watched{socket, deadline, fired});
    return id;
}

void Watchdog::unwatch(quint64 id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_watched.erase(id);
}

Watchdog::Watchdog()
{
    std::thread([this] { run(); }).detach();
}

void Watchdog::run()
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

PgEngine::Bound::Bound(PgEngine& engine)
{
    const int ms = engine.answerBound();
    if (ms > 0 && engine.m_conn && PQsocket(engine.m_conn) >= 0)
        m_id = Watchdog::instance().watch(PQsocket(engine.m_conn),
                                          std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                                          &engine.m_timedOut);
}

PgEngine::Bound::~Bound()
{
    if (m_id)
        Watchdog::instance().unwatch(m_id);
}

void PgEngine::open(const QString& address, const QString& password, Database::OpenMode mode)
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
                "-c jit=off -c parallel_setup_cost=%1 -c DateStyle=ISO "
                "-c standard_conforming_strings=on")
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

void PgEngine::close() noexcept
{
    if (t_longWork.conn == &m_conn)
        t_longWork = {};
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
    m_numbered.clear();
}

void PgEngine::setSessionUser(const QString& user)
{
    m_user = user;
    // The name is the clerk's: it goes to the server as a value, never
    // as part of the statement.
    scalar(QStringLiteral("SELECT set_config('application_name', ?, false)"), {applicationName()});
}

void PgEngine::setStatementTimeout(int milliseconds)
{
    m_statementMs = qMax(0, milliseconds);
    const QString set = QStringLiteral("SET statement_timeout = %1").arg(m_statementMs);
    plain(inTransaction() ? QStringLiteral("SAVEPOINT his_statement; %1; RELEASE SAVEPOINT his_statement").arg(set)
                          : set);
}

void PgEngine::setBusyTimeout(int milliseconds)
{
    // The server's 0 waits for ever; a data file's 0 does not wait.
    m_busyMs = qMax(1, milliseconds);
    const QString set = QStringLiteral("SET lock_timeout = %1").arg(m_busyMs);
    plain(inTransaction() ? QStringLiteral("SAVEPOINT his_statement; %1; RELEASE SAVEPOINT his_statement").arg(set)
                          : set);
}

bool PgEngine::takeExclusiveUse()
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

void PgEngine::setLongWorkHandler(int milliseconds, std::function<void()> step)
{
    if (step)
        t_longWork = {&m_conn, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds),
                      std::move(step)};
    else if (t_longWork.conn == &m_conn)
        t_longWork = {};
}

void PgEngine::releaseExclusiveUse()
{
    if (!m_exclusive)
        return;
    scalar(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kUseLock));
    m_exclusive = false;
    m_shared = scalar(QStringLiteral("SELECT pg_try_advisory_lock_shared(%1)").arg(kUseLock)).toBool();
}

void PgEngine::exportTo(const QString& targetPath, const QString& password)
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

// One exchange without parameters, bounded; its result (the first
// failure of several statements).
ResultPtr PgEngine::exec(const QByteArray& sql)
{
    const Bound bound(*this);
    ResultPtr r(PQexec(m_conn, sql.constData()));
    noteTransaction();
    return r;
}

// What the server holds of this connection's transaction, as last seen
// while the connection stood.
void PgEngine::noteTransaction()
{
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        m_open = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

// What pg_stat_activity shows for this desk: its program, the
// workstation, and the signed-in user once there is one.
QString PgEngine::applicationName() const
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
void PgEngine::ready(const QString& operation, const QString& sql)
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
void PgEngine::reconnect(const QString& operation, const QString& sql)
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
void PgEngine::dropConnection() noexcept
{
    PGconn* conn = std::exchange(m_conn, nullptr);
    m_statements.reset();  // nothing to end: m_conn is gone
    m_kept.clear();
    m_open = false;
    if (conn)
        PQfinish(conn);
}

// Connects with the settings of open() and sets the session up.
void PgEngine::connect(bool again)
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
        // A statement's own savepoint (the first of a run, or one after
        // it) and the release of a run, prepared once per connection (a
        // connection made again prepares them again, as it prepares its
        // kept statements again).
        for (const auto& [name, text] : {std::pair{"his_run", "SAVEPOINT his_run"},
                                         std::pair{"his_savepoint", "SAVEPOINT his_statement"},
                                         std::pair{"his_release_run", "RELEASE SAVEPOINT his_run"}}) {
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
void PgEngine::plainNow(const QString& sql)
{
    ResultPtr r = exec(sql.toUtf8());
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        fail(QStringLiteral("open"), sql, r.get());
}

QVariant PgEngine::scalarNow(const QString& sql)
{
    ResultPtr r = exec(sql.toUtf8());
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        fail(QStringLiteral("open"), sql, r.get());
    return PQntuples(r.get()) > 0 ? readValue(r.get(), 0, 0) : QVariant();
}
}  // namespace pg

std::unique_ptr<Engine> openServer(const QString& address, const QString& password, Database::OpenMode mode)
{
    auto engine = std::make_unique<pg::PgEngine>();
    engine->open(address, password, mode);
    return engine;
}

}  // namespace his::db::detail
