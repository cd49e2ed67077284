// A ResultSheet filled with 100,000 rows of eight columns from a view of a
// generated data file, beside the bare read of the same rows by the database
// layer. Run offscreen (QT_QPA_PLATFORM=offscreen, the default here) or under
// Xvfb (QT_QPA_PLATFORM=xcb). Goal: a fill within 2 times the bare read.
//
//   bench_sheetfill [--rows=N] [benchmark flags]

#include "programfolder.h"
#include "resultsheet.h"
#include "sheetgrid.h"
#include "widgets.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>

using namespace his;

namespace {

// Times two ways of reading the same generated rows and prints their ratio. The program writes a
// sheet template into a temporary program folder, fills a table there and points g_db at the open
// database, which both timed functions use. One walks the query and discards the values, while the
// other has a shown window refill its sheet from the same statement. Each keeps its shortest run
// in a global, so the closing summary works only after both have run.
int g_rows = 100000;
db::Database* g_db = nullptr;
// In seconds, and started far above a real run so that the first measurement replaces it through
// std::min.
double g_bestRead = 1e9, g_bestFill = 1e9;

// Row 1 is the heading, and columns A to H match the column numbers 1 to 8 that writeRow and the
// totals use.
const char* kTemplate =
    "sheet rows=1 cols=8 repeat=1 headers=none\n"
    "col A width=700 align=center format=0\n"
    "col B width=1000\ncol C width=2600\ncol D width=1400\ncol E width=600\n"
    "col F:H width=1100 align=right\n"
    "row 1 bold bg=#c0d8f0 align=center\n"
    "cell A1 \"编号\"\ncell B1 \"拼音码\"\ncell C1 \"药品名称\"\ncell D1 \"规格\"\n"
    "cell E1 \"单位\"\ncell F1 \"数量\"\ncell G1 \"单价\"\ncell H1 \"金额\"\n";

// All inserts share one transaction, which spares a commit for each row. Quantity runs from 0 to
// 96 and the amount is price times quantity: row 100 gets quantity 3, raw price 125100 and raw
// amount 375300. Every 97th row has quantity and amount zero.
void makeData(db::Database& db, int rows)
{
    db.execute(QStringLiteral("CREATE TABLE B_YP (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, PYM TEXT, "
                              "MC TEXT, GG TEXT, DW TEXT, SL INTEGER, DJ INTEGER, JE INTEGER)"));
    db.execute(QStringLiteral("CREATE VIEW B_YP_CX AS SELECT NBBH, PYM, MC, GG, DW, SL, DJ, JE FROM B_YP"));
    db::Transaction t(db);
    for (int i = 1; i <= rows; ++i) {
        db.execute(QStringLiteral("INSERT INTO B_YP (PYM, MC, GG, DW, SL, DJ, JE) VALUES (?,?,?,?,?,?,?)"),
                   {QStringLiteral("AMXL%1").arg(i), QStringLiteral("阿莫西林胶囊%1").arg(i),
                    QStringLiteral("0.25g*24粒"), QStringLiteral("盒"), i % 97,
                    Money::fromRaw(125000 + i % 1000), Money::fromRaw((125000 + i % 1000) * (i % 97))});
    }
    t.commit();
}

// Starts at column 2; the number column is not written here. Fields are fetched by name, so the
// view must keep these column names.
void writeRow(SheetGrid& s, int row, const db::Query& q)
{
    s.setCellText(row, 2, q.text(QStringLiteral("PYM")));
    s.setCellText(row, 3, q.text(QStringLiteral("MC")));
    s.setCellText(row, 4, q.text(QStringLiteral("GG")));
    s.setCellText(row, 5, q.text(QStringLiteral("DW")));
    s.setCellNumber(row, 6, double(q.integer(QStringLiteral("SL"))));
    s.setCellMoney(row, 7, q.money(QStringLiteral("DJ")));
    s.setCellMoney(row, 8, q.money(QStringLiteral("JE")));
}

class BenchList : public ResultSheet {
public:
    explicit BenchList(db::Database& db) : ResultSheet(setup(), nullptr), m_db(db) {}
    // Static because the constructor calls it to build the base class's argument, before the
    // object itself exists.
    static Setup setup()
    {
        Setup s;
        s.caption = QStringLiteral("药品列表");
        return s;
    }
    // The result of the latest runFill, which the benchmark reports as its row count.
    int written = 0;

protected:
    void fillSheet() override
    {
        SheetFillPlan plan;
        // Must equal the file name main writes into F1BOOK.
        plan.templateName = QStringLiteral("基准列表.vts");
        plan.sql = QStringLiteral("select * from B_YP_CX order by NBBH");
        plan.writeRow = writeRow;
        plan.progressMaximum = g_rows + 1;
        TotalsPlan t = TotalsPlan::plain(QStringLiteral("种药品"));
        // Column 8 is the amount, JE.
        t.sumColumns = {8};
        plan.totals = t;
        written = runFill(m_db, plan);
    }

private:
    db::Database& m_db;
};

void BM_BareRead(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Opened after the timer starts, so the cost of the read transaction counts towards the
        // bare read.
        db::ReadTransaction reading(*g_db);
        db::Query q = g_db->query(QStringLiteral("select * from B_YP_CX order by NBBH"));
        qint64 n = 0;
        while (q.next()) {
            // DoNotOptimize keeps the compiler from dropping conversions whose results nobody
            // uses.
            benchmark::DoNotOptimize(q.value(0).toDouble());
            benchmark::DoNotOptimize(q.text(QStringLiteral("PYM")));
            benchmark::DoNotOptimize(q.text(QStringLiteral("MC")));
            benchmark::DoNotOptimize(q.text(QStringLiteral("GG")));
            benchmark::DoNotOptimize(q.text(QStringLiteral("DW")));
            benchmark::DoNotOptimize(q.integer(QStringLiteral("SL")));
            benchmark::DoNotOptimize(q.money(QStringLiteral("DJ")));
            benchmark::DoNotOptimize(q.money(QStringLiteral("JE")));
            ++n;
        }
        g_bestRead = std::min(g_bestRead, t.nsecsElapsed() / 1e9);
        state.counters["rows"] = double(n);
    }
}

void BM_ResultSheetFill(benchmark::State& state)
{
    BenchList w(*g_db);
    // Shown, with its pending events handled, before the loop, so that opening the window stays
    // out of the fill's time.
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        w.refill();
        g_bestFill = std::min(g_bestFill, t.nsecsElapsed() / 1e9);
        state.counters["rows"] = double(w.written);
        // The heading and the totals row come on top of the data: 100000 rows must give 100002.
        if (w.F1Book1->RowCount() != g_rows + 2)
            state.SkipWithError("the fill did not write every row");
    }
    w.hide();
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform plugin when constructed; a value
    // already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // Taken out here, so neither Qt nor the benchmark library sees this option.
        if (std::strncmp(argv[i], "--rows=", 7) == 0) g_rows = std::atoi(argv[i] + 7);
        else args.push_back(argv[i]);
    }
    int n = int(args.size());
    // QApplication keeps a reference to n and removes the options it knows, so n and args must
    // outlive it, and Initialize below gets what is left.
    QApplication app(n, args.data());
    ui::installFonts();
    test::ProgramFolder folder;
    {
        // The inner block closes the file, flushing the template to disk before a sheet loads it.
        QFile f(QDir(folder.file(QStringLiteral("F1BOOK"))).filePath(QStringLiteral("基准列表.vts")));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(kTemplate);
    }
    auto db = folder.open();
    QElapsedTimer made;
    made.start();
    makeData(*db, g_rows);
    std::printf("generated %d rows in %.2f s\n", g_rows, made.elapsed() / 1000.0);
    g_db = db.get();

    benchmark::RegisterBenchmark("BareRead", BM_BareRead)->Unit(benchmark::kMillisecond)->Iterations(5);
    // Five fixed iterations, as for the bare read; the summary's "best of 5" depends on this
    // number.
    benchmark::RegisterBenchmark("ResultSheetFill", BM_ResultSheetFill)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nbest of 5, %d rows x 8 columns: bare read %.3f s, ResultSheet fill %.3f s, ratio %.2f (goal <= 2)\n",
                g_rows, g_bestRead, g_bestFill, g_bestFill / g_bestRead);
    g_db = nullptr;
    return 0;
}
