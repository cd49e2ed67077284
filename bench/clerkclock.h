#pragma once

// What the list, road and close benchmarks share: the clerk's clock (from a
// button's click to the list painted, the program's time on a road of
// dialogs without the driver's waits), the runs' best and median, the bare
// side's rows as a plain model holds them and their bare paint, and the
// refusals of a run that measured something else.

#include "db.h"
#include "decimal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace his {
class ResultSheet;
class SheetGrid;
}

namespace his::bench {

class BarePq;

// Wall time, and the CPU time of this thread (which runs the windows and the
// bare reads), which a busy machine disturbs less.
class Stopwatch {
public:
    Stopwatch() : m_cpu(cpuNow()) { m_wall.start(); }
    double wall() const { return m_wall.nsecsElapsed() / 1e9; }
    double cpu() const { return cpuNow() - m_cpu; }
    static double cpuNow();

private:
    QElapsedTimer m_wall;
    double m_cpu;
};

// The times of several runs of one thing: the best and the median.
class Runs {
public:
    void add(double wall, double cpu)
    {
        m_wall.push_back(wall);
        m_cpu.push_back(cpu);
    }
    void add(const Stopwatch& w) { add(w.wall(), w.cpu()); }
    bool taken() const { return !m_wall.empty(); }
    int count() const { return int(m_wall.size()); }
    double best() const { return least(m_wall); }
    double median() const { return middle(m_wall); }
    double bestCpu() const { return least(m_cpu); }
    double medianCpu() const { return middle(m_cpu); }

private:
    static double least(const std::vector<double>& v);
    static double middle(std::vector<double> v);
    std::vector<double> m_wall, m_cpu;
};

// The event loop's clock. Lists: from start() to the end of the first
// repaint of the next result list shown after its fill ended, which is
// what the clerk waits for after a button. Roads: the time the loop sat
// idle waiting for an event (the driver's waits between a road's windows),
// which is no time of the program.
class ClerkClock : public QApplication {
public:
    ClerkClock(int& argc, char** argv);

    void start();
    // Seconds from start() to the end of the watched list's first window
    // repaint that painted its sheet once the list was ready; when
    // nothing was left to paint after the fill, to the fill's end; -1 when
    // no list has been ready since.
    double listPainted();
    // The CPU time of this thread over the same span.
    double listPaintedCpu() const;
    // Seconds the event loop sat idle since start().
    double idle() const;

    bool notify(QObject* receiver, QEvent* e) override;

private:
    QElapsedTimer m_since;
    QPointer<ResultSheet> m_list;
    double m_readyAt = -1, m_paintedAt = -1;
    double m_cpuSince = 0, m_readyCpu = -1, m_paintedCpu = -1;
    double m_idle = 0;
    qint64 m_blockedAt = -1;
    bool m_armed = false;
    bool m_sheetPainted = false;  // the list's sheet painted since it was ready
};
ClerkClock& clerkClock();

// The rows of a bare read as a plain model holds them: every value as text,
// row by row.
struct BareRows {
    int columns = 0;
    qint64 rows = 0;
    std::vector<QString> cells;
    const QString& at(qint64 row, int column) const { return cells[size_t(row * columns + column)]; }
};

// One statement of a bare read, in the layer's dialect (`?` marks).
struct BareRead {
    QString sql;
    db::Params params;
};

// Reads `reads` one after the other into `out` (their columns side by side
// when they differ: the widest), on the data file through the layer inside
// one read transaction, on a server straight through libpq.
void readBare(db::Database& db, BarePq* pq, const QList<BareRead>& reads, BareRows& out);

// The exact sum of columns of the bare rows (integers: money in its stored
// units, or quantities): as money when `money`, else as whole numbers.
Decimal sumOf(const BareRows& rows, const QList<int>& columns, bool money);

// Shows a plain QTableView over a plain model holding `rows`, as large as the
// lists are, and lets it paint once; returns the seconds from making the
// model to the end of that paint.
double barePaint(const BareRows& rows);

// Prints the engine's plan of each bare statement (EXPLAIN QUERY PLAN on a
// data file, EXPLAIN on a server).
void printPlan(db::Database& db, const QString& title, const QList<BareRead>& reads);

// Why a run measured something else: printed instead of the figures.
class Refusals {
public:
    void add(const QString& why) { m_why << why; }
    void add(benchmark::State& state, const QString& why)
    {
        add(why);
        state.SkipWithError(qPrintable(why));
    }
    bool any() const { return !m_why.isEmpty(); }
    // Prints "<program>: no figures" and each reason.
    void print(const char* program, const QStringList& messages) const;

private:
    QStringList m_why;
};

// The machine's load (the 1, 5 and 15 minute load averages) as text.
QString loadAverage();

// Google Benchmark's flags taken out of argv, with the program's own
// `--name=value` options returned by name.
std::map<std::string, QString> takeOptions(int argc, char** argv, std::vector<char*>& rest);

}  // namespace his::bench
