// The road benchmarks' clock: the time the event loop sat waiting for an
// event is idle, what the event then does is the program's.
#include "clerkclock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

using namespace his::bench;

class TestClerkClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A wait of 40 ms, then a timer's work of 80 ms: the work is no idle
    // time, also where the loop tells it is awake only after the timer ran.
    void aTimersWorkIsTheProgramsTime()
    {
        QEventLoop loop;
        QElapsedTimer wall;
        double idle = -1, elapsed = -1;
        clerkClock().start();
        wall.start();
        QTimer::singleShot(40, [&] {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 80) {
            }
            loop.quit();
        });
        loop.exec();
        idle = clerkClock().idle();
        elapsed = wall.nsecsElapsed() / 1e9;
        QVERIFY2(idle >= 0.030, qPrintable(QString::number(idle)));
        QVERIFY2(elapsed - idle >= 0.075, qPrintable(QStringLiteral("wall %1, idle %2").arg(elapsed).arg(idle)));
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
