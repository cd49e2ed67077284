// The drug dialog of the prescriptions and of the receipts, from the click on
// the sheet's button to the dialog's first painted screen with every drug of
// a generated data file listed (the search box is empty when it opens),
// beside a bare read of the same drug rows and a bare paint of them (a plain
// QTableView over a plain model holding the same rows and columns, shown
// and painted once), in the same run. Run on a Release build, offscreen:
//
//   his_gendata y1.yy --years 1
//   bench_picker --data=y1.yy [benchmark flags]
//
// FILE may be a server database (postgresql://host[:port]/dbname, loaded by
// his_loadserver), used in place: the dialogs write nothing and their sheets
// are left unsaved; there the bare read goes straight through libpq. A data
// file is copied into a program folder of its own first. Goal: the first screen within 20 ms with 4,000 drugs. A run
// in which a dialog listed no drug or other drugs than the bare read, or any
// window showed a message, measured something else: it prints why instead of
// the figures and fails.

#include "barepq.h"
#include "clerkclock.h"
#include "driver.h"
#include "listfigures.h"
#include "messagerecorder.h"
#include "modules.h"
#include "programfolder.h"
#include "registry.h"
#include "settings.h"
#include "widgets.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace his;
using namespace his::test;

namespace {

// Notes when a window named as armed has finished its first repaint with
// its list (ListView1, or the bare view itself) painted in it.
class FirstPaint : public QApplication {
public:
    using QApplication::QApplication;

    void arm(const QString& window)
    {
        m_window = window;
        m_listPainted = false;
        m_wall = m_cpu = -1;
        m_watch = bench::Stopwatch();
    }
    bool painted() const { return m_wall >= 0; }
    // From arm() to the end of the first repaint.
    double wall() const { return m_wall; }
    double cpu() const { return m_cpu; }

    bool notify(QObject* receiver, QEvent* e) override
    {
        const bool armed = !m_window.isEmpty() && m_wall < 0;
        if (armed && e->type() == QEvent::Paint && isListViewport(receiver))
            m_listPainted = true;
        const bool result = QApplication::notify(receiver, e);
        if (armed && m_listPainted && isArmedWindowPaint(receiver, e)) {
            m_wall = m_watch.wall();
            m_cpu = m_watch.cpu();
        }
        return result;
    }

private:
    // A repaint of the armed window: an update, or the window system's
    // expose that paints a window as it first shows.
    bool isArmedWindowPaint(QObject* receiver, QEvent* e) const
    {
        if (e->type() == QEvent::UpdateRequest && receiver->isWidgetType())
            return static_cast<QWidget*>(receiver)->isWindow() && receiver->objectName() == m_window;
        if (e->type() != QEvent::Expose || !receiver->isWindowType())
            return false;
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [&](const QWidget* w) {
            return w->windowHandle() == receiver && w->objectName() == m_window;
        });
    }

    bool isListViewport(QObject* o) const
    {
        QObject* view = o->parent();
        return view && (view->objectName() == QLatin1String("ListView1") || view->objectName() == m_window);
    }

    QString m_window;
    bool m_listPainted = false;
    double m_wall = -1, m_cpu = -1;
    bench::Stopwatch m_watch;
};

FirstPaint* g_app = nullptr;
db::Database* g_db = nullptr;
bench::BarePq* g_pq = nullptr;  // on a server
MessageRecorder* g_boxes = nullptr;
bench::Refusals g_refusals;

// The best read of the drug rows, written here and not taken from the dialog.
const QList<bench::BareRead> kDrugs{{QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB ORDER BY NBBH"), {}}};
bench::BareRows g_drugs;     // as the bare read finds them: the number, name, approval number, maker
QSize g_listSize(260, 173);  // the dialog's list, which the bare view takes

bench::Runs g_read, g_paint, g_bare;
std::map<std::string, bench::Runs> g_windows;

// Waits (untimed) until the armed window has painted, at most `ms`.
bool waitForPaint(int ms = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!g_app->painted() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return g_app->painted();
}

// Lets the event loop run what is pending (untimed), for 100 ms.
void settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What the dialog's list shows, against the bare read.
QString differenceFromBare(QDialog* w)
{
    auto* list = w->findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    if (!list)
        return QStringLiteral("no drug list");
    const QAbstractItemModel* m = list->model();
    if (m->rowCount() == 0)
        return QStringLiteral("no drug listed");
    if (m->rowCount() != g_drugs.rows || m->columnCount() != g_drugs.columns)
        return QStringLiteral("%1 drugs listed, %2 read").arg(m->rowCount()).arg(g_drugs.rows);
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < g_drugs.columns; ++c)
            if (m->index(r, c).data().toString() != g_drugs.at(r, c))
                return QStringLiteral("row %1 column %2 shows “%3”, the read “%4”")
                    .arg(r)
                    .arg(c)
                    .arg(m->index(r, c).data().toString(), g_drugs.at(r, c));
    return {};
}

// Opens the drug dialog `dialog` from `sheet` with `button` in each run and
// times it to its first painted screen.
void timeDialog(benchmark::State& state, QDialog* sheet, const char* button, const QString& dialog,
                const std::string& name)
{
    for (auto _ : state) {
        QString wrong;
        bool shown = false;
        onModal([&](QDialog* w) {
            shown = waitForPaint();
            wrong = differenceFromBare(w);
            if (auto* list = w->findChild<QWidget*>(QStringLiteral("ListView1")))
                g_listSize = list->size();
        }, Expected(dialog));
        // What the sheet does when it comes back to the top after the last
        // run's dialog (its refresh) is no part of this run's wait.
        settle();
        g_app->arm(dialog);
        click(sheet, QString::fromLatin1(button));
        if (!g_boxes->texts().isEmpty())
            wrong = QStringLiteral("the window showed “%1”").arg(g_boxes->texts().join(QStringLiteral("”, “")));
        else if (!shown || !g_app->painted())
            wrong = QStringLiteral("never painted");
        if (!wrong.isEmpty()) {
            g_refusals.add(state, dialog + QStringLiteral(": ") + wrong);
            return;
        }
        g_windows[name].add(g_app->wall(), g_app->cpu());
    }
}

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

// How a desk comes to its drug dialog: the new sheet's first dialog, filled
// and confirmed, opens the sheet (left unsaved), whose button opens the
// drug dialog.
struct Road {
    const char* name;  // of the figure
    std::function<void()> open;  // shows the first dialog
    std::function<void(QDialog*)> fill;
    const char* button;
    QString dialog;
};

void timeRoad(benchmark::State& state, const Road& road)
{
    bool sheetShown = false;
    onModal([&](QDialog* first) {
        road.fill(first);
        onModal([&](QDialog* sheet) {
            sheetShown = true;
            timeDialog(state, sheet, road.button, road.dialog, road.name);
        });
        click(first, "CommandButton1");
    });
    road.open();
    if (!sheetShown)
        g_refusals.add(state, QStringLiteral("%1: the sheet never showed").arg(road.dialog));
}

void BM_PrescriptionDialog(benchmark::State& state)
{
    auto clinic = create<modules::IClinicOrders>(2);
    timeRoad(state, {"prescription", [&] { clinic->showCFzj(); },
                     [](QDialog* first) {
                         type(first, "Text1", QStringLiteral("基准病人"));
                         type(first, "Text2", QStringLiteral("30"));
                     },
                     "Command6", QStringLiteral("cfzj_zjyp")});
}

void BM_ReceiptDialog(benchmark::State& state)
{
    auto buy = create<modules::IBuyBook>(1);
    timeRoad(state, {"receipt", [&] { buy->showJHDzj(); },
                     [](QDialog* first) { type(first, "Text1", QStringLiteral("基准进货单")); }, "CommandButton1",
                     QStringLiteral("jhd_zjyp")});
}

// The same drugs held plainly: one text a cell.
class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(const bench::BareRows& rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.rows); }
    int columnCount(const QModelIndex& = {}) const override { return m_rows.columns; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_rows.at(i.row(), i.column())) : QVariant();
    }

private:
    bench::BareRows m_rows;
};

// The bare read, then a plain view as large as the dialog's list over the
// rows, shown and painted once.
void BM_Bare(benchmark::State& state)
{
    for (auto _ : state) {
        bench::Stopwatch reading;
        bench::BareRows read;
        bench::readBare(*g_db, g_pq, kDrugs, read);
        const double readWall = reading.wall(), readCpu = reading.cpu();
        if (read.rows != g_drugs.rows) {
            g_refusals.add(state, QStringLiteral("the bare read found %1 drugs, then %2").arg(g_drugs.rows).arg(read.rows));
            return;
        }
        g_app->arm(QStringLiteral("bareView"));
        PlainModel model(g_drugs);
        QTableView view;
        view.setObjectName(QStringLiteral("bareView"));
        view.setModel(&model);
        view.resize(g_listSize);
        view.setColumnHidden(0, true);
        view.show();
        if (!waitForPaint()) {
            g_refusals.add(state, QStringLiteral("the bare view never painted"));
            return;
        }
        g_read.add(readWall, readCpu);
        g_paint.add(g_app->wall(), g_app->cpu());
        g_bare.add(readWall + g_app->wall(), readCpu + g_app->cpu());
        state.counters["rows"] = double(read.rows);
    }
}

void printFigures(const QString& data)
{
    std::printf("\nbest / median of %d runs on %s (%lld drugs, Release %s, load %s), wall and CPU ms:\n", g_bare.count(),
                qPrintable(data), g_drugs.rows,
#ifdef NDEBUG
                "yes",
#else
                "NO",
#endif
                qPrintable(bench::loadAverage()));
    const auto ms = [](const bench::Runs& r) {
        return QStringLiteral("%1 / %2 (CPU %3 / %4)")
            .arg(r.best() * 1000, 0, 'f', 2)
            .arg(r.median() * 1000, 0, 'f', 2)
            .arg(r.bestCpu() * 1000, 0, 'f', 2)
            .arg(r.medianCpu() * 1000, 0, 'f', 2);
    };
    std::printf("  bare read %s\n  bare paint %s\n  bare read and paint %s\n", qPrintable(ms(g_read)),
                qPrintable(ms(g_paint)), qPrintable(ms(g_bare)));
    for (const auto& [name, r] : g_windows)
        std::printf("  %s drug dialog, click to first screen %s, ratio to bare %.2f / %.2f (goal < 20 ms)\n",
                    name.c_str(), qPrintable(ms(r)), r.best() / g_bare.best(), r.median() / g_bare.median());
}

}  // namespace

int main(int argc, char** argv)
{
    bench::useBuildDefaults();
    std::vector<char*> args;
    auto options = bench::takeOptions(argc, argv, args);
    const QString data = options["data"];
    const int runs = std::max(1, options.count("runs") ? options["runs"].toInt() : 10);
    int n = int(args.size());
    FirstPaint app(n, args.data());
    g_app = &app;
    const bool server = db::Database::isServerAddress(data);
    if (data.isEmpty() || (!server && !QFile::exists(data))) {
        std::fprintf(stderr, "usage: bench_picker --data=FILE|SERVER [--runs=N] [benchmark flags]\n");
        return 2;
    }
    ui::installFonts();
    const QString password = settings::databasePassword();  // before the program folder sets its own
    ProgramFolder folder(server ? ProgramFolder::DataFile::Recorded : ProgramFolder::DataFile::RecordedFile);
    MessageRecorder boxes;
    g_boxes = &boxes;
    bench::Opened opened;
    if (!bench::openData("bench_picker", data, password, folder, opened)) {
        g_refusals.print("bench_picker", {});
        return 1;
    }
    g_db = opened.db.get();
    g_pq = opened.pq.get();
    bench::readBare(*g_db, nullptr, kDrugs, g_drugs);

    auto reg = [runs](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(runs);
    };
    reg("Picker/prescription", BM_PrescriptionDialog);
    reg("Picker/receipt", BM_ReceiptDialog);
    reg("Picker/bareReadAndPaint", BM_Bare);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_drugs.rows == 0)
        g_refusals.add(QStringLiteral("the data file has no drugs"));
    if (g_refusals.any() || g_windows.size() != 2 || !g_bare.taken()) {
        g_refusals.print("bench_picker", boxes.texts());
        g_db = nullptr;
        return 1;
    }
    printFigures(data);
    g_db = nullptr;
    return 0;
}
