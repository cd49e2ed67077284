// The window driver's own checks. The cases run in a child process, as a
// suite of their own, so that the ones that must fail can fail: each case's
// name says whether it passes, and the checks read what the child reported.

#include "driver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <QtTest>

using namespace his::test;

namespace {

// Shows a dialog named `name` with exec(). A dialog with `readyAfterMs` is a
// list whose fill ends that long after it shows; one with `closeAfterMs`
// closes itself, as a window no test drives would.
void execDialog(const QString& name, int readyAfterMs = 0, int closeAfterMs = 0)
{
    QDialog d;
    d.setObjectName(name);
    if (readyAfterMs > 0) {
        d.setProperty("listReady", false);
        QTimer::singleShot(readyAfterMs, &d, [&d] { d.setProperty("listReady", true); });
    }
    if (closeAfterMs > 0)
        QTimer::singleShot(closeAfterMs, &d, &QDialog::accept);
    d.exec();
}

bool g_staleBodyRan = false;

}  // namespace

class DriverCases : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void passWhenTheWindowComes()
    {
        QString seen;
        onModal([&](QDialog* d) { seen = d->objectName(); }, "frmA");
        execDialog("frmA");
        QCOMPARE(seen, QStringLiteral("frmA"));
    }
    // The next window of a road, armed inside the first, comes once the
    // first has closed.
    void passWhenTheNextWindowComesAfterTheFirstCloses()
    {
        bool second = false;
        onModal([&](QDialog*) { onModal([&](QDialog*) { second = true; }, "frmB"); }, "frmA");
        execDialog("frmA");
        execDialog("frmB");
        QVERIFY(second);
    }
    void passWhenNoWindowShows()
    {
        expectNoModal([] {});
    }
    void passWhenTheOpenedWindowComes()
    {
        const bool ended = inModal([] { execDialog("frmA"); }, [](QDialog* d) { QCOMPARE(d->objectName(), "frmA"); });
        QVERIFY(ended);
    }
    // The window must come while the call that opens it runs: the test
    // fails at once, not at its end.
    void failWhenTheOpenedWindowDoesNotCome()
    {
        const bool ended = inModal([] {}, [](QDialog*) {}, "frmNotOpened");
        if (ended || !QTest::currentTestFailed())
            qFatal("inModal did not fail at once");
    }
    void failWhenNoWindowComes()
    {
        onModal([](QDialog*) {}, Expected("frmMissing", 300));
    }
    void failWhenAnotherWindowIsExpectedFirst()
    {
        onModal([](QDialog*) {}, "frmFirst");
        onModal([](QDialog*) {}, "frmSecond");
        execDialog("frmSecond");
    }
    void failWhenTheWrongWindowComes()
    {
        onModal([](QDialog*) {}, "frmRight");
        execDialog("frmWrong");
    }
    void failWhenTheBodyFails()
    {
        onModal([](QDialog*) { QFAIL("checked inside the window"); });
        execDialog("frmA");
        if (!QTest::currentTestFailed())
            qFatal("the test does not see the failure of the window's body");
    }
    void failWhenAControlIsMissing()
    {
        onModal([](QDialog* d) { click(d, "NoSuchButton"); });
        execDialog("frmA");
    }
    // A window that does not become ready in time is closed: the test fails
    // at once instead of waiting in exec() until CTest gives up.
    void failWithoutHangWhenTheWindowIsLate()
    {
        onModal([](QDialog*) {}, Expected("frmLate", 200));
        execDialog("frmLate", 60000);
    }
    // A wait whose window has not come when its test fails...
    void failWithAWaitLeftArmed()
    {
        onModal([](QDialog*) { g_staleBodyRan = true; }, Expected("frmStale", 60000));
        QFAIL("the test fails before its window comes");
    }
    // ... never acts in the next test, though a window comes there.
    void passWithTheLastTestsWaitGone()
    {
        execDialog("frmStale", 0, 300);
        QVERIFY(!g_staleBodyRan);
    }
    // The window under the one acted on comes to the top when that one
    // closes: it was showing all along.
    void passWhenTheWindowBelowComesBack()
    {
        bool watched = false;
        onModal([&](QDialog*) {
            onModal([&](QDialog* top) {
                // As on a slow machine: the spy looks while the window below is on top.
                expectNoModal([top] {
                    top->accept();
                    QTest::qWait(50);
                });
                watched = true;
            }, "frmTop");
            execDialog("frmTop");
        }, "frmBelow");
        execDialog("frmBelow", 0, 2000);
        QVERIFY(watched);
    }
    void failWhenAWindowShowsWhereNoneShould()
    {
        expectNoModal([] { execDialog("frmUnexpected"); });
    }
};

class TestDriver : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cases")});
        QVERIFY(child.waitForFinished(60000));
        m_seconds = clock.elapsed() / 1000.0;
        m_output = QString::fromUtf8(child.readAll());
        QVERIFY2(m_output.contains(QStringLiteral("Totals:")), qPrintable(m_output));
    }
    void eachCaseEndsAsItsNameSays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("window comes") << "passWhenTheWindowComes" << QStringList{};
        QTest::newRow("next window after the first") << "passWhenTheNextWindowComesAfterTheFirstCloses" << QStringList{};
        QTest::newRow("no window where none should") << "passWhenNoWindowShows" << QStringList{};
        QTest::newRow("opened window") << "passWhenTheOpenedWindowComes" << QStringList{};
        QTest::newRow("opened window missing") << "failWhenTheOpenedWindowDoesNotCome"
                                               << QStringList{"frmNotOpened", "the call at test_driver.cpp:", "that opens it has returned"};
        QTest::newRow("missing window") << "failWhenNoWindowComes"
                                        << QStringList{"the window frmMissing expected at test_driver.cpp:", "did not come"};
        QTest::newRow("another expected first") << "failWhenAnotherWindowIsExpectedFirst"
                                                << QStringList{"frmFirst", "a further window was expected"};
        QTest::newRow("wrong window") << "failWhenTheWrongWindowComes"
                                      << QStringList{"frmRight", "the window frmWrong came instead"};
        QTest::newRow("body fails") << "failWhenTheBodyFails" << QStringList{"checked inside the window"};
        QTest::newRow("missing control") << "failWhenAControlIsMissing"
                                         << QStringList{"no control NoSuchButton of type QAbstractButton in the window frmA"};
        QTest::newRow("late window") << "failWithoutHangWhenTheWindowIsLate"
                                     << QStringList{"frmLate", "not ready or not active; closed"};
        QTest::newRow("wait left armed") << "failWithAWaitLeftArmed" << QStringList{"the test fails before"};
        QTest::newRow("the next test untouched") << "passWithTheLastTestsWaitGone" << QStringList{};
        QTest::newRow("the window below comes back") << "passWhenTheWindowBelowComesBack" << QStringList{};
        QTest::newRow("window where none should") << "failWhenAWindowShowsWhereNoneShould"
                                                  << QStringList{"a window showed where none should: frmUnexpected"};
    }
    void eachCaseEndsAsItsNameSays()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, told);
        const QString passed = QStringLiteral("PASS   : DriverCases::%1()").arg(name);
        const QString failed = QStringLiteral("FAIL!  : DriverCases::%1()").arg(name);
        if (name.startsWith(QLatin1String("pass"))) {
            QVERIFY2(m_output.contains(passed), qPrintable(m_output));
            QVERIFY2(!m_output.contains(failed), qPrintable(m_output));
            return;
        }
        QVERIFY2(m_output.contains(failed), qPrintable(m_output));
        QVERIFY2(!m_output.contains(passed), qPrintable(m_output));
        const QString firstFailure = m_output.mid(m_output.indexOf(failed)).section(QLatin1Char('\n'), 0, 0);
        for (const QString& t : told)
            QVERIFY2(firstFailure.contains(t), qPrintable(firstFailure));
    }
    // Nothing waited for its whole time but the window that was missing.
    void noCaseWaitedLong() { QVERIFY2(m_seconds < 10, qPrintable(QString::number(m_seconds))); }

private:
    QString m_output;
    double m_seconds = 0;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--cases") == 0) {
        DriverCases cases;
        argv[1] = argv[0];
        return QTest::qExec(&cases, argc - 1, argv + 1);
    }
    TestDriver test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_driver.moc"
