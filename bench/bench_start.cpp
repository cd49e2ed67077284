// The desks' start as the clerk waits for it: from the program's start to
// the first paint of its first window (the sign-in window of clinicdesk,
// admindesk, stockdesk and warddesk; the frame of the setup desk, handed
// over a user as a working desk hands it; the database desk's window),
// beside a bare Qt program that shows a dialog of the same size, in the
// same run, one after the other. Everything runs on an X server of its own
// (Xvfb, 1024x768), which the benchmark watches from outside: the first
// drawing the server receives into the window is its first paint. The
// desks carry nothing for it.
//   bench_start [--data=FILE|SERVER] [--runs=N] [--only=DESK] [--wait=SECONDS] [--text]
// A data file is copied into a program folder of the benchmark's own
// (without --data the folder's empty data file); a server database is used
// in place (the setup desk's hand-over writes and takes back one token a
// run). It refuses (exit 1, no ratio) when a desk never showed its window
// (within --wait seconds, 60). --text adds the bare dialog with one label of
// Chinese beside the bare dialog (ratio: labelled / bare), what text and font
// cost a window that paints any.
#include "clerkclock.h"
#include "clock.h"
#include "db.h"
#include "handover.h"
#include "paintwatch.h"
#include "product.h"
#include "programfolder.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace his;
using namespace his::bench;

namespace {

struct Desk {
    QString program;
    QString title;    // of the window whose first paint ends the start
    bool handedOver;  // started as a working desk starts the setup desk
};

QList<Desk> desks()
{
    return {
        {QStringLiteral("clinicdesk"), QStringLiteral("登录"), false},
        {QStringLiteral("admindesk"), QStringLiteral("登录"), false},
        {QStringLiteral("stockdesk"), QStringLiteral("登录"), false},
        {QStringLiteral("warddesk"), QStringLiteral("登录"), false},
        {QStringLiteral("setupdesk"), productName(), true},
        {QStringLiteral("datadesk"), QStringLiteral("数据库管理"), false},
    };
}

QString binDir() { return qEnvironmentVariable("HIS_BIN_DIR", QStringLiteral(HIS_BENCH_BIN_DIR)); }

// A program started with the environment as it stands plus `extra`.
pid_t spawn(const QString& program, const QStringList& arguments, const QStringList& extra)
{
    QList<QByteArray> args{QFile::encodeName(program)}, env;
    for (const QString& a : arguments)
        args << a.toLocal8Bit();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : extra)
        e.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    for (const QString& pair : e.toStringList())
        env << pair.toLocal8Bit();
    std::vector<char*> argv, envp;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    for (QByteArray& a : env)
        envp.push_back(a.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

// The child's processor seconds once it has ended.
double reap(pid_t pid, bool kill)
{
    if (kill)
        ::kill(pid, SIGKILL);
    int status = 0;
    rusage use{};
    if (wait4(pid, &status, 0, &use) != pid)
        return 0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// An X server of its own on a free display; the display's name, or empty.
QByteArray startXvfb(pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    QByteArray number;
    char c = 0;
    while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.isEmpty() ? QByteArray() : ":" + number;
}

struct Figures {
    Runs desk, bare;
    QSize size;
};

class StartBench {
public:
    StartBench(QByteArray display, PaintWatch& watch, QString data, double wait)
        : m_display(std::move(display)), m_watch(watch), m_data(std::move(data)), m_wait(wait)
    {
    }
    // One start of `program`: seconds to the first paint of `title`, and
    // the program's processor seconds; false (and why) when it never came.
    bool once(const QString& program, const QStringList& args, const QStringList& extra, const QString& title,
              Runs& into, QSize* size = nullptr);
    bool desk(const Desk& d, Runs& into, QSize* size = nullptr);
    bool bare(QSize size, Runs& into, const QString& text = {});
    Refusals refusals;

private:
    QByteArray m_display;
    PaintWatch& m_watch;
    QString m_data;  // the desks' database, opened for the hand-over's tokens
    std::unique_ptr<db::Database> m_db;
    double m_wait;
};

bool StartBench::once(const QString& program, const QStringList& args, const QStringList& extra,
                      const QString& title, Runs& into, QSize* size)
{
    QStringList env = extra;
    env << QStringLiteral("DISPLAY=") + QString::fromLatin1(m_display) << QStringLiteral("QT_QPA_PLATFORM=xcb")
        << QStringLiteral("XDG_RUNTIME_DIR=") + qEnvironmentVariable("HIS_RUNTIME_DIR");
    // The bare program stands beside the benchmark, the desks in the program folder.
    const QString path = program == QLatin1String("bench_bare_dialog")
        ? QDir(QCoreApplication::applicationDirPath()).filePath(program)
        : QDir(binDir()).filePath(program);
    const double t0 = monotonicNow();
    const pid_t pid = spawn(path, args, env);
    if (pid < 0) {
        refusals.add(QStringLiteral("%1 could not be started").arg(path));
        return false;
    }
    QStringList seen;
    bool ended = false;
    const std::optional<FirstPaint> paint = m_watch.waitFor(title, pid, m_wait, seen, ended);
    const double cpu = reap(pid, !ended);
    // As a desk that ends removes its instance lock (a killed one leaves it
    // for the next start to find stale).
    QFile::remove(QDir(qEnvironmentVariable("HIS_RUNTIME_DIR")).filePath(program + QStringLiteral(".lock")));
    if (!paint) {
        refusals.add(QStringLiteral("%1 never showed its window “%2” (%3; windows painted: %4)")
                         .arg(program, title, ended ? QStringLiteral("it ended") : QStringLiteral("%1 s passed").arg(m_wait),
                              seen.isEmpty() ? QStringLiteral("none") : seen.join(QStringLiteral(", "))));
        return false;
    }
    into.add(paint->at - t0, cpu);
    if (size)
        *size = paint->size;
    return true;
}

bool StartBench::desk(const Desk& d, Runs& into, QSize* size)
{
    QStringList args, extra;
    QString token;
    if (d.handedOver) {
        if (!m_db)
            m_db = db::Database::open(m_data, settings::databasePassword());
        // The super user, as a working desk would hand it over.
        const qint32 user = qint32(m_db->scalar(QStringLiteral("SELECT MIN(NBBH) FROM sys_YHB")).toLongLong());
        token = handover::issue(*m_db, user, clock::now());
        args << QString::number(user);
        extra << QString::fromLatin1(handover::TokenVariable) + QLatin1Char('=') + token;
    }
    const bool ok = once(d.program, args, extra, d.title, into, size);
    if (!token.isEmpty())
        handover::withdraw(*m_db, token);  // when the desk did not use it up
    return ok;
}

bool StartBench::bare(QSize size, Runs& into, const QString& text)
{
    QStringList args{QString::number(size.width()), QString::number(size.height())};
    if (!text.isEmpty())
        args << text;
    return once(QStringLiteral("bench_bare_dialog"), args, {}, QStringLiteral("bare"), into);
}

// The program folder's current database: the copy of a data file, or the
// server database given.
bool useData(const QString& data, const test::ProgramFolder& folder)
{
    if (data.isEmpty())
        return true;
    if (db::Database::isServerAddress(data)) {
        auto sys = db::Database::open(folder.file(QStringLiteral("sys.mdb")), settings::databasePassword());
        sys->execute(QStringLiteral("UPDATE Volume SET CurrentDBPath = ?"), {data});
        return true;
    }
    QFile::remove(folder.dataFilePath());
    if (!QFile::copy(data, folder.dataFilePath())) {
        std::fprintf(stderr, "bench_start: cannot copy %s\n", qPrintable(data));
        return false;
    }
    return true;
}

void printFigures(const QStringList& names, const std::vector<Figures>& figures)
{
    std::printf("\n| desk | window | bare: best | median | cpu | desk: best | median | cpu | ratio best | median | "
                "cpu |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figures& f = figures[i];
        std::printf("| %s | %dx%d | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |\n",
                    qPrintable(names[int(i)]), f.size.width(), f.size.height(), f.bare.best() * 1e3,
                    f.bare.median() * 1e3, f.bare.medianCpu() * 1e3, f.desk.best() * 1e3, f.desk.median() * 1e3,
                    f.desk.medianCpu() * 1e3, f.desk.best() / f.bare.best(), f.desk.median() / f.bare.median(),
                    f.desk.medianCpu() / f.bare.medianCpu());
    }
    std::printf("(milliseconds from the start to the first paint, best and median of %d, processor time median; "
                "ratio: desk / bare)\n",
                figures.empty() ? 0 : figures.front().desk.count());
}

// Each desk: one start to warm the caches and learn its window's size, then
// `runs` starts of the desk and of the bare dialog, taking turns.
bool measure(StartBench& b, const QList<Desk>& list, int runs, std::vector<Figures>& figures)
{
    for (const Desk& d : list) {
        Figures f;
        Runs warm;
        if (!b.desk(d, warm, &f.size) || !b.bare(f.size, warm))
            return false;
        for (int i = 0; i < runs; ++i) {
            const bool ok = i % 2 ? b.bare(f.size, f.bare) && b.desk(d, f.desk)
                                  : b.desk(d, f.desk) && b.bare(f.size, f.bare);
            if (!ok)
                return false;
        }
        figures.push_back(f);
    }
    return true;
}

// The text's share: the bare dialog beside the same dialog with one label of
// the sign-in window's Chinese, taking turns.
bool measureText(StartBench& b, int runs, QSize size, std::vector<Figures>& figures)
{
    const QString text = QStringLiteral("用户名称(&U)：");
    Figures f;
    f.size = size;
    Runs warm;
    if (!b.bare(size, warm, text))
        return false;
    for (int i = 0; i < runs; ++i) {
        const bool ok = i % 2 ? b.bare(size, f.bare) && b.bare(size, f.desk, text)
                              : b.bare(size, f.desk, text) && b.bare(size, f.bare);
        if (!ok)
            return false;
    }
    figures.push_back(f);
    return true;
}

int run(const QString& data, int runs, const QString& only, double wait, bool text)
{
    qputenv("HIS_BIN_DIR", QFile::encodeName(binDir()));
    test::ProgramFolder folder(test::ProgramFolder::DataFile::RecordedFile);
    QDir().mkpath(qEnvironmentVariable("HIS_RUNTIME_DIR"));
    QFile::setPermissions(qEnvironmentVariable("HIS_RUNTIME_DIR"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!useData(data, folder))
        return 1;
    pid_t xvfb = 0;
    const QByteArray display = startXvfb(xvfb);
    if (display.isEmpty()) {
        std::fprintf(stderr, "bench_start: Xvfb did not start\n");
        return 1;
    }
    QList<Desk> list;
    for (const Desk& d : desks())
        if (only.isEmpty() || d.program == only)
            list << d;
    std::printf("bench_start on %s, display %s, %s UTC, load %s\n",
                qPrintable(data.isEmpty() ? QStringLiteral("an empty data file") : data), display.constData(),
                qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm"))),
                qPrintable(loadAverage()));
    std::vector<Figures> figures;
    bool ok = false;
    Refusals refusals;
    try {
        PaintWatch watch(display);
        StartBench b(display, watch, db::Database::isServerAddress(data) ? data : folder.dataFilePath(), wait);
        ok = measure(b, list, runs, figures) && (!text || measureText(b, runs, figures.front().size, figures));
        refusals = b.refusals;
    } catch (const std::exception& e) {
        refusals.add(QString::fromLocal8Bit(e.what()));
    }
    ::kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    if (!ok || refusals.any()) {
        refusals.print("bench_start", {});
        return 1;
    }
    QStringList names;
    for (const Desk& d : list)
        names << d.program;
    if (text)
        names << QStringLiteral("bare + one Chinese label");
    printFigures(names, figures);
    std::printf("ended %s UTC, load %s\n",
                qPrintable(QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm"))),
                qPrintable(loadAverage()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    auto options = takeOptions(argc, argv, rest);
    int n = int(rest.size());
    QCoreApplication app(n, rest.data());
    const QString data = options["data"];
    if (!data.isEmpty() && !db::Database::isServerAddress(data) && !QFile::exists(data)) {
        std::fprintf(stderr,
                     "usage: bench_start [--data=FILE|SERVER] [--runs=N] [--only=DESK] [--wait=SECONDS] [--text]\n");
        return 2;
    }
    const int runs = options.count("runs") ? std::max(1, options["runs"].toInt()) : 10;
    const double wait = options.count("wait") ? std::max(1.0, options["wait"].toDouble()) : 60;
    return run(data, runs, options.count("only") ? options["only"] : QString(), wait, options.count("text") > 0);
}
