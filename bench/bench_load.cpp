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

#include "loaddesks.h"

#include "db.h"
#include "settings.h"
#include "programfolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace his;
using namespace his::bench::load;

namespace {

constexpr qint64 kScarceStock = 120;   // drug 1 of the popular mix
constexpr qint64 kPlentyStock = 100000000;
constexpr int kMaxPerClient = 2000;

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

// One client: prescriptions one after another until the case's time is up,
// each noted in `result`.
void client(const Case& c, const QString& address, int k, qint64 deadline, const QElapsedTimer& wall, Result& result,
            std::mutex& guard, std::atomic<bool>& failedToStart)
{
    QRandomGenerator random(quint32(1000 + k));
    std::unique_ptr<LayerDesk> layer;
    std::unique_ptr<BareDesk> bare;
    try {
        if (c.layer)
            layer = std::make_unique<LayerDesk>(address);
        else
            bare = std::make_unique<BareDesk>(address);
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
    const double clientCpu = threadCpu() - clientStart, serverCpu = processCpu(pid) - serverStart;
    std::lock_guard lock(guard);
    result.clientCpu += clientCpu;
    result.serverCpu += serverCpu;
}

// The stock adds up to what the saved prescriptions took, never below 0; a
// drug refused short holds less than a line may ask; every prescription
// there was saved whole.
void check(const Case& c, const QString& address, Result& result)
{
    auto db = db::Database::open(address, settings::databasePassword());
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
    for (int k = 0; k < c.clients; ++k)
        clients.emplace_back([&, k] { client(c, database.address(), k, deadline, wall, result, guard, failedToStart); });
    for (std::thread& t : clients)
        t.join();
    result.seconds = double(wall.elapsed()) / 1000.0;
    if (failedToStart)
        result.faults << QStringLiteral("a client could not connect");
    check(c, database.address(), result);
    return result;
}

bool localAddress(const QString& address)
{
    const QString host = QUrl(address).host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

struct Options {
    int seconds = 3;
    int think = 50;
    int repeat = 1;
    QByteArray onlyMix, onlyClients, onlyThink;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a.startsWith("--seconds="))
            o.seconds = std::clamp(a.mid(10).toInt(), 1, 60);
        else if (a.startsWith("--think="))
            o.think = std::clamp(a.mid(8).toInt(), 1, 2000);
        else if (a.startsWith("--repeat="))
            o.repeat = std::clamp(a.mid(9).toInt(), 1, 5);  // the best run of a case counts
        else if (a.startsWith("--mix="))
            o.onlyMix = a.mid(6);  // popular or wide
        else if (a.startsWith("--clients="))
            o.onlyClients = a.mid(10);  // 1, 4 or 16
        else if (a.startsWith("--thinking="))
            o.onlyThink = a.mid(11);  // yes or no
        else
            return false;
    }
    return true;
}

// One case on both roads, the roads taking turns so that a change in the
// machine's load meets both; prints the best run of each and returns their
// prescriptions per second (bare, layer); false in `ok` on a fault.
std::pair<double, double> measure(bool popular, int thinkMs, int clients, const Options& options, bool& ok)
{
    Result best[2];
    double rates[2] = {-1, -1};
    QStringList faults[2];
    for (int i = 0; i < options.repeat; ++i) {
        for (const bool layer : {false, true}) {
            Result one = run({layer, popular, thinkMs, clients}, thinkMs > 0 ? options.seconds * 2 : options.seconds);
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
                    double(r.saved) / r.seconds, rate, percentile(r.latenciesMs, 0.5), percentile(r.latenciesMs, 0.95),
                    r.clientCpu * 1000 / tried, r.serverCpu * 1000 / tried,
                    qPrintable(refused.isEmpty() ? QStringLiteral("none") : refused.join(QStringLiteral(", "))));
        std::fflush(stdout);
        for (const QString& f : r.faults) {
            std::printf("  FAULT: %s\n", qPrintable(f));
            ok = false;
        }
    }
    return {rates[0], rates[1]};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_load [--seconds=S] [--think=MS] [--repeat=N] [--mix=popular|wide] "
                             "[--clients=1|4|16] [--thinking=yes|no]\n");
        return 2;
    }
    if (!test::onServer() || !localAddress(test::testServer())) {
        std::fprintf(stderr, "bench_load: HIS_TEST_SERVER must name a server on this machine (127.0.0.1)\n");
        return 2;
    }
    qputenv("HIS_PWHASH_COST", "minimal");
    std::printf("%-6s %-8s %-6s %-7s %8s %9s %9s %9s %9s %9s %9s  %s\n", "road", "mix", "think", "clients", "saved",
                "saved/s", "tried/s", "median", "p95", "client", "server", "refusals");
    bool ok = true;
    std::map<std::tuple<bool, int, int>, std::pair<double, double>> perSecond;  // (popular, think, clients): bare, layer
    for (const bool popular : {true, false}) {
        if (!options.onlyMix.isEmpty() && options.onlyMix != (popular ? "popular" : "wide"))
            continue;
        for (const int thinkMs : {0, options.think}) {
            if (!options.onlyThink.isEmpty() && options.onlyThink != (thinkMs > 0 ? "yes" : "no"))
                continue;
            for (const int clients : {1, 4, 16}) {
                if (options.onlyClients.isEmpty() || options.onlyClients.toInt() == clients)
                    perSecond[{popular, thinkMs, clients}] = measure(popular, thinkMs, clients, options, ok);
            }
        }
    }
    // Compared by the prescriptions that ran to their end, saved or refused
    // short at the save: when the scarce drug runs out earlier in one run,
    // its saves alone would not compare.
    std::printf("\nbare/layer prescriptions per second (goal: <= 1.3 without a think time, <= 2 with one)\n");
    for (const auto& [key, rates] : perSecond) {
        const auto& [popular, thinkMs, clients] = key;
        const double ratio = rates.second > 0 ? rates.first / rates.second : 0;
        const double goal = thinkMs > 0 ? 2.0 : 1.3;
        std::printf("%-8s think %-4d clients %-3d %5.2f  %s\n", popular ? "popular" : "wide", thinkMs, clients, ratio,
                    ratio <= goal ? "met" : "NOT MET");
    }
    std::printf("\n%s\n", ok ? "no fault: no deadlock, no refusal but a short stock of the scarce drug, stock adds up"
                             : "FAULTS above");
    return ok ? 0 : 1;
}
