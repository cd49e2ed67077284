// The stock statistics (库存统计, every drug) on a data file, filled through
// its real window and beside the bare read of the same grouped statements
// by the database layer in the same run. Goal: within 3 times the bare
// read. (Drug sales and income: bench_sales.) Run offscreen (the default
// here) on a generated data file:
//
//   bench_stats --file=PATH [--password=PW] [--plans] [--only=stock]
//               [--iterations=N (3)] [benchmark flags]
//
// PATH may be a server database (postgresql://host[:port]/dbname, loaded by
// his_loadserver); there the bare reads go straight through libpq.
//
// The password defaults to the database password setting. --plans prints the engine's
// EXPLAIN QUERY PLAN of each statement first, and how long the engine takes
// to its first row.
//
// A run that measured something else fails and prints why instead of the
// figures: a window showed a message (a missing template, a refusal), a
// window showed no rows where its bare read has rows, or the rows and sums a
// window shows differ from those its bare reads give (the stock statistics:
// one row per drug, the stock of every drug as K_KCB holds it).

#include "barepq.h"
#include "db.h"
#include "decimal.h"
#include "driver.h"
#include "modules.h"
#include "period.h"
#include "registry.h"
#include "resultsheet.h"
#include "settings.h"
#include "sheetsums.h"
#include "sheetgrid.h"
#include "stockwalk.h"
#include "testsupport.h"
#include "widgets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

using namespace his;

namespace {

db::Database* g_db = nullptr;
test::MessageRecorder* g_messages = nullptr;
QStringList g_refusals;  // why a figure measured something else

void refuse(benchmark::State& state, const QString& why)
{
    g_refusals << why;
    state.SkipWithError(qPrintable(why));
}
// On a server database the bare reads go straight through libpq.
bench::BarePq* g_pq = nullptr;
int g_iterations = 3;

// Wall time, and the process's CPU time, which a busy machine disturbs less.
struct Stopwatch {
    QElapsedTimer wall;
    double cpu0 = cpuNow();
    Stopwatch() { wall.start(); }
    static double cpuNow()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }
    double wallSeconds() const { return wall.nsecsElapsed() / 1e9; }
    double cpuSeconds() const { return cpuNow() - cpu0; }
};

struct Figures {
    double bare = 1e9;
    double window = 1e9;
    double bareCpu = 1e9;
    double windowCpu = 1e9;
    qint64 bareRows = 0;
    qint64 windowRows = 0;
    // What the last refill showed: its data rows and the sum the window is
    // checked by (a quantity or an amount, as text so that nothing is rounded).
    qint64 shownRows = -1;
    QString shownSum;
};
Figures g_stock;

struct Read {
    QString sql;
    db::Params params;
};

// Every column of every row, as a reader that does nothing with them would.
qint64 readAll(const Read& r)
{
    db::Query q = g_db->query(r.sql, r.params);
    qint64 rows = 0;
    while (q.next()) {
        for (int i = 0, n = q.columnCount(); i < n; ++i)
            benchmark::DoNotOptimize(q.value(i));
        ++rows;
    }
    return rows;
}

void bare(benchmark::State& state, const QList<Read>& reads, Figures& f)
{
    for (auto _ : state) {
        Stopwatch t;
        qint64 rows = 0;
        if (g_pq) {
            for (const Read& r : reads)
                rows += g_pq->read(r.sql, r.params);
        } else {
            db::ReadTransaction reading(*g_db);
            for (const Read& r : reads)
                rows += readAll(r);
        }
        f.bare = std::min(f.bare, t.wallSeconds());
        f.bareCpu = std::min(f.bareCpu, t.cpuSeconds());
        f.bareRows = rows;
        state.counters["rows"] = double(rows);
    }
}

// Refills the open sheet once per iteration (its first fill on showing is not
// counted); `dataRows` counts the rows it wrote.
// `shownSum` gives the sum the window is checked by after the last refill.
void refills(benchmark::State& state, ResultSheet* s, Figures& f, const std::function<qint64(SheetGrid&)>& dataRows,
             const std::function<QString(SheetGrid&)>& shownSum)
{
    if (!s) {
        refuse(state, QStringLiteral("no result sheet"));
        return;
    }
    for (auto _ : state) {
        Stopwatch t;
        s->refill();
        f.window = std::min(f.window, t.wallSeconds());
        f.windowCpu = std::min(f.windowCpu, t.cpuSeconds());
        f.windowRows = dataRows(*s->F1Book1);
        state.counters["rows"] = double(f.windowRows);
    }
    f.shownRows = f.windowRows;
    f.shownSum = shownSum(*s->F1Book1);
    if (!g_messages->texts().isEmpty())
        refuse(state, QStringLiteral("the window showed “%1”").arg(g_messages->texts().join(QStringLiteral("”, “"))));
}

// The window's rows and sum against what the bare reads give; a difference
// means that the window measured other rows than its bare read.
void check(const char* name, const Figures& f, qint64 rows, const QString& sum)
{
    if (f.shownRows < 0)
        return;  // not run
    if (rows > 0 && f.shownRows == 0)
        g_refusals << QStringLiteral("%1: the window shows no rows, its bare read %2").arg(QString::fromUtf8(name)).arg(rows);
    else if (f.shownRows != rows)
        g_refusals << QStringLiteral("%1: the window shows %2 rows, its bare read %3")
                          .arg(QString::fromUtf8(name))
                          .arg(f.shownRows)
                          .arg(rows);
    if (f.shownSum != sum)
        g_refusals << QStringLiteral("%1: the window shows the sum %2, its bare read %3")
                          .arg(QString::fromUtf8(name), f.shownSum, sum);
}

// The sum of one column over the rows of a statement, exactly, as text.
QString sumOf(const QString& sql, const db::Params& params, const QString& column, bool money)
{
    db::Query q = g_db->query(sql, params);
    Decimal sum;
    while (q.next())
        sum = sum + (money ? Decimal::fromMoney(q.money(column)) : Decimal::fromInt(q.integer(column)));
    return sum.toString();
}

template <class I>
std::unique_ptr<I> module()
{
    QString why;
    auto m = registry::create<I>(QString::fromLatin1(I::ClassId), &why);
    if (!m)
        qFatal("cannot create %s: %s", I::ClassId, qPrintable(why));
    return m;
}

constexpr int kLongWait = 3600 * 1000;  // the first fill of a large file takes a while

// ---------------------------------------------------------------- 库存统计

// The window's reads for every drug, or (for the plans) for a pinyin prefix
// as the window narrows them.
QList<Read> stockReads(const QString& prefix = {})
{
    using stockstats::MonthRange;
    const MonthRange range = MonthRange::of(period::GetCSNF(*g_db), period::GetCSYF(*g_db), period::GetNF(*g_db),
                                            period::GetYF(*g_db));
    QList<Read> out;
    const auto reads = prefix.isEmpty()
                           ? stockstats::GroupedHistory::statements(range)
                           : stockstats::GroupedHistory::statements(
                                 range, QStringLiteral("YPZL_NBBH IN (SELECT NBBH FROM K_YPZLB WHERE PYM LIKE ?)"),
                                 {prefix + QLatin1Char('%')});
    for (const auto& s : reads)
        out << Read{s.sql, s.params};
    return out;
}

void BM_StockBare(benchmark::State& state) { bare(state, stockReads(), g_stock); }

void BM_StockWindow(benchmark::State& state)
{
    auto m = module<modules::IStockStats>();
    m->setDB(*g_db, 1, 1);
    test::onModal([&](QDialog* w) {
        test::onModal(
            [&](QDialog* l) {
                refills(
                    state, qobject_cast<ResultSheet*>(l), g_stock, [](SheetGrid& g) { return qint64(g.RowCount() - 2); },
                    [](SheetGrid& g) { return bench::valuesOfColumn(g, 7).toString(); });  // 库存数量
                test::click(l, "Command2");
            },
            kLongWait);
        test::click(w, "CommandButton1");
    });
    m->showKCTJ();
}

void printPlans(const QString& title, const QList<Read>& reads)
{
    std::printf("%s\n", qPrintable(title));
    for (const Read& r : reads) {
        std::printf("  %s\n", qPrintable(r.sql));
        db::Query q = g_db->query(QStringLiteral("EXPLAIN QUERY PLAN ") + r.sql, r.params);
        while (q.next())
            std::printf("    %s\n", qPrintable(q.value(q.columnCount() - 1).toString()));
        // The engine groups and orders before it gives the first row.
        Stopwatch t;
        db::Query first = g_db->query(r.sql, r.params);
        first.next();
        std::printf("    first row after %.3f s\n", t.wallSeconds());
    }
}

void report(const char* name, const Figures& f, double goal)
{
    std::printf("%-10s bare read %8.3f s (%lld rows)   window %8.3f s (%lld rows)   ratio %5.2f (goal <= %.0f)\n"
                "%-10s CPU time  %8.3f s                window %8.3f s              ratio %5.2f\n",
                name, f.bare, static_cast<long long>(f.bareRows), f.window, static_cast<long long>(f.windowRows),
                f.window / f.bare, goal, "", f.bareCpu, f.windowCpu, f.windowCpu / f.bareCpu);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("HIS_BIN_DIR"))
        qputenv("HIS_BIN_DIR", HIS_BENCH_BIN_DIR);
    QString file, password, only;
    bool passwordGiven = false;
    bool plans = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0)
            file = QString::fromLocal8Bit(argv[i] + 7);
        else if (std::strncmp(argv[i], "--password=", 11) == 0) {
            password = QString::fromLocal8Bit(argv[i] + 11);
            passwordGiven = true;
        }
        else if (std::strncmp(argv[i], "--only=", 7) == 0)
            only = QString::fromLatin1(argv[i] + 7);
        else if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            g_iterations = std::max(1, std::atoi(argv[i] + 13));
        else if (std::strcmp(argv[i], "--plans") == 0)
            plans = true;
        else
            args.push_back(argv[i]);
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: bench_stats --file=PATH [--password=PW] [--plans] [--only=stock] "
                             "[--iterations=N]\n");
        return 2;
    }
    int n = int(args.size());
    QApplication app(n, args.data());
    ui::installFonts();
    if (!passwordGiven)
        password = settings::databasePassword();  // before the program folder sets its own
    test::ProgramFolder folder;  // templates and modules; the data file is the one given
    test::MessageRecorder messages;
    g_messages = &messages;
    auto db = db::Database::open(file, password);
    g_db = db.get();
    std::unique_ptr<bench::BarePq> pq;
    if (db->engine() == db::Database::Engine::Server) {
        pq = std::make_unique<bench::BarePq>(file, password);
        g_pq = pq.get();
    }

    if (plans) {
        printPlans(QStringLiteral("库存统计"), stockReads());
        printPlans(QStringLiteral("库存统计, pinyin prefix A"), stockReads(QStringLiteral("A")));
    }
    auto add = [&](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(g_iterations);
    };
    if (only.isEmpty() || only == QLatin1String("stock")) {
        add("StockBare", BM_StockBare);
        add("StockWindow", BM_StockWindow);
    }
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // What the windows showed against their bare reads, read once more
    // outside the timing.
    {
        db::ReadTransaction reading(*g_db);
        check("库存统计", g_stock, g_db->scalar(QStringLiteral("SELECT COUNT(*) FROM K_YPZLB")).toLongLong(),
              sumOf(QStringLiteral("SELECT YPSL FROM K_KCB"), {}, QStringLiteral("YPSL"), false));
    }
    if (!g_refusals.isEmpty() || !messages.texts().isEmpty()) {
        std::printf("\nbench_stats: no figures: what ran measured something else\n");
        for (const QString& why : std::as_const(g_refusals))
            std::printf("  %s\n", qPrintable(why));
        for (const QString& text : messages.texts())
            std::printf("  message shown: %s\n", qPrintable(text));
        g_pq = nullptr;
        g_db = nullptr;
        return 1;
    }
    std::printf("\nbest of %d, %s\n", g_iterations, qPrintable(file));
    if (g_stock.window < 1e9)
        report("库存统计", g_stock, 3);
    g_pq = nullptr;
    g_db = nullptr;
    return 0;
}
