// The lists that show per-row sums, filled through their real windows on a
// generated data file (his_gendata), each beside the bare read of the same
// rows and sums by the database layer in the same run; and the outpatient
// prescription road (3 drugs and a fee) beside a bare transaction of the
// same writes. Run on a Release build, offscreen:
//
//   his_gendata y10.yy --years 10
//   bench_lists --data=y10.yy [benchmark flags]
//
// The data file is copied into a program folder of its own first (the road
// adds prescriptions). Goals: each list within 2 times its bare read, the
// road's save about the bare transaction, one picker fill per search. Each
// figure is the best of its runs, wall and CPU time of the main thread; the
// register and the settled list are also timed without rows (a name no one
// has), which is their fixed cost: template, heading, totals and painting.
// A refill's time includes painting what it left on the screen; the window
// repaints of the last refill with rows are counted and timed, with the
// paints of each sheet. The program folder takes the build's templates and
// modules (HIS_BIN_DIR, the build's bin folder unless set). A run in which a
// window showed a message, or a list showed other rows or other sums (the
// deposits, the charges, the prescriptions' totals) than its bare read,
// measured something else: it prints why instead of the figures and fails.
//
// FILE may be a server database (postgresql://host[:port]/dbname, loaded by
// his_loadserver), used in place (the road adds its prescriptions there);
// there the bare reads and the bare transaction go straight through libpq.

#include "barepq.h"
#include "cfmodule.h"
#include "clinicsupport.h"
#include "decimal.h"
#include "driver.h"
#include "inpatient.h"
#include "modules.h"
#include "registry.h"
#include "resultsheet.h"
#include "settings.h"
#include "sheetgrid.h"
#include "sheetsums.h"
#include "testsupport.h"
#include "widgets.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTreeWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace his;
using namespace his::test;

namespace {

// Counts and times what the event loop spends painting: each window's
// repaint (an update request: every widget painted into the window and the
// window's flush), and the paint events of each sheet (the view's viewport).
class PaintClock : public QApplication {
public:
    using QApplication::QApplication;

    struct Tally {
        int repaints = 0;      // window repaints
        double seconds = 0;    // in them
        std::map<QString, int> sheetPaints;  // by the sheet's object name
    };
    void start() { m_tally = Tally{}; }
    const Tally& tally() const { return m_tally; }

    bool notify(QObject* receiver, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            for (QObject* o = receiver; o; o = o->parent())
                if (auto* sheet = qobject_cast<SheetGrid*>(o)) {
                    if (receiver == sheet->view()->viewport())
                        ++m_tally.sheetPaints[sheet->objectName()];
                    break;
                }
        }
        if (e->type() != QEvent::UpdateRequest || !receiver->isWidgetType() ||
            !static_cast<QWidget*>(receiver)->isWindow())
            return QApplication::notify(receiver, e);
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, e);
        ++m_tally.repaints;
        m_tally.seconds += t.nsecsElapsed() / 1e9;
        return r;
    }

private:
    Tally m_tally;
};

db::Database* g_db = nullptr;
bench::BarePq* g_pq = nullptr;  // on a server
MessageRecorder* g_boxes = nullptr;
QStringList g_refusals;  // why a figure measured something else

// Ends the benchmark's run with `why`, which is printed instead of the figures.
void refuse(benchmark::State& state, const QString& why)
{
    g_refusals << why;
    state.SkipWithError(qPrintable(why));
}

// A message a window showed during the run: what it measured was not the list.
bool refusedForMessages(benchmark::State& state, const std::string& name)
{
    if (g_boxes->texts().isEmpty())
        return false;
    refuse(state, QStringLiteral("%1: the window showed “%2”")
                      .arg(QString::fromStdString(name), g_boxes->texts().join(QStringLiteral("”, “"))));
    g_boxes->clear();
    return true;
}
constexpr int Patient = 600000;  // ms to wait for a window

// Wall and CPU time (of this thread, which runs the windows and the reads).
class Stopwatch {
public:
    Stopwatch() : m_cpu(cpuNow()) { m_wall.start(); }
    double wall() const { return m_wall.nsecsElapsed() / 1e9; }
    double cpu() const { return cpuNow() - m_cpu; }

private:
    static double cpuNow()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + t.tv_nsec / 1e9;
    }
    QElapsedTimer m_wall;
    double m_cpu;
};

// The best wall and CPU times of several runs.
struct Best {
    double wall = 1e9;
    double cpu = 1e9;
    void take(const Stopwatch& w)
    {
        wall = std::min(wall, w.wall());
        cpu = std::min(cpu, w.cpu());
    }
    bool taken() const { return wall < 1e9; }
};

struct Figure {
    Best bare;
    Best window;
    Best empty;   // the window with no row: its fixed cost
    qint64 rows = 0;
    PaintClock::Tally paints;  // of the last refill with rows
    double paintSeconds = 1e9; // the least time a refill with rows spent painting
};
std::map<std::string, Figure> g_figures;

template <class Module>
std::unique_ptr<Module> create(int system)
{
    QString why;
    auto m = registry::create<Module>(QString::fromLatin1(Module::ClassId), &why);
    if (!m)
        qFatal("cannot create %s: %s", Module::ClassId, qPrintable(why));
    m->setDB(*g_db, system, 1);
    return m;
}

// The lists' own statements, as the windows compose them.
QString inpatientsSql(int settled)
{
    return QStringLiteral("SELECT v.*, ") + inpatient::sumOfYJJEColumns(QStringLiteral("v.NBBH")) + QStringLiteral(", ") +
           inpatient::sumOfFYColumns(QStringLiteral("v.NBBH")) + QStringLiteral(", ") +
           inpatient::yhmColumns(QStringLiteral("v.JZYH_NBBH")) +
           QStringLiteral(" FROM M_BYB_CX AS v WHERE SFJZ = %1 AND BYXM LIKE '%' ESCAPE '\\' ORDER BY NBBH").arg(settled);
}

QString outpatientPrescriptionsSql(int year)
{
    return QStringLiteral("SELECT v.*, ") + prescription::cfzjeColumns(QStringLiteral("v.NBBH")) +
           QStringLiteral(" FROM M_CF_CX AS v WHERE SFZY = 0 AND NF = %1 ORDER BY NBBH").arg(year);
}

QString inpatientPrescriptionsSql(int year, int month)
{
    return QStringLiteral("SELECT v.*, ") + prescription::cfzjeColumns(QStringLiteral("v.NBBH")) + QStringLiteral(", ") +
           inpatient::sumOfFYColumns(QStringLiteral("v.BY_NBBH")) +
           QStringLiteral(" FROM M_CF_CX AS v WHERE SFZY = 1 AND NF = %1 AND YF = %2 ORDER BY NBBH").arg(year).arg(month);
}

// Every value of every row, as text or number the way a row writer takes them.
void bareRead(benchmark::State& state, const std::string& name, const QString& sql)
{
    Figure& f = g_figures[name];
    for (auto _ : state) {
        Stopwatch t;
        qint64 n = 0;
        if (g_pq) {
            n = g_pq->read(sql);
        } else {
            db::ReadTransaction reading(*g_db);
            db::Query q = g_db->query(sql);
            const int columns = q.columnCount();
            while (q.next()) {
                for (int c = 0; c < columns; ++c)
                    benchmark::DoNotOptimize(q.value(c));
                ++n;
            }
        }
        f.bare.take(t);
        f.rows = n;
        state.counters["rows"] = double(n);
    }
}

// A money column of a list and the per-row sum of its bare read it shows:
// the sheet's column, and the bare read's money columns that add up to it.
struct SumColumn {
    int column;
    QStringList bareColumns;
};

// The same sum over the rows of the bare read, through the layer, untimed.
Decimal bareSum(const QString& sql, const QStringList& columns)
{
    db::ReadTransaction reading(*g_db);
    db::Query q = g_db->query(sql);
    Decimal sum;
    while (q.next())
        for (const QString& c : columns)
            sum = sum + Decimal::fromMoney(q.money(c));
    return sum;
}

// Inside the list window: refills timed, the first fill (at showing) not.
// `sums` are the money columns checked against `sql`, the bare read.
void refills(benchmark::State& state, const std::string& name, QDialog* list, bool empty = false,
             const QString& sql = {}, const QList<SumColumn>& sums = {})
{
    auto* sheet = qobject_cast<ResultSheet*>(list);
    if (!sheet) {
        refuse(state, QStringLiteral("%1: no result sheet").arg(QString::fromStdString(name)));
        return;
    }
    Figure& f = g_figures[name];
    if (refusedForMessages(state, name))
        return;
    auto* clock = static_cast<PaintClock*>(qApp);
    for (auto _ : state) {
        clock->start();
        Stopwatch t;
        sheet->refill();
        // What the refill left to paint is painted before the next one
        // starts, as the event loop would, and counted with it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        (empty ? f.empty : f.window).take(t);
        if (!empty) {
            f.paints = clock->tally();
            f.paintSeconds = std::min(f.paintSeconds, clock->tally().seconds);
        }
        state.counters["rows"] = double(sheet->F1Book1->RowCount() - 2);
        if (refusedForMessages(state, name))
            return;
    }
    // The list shows the rows of its bare read (none in the run without rows).
    const qint64 shown = sheet->F1Book1->RowCount() - 2;
    if (shown != (empty ? 0 : f.rows))
        refuse(state, QStringLiteral("%1: the window shows %2 rows, its bare read %3")
                          .arg(QString::fromStdString(name))
                          .arg(shown)
                          .arg(empty ? 0 : f.rows));
    // And the sums of its bare read, row by row added up.
    for (const SumColumn& c : sums) {
        const Decimal window = bench::valuesOfColumn(*sheet->F1Book1, c.column), bare = bareSum(sql, c.bareColumns);
        if (window != bare)
            refuse(state, QStringLiteral("%1: column %2 of the window adds up to %3, its bare read to %4")
                              .arg(QString::fromStdString(name))
                              .arg(c.column)
                              .arg(window.toString(), bare.toString()));
    }
}

const QList<SumColumn> RegisterSums{{11, {QStringLiteral("his_SumOfYJJE")}},
                                    {12, {QStringLiteral("his_SumOfYPJE"), QStringLiteral("his_SumOfJE")}}};
const QList<SumColumn> SettledSums{{12, {QStringLiteral("his_SumOfYJJE")}},
                                   {13, {QStringLiteral("his_SumOfYPJE"), QStringLiteral("his_SumOfJE")}}};
const QList<SumColumn> PrescriptionSums{{9, {QStringLiteral("his_CFYPJE"), QStringLiteral("his_CFJE")}}};

void inNameDialog(const std::function<void()>& show, const char* ok, const std::function<void(QDialog*)>& body,
                  const QString& name = QString())
{
    onModal([&](QDialog* query) {
        if (!name.isEmpty())
            type(query, "Text1", name);
        onModal(body, Patient);
        click(query, QString::fromLatin1(ok));
    }, Patient);
    show();
}

void inPrescriptionQuery(const std::function<void()>& show, bool wholeYear, const std::function<void(QDialog*)>& body)
{
    onModal([&](QDialog* query) {
        if (wholeYear)
            control<QAbstractButton>(query, "OptionButton1_0")->click();
        onModal(body, Patient);
        click(query, "CommandButton1");
    }, Patient);
    show();
}

int currentYear() { return g_db->scalar(QStringLiteral("SELECT NF FROM sys_NYB")).toInt(); }
int currentMonth() { return g_db->scalar(QStringLiteral("SELECT YF FROM sys_NYB")).toInt(); }

void BM_RegisterBare(benchmark::State& s) { bareRead(s, "register", inpatientsSql(0)); }
void BM_Register(benchmark::State& s)
{
    auto admit = create<modules::IWardAdmit>(3);
    inNameDialog([&] { admit->showZYBRCX(); }, "Command1", [&](QDialog* l) { refills(s, "register", l, false, inpatientsSql(0), RegisterSums); });
}

// A name no patient has: the list's template, heading, totals and paint alone.
const QString NoPatient = QStringLiteral("无此病人");
void BM_RegisterEmpty(benchmark::State& s)
{
    auto admit = create<modules::IWardAdmit>(3);
    inNameDialog([&] { admit->showZYBRCX(); }, "Command1", [&](QDialog* l) { refills(s, "register", l, true); },
                 NoPatient);
}

void BM_SettledBare(benchmark::State& s) { bareRead(s, "settled list", inpatientsSql(1)); }
void BM_Settled(benchmark::State& s)
{
    auto admit = create<modules::IWardAdmit>(3);
    inNameDialog([&] { admit->showYJZZYBRCX(); }, "CommandButton1", [&](QDialog* l) { refills(s, "settled list", l, false, inpatientsSql(1), SettledSums); });
}

void BM_SettledEmpty(benchmark::State& s)
{
    auto admit = create<modules::IWardAdmit>(3);
    inNameDialog([&] { admit->showYJZZYBRCX(); }, "CommandButton1",
                 [&](QDialog* l) { refills(s, "settled list", l, true); }, NoPatient);
}

void BM_InpatientPrescriptionsBare(benchmark::State& s)
{
    bareRead(s, "inpatient prescriptions, a month", inpatientPrescriptionsSql(currentYear(), currentMonth()));
}
void BM_InpatientPrescriptions(benchmark::State& s)
{
    auto ward = create<modules::IWardOrders>(3);
    inPrescriptionQuery([&] { ward->showCFcx(); }, false,
                        [&](QDialog* l) {
                            refills(s, "inpatient prescriptions, a month", l, false,
                                    inpatientPrescriptionsSql(currentYear(), currentMonth()), PrescriptionSums);
                        });
}

void BM_PrescriptionsBare(benchmark::State& s)
{
    bareRead(s, "prescription list, a year", outpatientPrescriptionsSql(currentYear()));
}
void BM_Prescriptions(benchmark::State& s)
{
    auto clinic = create<modules::IClinicOrders>(2);
    inPrescriptionQuery([&] { clinic->showCFcx(); }, true, [&](QDialog* l) {
        refills(s, "prescription list, a year", l, false, outpatientPrescriptionsSql(currentYear()), PrescriptionSums);
    });
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    s.counters["peakMB"] = double(u.ru_maxrss) / 1024.0;
}

// ---- the prescription road

// Counts the fills of the drug picker's list (each fill clears it and adds
// its first drug at row 0) and the picker windows shown.
struct PickerFills : QObject {
    PickerFills() { qApp->installEventFilter(this); }
    ~PickerFills() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("cfzj_zjyp") && !m_seen.contains(o)) {
            m_seen.insert(o);
            connect(o, &QObject::destroyed, this, [this, o] { m_seen.remove(o); });
            ++windows;
            if (auto* list = o->findChild<QTreeWidget*>(QStringLiteral("ListView1")))
                connect(list->model(), &QAbstractItemModel::rowsInserted, this,
                        [this](const QModelIndex& parent, int first) {
                            if (!parent.isValid() && first == 0)
                                ++fills;
                        });
        }
        return false;
    }
    int fills = 0;
    int windows = 0;

private:
    QSet<QObject*> m_seen;
};

struct Drug {
    qint64 number;
    QString code;
};

QList<Drug> roadDrugs()
{
    QList<Drug> out;
    auto q = g_db->query(QStringLiteral("SELECT d.NBBH, d.PYM FROM K_YPZLB d JOIN K_KCB k ON k.YPZL_NBBH = d.NBBH "
                                        "WHERE k.YPSL > 1000 ORDER BY d.NBBH LIMIT 3"));
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

Best g_road, g_commit, g_bareCommit;
int g_roadFills = 0, g_roadPickers = 0;

void BM_PrescriptionRoad(benchmark::State& state)
{
    auto clinic = create<modules::IClinicOrders>(2);
    const QList<Drug> drugs = roadDrugs();
    if (drugs.size() < 3) {
        refuse(state, QStringLiteral("road: no three drugs in stock"));
        return;
    }
    const auto saved = [] { return g_db->scalar(QStringLiteral("SELECT count(*) FROM M_CF")).toLongLong(); };
    for (auto _ : state) {
        const qint64 before = saved();
        PickerFills fills;
        Stopwatch road;
        double commit = 0;
        onModal([&](QDialog* first) {
            fillPatient(first, QStringLiteral("基准病人"), QStringLiteral("30"));
            onModal([&](QDialog* sheet) {
                for (const Drug& d : drugs) {
                    onModal([&](QDialog* w) {
                        auto* search = control<QLineEdit>(w, "Text1");
                        search->setText(d.code);
                        QTest::keyClick(search, Qt::Key_Return);
                        auto* list = control<QTreeWidget>(w, "ListView1");
                        for (int i = 0; i < list->topLevelItemCount(); ++i)
                            if (list->topLevelItem(i)->text(0).toLongLong() == d.number)
                                Q_EMIT list->itemClicked(list->topLevelItem(i), 1);
                        type(w, "Text5", QStringLiteral("2"));
                        click(w, "CommandButton1");
                    });
                    click(sheet, "Command6");
                }
                onModal([&](QDialog* w) {
                    auto* items = control<QComboBox>(w, "Combo1");
                    items->setCurrentIndex(std::max(0, items->findText(QStringLiteral("收费项目01"))));
                    type(w, "Text1", QStringLiteral("5"));
                    click(w, "CommandButton1");
                });
                click(sheet, "Command8");
                onModal([&](QDialog* w) { click(w, "CommandButton1"); });
                click(sheet, "Command2");
                Stopwatch c;
                click(sheet, "Command3");
                g_commit.take(c);
                commit = c.wall();
            }, Patient);
            click(first, "CommandButton1");
        }, Patient);
        clinic->showCFzj();
        g_road.take(road);
        g_roadFills = fills.fills;
        g_roadPickers = fills.windows;
        state.counters["pickerFills"] = fills.fills;
        state.counters["commitMs"] = commit * 1000;
        if (refusedForMessages(state, "road"))
            return;
        if (saved() != before + 1) {
            refuse(state, QStringLiteral("road: the sheet saved no prescription"));
            return;
        }
    }
}

// The same writes as the road in one transaction: patient, prescription,
// three lines with their stock change and payment reset, a fee line and its
// reset, the payment.
void bareRoadOnServer(const QList<Drug>& drugs)
{
    qint64 patient = 0, cf = 0;
    g_pq->plain("BEGIN");
    g_pq->write(QStringLiteral("INSERT INTO M_BYB (BYXM, BYXB, BYNL, SFZY) VALUES (?, 1, 30, 0) RETURNING NBBH"),
                {QStringLiteral("基准病人")}, &patient);
    g_pq->write(QStringLiteral("INSERT INTO M_CF (BY_NBBH, KSXX_NBBH, YSXX_NBBH, RQ, NF, YF, RF, YH_NBBH) "
                               "VALUES (?, 1, 1, '2025-12-31', 2025, 12, 31, 1) RETURNING NBBH"),
                {patient}, &cf);
    for (const Drug& d : drugs) {
        g_pq->write(QStringLiteral("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, ?, 2, 20000)"),
                    {cf, d.number});
        g_pq->write(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = ?"), {d.number});
        g_pq->write(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
    }
    g_pq->write(QStringLiteral("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, 1, 50000)"), {cf});
    g_pq->write(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
    g_pq->write(QStringLiteral("UPDATE M_CF SET SKFS = 1, SFJE = 110000 WHERE NBBH = ?"), {cf});
    g_pq->plain("COMMIT");
}

void BM_BareRoadTransaction(benchmark::State& state)
{
    const QList<Drug> drugs = roadDrugs();
    for (auto _ : state) {
        if (g_pq) {
            Stopwatch t;
            bareRoadOnServer(drugs);
            g_bareCommit.take(t);
            continue;
        }
        Stopwatch t;
        db::Transaction tx(*g_db);
        const qint64 patient = g_db->insert(QStringLiteral("M_BYB"), {{QStringLiteral("BYXM"), QStringLiteral("基准病人")},
                                                                     {QStringLiteral("BYXB"), 1},
                                                                     {QStringLiteral("BYNL"), 30},
                                                                     {QStringLiteral("SFZY"), 0}});
        const qint64 cf = g_db->insert(QStringLiteral("M_CF"), {{QStringLiteral("BY_NBBH"), patient},
                                                               {QStringLiteral("KSXX_NBBH"), 1},
                                                               {QStringLiteral("YSXX_NBBH"), 1},
                                                               {QStringLiteral("RQ"), QStringLiteral("2025-12-31")},
                                                               {QStringLiteral("NF"), 2025},
                                                               {QStringLiteral("YF"), 12},
                                                               {QStringLiteral("RF"), 31},
                                                               {QStringLiteral("YH_NBBH"), 1}});
        for (const Drug& d : drugs) {
            g_db->execute(QStringLiteral("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, ?, 2, 20000)"),
                          {cf, d.number});
            g_db->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = ?"), {d.number});
            g_db->execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
        }
        g_db->execute(QStringLiteral("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, 1, 50000)"), {cf});
        g_db->execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {cf});
        g_db->execute(QStringLiteral("UPDATE M_CF SET SKFS = 1, SFJE = 110000 WHERE NBBH = ?"), {cf});
        tx.commit();
        g_bareCommit.take(t);
    }
}

// The data file copied into the program folder (the road adds prescriptions)
// and opened; null when it cannot be copied.
std::unique_ptr<db::Database> openCopy(const ProgramFolder& folder, const QString& data)
{
    const QString copy = folder.dataFilePath();
    QFile::remove(copy);
    QElapsedTimer copying;
    copying.start();
    if (!QFile::copy(data, copy)) {
        std::fprintf(stderr, "bench_lists: cannot copy %s\n", qPrintable(data));
        return nullptr;
    }
    std::printf("copied %s in %.1f s\n", qPrintable(data), copying.elapsed() / 1000.0);
    return folder.open();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("HIS_BIN_DIR"))
        qputenv("HIS_BIN_DIR", HIS_BENCH_BIN_DIR);
    QString data;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            data = QString::fromLocal8Bit(argv[i] + 7);
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    PaintClock app(n, args.data());
    const bool server = db::Database::isServerAddress(data);
    if (data.isEmpty() || (!server && !QFile::exists(data))) {
        std::fprintf(stderr, "usage: bench_lists --data=FILE (made by his_gendata) [benchmark flags]\n");
        return 2;
    }
    ui::installFonts();
    const QString password = settings::databasePassword();  // before the program folder sets its own
    // A data file given is the folder's own current data file on either
    // engine (also when the tests run on a server).
    ProgramFolder folder(server ? ProgramFolder::DataFile::Recorded : ProgramFolder::DataFile::RecordedFile);
    if (!QFile::exists(QDir(folder.file(QStringLiteral("F1BOOK"))).filePath(QStringLiteral("病人列表.vts")))) {
        std::fprintf(stderr, "bench_lists: no list templates in %s (from HIS_BIN_DIR=%s): the windows would show "
                             "nothing to measure\n",
                     qPrintable(folder.file(QStringLiteral("F1BOOK"))), qgetenv("HIS_BIN_DIR").constData());
        return 1;
    }
    MessageRecorder boxes;
    g_boxes = &boxes;
    std::unique_ptr<db::Database> db;
    std::unique_ptr<bench::BarePq> pq;
    if (server) {
        db = db::Database::open(data, password);
        pq = std::make_unique<bench::BarePq>(data, password);
        g_pq = pq.get();
    } else {
        db = openCopy(folder, data);
        if (!db)
            return 1;
    }
    g_db = db.get();

    auto reg = [](const char* name, void (*fn)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    reg("Register/bare", BM_RegisterBare, 5);
    reg("Register/window", BM_Register, 5);
    reg("Register/windowWithoutRows", BM_RegisterEmpty, 5);
    reg("Settled/bare", BM_SettledBare, 3);
    reg("Settled/window", BM_Settled, 3);
    reg("Settled/windowWithoutRows", BM_SettledEmpty, 3);
    reg("InpatientPrescriptions/bare", BM_InpatientPrescriptionsBare, 5);
    reg("InpatientPrescriptions/window", BM_InpatientPrescriptions, 5);
    reg("Prescriptions/bare", BM_PrescriptionsBare, 3);
    reg("Prescriptions/window", BM_Prescriptions, 3);
    reg("Road/bareTransaction", BM_BareRoadTransaction, 20);
    reg("Road/window", BM_PrescriptionRoad, 10);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!g_refusals.isEmpty() || !boxes.texts().isEmpty()) {
        std::printf("\nbench_lists: no figures: what ran measured something else\n");
        for (const QString& why : std::as_const(g_refusals))
            std::printf("  %s\n", qPrintable(why));
        for (const QString& text : boxes.texts())
            std::printf("  message shown: %s\n", qPrintable(text));
        g_db = nullptr;
        return 1;
    }
    std::printf("\nbest times on %s (Release %s), wall / CPU:\n", qPrintable(data),
#ifdef NDEBUG
                "yes"
#else
                "NO"
#endif
    );
    for (const auto& [name, f] : g_figures) {
        if (!f.window.taken() || !f.bare.taken())
            continue;
        std::printf("  %-34s %8lld rows: bare read %8.4f / %8.4f s, window %8.4f / %8.4f s, ratio %5.2f / %5.2f "
                    "(goal <= 2)\n",
                    name.c_str(), f.rows, f.bare.wall, f.bare.cpu, f.window.wall, f.window.cpu, f.window.wall / f.bare.wall,
                    f.window.cpu / f.bare.cpu);
        if (f.paints.repaints > 0) {
            QString sheets;
            for (const auto& [sheet, paints] : f.paints.sheetPaints)
                sheets += QStringLiteral(" %1 %2").arg(sheet).arg(paints);
            std::printf("  %-34s painting: %d window repaints, %.4f s; sheet paints:%s\n", "", f.paints.repaints,
                        f.paintSeconds, qPrintable(sheets));
        }
        if (f.empty.taken())
            std::printf("  %-34s without rows: window %8.4f / %8.4f s; the rows alone %8.4f / %8.4f s, ratio %5.2f / %5.2f\n",
                        "", f.empty.wall, f.empty.cpu, f.window.wall - f.empty.wall, f.window.cpu - f.empty.cpu,
                        (f.window.wall - f.empty.wall) / f.bare.wall, (f.window.cpu - f.empty.cpu) / f.bare.cpu);
    }
    if (g_road.taken() && g_bareCommit.taken())
        std::printf("  prescription road (3 drugs, a fee): whole road %.3f / %.3f s, picker fills %d in %d picker windows "
                    "(each: all drugs at showing, then the typed code); save %.2f / %.2f ms vs bare transaction %.2f / %.2f ms, "
                    "ratio %.2f / %.2f (goal about 1)\n",
                    g_road.wall, g_road.cpu, g_roadFills, g_roadPickers, g_commit.wall * 1000,
                    g_commit.cpu * 1000, g_bareCommit.wall * 1000, g_bareCommit.cpu * 1000,
                    g_commit.wall / g_bareCommit.wall, g_commit.cpu / g_bareCommit.cpu);
    g_db = nullptr;
    return 0;
}
