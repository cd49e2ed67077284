/*
 * Checks the functions that strip spaces from text and turn it into whole numbers or money. The
 * conversions return an optional that is empty when the text is not numeric or the number does not
 * fit, and they round exact halves to the even neighbour.
 */
#include "suite.h"
#include "vb.h"

#include <QtTest>

using namespace his::vb;

class TestVb : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void trimRemovesOnlySpaces()
    {
        QCOMPARE(Trim(QStringLiteral("  张三 ")), QStringLiteral("张三"));
        // The tab shields the space behind it: only spaces at the very ends go, and here neither
        // end is one.
        QCOMPARE(Trim(QStringLiteral("\t a\n")), QStringLiteral("\t a\n"));
        QCOMPARE(Trim(QStringLiteral("\u3000甲\u3000")), QStringLiteral("\u3000甲\u3000"));
        QCOMPARE(Trim(QStringLiteral("   ")), QString());
    }

    void isNumeric_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("digits") << "123" << true;
        // Spaces around the number are accepted, while one between digits is refused further down.
        QTest::newRow("signed decimal") << " -1.5 " << true;
        QTest::newRow("plus") << "+2" << true;
        QTest::newRow("point first") << ".5" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("point only") << "." << false;
        QTest::newRow("thousands") << "1,000" << false;
        QTest::newRow("exponent") << "1e5" << false;
        QTest::newRow("hex") << "&H10" << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("inner space") << "1 2" << false;
        QTest::newRow("letters") << "abc" << false;
    }
    void isNumeric()
    {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(IsNumeric(text), numeric);
    }

    void clng_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("whole") << "5" << true << 5;
        // 2.5 lies midway between 2 and 3 and goes to the even 2, while 3.5 goes to 4. Only exact
        // halves are treated so: 2.51 gives 3.
        QTest::newRow("half down to even") << "2.5" << true << 2;
        QTest::newRow("half up to even") << "3.5" << true << 4;
        QTest::newRow("negative half") << "-2.5" << true << -2;
        QTest::newRow("above half") << "2.51" << true << 3;
        QTest::newRow("not numeric") << "abc" << false << 0;
        // Above 2147483647, the largest 32-bit value, the result is empty instead of wrapped
        // round.
        QTest::newRow("too large") << "3000000000" << false << 0;
    }
    void clng()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const auto v = CLng(text);
        QCOMPARE(v.has_value(), ok);
        if (ok)
            QCOMPARE(*v, value);
    }

    void cintKeepsSixteenBits()
    {
        // 32767 is the largest 16-bit value; one more is refused. An empty result would compare as
        // 0 here and fail without being dereferenced.
        QCOMPARE(CInt(QStringLiteral("32767")).value_or(0), qint16(32767));
        QVERIFY(!CInt(QStringLiteral("32768")).has_value());
    }

    void ccurRoundsToFourDecimalsHalfEven()
    {
        // The raw value counts ten-thousandths: 1.00005 is 10000.5 and goes to the even 10000,
        // 1.00015 is 10001.5 and goes to 10002. A double holds neither exactly, so a way through
        // double could tip the half to either side.
        QCOMPARE(CCur(QStringLiteral("1.00005"))->raw(), 10000);
        QCOMPARE(CCur(QStringLiteral("1.00015"))->raw(), 10002);
        QVERIFY(!CCur(QStringLiteral("1,5")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestVb)
#include "test_vb.moc"
