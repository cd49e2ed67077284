#include "listfigures.h"

#include "barepq.h"
#include "driver.h"

#include "messagerecorder.h"
#include "programfolder.h"
#include "resultsheet.h"
#include "sheetgrid.h"
#include "sheetsums.h"
#include "settings.h"
#include "widgets.h"

#include <QDir>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace his::bench {

ListBench& lists()
{
    static ListBench b;
    return b;
}

db::Database& listDatabase() { return *lists().db; }

void openAndConfirm(const std::function<void()>& show, const char* ok, const std::function<void(QDialog*)>& list)
{
    test::onModal([&](QDialog* query) {
        test::onModal(list, 600000);
        confirm(query, ok);
    }, 600000);
    show();
}

void useBuildDefaults()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("HIS_BIN_DIR"))
        qputenv("HIS_BIN_DIR", HIS_BENCH_BIN_DIR);
}

void confirm(QWidget* window, const char* name)
{
    auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (!b) {
        lists().refusals.add(QStringLiteral("no button %1 in %2").arg(QString::fromLatin1(name), window->objectName()));
        return;
    }
    // The clerk clicks once the window shows what he chose in it: what it
    // has still to paint of his choices is no time of the list's.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    clerkClock().start();
    b->click();
}

QString periodCondition(db::Database& db, Span span, db::Params& params)
{
    db::Query p = db.query(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB"));
    p.next();
    QString where = QStringLiteral(" AND c.NF = ?");
    params << p.integer(QStringLiteral("NF"));
    if (span != Span::Year) {
        where += QStringLiteral(" AND c.YF = ?");
        params << p.integer(QStringLiteral("YF"));
    }
    if (span == Span::Day) {
        where += QStringLiteral(" AND c.RF = ?");
        params << p.integer(QStringLiteral("RF"));
    }
    return where;
}

QString prescriptionsTable(db::Database& db, Whose whose)
{
    if (db.engine() == db::Database::Engine::Server || whose == Whose::Every)
        return QStringLiteral("M_CF AS c");
    return whose == Whose::Department ? QStringLiteral("M_CF AS c INDEXED BY M_CF_KSXX_KJQ")
                                      : QStringLiteral("M_CF AS c INDEXED BY M_CF_YSXX_KJQ");
}

qint64 firstDepartment(db::Database& db)
{
    return db.scalar(QStringLiteral("SELECT MIN(NBBH) FROM M_KSXXB")).toLongLong();
}

qint64 firstDoctor(db::Database& db)
{
    return db.scalar(QStringLiteral("SELECT MIN(NBBH) FROM M_YSXXB WHERE M_KSXXB_NBBH = ?"), {firstDepartment(db)})
        .toLongLong();
}

const char* spanName(Span span)
{
    static const char* const names[] = {"a day", "a month", "the year"};
    return names[int(span)];
}

QString spanOption(Span span)
{
    static const char* const options[] = {"OptionButton1_2", "OptionButton1_1", "OptionButton1_0"};
    return QString::fromLatin1(options[int(span)]);
}

namespace {

// The process's resident size in megabytes: `field` "VmRSS:" now, "VmHWM:"
// its peak since restartPeak().
double residentMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Gives the memory freed back to the system and starts the peak anew from
// the size now (Linux: 5 written to clear_refs).
void restartPeak()
{
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The bare rows as plain text and numbers: a number in eight bytes, a text
// in its UTF-8 bytes.
double plainMegabytes(const BareRows& rows)
{
    qint64 bytes = 0;
    for (const QString& v : rows.cells) {
        bool number = false;
        v.toDouble(&number);
        bytes += number ? 8 : v.toUtf8().size();
    }
    return double(bytes) / (1024.0 * 1024.0);
}

// A message a window showed: what it measured was not the list.
bool refusedForMessages(benchmark::State& state, const std::string& name)
{
    ListBench& b = lists();
    if (b.messages->texts().isEmpty())
        return false;
    b.refusals.add(state, QStringLiteral("%1: the window showed “%2”")
                              .arg(QString::fromStdString(name), b.messages->texts().join(QStringLiteral("”, “"))));
    b.messages->clear();
    return true;
}

void makeBare(const ListCase& c, BareRows& rows)
{
    ListBench& b = lists();
    if (c.make)
        c.make(rows);
    else
        readBare(*b.db, b.pq, c.bare, rows);
}

void bareSide(benchmark::State& state, const ListCase& c)
{
    ListBench& b = lists();
    ListFigure& f = b.figures[c.name];
    BareRows rows;
    for (auto _ : state) {
        Stopwatch read;
        makeBare(c, rows);
        f.read.add(read);
        Stopwatch paint;
        barePaint(rows);
        f.paint.add(paint);
        if (!c.count.isEmpty()) {
            BareRows counted;
            Stopwatch count;
            readBare(*b.db, b.pq, c.count, counted);
            f.count.add(count);
        }
        state.counters["rows"] = double(rows.rows);
    }
    f.bareRows = rows.rows;
    f.plainMegabytes = plainMegabytes(rows);
}

// The window's rows and sums against the bare read's (read once more,
// untimed).
void check(benchmark::State& state, const ListCase& c, SheetGrid& sheet)
{
    ListBench& b = lists();
    ListFigure& f = b.figures[c.name];
    BareRows rows;
    makeBare(c, rows);
    const QString name = QString::fromStdString(c.name);
    f.shownRows = sheet.RowCount() - c.frameRows;
    if (f.shownRows != rows.rows || (rows.rows > 0 && f.shownRows == 0))
        b.refusals.add(state, QStringLiteral("%1: the window shows %2 rows, its bare read %3")
                                  .arg(name)
                                  .arg(f.shownRows)
                                  .arg(rows.rows));
    for (const SumCheck& s : c.sums) {
        const Decimal shown = valuesOfColumn(sheet, s.sheetColumn), bare = sumOf(rows, s.bareColumns, s.money);
        if (shown != bare)
            b.refusals.add(state, QStringLiteral("%1: column %2 of the window adds up to %3, its bare read to %4")
                                      .arg(name)
                                      .arg(s.sheetColumn)
                                      .arg(shown.toString(), bare.toString()));
    }
    if (c.differences)
        for (const QString& d : c.differences(sheet, rows))
            b.refusals.add(state, QStringLiteral("%1: %2").arg(name, d));
}

// Opens the window once through its button: the seconds until its rows were
// painted, or -1 when it measured something else (noted in the refusals).
// With `peak` the memory freed before is given back to the system first and
// the fill's peak noted: an untimed run, since every page the window then
// touches is new to the process and costs the system a fault that the bare
// side, run without it, never pays.
double openOnce(benchmark::State& state, const ListCase& c, ListFigure& f, bool peak, bool last, double* cpu = nullptr)
{
    ListBench& b = lists();
    double waited = -1;
    bool came = false;
    double before = 0;
    if (peak) {
        restartPeak();
        before = residentMegabytes("VmRSS:");
    }
    c.open([&](QDialog* list) {
        came = true;
        waited = clerkClock().listPainted();
        if (cpu)
            *cpu = clerkClock().listPaintedCpu();
        if (peak)
            f.peak.add(residentMegabytes("VmHWM:") - before, 0);
        auto* sheet = qobject_cast<ResultSheet*>(list);
        if (!sheet) {
            b.refusals.add(state, QStringLiteral("%1: no result list").arg(QString::fromStdString(c.name)));
            return;
        }
        if (last && !refusedForMessages(state, c.name))
            check(state, c, *sheet->F1Book1);
        state.counters["rows"] = double(sheet->F1Book1->RowCount() - c.frameRows);
    });
    if (refusedForMessages(state, c.name))
        return -1;
    if (!came || waited < 0) {
        b.refusals.add(state, QStringLiteral("%1: the list never came ready").arg(QString::fromStdString(c.name)));
        return -1;
    }
    return waited;
}

void windowSide(benchmark::State& state, const ListCase& c)
{
    ListBench& b = lists();
    ListFigure& f = b.figures[c.name];
    b.messages->clear();
    const int runs = int(state.max_iterations);
    int left = runs;
    for (auto _ : state) {
        double cpu = 0;
        const double waited = openOnce(state, c, f, false, --left == 0, &cpu);
        if (waited < 0)
            return;
        f.window.add(waited, cpu);
    }
    // The memory of a fill, on runs of their own after the timed ones.
    for (int i = 0; i < std::min(runs, 3); ++i)
        if (openOnce(state, c, f, true, false) < 0)
            return;
}

}  // namespace

void registerLists()
{
    ListBench& b = lists();
    for (const ListCase& c : b.cases) {
        const ListCase* p = &c;
        benchmark::RegisterBenchmark((c.name + "/bare").c_str(), [p](benchmark::State& s) { bareSide(s, *p); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(b.runs);
        benchmark::RegisterBenchmark((c.name + "/window").c_str(), [p](benchmark::State& s) { windowSide(s, *p); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(b.runs);
    }
}

bool printLists(const QString& where)
{
    ListBench& b = lists();
    bool any = false;
    std::printf("\n%s, load %s, %d runs each; seconds best / median:\n", qPrintable(where), qPrintable(loadAverage()),
                b.runs);
    std::printf("  %-52s %7s  %-17s %-17s %-17s %s\n", "list", "rows", "bare read", "bare paint", "window",
                "ratio to read + paint");
    for (const ListCase& c : b.cases) {
        const ListFigure& f = b.figures[c.name];
        if (!f.window.taken() || !f.read.taken())
            continue;
        any = true;
        const double bareBest = f.read.best() + f.paint.best(), bareMedian = f.read.median() + f.paint.median();
        std::printf("  %-52s %7lld  %7.4f / %7.4f %7.4f / %7.4f %7.4f / %7.4f ratio %5.2f / %5.2f (goal <= 2)\n",
                    c.name.c_str(), static_cast<long long>(f.bareRows), f.read.best(), f.read.median(), f.paint.best(),
                    f.paint.median(), f.window.best(), f.window.median(), f.window.best() / bareBest,
                    f.window.median() / bareMedian);
    }
    // The same in the CPU time of the thread that runs the windows and the
    // bare side: what other programs on a busy machine disturb least.
    std::printf("\n  %-52s %s\n", "list", "CPU time of the desk's thread, seconds best / median: read + paint, window, ratio");
    for (const ListCase& c : b.cases) {
        const ListFigure& f = b.figures[c.name];
        if (!f.window.taken() || !f.read.taken())
            continue;
        const double bareBest = f.read.bestCpu() + f.paint.bestCpu(),
                     bareMedian = f.read.medianCpu() + f.paint.medianCpu();
        std::printf("  %-52s %7.4f / %7.4f %7.4f / %7.4f ratio %5.2f / %5.2f\n", c.name.c_str(), bareBest, bareMedian,
                    f.window.bestCpu(), f.window.medianCpu(), f.window.bestCpu() / bareBest,
                    f.window.medianCpu() / bareMedian);
    }
    std::printf("\n  %-52s %s\n", "list", "the progress bar's count: seconds best / median, over the bare read (goal <= 0.1)");
    for (const ListCase& c : b.cases) {
        const ListFigure& f = b.figures[c.name];
        if (!f.read.taken())
            continue;
        if (f.count.taken())
            std::printf("  %-52s %7.4f / %7.4f  %5.3f / %5.3f\n", c.name.c_str(), f.count.best(), f.count.median(),
                        f.count.best() / f.read.best(), f.count.median() / f.read.median());
        else
            std::printf("  %-52s counts the rows it reads: 0\n", c.name.c_str());
    }
    std::printf("\n  %-52s %-19s %9s  %s\n", "list", "peak over start, MB", "plain, MB", "ratio (goal <= 2)");
    for (const ListCase& c : b.cases) {
        const ListFigure& f = b.figures[c.name];
        if (f.peak.taken() && f.plainMegabytes >= 1)  // a few rows weigh less than the window itself
            std::printf("  %-52s %8.1f / %8.1f %9.1f  %5.2f / %5.2f\n", c.name.c_str(), f.peak.best(), f.peak.median(),
                        f.plainMegabytes, f.peak.best() / f.plainMegabytes, f.peak.median() / f.plainMegabytes);
    }
    return any;
}

}  // namespace his::bench

namespace his::bench {

bool openData(const char* program, const QString& data, const QString& password, const test::ProgramFolder& folder,
              Opened& out)
{
    if (!QFile::exists(QDir(folder.file(QStringLiteral("F1BOOK"))).filePath(QStringLiteral("病人列表.vts")))) {
        std::fprintf(stderr, "%s: no list templates in %s (from HIS_BIN_DIR=%s): the windows would show nothing to "
                             "measure\n",
                     program, qPrintable(folder.file(QStringLiteral("F1BOOK"))), qgetenv("HIS_BIN_DIR").constData());
        return false;
    }
    if (db::Database::isServerAddress(data)) {
        out.db = db::Database::open(data, password);
        // A list's rows are read best without compiling the statement (JIT
        // pays only for long grouped reads) and without starting workers
        // for a few thousand rows (a loaded machine takes longer to start
        // them than they save): workers only for reads that cost as much as
        // a whole year's.
        out.pq = std::make_unique<BarePq>(data, password, QByteArray("-c jit=off -c parallel_setup_cost=20000"));
        return true;
    }
    const QString copy = folder.dataFilePath();
    QFile::remove(copy);
    QElapsedTimer copying;
    copying.start();
    if (!QFile::copy(data, copy)) {
        std::fprintf(stderr, "%s: cannot copy %s\n", program, qPrintable(data));
        return false;
    }
    std::printf("copied %s in %.1f s\n", qPrintable(data), copying.elapsed() / 1000.0);
    out.db = folder.open();
    return true;
}

}  // namespace his::bench

namespace his::bench {

int runListBench(const char* program, int argc, char** argv, const std::function<std::vector<ListCase>()>& cases)
{
    useBuildDefaults();
    std::vector<char*> args;
    auto options = takeOptions(argc, argv, args);
    const QString data = options["data"];
    int n = int(args.size());
    ClerkClock app(n, args.data());
    const bool server = db::Database::isServerAddress(data);
    if (data.isEmpty() || (!server && !QFile::exists(data))) {
        std::fprintf(stderr, "usage: %s --data=FILE|SERVER [--runs=N] [--only=TEXT] [--plans] [benchmark flags]\n",
                     program);
        return 2;
    }
    ui::installFonts();
    const QString password = settings::databasePassword();  // before the program folder sets its own
    test::ProgramFolder folder(server ? test::ProgramFolder::DataFile::Recorded
                                      : test::ProgramFolder::DataFile::RecordedFile);
    test::MessageRecorder boxes;
    Opened opened;
    if (!openData(program, data, password, folder, opened))
        return 1;
    ListBench& b = lists();
    b.db = opened.db.get();
    b.pq = opened.pq.get();
    b.messages = &boxes;
    if (options.count("runs"))
        b.runs = std::max(1, options["runs"].toInt());
    for (ListCase& c : cases())
        if (!options.count("only") || QString::fromStdString(c.name).contains(options["only"]))
            b.cases.push_back(std::move(c));
    if (options.count("plans"))
        for (const ListCase& c : b.cases)
            printPlan(*b.db, QString::fromStdString(c.name), c.bare);
    {
        // The first table view of the process sets up the style and the
        // fonts: not the bare paint of the first list.
        BareRows warm;
        warm.columns = 1;
        warm.rows = 1;
        warm.cells = {QStringLiteral("0")};
        barePaint(warm);
    }
    registerLists();
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    int rc = 0;
    if (b.refusals.any() || !boxes.texts().isEmpty()) {
        b.refusals.print(program, boxes.texts());
        rc = 1;
    } else if (!printLists(data)) {
        std::printf("%s: no figures\n", program);
        rc = 1;
    }
    b.db = nullptr;
    b.pq = nullptr;
    b.messages = nullptr;
    return rc;
}

}  // namespace his::bench
