// The benchmarks' clock. Roads: the time the event loop sat waiting for an
// event is idle, what the event then does is the program's. Lists: a list
// is painted once its rows have been painted, not at a repaint of its
// window that painted nothing.
#include "clerkclock.h"

#include "resultsheet.h"
#include "sheetgrid.h"

#include <QAbstractEventDispatcher>
#include <QTableView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

using namespace his::bench;

namespace {

// A list filled at once, without running events: it is ready before its
// window has been on the screen, and its first paint is the window's.
class QuickList : public his::ResultSheet {
public:
    QuickList() : ResultSheet(Setup::statistics(QStringLiteral("统计"))) {}

protected:
    void fillSheet() override
    {
        F1Book1->setRowCount(3);
        F1Book1->setColCount(3);
        F1Book1->setCellText(2, 2, QStringLiteral("阿莫西林"));
    }
};

// The seconds, on the clock started with it, of the first paint of a widget.
class FirstPaintAt : public QObject {
public:
    double at = -1;
    QElapsedTimer since;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && at < 0)
            at = since.nsecsElapsed() / 1e9;
        return false;
    }
};

}  // namespace

class TestClerkClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A wait of 40 ms, then a timer's work of 80 ms: the work is no idle
    // time, also where the loop tells it is awake only after the timer ran;
    // the time the loop sat blocked before the timer is. On a loaded machine
    // the program may come to the loop only once the timer is due, so that
    // the loop never waits: the round is then run again.
    void aTimersWorkIsTheProgramsTime()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (int round = 0; round < 10; ++round) {
            QEventLoop loop;
            QElapsedTimer wall;
            double blockedAt = -1, firedAt = -1;
            const QMetaObject::Connection blocking = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [&] {
                if (blockedAt < 0)
                    blockedAt = wall.nsecsElapsed() / 1e9;
            });
            clerkClock().start();
            wall.start();
            QTimer::singleShot(40, [&] {
                firedAt = wall.nsecsElapsed() / 1e9;
                QElapsedTimer busy;
                busy.start();
                while (busy.elapsed() < 80) {
                }
                loop.quit();
            });
            loop.exec();
            disconnect(blocking);
            const double idle = clerkClock().idle();
            const double elapsed = wall.nsecsElapsed() / 1e9;
            const double waited = blockedAt >= 0 ? firedAt - blockedAt : 0;
            // The work is never idle time, whatever the loop did before it.
            QVERIFY2(elapsed - idle >= 0.075, qPrintable(QStringLiteral("wall %1, idle %2").arg(elapsed).arg(idle)));
            if (waited < 0.030)
                continue;  // the loop came to the timer late
            QVERIFY2(idle >= waited - 0.005,
                     qPrintable(QStringLiteral("idle %1, the loop waited %2").arg(idle).arg(waited)));
            return;
        }
        QSKIP("the loop never came to wait before its timer was due");
    }

    // A list ready before its window was first exposed: the clock stops at
    // the end of the repaint that painted its rows, never earlier.
    void aListIsPaintedWithItsRows()
    {
        QuickList list;
        FirstPaintAt rows;
        list.F1Book1->view()->viewport()->installEventFilter(&rows);
        clerkClock().start();
        rows.since.start();
        list.show();
        QTRY_VERIFY(list.listReady());
        QTRY_VERIFY(rows.at >= 0);
        const double painted = clerkClock().listPainted();
        QVERIFY2(painted >= rows.at, qPrintable(QStringLiteral("clock %1, rows painted at %2").arg(painted).arg(rows.at)));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ClerkClock app(argc, argv);
    TestClerkClock test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_clerkclock.moc"
