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
#include "driver.h"
#include "modules.h"
#include "registry.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <array>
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
        m_seconds = -1;
        m_watch.start();
    }
    bool painted() const { return m_seconds >= 0; }
    double seconds() const { return m_seconds; }

    bool notify(QObject* receiver, QEvent* e) override
    {
        const bool armed = !m_window.isEmpty() && m_seconds < 0;
        if (armed && e->type() == QEvent::Paint && isListViewport(receiver))
            m_listPainted = true;
        const bool result = QApplication::notify(receiver, e);
        if (armed && m_listPainted && e->type() == QEvent::UpdateRequest && receiver->isWidgetType()
            && static_cast<QWidget*>(receiver)->isWindow() && receiver->objectName() == m_window)
            m_seconds = m_watch.nsecsElapsed() / 1e9;
        return result;
    }

private:
    bool isListViewport(QObject* o) const
    {
        QObject* view = o->parent();
        return view && (view->objectName() == QLatin1String("ListView1") || view->objectName() == m_window);
    }

    QString m_window;
    bool m_listPainted = false;
    double m_seconds = -1;
    QElapsedTimer m_watch;
};

FirstPaint* g_app = nullptr;
db::Database* g_db = nullptr;
bench::BarePq* g_pq = nullptr;  // on a server
MessageRecorder* g_boxes = nullptr;
QStringList g_refusals;  // why a figure measured something else

using Row = std::array<QString, 4>;  // the number, name, approval number, maker
std::vector<Row> g_drugs;            // as the bare read finds them
QSize g_listSize(260, 173);          // the dialog's list, which the bare view takes

// The best read of the drug rows, written here and not taken from the dialog.
const QString kDrugsSql = QStringLiteral("SELECT NBBH, YPMC, PZWH, SCDW FROM K_YPZLB ORDER BY NBBH");

std::vector<Row> readDrugs()
{
    std::vector<Row> rows;
    db::ReadTransaction reading(*g_db);
    db::Query q = g_db->query(kDrugsSql);
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return rows;
}

struct Times {
    std::vector<double> runs;
    void take(double s) { runs.push_back(s); }
    bool taken() const { return !runs.empty(); }
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};
Times g_read, g_paint, g_bare;
std::map<std::string, Times> g_windows;

void refuse(benchmark::State& state, const QString& why)
{
    g_refusals << why;
    state.SkipWithError(qPrintable(why));
}

// Waits (untimed) until the armed window has painted, at most `ms`.
bool waitForPaint(int ms = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!g_app->painted() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return g_app->painted();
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
    if (size_t(m->rowCount()) != g_drugs.size())
        return QStringLiteral("%1 drugs listed, %2 read").arg(m->rowCount()).arg(g_drugs.size());
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            if (m->index(r, c).data().toString() != g_drugs[size_t(r)][size_t(c)])
                return QStringLiteral("row %1 column %2 shows “%3”, the read “%4”")
                    .arg(r)
                    .arg(c)
                    .arg(m->index(r, c).data().toString(), g_drugs[size_t(r)][size_t(c)]);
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
        g_app->arm(dialog);
        click(sheet, QString::fromLatin1(button));
        if (!g_boxes->texts().isEmpty())
            wrong = QStringLiteral("the window showed “%1”").arg(g_boxes->texts().join(QStringLiteral("”, “")));
        else if (!shown || !g_app->painted())
            wrong = QStringLiteral("never painted");
        if (!wrong.isEmpty()) {
            refuse(state, dialog + QStringLiteral(": ") + wrong);
            return;
        }
        g_windows[name].take(g_app->seconds());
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
        refuse(state, QStringLiteral("%1: the sheet never showed").arg(road.dialog));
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
    explicit PlainModel(std::vector<Row> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_rows[size_t(i.row())][size_t(i.column())]) : QVariant();
    }

private:
    std::vector<Row> m_rows;
};

void BM_Bare(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 n = 0;
        if (g_pq) {
            n = g_pq->read(kDrugsSql);
        } else {
            n = qint64(readDrugs().size());
        }
        const double read = t.nsecsElapsed() / 1e9;
        if (size_t(n) != g_drugs.size()) {
            refuse(state, QStringLiteral("the bare read found %1 drugs, then %2").arg(g_drugs.size()).arg(n));
            return;
        }
        t.restart();
        PlainModel model(g_drugs);
        QTableView view;
        view.setObjectName(QStringLiteral("bareView"));
        view.setModel(&model);
        view.resize(g_listSize);
        view.setColumnHidden(0, true);
        g_app->arm(QStringLiteral("bareView"));
        view.show();
        if (!waitForPaint()) {
            refuse(state, QStringLiteral("the bare view never painted"));
            return;
        }
        const double paint = t.nsecsElapsed() / 1e9;
        g_read.take(read);
        g_paint.take(paint);
        g_bare.take(read + paint);
        state.counters["rows"] = double(n);
    }
}

void printFigures(const QString& data)
{
    std::printf("\nbest / median of the runs on %s (%zu drugs, Release %s):\n", qPrintable(data), g_drugs.size(),
#ifdef NDEBUG
                "yes"
#else
                "NO"
#endif
    );
    std::printf("  bare read %8.2f / %8.2f ms, bare paint %8.2f / %8.2f ms, together %8.2f / %8.2f ms\n",
                g_read.best() * 1000, g_read.median() * 1000, g_paint.best() * 1000, g_paint.median() * 1000,
                g_bare.best() * 1000, g_bare.median() * 1000);
    for (const auto& [name, t] : g_windows)
        std::printf("  %-12s drug dialog, click to first screen %8.2f / %8.2f ms, ratio to bare %5.2f / %5.2f "
                    "(goal < 20 ms)\n",
                    name.c_str(), t.best() * 1000, t.median() * 1000, t.best() / g_bare.best(),
                    t.median() / g_bare.median());
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("HIS_BIN_DIR"))
        qputenv("HIS_BIN_DIR", HIS_BENCH_BIN_DIR);
    QString data;
    int runs = 10;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--data=", 7) == 0)
            data = QString::fromLocal8Bit(argv[i] + 7);
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    FirstPaint app(n, args.data());
    g_app = &app;
    const bool server = db::Database::isServerAddress(data);
    if (data.isEmpty() || (!server && !QFile::exists(data))) {
        std::fprintf(stderr, "usage: bench_picker --data=FILE (made by his_gendata) [--runs=N] [benchmark flags]\n");
        return 2;
    }
    ui::installFonts();
    const QString password = settings::databasePassword();  // before the program folder sets its own
    ProgramFolder folder(server ? ProgramFolder::DataFile::Recorded : ProgramFolder::DataFile::RecordedFile);
    MessageRecorder boxes;
    g_boxes = &boxes;
    std::unique_ptr<db::Database> db;
    std::unique_ptr<bench::BarePq> pq;
    if (server) {
        db = db::Database::open(data, password);
        pq = std::make_unique<bench::BarePq>(data, password);
        g_pq = pq.get();
    } else {
        QFile::remove(folder.dataFilePath());
        if (!QFile::copy(data, folder.dataFilePath())) {
            std::fprintf(stderr, "bench_picker: cannot copy %s into the program folder\n", qPrintable(data));
            return 1;
        }
        db = folder.open();
    }
    g_db = db.get();
    g_drugs = readDrugs();

    auto reg = [runs](const char* name, void (*fn)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(runs);
    };
    reg("Picker/prescription", BM_PrescriptionDialog);
    reg("Picker/receipt", BM_ReceiptDialog);
    reg("Picker/bareReadAndPaint", BM_Bare);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_drugs.empty())
        g_refusals << QStringLiteral("the data file has no drugs");
    if (!g_refusals.isEmpty() || g_windows.size() != 2 || !g_bare.taken()) {
        std::printf("\nbench_picker: no figures: what ran measured something else\n");
        for (const QString& why : std::as_const(g_refusals))
            std::printf("  %s\n", qPrintable(why));
        for (const QString& text : boxes.texts())
            std::printf("  message shown: %s\n", qPrintable(text));
        g_db = nullptr;
        return 1;
    }
    printFigures(data);
    g_db = nullptr;
    return 0;
}
