#pragma once

// A list as the clerk waits for it: the window opened fresh, its query
// given, and the time from the click on its button to the list's rows
// painted; beside it, in the same run, a bare read of the same rows written
// for the engine (not the window's statement) and a bare paint of them
// (a plain QTableView over a plain model). The rows and sums the window
// shows are held against the bare read's.

#include "clerkclock.h"

#include "modules.h"
#include "registry.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace his::test {
class MessageRecorder;
}

namespace his::bench {

// A column of the sheet and the bare read's columns that add up to it.
struct SumCheck {
    int sheetColumn;
    QList<int> bareColumns;
    bool money = true;
};

struct ListCase {
    std::string name;
    QList<BareRead> bare;
    int frameRows = 2;      // the sheet's rows that hold no data row (headings, totals)
    // The statement the window counts its rows with for its progress bar,
    // timed beside the bare read; none: the window counts the rows it reads.
    QList<BareRead> count;
    QList<SumCheck> sums;
    // Opens the window and gives its query; arms `list` (onModal) for the
    // list to come and confirms through confirm(). Runs inside the bench.
    std::function<void(const std::function<void(QDialog*)>& list)> open;
    // A statistic's bare side, when set: reads what `bare` names and makes
    // from it the rows the window shows, in place of `bare`'s rows as read.
    std::function<void(BareRows& rows)> make;
    // What the window's sheet shows otherwise than the bare rows beyond
    // their count and sums (each row's figures); empty when they agree.
    std::function<QStringList(const SheetGrid& sheet, const BareRows& rows)> differences;
};

struct ListFigure {
    Runs read, paint, window;
    // Megabytes: the process's peak resident size during a window's fill
    // over its size before the window opened; the bare rows as plain text
    // and numbers (a number eight bytes, a text its UTF-8 bytes).
    Runs peak;
    Runs count;  // the window's count (ListCase::count), seconds
    double plainMegabytes = 0;
    qint64 bareRows = -1;
    qint64 shownRows = -1;
};

// The context the list benchmarks run in.
struct ListBench {
    db::Database* db = nullptr;
    BarePq* pq = nullptr;
    test::MessageRecorder* messages = nullptr;
    Refusals refusals;
    int runs = 5;
    std::vector<ListCase> cases;
    std::map<std::string, ListFigure> figures;
};
ListBench& lists();

// The current accounting day, month or year, as a query window chooses it.
enum class Span { Day, Month, Year };
// " AND c.NF = ?" with the month's and the day's conditions as `span` asks,
// on M_CF AS c; the current period's values are appended to `params`.
QString periodCondition(db::Database& db, Span span, db::Params& params);
// "a day", "a month", "the year".
const char* spanName(Span span);
// The period option of a query window for `span` (OptionButton1_0 the
// year, _1 the month, _2 the day).
QString spanOption(Span span);

// Whose prescriptions a list holds.
enum class Whose { Every, Department, Doctor };
// "M_CF AS c" as the bare reads name it: on a data file with the index that
// finds a department's or a doctor's prescriptions of a period (its engine,
// knowing no row counts, would take the department's or the doctor's index
// and read their prescriptions of every year, 10 times the rows of a
// year); on a server as it is, its planner knowing the counts.
QString prescriptionsTable(db::Database& db, Whose whose);

// The first department and its first doctor, as the windows' lists offer
// them first.
qint64 firstDepartment(db::Database& db);
qint64 firstDoctor(db::Database& db);

struct ListBench;
ListBench& lists();
db::Database& listDatabase();

// A module bound to the benchmark's database as desk `system`, signed in as
// user 1.
template <class Module>
std::shared_ptr<Module> createModule(int system)
{
    QString why;
    std::shared_ptr<Module> m = registry::create<Module>(QString::fromLatin1(Module::ClassId), &why);
    if (!m)
        qFatal("cannot create %s: %s", Module::ClassId, qPrintable(why));
    m->setDB(listDatabase(), system, 1);
    return m;
}

// Opens a query window with `show`, arms `list` for the list it makes and
// confirms through its button `ok`.
void openAndConfirm(const std::function<void()>& show, const char* ok, const std::function<void(QDialog*)>& list);

// Offscreen, and the build's program folder, unless the environment says otherwise.
void useBuildDefaults();

// Lets `window` paint what was chosen in it, then starts the clerk's clock
// and clicks its button `name`.
void confirm(QWidget* window, const char* name);

// Registers the bare side and the window of every case, in that order.
void registerLists();

// Prints, per case, the best and median of the bare read, the bare paint,
// the window, and the window's ratio to read + paint; true when a figure
// came out.
bool printLists(const QString& where);

}  // namespace his::bench

namespace his::test {
class ProgramFolder;
}

namespace his::bench {

// The database a benchmark runs on: a copy of the data file given, in the
// program folder (the windows may write), or the server database given,
// used in place; with the bare connection on a server.
struct Opened {
    std::unique_ptr<db::Database> db;
    std::unique_ptr<BarePq> pq;
};
// False (and why printed) when it cannot be opened, or when the program
// folder has no list templates, so that every window would show a message.
bool openData(const char* program, const QString& data, const QString& password, const test::ProgramFolder& folder,
              Opened& out);

}  // namespace his::bench

namespace his::bench {

// The main of a list benchmark: opens --data (a data file's copy or a
// server database), makes the cases (those whose name holds --only), prints
// the bare reads' plans with --plans, runs each case --runs times (5), and
// prints the figures; 1 when what ran measured something else or nothing.
int runListBench(const char* program, int argc, char** argv, const std::function<std::vector<ListCase>()>& cases);

}  // namespace his::bench
