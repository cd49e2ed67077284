// Several desks saving outpatient prescriptions at once on one server
// database: N clients (1, 4, 16), each on a connection of its own, doing the
// prescription road's statements (a patient and a prescription, three drug
// lines, a fee, the payment, the save's stock taken in drug number order,
// the commit), through the database layer and, in the same run, the same
// statements straight through libpq (prepared once, no savepoints). Two drug
// mixes: popular (20 drugs, the first with little stock, so that it runs out
// during the run) and wide (500 drugs); with and without a think time per
// line (the clerk choosing the next drug, inside the prescription's
// transaction, as at the desks).
//
//   HIS_TEST_SERVER=postgresql://his@127.0.0.1:PORT/postgres bench_load [--seconds=S] [--think=MS]
//
// (scripts/test-server.sh's server, or scripts/server.sh with NO_DATABASE=1;
// the database password setting is the server's.) Each case runs for S
// seconds (3 by default; 6 with a think time), the best of N runs
// (--repeat, 1 by default), and at most 2000 prescriptions
// per client, in a database of its own that is dropped afterwards. Prints,
// per case: prescriptions saved per second, those that ran to their end
// (saved, or refused short at the save) per second, the median and 95th percentile
// of a save's time at the desk (the think times left out), and the
// refusals by cause, and the CPU time a prescription cost the client and
// its server process (from /proc, so on this machine only; the figures that
// a loaded machine disturbs least). Fails (exit 1) when a case saved nothing, when a
// refusal other than a short stock happened (a deadlock, a busy row, any
// error), when a short stock was refused while enough was there, or when
// the stock does not add up to what the saved prescriptions took. Only
// addresses of this machine are accepted.

#include "db.h"
#include "programfolder.h"
#include "settings.h"
#include "stock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <libpq-fe.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace his;

namespace {

constexpr int kPopularDrugs = 20;
constexpr int kWideDrugs = 500;
constexpr qint64 kScarceStock = 120;   // drug 1 of the popular mix
constexpr qint64 kPlentyStock = 100000000;
constexpr int kMaxPerClient = 2000;

enum class Refusal { ShortStock, Busy, Deadlock, Serialization, ConnectionLost, Failed };
const char* const kRefusalNames[] = {"short stock", "busy", "deadlock", "serialisation", "connection lost", "other"};

struct Line {
    qint64 drug;
    qint64 quantity;
};

// One prescription's choices, made before it starts.
struct Order {
    qint64 patientAge;
    std::vector<Line> lines;  // 3 distinct drugs
    qint64 fee;
};

Order makeOrder(QRandomGenerator& random, bool popular)
{
    Order o;
    o.patientAge = random.bounded(1, 90);
    const int drugs = popular ? kPopularDrugs : kWideDrugs;
    while (o.lines.size() < 3) {
        // The popular mix favours its first drugs (the scarce one among them).
        const qint64 drug = popular ? qint64(std::min<quint32>(random.bounded(drugs), random.bounded(drugs))) + 1
                                    : qint64(random.bounded(drugs)) + 1;
        if (std::none_of(o.lines.begin(), o.lines.end(), [&](const Line& l) { return l.drug == drug; }))
            o.lines.push_back({drug, qint64(random.bounded(1, 4))});
    }
    o.fee = 50000;  // 5 yuan
    return o;
}

// CPU seconds a process of this machine has used (a server connection's own
// process), from /proc; 0 where it cannot be read.
double processCpu(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The fields after the command's closing parenthesis: state is the 3rd,
    // utime the 14th, stime the 15th of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double threadCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Outcome {
    bool saved = false;
    Refusal refusal = Refusal::Failed;
    qint64 shortDrug = 0;
    QString message;
};

// ---------------------------------------------------------------- through the layer

class LayerDesk {
public:
    explicit LayerDesk(const QString& address) : m_db(db::Database::open(address, settings::databasePassword())) {}
    qint64 serverPid() { return m_db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }

    Outcome save(const Order& o, int thinkMs)
    {
        Outcome out;
        try {
            db::Database& db = *m_db;
            const qint64 cf = db.takeNumber(QStringLiteral("M_CF"));
            db::Transaction t(db);
            const qint64 patient = db.insert(QStringLiteral("M_BYB"), {{QStringLiteral("BYXM"), QStringLiteral("病人")},
                                                                       {QStringLiteral("BYXB"), 1},
                                                                       {QStringLiteral("BYNL"), o.patientAge}});
            const int nf = db.scalar(QStringLiteral("SELECT NF FROM sys_NYB LIMIT 1")).toInt();
            const int yf = db.scalar(QStringLiteral("SELECT YF FROM sys_NYB LIMIT 1")).toInt();
            const int rf = db.scalar(QStringLiteral("SELECT RF FROM sys_NYB LIMIT 1")).toInt();
            db.insert(QStringLiteral("M_CF"), {{QStringLiteral("NBBH"), cf},
                                               {QStringLiteral("BY_NBBH"), patient},
                                               {QStringLiteral("KSXX_NBBH"), 1},
                                               {QStringLiteral("YSXX_NBBH"), 1},
                                               {QStringLiteral("SKFS"), 0},
                                               {QStringLiteral("SFJE"), 0},
                                               {QStringLiteral("RQ"), QStringLiteral("2003-05-01")},
                                               {QStringLiteral("NF"), nf},
                                               {QStringLiteral("YF"), yf},
                                               {QStringLiteral("RF"), rf},
                                               {QStringLiteral("YH_NBBH"), 1}});
            stock::Lines taken;
            for (const Line& l : o.lines) {
                think(thinkMs);
                // The drug dialog's add: the line, and the sheet's reset.
                db::Transaction step(db);
                if (db.exists(QStringLiteral("SELECT 1 FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = ?"),
                              {cf, l.drug}))
                    throw db::DbError(QStringLiteral("line"), QStringLiteral("该处方已有此种药品！"));
                stock::holdDrug(db, l.drug);
                db.insert(QStringLiteral("M_CF_YPZLB"), {{QStringLiteral("CF_NBBH"), cf},
                                                         {QStringLiteral("YPZL_NBBH"), l.drug},
                                                         {QStringLiteral("YPSL"), l.quantity},
                                                         {QStringLiteral("YPJE"), l.quantity * 123500}});
                db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
                step.commit();
                taken.append({l.drug, l.quantity});
            }
            think(thinkMs);
            {
                db::Transaction step(db);
                if (db.exists(QStringLiteral("SELECT 1 FROM M_CF_JFXMB WHERE CF_NBBH = ? AND MZJFXM_NBBH = ?"), {cf, 1}))
                    throw db::DbError(QStringLiteral("fee"), QStringLiteral("已有此项费用发生！"));
                db.insert(QStringLiteral("M_CF_JFXMB"), {{QStringLiteral("CF_NBBH"), cf},
                                                         {QStringLiteral("MZJFXM_NBBH"), 1},
                                                         {QStringLiteral("JE"), o.fee}});
                db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
                step.commit();
            }
            // The payment window: the amount due, then paid in cash.
            const qint64 drugs = db.scalar(QStringLiteral("SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = ?"), {cf}).toLongLong();
            const qint64 fees = db.scalar(QStringLiteral("SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = ?"), {cf}).toLongLong();
            db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 1, SFJE = ? WHERE NBBH = ?"), {drugs + fees, cf});
            // The save: paid?, the stock taken, the commit.
            if (db.scalar(QStringLiteral("SELECT SKFS FROM M_CF WHERE NBBH = ?"), {cf}).toInt() == 0)
                throw db::DbError(QStringLiteral("save"), QStringLiteral("请收款后再保存！"));
            stock::take(db, taken);
            t.commit();
            out.saved = true;
        } catch (const stock::ShortStock& e) {
            out.refusal = Refusal::ShortStock;
            out.shortDrug = e.drug();
            out.message = e.message();
        } catch (const db::DbError& e) {
            using Cause = db::DbError::Cause;
            switch (e.cause()) {
            case Cause::Busy: out.refusal = Refusal::Busy; break;
            case Cause::Deadlock: out.refusal = Refusal::Deadlock; break;
            case Cause::Serialization: out.refusal = Refusal::Serialization; break;
            case Cause::ConnectionLost: out.refusal = Refusal::ConnectionLost; break;
            case Cause::Failed: out.refusal = Refusal::Failed; break;
            }
            out.message = e.engineMessage();
        }
        return out;
    }

    qint64 stockOf(qint64 drug)
    {
        return m_db->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {drug}).toLongLong();
    }

    static void think(int ms)
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

private:
    std::unique_ptr<db::Database> m_db;
};

// ---------------------------------------------------------------- straight through libpq

class BareDesk {
public:
    explicit BareDesk(const QString& address)
    {
        const QUrl url(address);
        const QByteArray host = url.host().toUtf8(), dbname = url.path().mid(1).toUtf8(),
                         user = url.userName().toUtf8(), port = QByteArray::number(url.port(5432)),
                         pw = settings::databasePassword().toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
        const char* values[] = {host.constData(), port.constData(), dbname.constData(),
                                user.isEmpty() ? nullptr : user.constData(), pw.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(m_conn));
        PQclear(PQexec(m_conn, "SET lock_timeout = 5000"));
        // The statements of the road, in the server's words, prepared once.
        const char* const statements[] = {
            /* 0 */ "SELECT nextval(pg_get_serial_sequence('m_cf', 'nbbh'))",
            /* 1 */ "INSERT INTO M_BYB (BYXM, BYXB, BYNL) VALUES ($1, $2, $3) RETURNING nbbh",
            /* 2 */ "SELECT NF FROM sys_NYB LIMIT 1",
            /* 3 */ "SELECT YF FROM sys_NYB LIMIT 1",
            /* 4 */ "SELECT RF FROM sys_NYB LIMIT 1",
            /* 5 */ "INSERT INTO M_CF (NBBH, BY_NBBH, KSXX_NBBH, YSXX_NBBH, SKFS, SFJE, RQ, NF, YF, RF, YH_NBBH) "
                    "VALUES ($1, $2, 1, 1, 0, 0, '2003-05-01', $3, $4, $5, 1) RETURNING nbbh",
            /* 6 */ "SELECT 1 FROM M_CF_YPZLB WHERE CF_NBBH = $1 AND YPZL_NBBH = $2",
            /* 7 */ "SELECT NBBH FROM K_YPZLB WHERE NBBH = $1 FOR KEY SHARE",
            /* 8 */ "INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES ($1, $2, $3, $4) RETURNING nbbh",
            /* 9 */ "UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = $1",
            /* 10 */ "SELECT 1 FROM M_CF_JFXMB WHERE CF_NBBH = $1 AND MZJFXM_NBBH = $2",
            /* 11 */ "INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES ($1, $2, $3) RETURNING nbbh",
            /* 12 */ "SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = $1",
            /* 13 */ "SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = $1",
            /* 14 */ "UPDATE M_CF SET SKFS = 1, SFJE = $1 WHERE NBBH = $2",
            /* 15 */ "SELECT SKFS FROM M_CF WHERE NBBH = $1",
            /* 16 */ "UPDATE K_KCB SET YPSL = YPSL - $1 WHERE YPZL_NBBH = $2 AND YPSL >= $3",
            /* 17 */ "SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = $1",
        };
        for (size_t i = 0; i < std::size(statements); ++i) {
            const QByteArray name = "s" + QByteArray::number(qulonglong(i));
            PGresult* r = PQprepare(m_conn, name.constData(), statements[i], 0, nullptr);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                throw std::runtime_error(PQresultErrorMessage(r));
            PQclear(r);
        }
    }
    ~BareDesk() { PQfinish(m_conn); }
    qint64 serverPid() const { return PQbackendPID(m_conn); }

    Outcome save(const Order& o, int thinkMs)
    {
        Outcome out;
        try {
            const qint64 cf = value(0, {});
            plain("BEGIN");
            const qint64 patient = value(1, {"病人", "1", QByteArray::number(o.patientAge)});
            const QByteArray nf = QByteArray::number(value(2, {})), yf = QByteArray::number(value(3, {})),
                             rf = QByteArray::number(value(4, {}));
            const QByteArray number = QByteArray::number(cf);
            value(5, {number, QByteArray::number(patient), nf, yf, rf});
            for (const Line& l : o.lines) {
                LayerDesk::think(thinkMs);
                const QByteArray drug = QByteArray::number(l.drug);
                if (rows(6, {number, drug}) > 0)
                    throw std::runtime_error("duplicate line");
                rows(7, {drug});
                value(8, {number, drug, QByteArray::number(l.quantity), QByteArray::number(l.quantity * 123500)});
                rows(9, {number});
            }
            LayerDesk::think(thinkMs);
            if (rows(10, {number, "1"}) > 0)
                throw std::runtime_error("duplicate fee");
            value(11, {number, "1", QByteArray::number(o.fee)});
            rows(9, {number});
            const qint64 due = value(12, {number}) + value(13, {number});
            rows(14, {QByteArray::number(due), number});
            if (value(15, {number}) == 0)
                throw std::runtime_error("not paid");
            std::vector<Line> sorted = o.lines;
            std::sort(sorted.begin(), sorted.end(), [](const Line& a, const Line& b) { return a.drug < b.drug; });
            for (const Line& l : sorted) {
                const QByteArray q = QByteArray::number(l.quantity), drug = QByteArray::number(l.drug);
                if (rows(16, {q, drug, q}) == 0) {
                    value(17, {drug});
                    plain("ROLLBACK");
                    out.refusal = Refusal::ShortStock;
                    out.shortDrug = l.drug;
                    return out;
                }
            }
            plain("COMMIT");
            out.saved = true;
        } catch (const Failure& f) {
            PQclear(PQexec(m_conn, "ROLLBACK"));
            out.refusal = f.state == "55P03" ? Refusal::Busy
                        : f.state == "40P01" ? Refusal::Deadlock
                        : f.state == "40001" ? Refusal::Serialization
                                             : Refusal::Failed;
            out.message = QString::fromStdString(f.message);
        } catch (const std::exception& e) {
            PQclear(PQexec(m_conn, "ROLLBACK"));
            out.message = QString::fromUtf8(e.what());
        }
        return out;
    }

private:
    struct Failure {
        QByteArray state;
        std::string message;
    };

    PGresult* exec(int statement, const std::vector<QByteArray>& params)
    {
        std::vector<const char*> values;
        for (const QByteArray& p : params)
            values.push_back(p.constData());
        const QByteArray name = "s" + QByteArray::number(statement);
        PGresult* r = PQexecPrepared(m_conn, name.constData(), int(values.size()),
                                     values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            Failure f{state ? QByteArray(state) : QByteArray(), PQresultErrorMessage(r)};
            PQclear(r);
            throw f;
        }
        return r;
    }
    qint64 value(int statement, const std::vector<QByteArray>& params)
    {
        PGresult* r = exec(statement, params);
        const qint64 v = PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : 0;
        PQclear(r);
        return v;
    }
    qint64 rows(int statement, const std::vector<QByteArray>& params)
    {
        PGresult* r = exec(statement, params);
        const qint64 n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : QByteArray(PQcmdTuples(r)).toLongLong();
        PQclear(r);
        return n;
    }
    void plain(const char* sql)
    {
        PGresult* r = PQexec(m_conn, sql);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            Failure f{state ? QByteArray(state) : QByteArray(), PQresultErrorMessage(r)};
            PQclear(r);
            throw f;
        }
        PQclear(r);
    }

    PGconn* m_conn = nullptr;
};

// ---------------------------------------------------------------- the run

struct Case {
    bool layer;
    bool popular;
    int thinkMs;
    int clients;
};

struct Result {
    int saved = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;  // of the saved ones, think times left out
    std::map<Refusal, int> refusals;
    std::map<qint64, qint64> takenByDrug;  // by the saved prescriptions
    double clientCpu = 0;                  // seconds, all clients
    double serverCpu = 0;                  // seconds, all their server processes
    QStringList faults;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

// A database of the case's own, seeded with departments, a doctor, a fee
// item and the drugs with their stock.
void seed(db::Database& db, bool popular)
{
    db.execute(QStringLiteral("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (1, 'nk', '内科')"));
    db.execute(QStringLiteral("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (1, 'zs', '张医生', 1)"));
    db.execute(QStringLiteral("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (1, 'gh', '挂号费')"));
    const int drugs = popular ? kPopularDrugs : kWideDrugs;
    db::Transaction t(db);
    for (int n = 1; n <= drugs; ++n) {
        db.execute(QStringLiteral("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                                  "VALUES (?, ?, ?, 123500, ?, 1, 1, '制药厂')"),
                   {n, QStringLiteral("yp%1").arg(n), QStringLiteral("药品%1").arg(n), QStringLiteral("H%1").arg(n)});
        db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)"),
                   {n, popular && n == 1 ? kScarceStock : kPlentyStock});
    }
    t.commit();
}

Result run(const Case& c, int seconds)
{
    test::ServerDatabase database;
    {
        auto db = db::Database::open(database.address(), settings::databasePassword());
        seed(*db, c.popular);
    }
    Result result;
    std::mutex guard;
    std::atomic<bool> failedToStart{false};
    QElapsedTimer wall;
    wall.start();
    const qint64 deadline = qint64(seconds) * 1000;
    std::vector<std::thread> clients;
    for (int k = 0; k < c.clients; ++k) {
        clients.emplace_back([&, k] {
            QRandomGenerator random(quint32(1000 + k));
            std::unique_ptr<LayerDesk> layer;
            std::unique_ptr<BareDesk> bare;
            try {
                if (c.layer)
                    layer = std::make_unique<LayerDesk>(database.address());
                else
                    bare = std::make_unique<BareDesk>(database.address());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "a client could not connect: %s\n", e.what());
                failedToStart = true;
                return;
            }
            const qint64 pid = layer ? layer->serverPid() : bare->serverPid();
            const double serverStart = processCpu(pid), clientStart = threadCpu();
            for (int i = 0; i < kMaxPerClient && wall.elapsed() < deadline; ++i) {
                const Order o = makeOrder(random, c.popular);
                QElapsedTimer clock;
                clock.start();
                const Outcome out = layer ? layer->save(o, c.thinkMs) : bare->save(o, c.thinkMs);
                const double ms = double(clock.nsecsElapsed()) / 1e6 - double(c.thinkMs) * 4;
                std::lock_guard lock(guard);
                if (out.saved) {
                    ++result.saved;
                    result.latenciesMs.push_back(ms);
                    for (const Line& l : o.lines)
                        result.takenByDrug[l.drug] += l.quantity;
                } else {
                    ++result.refusals[out.refusal];
                    if (out.refusal != Refusal::ShortStock && result.faults.size() < 5)
                        result.faults << QStringLiteral("%1: %2").arg(QString::fromLatin1(kRefusalNames[int(out.refusal)]),
                                                                     out.message);
                    if (out.refusal == Refusal::ShortStock && !(c.popular && out.shortDrug == 1))
                        result.faults << QStringLiteral("short stock of drug %1, which has plenty").arg(out.shortDrug);
                }
            }
            const double client = threadCpu() - clientStart, server = processCpu(pid) - serverStart;
            std::lock_guard lock(guard);
            result.clientCpu += client;
            result.serverCpu += server;
        });
    }
    for (std::thread& t : clients)
        t.join();
    result.seconds = double(wall.elapsed()) / 1000.0;
    if (failedToStart)
        result.faults << QStringLiteral("a client could not connect");
    // The stock adds up to what the saved prescriptions took, never below 0;
    // a drug refused short holds less than a line may ask.
    auto db = db::Database::open(database.address(), settings::databasePassword());
    const int drugs = c.popular ? kPopularDrugs : kWideDrugs;
    for (int n = 1; n <= drugs; ++n) {
        const qint64 start = c.popular && n == 1 ? kScarceStock : kPlentyStock;
        const qint64 left = db->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {n}).toLongLong();
        const qint64 taken = result.takenByDrug.count(n) ? result.takenByDrug[n] : 0;
        if (left != start - taken || left < 0)
            result.faults << QStringLiteral("drug %1: stock %2, expected %3").arg(n).arg(left).arg(start - taken);
        if (c.popular && n == 1 && result.refusals.count(Refusal::ShortStock) && left >= 3)
            // The stock only goes down: a refusal while less than 3 were
            // there leaves less than 3.
            result.faults << QStringLiteral("drug 1 refused short with %1 left").arg(left);
    }
    const qint64 lines = db->scalar(QStringLiteral("SELECT count(*) FROM M_CF_YPZLB")).toLongLong();
    const qint64 saved = db->scalar(QStringLiteral("SELECT count(*) FROM M_CF WHERE SKFS = 1")).toLongLong();
    if (saved != result.saved || lines != 3 * saved || db->scalar(QStringLiteral("SELECT count(*) FROM M_CF")).toLongLong() != saved)
        result.faults << QStringLiteral("saved %1, prescriptions %2, lines %3").arg(result.saved).arg(saved).arg(lines);
    if (result.saved == 0)
        result.faults << QStringLiteral("nothing was saved: the case measured nothing");
    return result;
}

bool localAddress(const QString& address)
{
    const QString host = QUrl(address).host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 3;
    int think = 50;
    int repeat = 1;
    QByteArray onlyMix, onlyClients, onlyThink;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--seconds="))
            seconds = std::clamp(a.mid(10).toInt(), 1, 60);
        else if (a.startsWith("--think="))
            think = std::clamp(a.mid(8).toInt(), 1, 2000);
        else if (a.startsWith("--repeat="))
            repeat = std::clamp(a.mid(9).toInt(), 1, 5);  // the best run of a case counts
        else if (a.startsWith("--mix="))
            onlyMix = a.mid(6);  // popular or wide
        else if (a.startsWith("--clients="))
            onlyClients = a.mid(10);  // 1, 4 or 16
        else if (a.startsWith("--thinking="))
            onlyThink = a.mid(11);  // yes or no
        else {
            std::fprintf(stderr, "usage: bench_load [--seconds=S] [--think=MS] [--repeat=N] [--mix=popular|wide] "
                                 "[--clients=1|4|16] [--thinking=yes|no]\n");
            return 2;
        }
    }
    if (!test::onServer() || !localAddress(test::testServer())) {
        std::fprintf(stderr, "bench_load: HIS_TEST_SERVER must name a server on this machine (127.0.0.1)\n");
        return 2;
    }
    qputenv("HIS_PWHASH_COST", "minimal");
    std::printf("%-6s %-8s %-6s %-7s %8s %9s %9s %9s %9s %9s %9s  %s\n", "road", "mix", "think", "clients", "saved",
                "saved/s", "tried/s", "median", "p95", "client", "server", "refusals");
    bool ok = true;
    std::map<std::tuple<bool, int, int>, std::pair<double, double>> perSecond;  // (popular, think, clients): layer, bare
    for (const bool popular : {true, false}) {
        if (!onlyMix.isEmpty() && onlyMix != (popular ? "popular" : "wide"))
            continue;
        for (const int thinkMs : {0, think}) {
            if (!onlyThink.isEmpty() && onlyThink != (thinkMs > 0 ? "yes" : "no"))
                continue;
            for (const int clients : {1, 4, 16}) {
                if (!onlyClients.isEmpty() && onlyClients.toInt() != clients)
                    continue;
                // The two roads take turns, so that a change in the
                // machine's load meets both.
                Result best[2];
                double rates[2] = {-1, -1};
                QStringList faults[2];
                for (int i = 0; i < repeat; ++i) {
                    for (const bool layer : {false, true}) {
                        Result one = run({layer, popular, thinkMs, clients}, thinkMs > 0 ? seconds * 2 : seconds);
                        int tried = one.saved;
                        for (const auto& [cause, n] : one.refusals)
                            tried += n;
                        faults[layer] << one.faults;
                        if (double(tried) / one.seconds > rates[layer]) {
                            rates[layer] = double(tried) / one.seconds;
                            best[layer] = std::move(one);
                        }
                    }
                }
                for (const bool layer : {false, true}) {
                    Result& r = best[layer];
                    const double rate = rates[layer];
                    r.faults = faults[layer];
                    QStringList refused;
                    for (const auto& [cause, n] : r.refusals)
                        refused << QStringLiteral("%1 %2").arg(QString::fromLatin1(kRefusalNames[int(cause)])).arg(n);
                    const double tried = std::max(1.0, rate * r.seconds);
                    std::printf("%-6s %-8s %-6d %-7d %8d %9.1f %9.1f %7.2fms %7.2fms %7.3fms %7.3fms  %s\n",
                                layer ? "layer" : "bare", popular ? "popular" : "wide", thinkMs, clients, r.saved,
                                double(r.saved) / r.seconds, rate, percentile(r.latenciesMs, 0.5),
                                percentile(r.latenciesMs, 0.95), r.clientCpu * 1000 / tried, r.serverCpu * 1000 / tried,
                                qPrintable(refused.isEmpty() ? QStringLiteral("none") : refused.join(QStringLiteral(", "))));
                    std::fflush(stdout);
                    for (const QString& f : r.faults) {
                        std::printf("  FAULT: %s\n", qPrintable(f));
                        ok = false;
                    }
                    auto& pair = perSecond[{popular, thinkMs, clients}];
                    (layer ? pair.first : pair.second) = rate;
                }
            }
        }
    }
    // Compared by the prescriptions that ran to their end, saved or refused
    // short at the save: when the scarce drug runs out earlier in one run,
    // its saves alone would not compare.
    std::printf("\nbare/layer prescriptions per second (goal: <= 1.3 without a think time, <= 2 with one)\n");
    for (const auto& [key, rates] : perSecond) {
        const auto& [popular, thinkMs, clients] = key;
        const double ratio = rates.first > 0 ? rates.second / rates.first : 0;
        const double goal = thinkMs > 0 ? 2.0 : 1.3;
        std::printf("%-8s think %-4d clients %-3d %5.2f  %s\n", popular ? "popular" : "wide", thinkMs, clients, ratio,
                    ratio <= goal ? "met" : "NOT MET");
    }
    std::printf("\n%s\n", ok ? "no fault: no deadlock, no refusal but a short stock of the scarce drug, stock adds up"
                             : "FAULTS above");
    return ok ? 0 : 1;
}
