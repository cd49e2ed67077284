/*
 * Checks the status texts of the desk against exact strings: the accounting period with and
 * without its day, the path chosen for a data file and the clock. Each slot calls one kind of
 * function and compares its result, and no state passes between them.
 */
#include "settings.h"
#include "statustext.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

using namespace his::desk;

class TestStatusText : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void period_data()
    {
        QTest::addColumn<int>("nf");
        QTest::addColumn<int>("yf");
        QTest::addColumn<int>("rf");
        QTest::addColumn<QString>("text");
        // The day is printed as given, with no range check and no padding: -3 stays -3, and month
        // 5 stays 5.
        QTest::newRow("negative day") << 2003 << 5 << -3 << "当前会计年度为2003年5月-3日";
        QTest::newRow("first day") << 2004 << 12 << 1 << "当前会计年度为2004年12月1日";
        QTest::newRow("month end") << 2004 << 1 << 31 << "当前会计年度为2004年1月31日";
    }
    void period()
    {
        QFETCH(int, nf);
        QFETCH(int, yf);
        QFETCH(int, rf);
        QFETCH(QString, text);
        QCOMPARE(statustext::period(nf, yf, rf), text);
    }

    void yearMonthForm()
    {
        QCOMPARE(statustext::periodYearMonth(2003, 5), QStringLiteral("当前会计年度为2003年度5月份"));
    }

    void dataFileFallbacks()
    {
        his::test::ProgramFolder home;
        // The word Null counts as no path, so the default name is resolved in the program folder;
        // a real path comes back unchanged.
        QCOMPARE(statustext::dataFile(QStringLiteral("Null"), QStringLiteral("db1.mdb")),
                 his::settings::programFile(QStringLiteral("db1.mdb")));
        QCOMPARE(statustext::dataFile(QStringLiteral("Null"), QStringLiteral("db1.yy")),
                 his::settings::programFile(QStringLiteral("db1.yy")));
        QCOMPARE(statustext::dataFile(QStringLiteral("/data/a.yy"), QStringLiteral("db1.yy")),
                 QStringLiteral("/data/a.yy"));
    }

    void clockShowsMinutesOnTheTwentyFourHourClock()
    {
        // Seconds are cut off, not rounded: 15:04:59 shows as 15:04.
        QCOMPARE(statustext::clock(QDateTime(QDate(2004, 3, 7), QTime(15, 4, 59))),
                 QStringLiteral("2004年03月07日 15:04"));
    }
};

QTEST_MAIN(TestStatusText)
#include "test_statustext.moc"
