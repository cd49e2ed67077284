/*
 * Measures a Qt program from inside its own event loop, and reads and paints the same kind of rows
 * by the shortest route for comparison. ClerkClock::start() clears the marks and arms the clock;
 * notify() then sets them in turn as events pass through it: list found, list ready, sheet
 * painted, window repainted. listPainted() may still run pending events to get the last mark, so
 * call it before listPaintedCpu(), which just reads. On the bare side readBare() fills a BareRows,
 * which sumOf() and barePaint() then take.
 */
#include "clerkclock.h"

#include "barepq.h"
#include "resultsheet.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTableModel>
#include <QFile>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace his::bench {

// The clock belongs to the calling thread, so two readings can be subtracted only when both were
// taken on the same thread.
double Stopwatch::cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double Runs::least(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Takes its own copy because it sorts, which leaves the runs in the order they were added. Times
// of 3, 1, 2 and 10 sort to 1, 2, 3, 10 and give (2 + 3) / 2 = 2.5.
double Runs::middle(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---------------------------------------------------------------- the clock

ClerkClock::ClerkClock(int& argc, char** argv) : QApplication(argc, argv)
{
    // Must run before the signals are connected, since both handlers read the elapsed time.
    m_since.start();
    QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_blockedAt = m_since.nsecsElapsed(); });
    // A wait is open while m_blockedAt is 0 or more. notify() may have closed it already and set
    // -1, and then nothing is added here, so no wait is counted twice.
    connect(d, &QAbstractEventDispatcher::awake, this, [this] {
        if (m_blockedAt >= 0)
            m_idle += (m_since.nsecsElapsed() - m_blockedAt) / 1e9;
        m_blockedAt = -1;
    });
}

// The cast is unchecked: the program's application object must be a ClerkClock.
ClerkClock& clerkClock() { return *static_cast<ClerkClock*>(qApp); }

void ClerkClock::start()
{
    m_list = nullptr;
    m_readyAt = m_paintedAt = -1;
    m_readyCpu = m_paintedCpu = -1;
    m_sheetPainted = false;
    m_idle = 0;
    // An open wait was stamped against the old origin of m_since, which restarts below, so it is
    // dropped rather than carried over.
    m_blockedAt = -1;
    m_armed = true;
    m_cpuSince = Stopwatch::cpuNow();
    // Restarted last, so that the resetting above stays out of the measured time.
    m_since.restart();
}

double ClerkClock::idle() const { return m_idle; }

namespace {

// Whether `o` is the list's sheet or a widget inside it (its cells' viewport).
bool isSheetOf(const ResultSheet& list, const QObject* o)
{
    for (; o; o = o->parent())
        if (o == list.F1Book1)
            return true;
    return false;
}

bool isRepaintOf(const QWidget* window, const QObject* receiver, const QEvent* e)
{
    // The list is held by a QPointer, which turns null when the list is destroyed.
    if (!window)
        return false;
    if (e->type() == QEvent::UpdateRequest)
        return receiver == window;
    // An update request goes to the widget itself, but an expose goes to the QWindow behind it,
    // hence the two different receivers to compare with.
    return e->type() == QEvent::Expose && receiver == static_cast<const QObject*>(window->windowHandle());
}

}  // namespace

double ClerkClock::listPaintedCpu() const { return m_paintedCpu >= 0 ? m_paintedCpu : m_readyCpu; }

double ClerkClock::listPainted()
{
    // Without a repaint so far, the pending events get one chance to bring it. If they don't, the
    // ready time stands in, or -1 when the list was never ready.
    if (m_paintedAt < 0 && m_list) {
        // Anything the fill left for the loop is painted first.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    if (m_paintedAt >= 0)
        return m_paintedAt;
    return m_readyAt;
}

bool ClerkClock::notify(QObject* receiver, QEvent* e)
{
    // The first event after the loop blocked ends its wait: what the event
    // does (a timer's work, a window's paint) is the program's time, though
    // the dispatcher tells it is awake only once it has been dispatched.
    if (m_blockedAt >= 0) {
        m_idle += (m_since.nsecsElapsed() - m_blockedAt) / 1e9;
        m_blockedAt = -1;
    }
    // Idle time is added above this test, so idle() goes on counting after the list has been
    // painted and the clock disarmed.
    if (!m_armed)
        return QApplication::notify(receiver, e);
    if (!m_list && e->type() == QEvent::Show)
        if (auto* sheet = qobject_cast<ResultSheet*>(receiver))
            m_list = sheet;
    // Readiness is asked for at each event until it is first true, so the mark falls on the first
    // event that finds the list ready.
    if (m_list && m_readyAt < 0 && m_list->listReady()) {
        m_readyAt = m_since.nsecsElapsed() / 1e9;
        m_readyCpu = Stopwatch::cpuNow() - m_cpuSince;
    }
    // Qt sends this Paint while the window's update or expose is still being dispatched. The
    // nested call sets the flag, and the outer call finds it set once its own dispatch returns.
    if (m_readyAt >= 0 && e->type() == QEvent::Paint && m_list && isSheetOf(*m_list, receiver))
        m_sheetPainted = true;
    const bool r = QApplication::notify(receiver, e);
    // The list is painted once its window's repaint (an update, or the
    // window system's expose of a window not yet on the screen) has painted
    // its rows: a repaint of a window not yet exposed paints nothing.
    if (m_sheetPainted && m_paintedAt < 0 && isRepaintOf(m_list.data(), receiver, e)) {
        m_paintedAt = m_since.nsecsElapsed() / 1e9;
        m_paintedCpu = Stopwatch::cpuNow() - m_cpuSince;
        // Later repaints must not move the marks; start() arms the clock again.
        m_armed = false;
    }
    return r;
}

// ---------------------------------------------------------------- bare side

namespace {

void readOnFile(db::Database& db, const BareRead& r, std::vector<std::vector<QString>>& rows, int& columns)
{
    db::Query q = db.query(r.sql, r.params);
    const int n = q.columnCount();
    columns = std::max(columns, n);
    while (q.next()) {
        std::vector<QString> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            row[size_t(c)] = q.value(c).toString();
        rows.push_back(std::move(row));
    }
}

}  // namespace

void readBare(db::Database& db, BarePq* pq, const QList<BareRead>& reads, BareRows& out)
{
    std::vector<std::vector<QString>> rows;
    int columns = 0;
    if (pq) {
        for (const BareRead& r : reads)
            pq->readText(r.sql, r.params, rows, columns);
    } else {
        db::ReadTransaction reading(db);
        for (const BareRead& r : reads)
            readOnFile(db, r, rows, columns);
    }
    out.columns = columns;
    out.rows = qint64(rows.size());
    out.cells.clear();
    out.cells.reserve(rows.size() * size_t(columns));
    for (auto& row : rows) {
        // Shorter rows are padded with null strings to the widest read, because BareRows::at()
        // counts on rows of equal length. With reads of 3 and 5 columns, row 2, column 1 is cell 2
        // * 5 + 1 = 11.
        row.resize(size_t(columns));
        for (QString& v : row)
            out.cells.push_back(std::move(v));
    }
}

Decimal sumOf(const BareRows& rows, const QList<int>& columns, bool money)
{
    // Added up as integers, so no rounding creeps in. A cell that is not a whole number, such as a
    // padded one, counts as 0.
    qint64 sum = 0;
    for (qint64 r = 0; r < rows.rows; ++r)
        for (int c : columns)
            sum += rows.at(r, c).toLongLong();
    return money ? Decimal::fromMoney(Money::fromRaw(sum)) : Decimal::fromInt(sum);
}

namespace {

class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(const BareRows& rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.rows); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows.columns; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        return m_rows.at(i.row(), i.column());
    }

private:
    // A reference, not a copy: the rows must outlive the model.
    const BareRows& m_rows;
};

// Counts the paints of a view's viewport.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the viewport, which still has to paint.
        return false;
    }
};

}  // namespace

double barePaint(const BareRows& rows)
{
    QElapsedTimer t;
    t.start();
    PlainModel model(rows);
    QTableView view;
    PaintCount count;
    view.viewport()->installEventFilter(&count);
    view.setModel(&model);
    if (QScreen* s = QGuiApplication::primaryScreen())
        view.setGeometry(s->availableGeometry());
    view.show();
    // The filter counts the paint before the viewport handles it, but processEvents() returns
    // after the handling, so the time read below includes the paint. A window that is never
    // painted ends the wait after 10 seconds.
    while (count.paints == 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return t.nsecsElapsed() / 1e9;
}

void printPlan(db::Database& db, const QString& title, const QList<BareRead>& reads)
{
    const bool server = db.engine() == db::Database::Engine::Server;
    std::printf("plan of the bare read of %s (%s):\n", qPrintable(title), server ? "server" : "data file");
    for (const BareRead& r : reads) {
        std::printf("  %s\n", qPrintable(r.sql));
        db::Query q = db.query((server ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + r.sql,
                               r.params);
        // The readable text is in the last column: SQLite's query plan puts numbers before it, and
        // the server's EXPLAIN has a single column.
        while (q.next())
            std::printf("    %s\n", qPrintable(q.value(q.columnCount() - 1).toString()));
    }
}

void Refusals::print(const char* program, const QStringList& messages) const
{
    std::printf("\n%s: no figures: what ran measured something else\n", program);
    for (const QString& why : m_why)
        std::printf("  %s\n", qPrintable(why));
    for (const QString& text : messages)
        std::printf("  message shown: %s\n", qPrintable(text));
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Keeps the first three fields: "0.52 0.58 0.59 1/389 4242" becomes "0.52 0.58 0.59".
    return QString::fromLatin1(f.readLine()).section(QLatin1Char(' '), 0, 2);
}

// "--years=3" becomes years = "3" and a bare "--quick" becomes quick = "1", while argv[0],
// "--benchmark_..." flags and words without "--" go to `rest` in their order. The split is at the
// first '=', so a value may contain more of them. A repeated option keeps its last value. `rest`
// points into argv and doesn't own the strings.
std::map<std::string, QString> takeOptions(int argc, char** argv, std::vector<char*>& rest)
{
    std::map<std::string, QString> options;
    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        const char* eq = std::strchr(a, '=');
        if (i > 0 && std::strncmp(a, "--", 2) == 0 && std::strncmp(a, "--benchmark_", 12) != 0) {
            if (eq)
                options[std::string(a + 2, eq)] = QString::fromLocal8Bit(eq + 1);
            else
                options[std::string(a + 2)] = QStringLiteral("1");
        } else {
            rest.push_back(argv[i]);
        }
    }
    return options;
}

}  // namespace his::bench
