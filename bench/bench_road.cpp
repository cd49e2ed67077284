// The outpatient prescription road (a patient, 3 drugs through the drug
// dialog, a fee, the payment, the save) and the closes (日结 and 反日结,
// 月结 and 反月结) through their real windows, on a generated data file
// (copied first) or a server database loaded from one (written in place:
// the road adds prescriptions, each close pair leaves the period as it
// was). Each is timed as the program's time: the wall time less the time
// the event loop sat idle waiting for the driver's next key, which is the
// clerk's think time; beside them, in the same run, the bare statements of
// the same work (the reads the road needs, its writes in one transaction;
// a close's locked read and write), on a data file through the layer, on
// a server straight through libpq. Goal: the road within 3 times its bare
// statements. Best and median of the runs (--runs, 10 by default):
//
//   bench_road --data=FILE|SERVER [--runs=N] [benchmark flags]
//
// A run in which a window showed a message it should not have, a road that
// saved no prescription, or a close that did not move the period measured
// something else: it prints why instead of the figures and fails.

#include "barepq.h"
#include "clinicsupport.h"
#include "driver.h"
#include "listfigures.h"
#include "modules.h"
#include "registry.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets.h"

#include <QRadioButton>

#include <cstdio>

using namespace his;
using namespace his::bench;
using namespace his::test;

namespace {

constexpr int Patient = 600000;  // ms to wait for a window

db::Database* g_db = nullptr;
BarePq* g_pq = nullptr;
MessageRecorder* g_boxes = nullptr;
Refusals g_refusals;
int g_runs = 10;

// The program's time since the clock started: the wall less the loop's idle time.
double programTime(const Stopwatch& t) { return t.wall() - clerkClock().idle(); }

struct Drug {
    qint64 number;
    QString code;
};

// Three drugs in plenty of stock whose code finds them first (no drug
// before them has a code that begins with theirs), so that the dialog's
// first row after the search is the drug.
QList<Drug> roadDrugs()
{
    QList<Drug> all, out;
    QList<bool> stocked;
    db::Query q = g_db->query(QStringLiteral("SELECT d.NBBH, d.PYM, k.YPSL FROM K_YPZLB AS d LEFT JOIN K_KCB AS k "
                                             "ON k.YPZL_NBBH = d.NBBH ORDER BY d.NBBH"));
    while (q.next()) {
        all.append({q.integer(QStringLiteral("NBBH")), q.text(QStringLiteral("PYM"))});
        stocked.append(q.integer(QStringLiteral("YPSL")) > 1000);
    }
    for (int i = 0; i < all.size() && out.size() < 3; ++i) {
        if (!stocked[i] || all[i].code.isEmpty())
            continue;
        bool first = true;
        for (int j = 0; j < i && first; ++j)
            first = !all[j].code.startsWith(all[i].code, Qt::CaseInsensitive);
        if (first)
            out.append(all[i]);
    }
    return out;
}

struct RoadFigures {
    Runs road, drugs, fee, payment, save, bare;
};
RoadFigures g_road;

qint64 savedPrescriptions() { return g_db->scalar(QStringLiteral("SELECT count(*) FROM M_CF")).toLongLong(); }

// The sheet's part of the road: three drug lines, a fee, the payment, the
// save, each step's program time taken.
void fillSheet(QDialog* sheet, const QList<Drug>& drugs, const Stopwatch& road)
{
    double before = programTime(road);
    const auto step = [&](double& sum) {
        const double now = programTime(road);
        sum += now - before;
        before = now;
    };
    double drugTime = 0, feeTime = 0, payTime = 0, saveTime = 0;
    for (const Drug& d : drugs) {
        drugLine(sheet, d.code, 0, QStringLiteral("2"));
        step(drugTime);
    }
    feeLine(sheet, QStringLiteral("收费项目01"), QStringLiteral("5"));
    step(feeTime);
    payCash(sheet);
    step(payTime);
    click(sheet, "Command3");  // 保存
    step(saveTime);
    g_road.drugs.add(drugTime, 0);
    g_road.fee.add(feeTime, 0);
    g_road.payment.add(payTime, 0);
    g_road.save.add(saveTime, 0);
}

void BM_Road(benchmark::State& state)
{
    auto clinic = std::shared_ptr<modules::IClinicOrders>(
        registry::create<modules::IClinicOrders>(QString::fromLatin1(modules::IClinicOrders::ClassId)));
    clinic->setDB(*g_db, 2, 1);
    const QList<Drug> drugs = roadDrugs();
    if (drugs.size() < 3) {
        g_refusals.add(state, QStringLiteral("road: no three drugs in stock that their codes find first"));
        return;
    }
    for (auto _ : state) {
        const qint64 before = savedPrescriptions();
        clerkClock().start();
        Stopwatch road;
        inModal([&] { clinic->showCFzj(); }, [&](QDialog* first) {
            fillPatient(first, QStringLiteral("基准病人"), QStringLiteral("30"));
            onModal([&](QDialog* sheet) { fillSheet(sheet, drugs, road); }, Patient);
            click(first, "CommandButton1");
        }, Patient);
        g_road.road.add(programTime(road), road.cpu());
        if (!g_boxes->texts().isEmpty()) {
            g_refusals.add(state, QStringLiteral("road: the window showed “%1”").arg(g_boxes->texts().join(" / ")));
            return;
        }
        if (savedPrescriptions() != before + 1) {
            g_refusals.add(state, QStringLiteral("road: the sheet saved no prescription"));
            return;
        }
    }
}

// ---------------------------------------------------------------- bare road

// The road's reads: the period, each drug found by its code with its
// stock, the fee items.
QList<BareRead> roadReads(const QList<Drug>& drugs)
{
    QList<BareRead> reads{{QStringLiteral("SELECT NF, YF, RF FROM sys_NYB"), {}}};
    for (const Drug& d : drugs) {
        reads.append({QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB WHERE PYM LIKE ? ORDER BY NBBH"),
                      {d.code + QLatin1Char('%')}});
        reads.append({QStringLiteral("SELECT d.YPMC, d.XSJG, k.YPSL FROM K_YPZLB AS d JOIN K_KCB AS k ON "
                                     "k.YPZL_NBBH = d.NBBH WHERE d.NBBH = ?"),
                      {d.number}});
    }
    reads.append({QStringLiteral("SELECT NBBH, JFMC FROM M_MZJFXMB ORDER BY NBBH"), {}});
    return reads;
}

// One write of the bare road: through libpq on a server, the layer on a file.
qint64 write(const QString& sql, const db::Params& params = {})
{
    qint64 first = 0;
    if (g_pq)
        g_pq->write(sql, params, &first);
    else
        g_db->execute(sql, params);
    return g_pq ? first : g_db->lastInsertId();
}

void bareRoadWrites(const QList<Drug>& drugs)
{
    const QString returning = g_pq ? QStringLiteral(" RETURNING NBBH") : QString();
    const qint64 patient =
        write(QStringLiteral("INSERT INTO M_BYB (BYXM, BYXB, BYNL, SFZY) VALUES (?, 1, 30, 0)") + returning,
              {QStringLiteral("基准病人")});
    const qint64 cf = write(QStringLiteral("INSERT INTO M_CF (BY_NBBH, KSXX_NBBH, YSXX_NBBH, RQ, NF, YF, RF, YH_NBBH) "
                                           "VALUES (?, 1, 1, '2025-12-31', 2025, 12, 31, 1)") +
                                returning,
                            {patient});
    for (const Drug& d : drugs)
        write(QStringLiteral("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, ?, 2, 20000)"),
              {cf, d.number});
    write(QStringLiteral("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, 1, 50000)"), {cf});
    // The save: the stock taken in drug order where enough is there, the
    // payment, the period stamped.
    for (const Drug& d : drugs)
        write(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = ? AND YPSL >= 2"), {d.number});
    write(QStringLiteral("UPDATE M_CF SET SKFS = 1, SFJE = 110000 WHERE NBBH = ?"), {cf});
    write(QStringLiteral("UPDATE M_CF SET NF = (SELECT NF FROM sys_NYB), YF = (SELECT YF FROM sys_NYB), "
                         "RF = (SELECT RF FROM sys_NYB) WHERE NBBH = ?"),
          {cf});
}

void BM_BareRoad(benchmark::State& state)
{
    const QList<Drug> drugs = roadDrugs();
    const QList<BareRead> reads = roadReads(drugs);
    for (auto _ : state) {
        Stopwatch t;
        BareRows rows;
        readBare(*g_db, g_pq, reads, rows);
        if (g_pq) {
            g_pq->plain("BEGIN");
            bareRoadWrites(drugs);
            g_pq->plain("COMMIT");
        } else {
            db::Transaction tx(*g_db);
            bareRoadWrites(drugs);
            tx.commit();
        }
        g_road.bare.add(t);
    }
}

// ---------------------------------------------------------------- closes

struct CloseCase {
    const char* name;
    bool month;   // the month window (月结, 反月结), else the day window
    bool reverse; // 反日结 / 反月结
    Runs window, bare;
};
CloseCase g_closes[] = {
    {"反日结", false, true, {}, {}},
    {"日结", false, false, {}, {}},
    {"月结", true, false, {}, {}},
    {"反月结", true, true, {}, {}},
};

QString periodNow()
{
    db::Query q = g_db->query(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB"));
    q.next();
    return QStringLiteral("%1-%2-%3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
}

void closeWindow(benchmark::State& state, CloseCase& c)
{
    auto m = std::shared_ptr<modules::IPeriodClose>(
        registry::create<modules::IPeriodClose>(QString::fromLatin1(modules::IPeriodClose::ClassId)));
    m->setDB(*g_db, 4, 1);
    const QString before = periodNow();
    g_boxes->clear();
    inModal([&] { c.month ? m->showYJFS() : m->showRJFS(); }, [&](QDialog* chooser) {
        if (c.reverse)
            control<QRadioButton>(chooser, "OptionButton1_1")->setChecked(true);
        onModal([&](QDialog* w) {
            Stopwatch t;
            click(w, "CommandButton1");  // 开始(B)
            c.window.add(t);
        }, Patient);
        click(chooser, "CommandButton1");
    }, Patient);
    const bool done = g_boxes->shown().size() == 1 && g_boxes->shown().first().icon == ui::Icon::Information;
    if (!done || periodNow() == before)
        g_refusals.add(state, QStringLiteral("%1: the period stayed %2 (“%3”)")
                                  .arg(QString::fromUtf8(c.name), before, g_boxes->texts().join(" / ")));
    g_boxes->clear();
}

// A close's bare statements: the period's row read under a lock and
// written in one transaction (here with the values it has).
void bareClose(CloseCase& c)
{
    Stopwatch t;
    if (g_pq) {
        g_pq->plain("BEGIN");
        g_pq->read(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB FOR UPDATE"));
        g_pq->write(QStringLiteral("UPDATE sys_NYB SET NF = NF, YF = YF, RF = RF"));
        g_pq->plain("COMMIT");
    } else {
        db::Transaction tx(*g_db);
        g_db->scalar(QStringLiteral("SELECT NF FROM sys_NYB"));
        g_db->execute(QStringLiteral("UPDATE sys_NYB SET NF = NF, YF = YF, RF = RF"));
        tx.commit();
    }
    c.bare.add(t);
}

// Each close pair, run by turns so that the period comes back each time.
void BM_Closes(benchmark::State& state)
{
    for (auto _ : state)
        for (CloseCase& c : g_closes) {
            bareClose(c);
            closeWindow(state, c);
        }
}

void print(const char* name, const Runs& r, const Runs* bare = nullptr)
{
    std::printf("  %-40s %8.4f / %8.4f s", name, r.best(), r.median());
    if (bare)
        std::printf("   bare %8.4f / %8.4f s   ratio %6.2f / %6.2f", bare->best(), bare->median(),
                    r.best() / bare->best(), r.median() / bare->median());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    useBuildDefaults();
    std::vector<char*> args;
    auto options = takeOptions(argc, argv, args);
    const QString data = options["data"];
    int n = int(args.size());
    ClerkClock app(n, args.data());
    if (data.isEmpty() || (!db::Database::isServerAddress(data) && !QFile::exists(data))) {
        std::fprintf(stderr, "usage: bench_road --data=FILE|SERVER [--runs=N] [benchmark flags]\n");
        return 2;
    }
    ui::installFonts();
    const QString password = settings::databasePassword();
    ProgramFolder folder(db::Database::isServerAddress(data) ? ProgramFolder::DataFile::Recorded
                                                             : ProgramFolder::DataFile::RecordedFile);
    MessageRecorder boxes;
    g_boxes = &boxes;
    Opened opened;
    if (!openData("bench_road", data, password, folder, opened))
        return 1;
    g_db = opened.db.get();
    g_pq = opened.pq.get();
    if (options.count("runs"))
        g_runs = std::max(1, options["runs"].toInt());

    benchmark::RegisterBenchmark("Road/bare", BM_BareRoad)->Unit(benchmark::kMillisecond)->Iterations(g_runs);
    benchmark::RegisterBenchmark("Road/window", BM_Road)->Unit(benchmark::kMillisecond)->Iterations(g_runs);
    benchmark::RegisterBenchmark("Closes", BM_Closes)->Unit(benchmark::kMillisecond)->Iterations(std::max(1, g_runs / 2));
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_refusals.any()) {
        g_refusals.print("bench_road", boxes.texts());
        return 1;
    }
    if (!g_road.road.taken() || !g_road.bare.taken()) {
        std::printf("bench_road: no figures\n");
        return 1;
    }
    std::printf("\n%s, load %s; program time best / median:\n", qPrintable(data), qPrintable(loadAverage()));
    print("prescription road (3 drugs, a fee)", g_road.road, &g_road.bare);
    std::printf("  (goal: the road within 3 times its bare statements)\n");
    print("  the three drug dialogs", g_road.drugs);
    print("  the fee dialog", g_road.fee);
    print("  the payment", g_road.payment);
    print("  the save", g_road.save);
    for (const CloseCase& c : g_closes)
        if (c.window.taken())
            print(c.name, c.window, &c.bare);
    return 0;
}
