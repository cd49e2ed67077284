// The rounding of the moving average unit cost and the month walk, on their own.
#include "stockwalk.h"
#include "suite.h"

#include <QtTest>

#include <limits>
#include <stdexcept>

using namespace his;
using namespace his::stockstats;

// Money is checked through raw(), an integer count of ten-thousandths: 21333 stands for 2.1333, so
// no tolerance can hide a wrong last digit.
class TestStockWalk : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void fourDecimals_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<qint64>("raw");
        // 1/32 and 3/32 are exact in binary, so these are true ties: 312.5 goes down to 312 and
        // 937.5 up to 938. Both rows are needed, since rounding half up would pass the second and
        // fail the first.
        QTest::newRow("exact tie to the even below") << 1.0 / 32 << qint64(312);      // 0.03125
        QTest::newRow("exact tie to the even above") << 3.0 / 32 << qint64(938);      // 0.09375
        QTest::newRow("negative tie") << -1.0 / 32 << qint64(-312);
        // The exact value of the double decides, not its short decimal form. Treated as the
        // decimal 4.44725 this would be a tie and go to the even 44472; the double lies a hair
        // above it, so 44473 is right.
        QTest::newRow("just above a decimal tie") << 8.8945 / 2 << qint64(44473);     // 4.44725000000000036...
        QTest::newRow("just below a decimal tie") << 26.01 / 20 << qint64(13005);     // 1.30049999999999998...
        QTest::newRow("just below half a unit") << 0.0000499 << qint64(0);
        QTest::newRow("the double nearest half a unit") << 0.00005 << qint64(1);    // 5.0000000000000002e-05
        QTest::newRow("tiny") << 1e-300 << qint64(0);
        QTest::newRow("whole") << 123456789.0 << qint64(1234567890000);
        // Scaling by 10000 gives 9e18, just under the qint64 limit of about 9.22e18. The 1.0e15 of
        // the next test would need 1e19 and must throw.
        QTest::newRow("large") << 9.0e14 << qint64(9000000000000000000);
    }
    void fourDecimals()
    {
        QFETCH(double, x);
        QFETCH(qint64, raw);
        QCOMPARE(fourDecimalsHalfEven(x).raw(), raw);
    }

    void beyondTheRangeOfMoney()
    {
        for (double x : {1.0e15, -1.0e15, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
            QVERIFY_THROWS_EXCEPTION(std::overflow_error, fourDecimalsHalfEven(x));
    }

    void averageCostRule_data()
    {
        QTest::addColumn<qint64>("q");
        QTest::addColumn<qint64>("c");
        QTest::addColumn<qint64>("P");
        QTest::addColumn<qint64>("A");
        QTest::addColumn<qint64>("cost");
        // (100 × 2 + 120) / (100 + 50) = 2.13333..., kept as 21333.
        QTest::newRow("opening 100 at 2, 50 bought for 120") << qint64(100) << qint64(20000) << qint64(50)
                                                             << qint64(1200000) << qint64(21333);
        // (1.2345 + 7.66) / 2 is the 8.8945 / 2 of the rounding test, so this row fails if the
        // average is taken in exact decimals, which would give 44472.
        QTest::newRow("1 at 1.2345, 1 bought for 7.66") << qint64(1) << qint64(12345) << qint64(1) << qint64(76600)
                                                        << qint64(44473);
        // -10 + 10 leaves nothing to divide by, and the cost becomes 0 instead of keeping the old
        // 3.
        QTest::newRow("divisor 0") << qint64(-10) << qint64(30000) << qint64(10) << qint64(50000) << qint64(0);
        // (-10 × 2) / -10 = 2: a negative stock alone leaves the cost as it was.
        QTest::newRow("negative stock, nothing bought") << qint64(-10) << qint64(20000) << qint64(0) << qint64(0)
                                                        << qint64(20000);
    }
    void averageCostRule()
    {
        QFETCH(qint64, q);
        QFETCH(qint64, c);
        QFETCH(qint64, P);
        QFETCH(qint64, A);
        QFETCH(qint64, cost);
        QCOMPARE(averageCost(q, Money::fromRaw(c), P, Money::fromRaw(A)).raw(), cost);
    }

    void walkCountsOnlyTheMonthsOfItsRange()
    {
        // Opening in 2003-11, current month 2004-02.
        const MonthRange range = MonthRange::of(2003, 11, 2004, 2);
        // Both ends belong to the range, so a difference of 3 means four months, November to
        // February.
        QCOMPARE(range.first, monthIndex(2003, 11));
        QCOMPARE(range.last - range.first, 3);
        std::vector<MonthMoves> moves = {
            {monthIndex(2003, 10), 1000, Money::fromYuan(1000), 0},  // before the range
            {monthIndex(2003, 11), 10, Money::fromYuan(10), 0},      // 10 @ 1
            {monthIndex(2003, 12), 10, Money::fromYuan(30), 0},      // 20 @ 2
            {monthIndex(2004, 1), 0, Money(), 3},                    // two entries of one month
            {monthIndex(2004, 1), 0, Money(), 2},                    // 15 @ 2
            {monthIndex(2004, 2), 5, Money::fromYuan(20), 0},        // (20 + 30) / 20 = 2.5
            {monthIndex(2004, 3), 0, Money(), 7},                    // after the range
        };
        // walk() updates both variables in place. Counting October would add 1000 to the quantity,
        // and counting March would take 7 off the final 20.
        qint64 q = 0;
        Money c;
        walk(q, c, moves, range);
        QCOMPARE(q, qint64(20));
        QCOMPARE(c.raw(), qint64(25000));

        // An opening period after the current month counts no month; one not
        // yet set counts the current month alone.
        q = 4;
        c = Money::fromYuan(3);
        walk(q, c, moves, MonthRange::of(2004, 3, 2004, 2));
        QCOMPARE(q, qint64(4));
        QCOMPARE(c, Money::fromYuan(3));
        walk(q, c, moves, MonthRange::of(0, 1, 2004, 2));
        QCOMPARE(q, qint64(9));
        QCOMPARE(c.raw(), qint64(35556));  // (20 + 4 × 3) / 9 = 3.5555...
    }
};

QTEST_MAIN(TestStockWalk)
#include "test_stockwalk.moc"
