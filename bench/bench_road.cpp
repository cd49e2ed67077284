// The outpatient prescription road (a patient, 3 drugs through the drug
// dialog, a fee, the payment, the save) and the closes (日结 and 反日结,
// 月结 and 反月结) through their real windows, on a generated data file
// (copied first) or a server database loaded from one (written in place:
// the road adds prescriptions, each close pair leaves the period as it
// was). Each is timed as the program's time: the wall time less the time
// the event loop sat idle waiting for the driver's next key, which is the
// clerk's think time; beside them, in the same run, the bare statements of
// the same work (the rows the road shows and needs, its writes in one
// transaction; a close's locked read and write), on a data file through the
// layer, on a server straight through libpq. The window's last prescription
// and the bare road's last one must hold the same lines, amounts and
// payment, and the stock of the road's drugs must have fallen by what both
// took. Goal: the road within 3 times its bare statements. Beside them the
// floor of any road through windows: plain empty dialogs of the road's
// sizes, shown as the road shows its windows, without a statement (after
// the window road, whose sizes it takes). Best and median of the runs
// (--runs, 10 by default), with the statements each ran:
//
//   bench_road --data=FILE|SERVER [--runs=N] [benchmark flags]
//
// A run in which a window showed a message it should not have, a road that
// saved no prescription or other rows than the bare road, or a close that
// did not move the period measured something else: it prints why instead of
// the figures and fails.

#include "barepq.h"
#include "driver.h"
#include "listfigures.h"
#include "messagerecorder.h"
#include "modules.h"
#include "prescriptionsteps.h"
#include "programfolder.h"
#include "registry.h"
#include "settings.h"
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
// before them has a code that holds theirs), so that the dialog's first row
// after the search is the drug.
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
            first = !all[j].code.contains(all[i].code, Qt::CaseInsensitive);
        if (first)
            out.append(all[i]);
    }
    return out;
}

struct RoadFigures {
    Runs road, drugs, fee, payment, save, bare, windows;
    qint64 statements = 0, bareStatements = 0;  // of the last run
    qint64 window = 0, bareCf = 0;              // the last prescriptions written
    int runs = 0, bareRuns = 0;
};
RoadFigures g_road;

// The size of each window the road showed, by its name, as it first showed.
struct WindowSizes : QObject {
    std::map<QString, QSize> sizes;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            sizes.try_emplace(o->objectName(), static_cast<QWidget*>(o)->size());
        return false;
    }
};
WindowSizes g_sizes;

// The last prescription's number, and the prescriptions saved after one:
// read by the key, so that checking a run does not walk the whole table
// (and push the road's pages out of the engine's cache) between runs.
qint64 lastPrescription() { return g_db->scalar(QStringLiteral("SELECT max(NBBH) FROM M_CF")).toLongLong(); }
qint64 savedAfter(qint64 last)
{
    return g_db->scalar(QStringLiteral("SELECT count(*) FROM M_CF WHERE NBBH > ?"), {last}).toLongLong();
}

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
    qApp->installEventFilter(&g_sizes);
    auto clinic = std::shared_ptr<modules::IClinicOrders>(
        registry::create<modules::IClinicOrders>(QString::fromLatin1(modules::IClinicOrders::ClassId)));
    clinic->setDB(*g_db, 2, 1);
    const QList<Drug> drugs = roadDrugs();
    if (drugs.size() < 3) {
        g_refusals.add(state, QStringLiteral("road: no three drugs in stock that their codes find first"));
        return;
    }
    for (auto _ : state) {
        const qint64 before = lastPrescription();
        const qint64 statements = g_db->statementsStarted();
        clerkClock().start();
        Stopwatch road;
        inModal([&] { clinic->showCFzj(); }, [&](QDialog* first) {
            fillPatient(first, QStringLiteral("基准病人"), QStringLiteral("30"));
            onModal([&](QDialog* sheet) { fillSheet(sheet, drugs, road); }, Patient);
            click(first, "CommandButton1");
        }, Patient);
        g_road.road.add(programTime(road), road.cpu());
        g_road.statements = g_db->statementsStarted() - statements;
        if (!g_boxes->texts().isEmpty()) {
            g_refusals.add(state, QStringLiteral("road: the window showed “%1”").arg(g_boxes->texts().join(" / ")));
            return;
        }
        if (savedAfter(before) != 1) {
            g_refusals.add(state, QStringLiteral("road: the sheet saved no prescription"));
            return;
        }
        g_road.window = lastPrescription();
        ++g_road.runs;
    }
    qApp->removeEventFilter(&g_sizes);
}

// ---------------------------------------------------------------- bare windows

// A plain dialog of `size` owned by `parent`, shown with exec() and closed
// by the driver once it is up, `inside` run in it first.
void plainWindow(QWidget* parent, const QSize& size, const std::function<void(QDialog*)>& inside = {})
{
    inModal([&] {
        QDialog d(parent);
        d.setFixedSize(size);
        d.exec();
    }, [&](QDialog* w) {
        if (inside)
            inside(w);
    }, Patient);
}

// What any road through windows costs at the least: plain dialogs, empty,
// of the sizes the road's windows had, as many as it shows in the same
// nesting (the patient's, the sheet, over it three times the drug dialog,
// which the sheet keeps, then the fee's and the payment's), through the same
// driver and clock; no statement, no control, no picture.
void BM_BareWindows(benchmark::State& state)
{
    const QStringList names{"cf_cfxx_first", "cf", "cfzj_zjyp", "mzjfd_zjjf", "sk"};
    for (const QString& n : names)
        if (!g_sizes.sizes.count(n)) {
            g_refusals.add(state, QStringLiteral("bare windows: the road showed no window %1").arg(n));
            return;
        }
    const auto size = [](const char* name) { return g_sizes.sizes[QString::fromLatin1(name)]; };
    for (auto _ : state) {
        clerkClock().start();
        Stopwatch t;
        plainWindow(nullptr, size("cf_cfxx_first"), [&](QDialog* first) {
            plainWindow(first, size("cf"), [&](QDialog* sheet) {
                QDialog drugs(sheet);
                drugs.setFixedSize(size("cfzj_zjyp"));
                for (int i = 0; i < 3; ++i)
                    inModal([&] { drugs.exec(); }, [](QDialog*) {}, Patient);
                plainWindow(sheet, size("mzjfd_zjjf"));
                plainWindow(sheet, size("sk"));
            });
        });
        g_road.windows.add(programTime(t), t.cpu());
    }
}

// ---------------------------------------------------------------- bare road

// The rows the road shows and needs: the period, the departments and the
// first one's doctors, each drug dialog's first screen (the drugs in their
// order, as many as the list shows), each drug found by its code and read
// with its price and stock, the fee items; after the writes, the sheet's
// lines with their names and units.
constexpr int FirstScreen = 16;

QList<BareRead> roadReads(const QList<Drug>& drugs)
{
    QList<BareRead> reads{
        {QStringLiteral("SELECT NF, YF, RF FROM sys_NYB"), {}},
        {QStringLiteral("SELECT NBBH, KSMC FROM M_KSXXB ORDER BY NBBH"), {}},
        {QStringLiteral("SELECT NBBH, YSXM FROM M_YSXXB WHERE M_KSXXB_NBBH = (SELECT min(NBBH) FROM M_KSXXB) "
                        "ORDER BY NBBH"),
         {}},
    };
    for (const Drug& d : drugs) {
        reads.append({QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB ORDER BY NBBH LIMIT %1")
                          .arg(FirstScreen),
                      {}});
        reads.append({QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB WHERE PYM LIKE ? ORDER BY NBBH"),
                      {QLatin1Char('%') + d.code + QLatin1Char('%')}});
        reads.append({QStringLiteral("SELECT d.YPMC, d.PZWH, d.SCDW, d.XSJG, k.YPSL, u.MC FROM K_YPZLB AS d "
                                     "JOIN K_KCB AS k ON k.YPZL_NBBH = d.NBBH "
                                     "LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH WHERE d.NBBH = ?"),
                      {d.number}});
    }
    reads.append({QStringLiteral("SELECT NBBH, JFMC FROM M_MZJFXMB ORDER BY NBBH"), {}});
    return reads;
}

QList<BareRead> sheetReads(qint64 cf)
{
    return {
        {QStringLiteral("SELECT l.NBBH, d.YPMC, l.YPSL, u.MC, l.YPJE FROM M_CF_YPZLB AS l "
                        "JOIN K_YPZLB AS d ON d.NBBH = l.YPZL_NBBH LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH "
                        "WHERE l.CF_NBBH = ? ORDER BY l.NBBH"),
         {cf}},
        {QStringLiteral("SELECT l.NBBH, f.JFMC, l.JE FROM M_CF_JFXMB AS l JOIN M_MZJFXMB AS f ON f.NBBH = l.MZJFXM_NBBH "
                        "WHERE l.CF_NBBH = ? ORDER BY l.NBBH"),
         {cf}},
    };
}

// One write of the bare road: through libpq on a server, the layer on a file.
qint64 write(const QString& sql, const db::Params& params = {})
{
    ++g_road.bareStatements;
    qint64 first = 0;
    if (g_pq)
        g_pq->write(sql, params, &first);
    else
        g_db->execute(sql, params);
    return g_pq ? first : g_db->lastInsertId();
}

// The writes, the amounts worked out by the engine from the prices: the
// patient, the prescription, its lines, the stock taken in drug order where
// enough is there, the payment of what the lines come to, the period
// stamped. Returns the prescription.
qint64 bareRoadWrites(const QList<Drug>& drugs)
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
        write(QStringLiteral("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) "
                             "SELECT ?, NBBH, 2, XSJG * 2 FROM K_YPZLB WHERE NBBH = ?"),
              {cf, d.number});
    write(QStringLiteral("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, 1, 50000)"), {cf});
    for (const Drug& d : drugs)
        write(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = ? AND YPSL >= 2"), {d.number});
    write(QStringLiteral("UPDATE M_CF SET SKFS = 1, SFJE = (SELECT sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = ?) + "
                         "(SELECT sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = ?), NF = (SELECT NF FROM sys_NYB), "
                         "YF = (SELECT YF FROM sys_NYB), RF = (SELECT RF FROM sys_NYB) WHERE NBBH = ?"),
          {cf, cf, cf});
    return cf;
}

void BM_BareRoad(benchmark::State& state)
{
    const QList<Drug> drugs = roadDrugs();
    const QList<BareRead> reads = roadReads(drugs);
    for (auto _ : state) {
        g_road.bareStatements = reads.size() + 2;  // the reads, the sheet's two
        Stopwatch t;
        BareRows rows;
        readBare(*g_db, g_pq, reads, rows);
        if (g_pq) {
            g_pq->plain("BEGIN");
            g_road.bareCf = bareRoadWrites(drugs);
            g_pq->plain("COMMIT");
        } else {
            db::Transaction tx(*g_db);
            g_road.bareCf = bareRoadWrites(drugs);
            tx.commit();
        }
        BareRows lines;
        readBare(*g_db, g_pq, sheetReads(g_road.bareCf), lines);
        g_road.bare.add(t);
        ++g_road.bareRuns;
    }
}

// What a prescription holds, as text: each drug line (drug, quantity,
// amount) in drug order, each fee line (item, amount), the payment and the
// sum paid.
QStringList written(qint64 cf)
{
    QStringList out;
    db::Query q = g_db->query(QStringLiteral("SELECT YPZL_NBBH, YPSL, YPJE FROM M_CF_YPZLB WHERE CF_NBBH = ? "
                                             "ORDER BY YPZL_NBBH"),
                              {cf});
    while (q.next())
        out << QStringLiteral("drug %1 × %2 = %3").arg(q.text(0), q.text(1), q.text(2));
    q = g_db->query(QStringLiteral("SELECT MZJFXM_NBBH, JE FROM M_CF_JFXMB WHERE CF_NBBH = ?"), {cf});
    while (q.next())
        out << QStringLiteral("fee %1 = %2").arg(q.text(0), q.text(1));
    q = g_db->query(QStringLiteral("SELECT SKFS, SFJE FROM M_CF WHERE NBBH = ?"), {cf});
    while (q.next())
        out << QStringLiteral("paid %1: %2").arg(q.text(0), q.text(1));
    return out;
}

qint64 stockOf(qint64 drug)
{
    return g_db->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {drug}).toLongLong();
}

// The window's last prescription against the bare road's, and the stock
// of the road's drugs against what each run took (2 a drug).
void compareRows(const QList<Drug>& drugs, const QList<qint64>& stockBefore)
{
    if (!g_road.window || !g_road.bareCf)
        return;
    const QStringList window = written(g_road.window), bare = written(g_road.bareCf);
    if (window != bare)
        g_refusals.add(QStringLiteral("road: the window wrote “%1”, the bare road “%2”")
                           .arg(window.join(QStringLiteral("; ")), bare.join(QStringLiteral("; "))));
    for (int i = 0; i < drugs.size(); ++i) {
        const qint64 taken = stockBefore[i] - stockOf(drugs[i].number);
        if (taken != 2 * (g_road.runs + g_road.bareRuns))
            g_refusals.add(QStringLiteral("road: drug %1 lost %2 from stock in %3 roads")
                               .arg(drugs[i].number)
                               .arg(taken)
                               .arg(g_road.runs + g_road.bareRuns));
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

    const QList<Drug> drugs = roadDrugs();
    QList<qint64> stockBefore;
    for (const Drug& d : drugs)
        stockBefore << stockOf(d.number);
    benchmark::RegisterBenchmark("Road/bare", BM_BareRoad)->Unit(benchmark::kMillisecond)->Iterations(g_runs);
    benchmark::RegisterBenchmark("Road/window", BM_Road)->Unit(benchmark::kMillisecond)->Iterations(g_runs);
    benchmark::RegisterBenchmark("Floor/windows", BM_BareWindows)->Unit(benchmark::kMillisecond)->Iterations(g_runs);
    benchmark::RegisterBenchmark("Closes", BM_Closes)->Unit(benchmark::kMillisecond)->Iterations(std::max(1, g_runs / 2));
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    compareRows(drugs, stockBefore);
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
    std::printf("  statements: the road %lld, the bare road %lld\n", g_road.statements, g_road.bareStatements);
    // This thread's CPU time, which a loaded machine disturbs less (a
    // server's own work is not in it).
    std::printf("  CPU: the road %.4f / %.4f s, the bare road %.4f / %.4f s\n", g_road.road.bestCpu(),
                g_road.road.medianCpu(), g_road.bare.bestCpu(), g_road.bare.medianCpu());
    std::printf("  (goal: the road within 3 times its bare statements)\n");
    if (g_road.windows.taken()) {
        // The floor of a road through windows, and the road's time beyond it.
        std::printf("  plain windows of the road (no statement) %8.4f / %8.4f s   CPU %8.4f / %8.4f s\n",
                    g_road.windows.best(), g_road.windows.median(), g_road.windows.bestCpu(),
                    g_road.windows.medianCpu());
        std::printf("  floor and bare statements               %8.4f / %8.4f s   ratio of the road %6.2f / %6.2f\n",
                    g_road.windows.best() + g_road.bare.best(), g_road.windows.median() + g_road.bare.median(),
                    g_road.road.best() / (g_road.windows.best() + g_road.bare.best()),
                    g_road.road.median() / (g_road.windows.median() + g_road.bare.median()));
    }
    print("  the three drug dialogs", g_road.drugs);
    print("  the fee dialog", g_road.fee);
    print("  the payment", g_road.payment);
    print("  the save", g_road.save);
    for (const CloseCase& c : g_closes)
        if (c.window.taken())
            print(c.name, c.window, &c.bare);
    return 0;
}
