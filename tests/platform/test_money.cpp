/*
 * Checks an exact decimal amount type held as a 64-bit count of ten-thousandths: reading text,
 * printing, arithmetic, rounding and the edges of its range. Qt Test runs each table-driven test
 * once for every row its `_data` partner adds, and the test fetches the columns by name, so names
 * and types must agree in both. The expected values are raw counts wherever exactness matters, so
 * printing cannot hide a wrong last digit. The tests share no state beyond the two constants for
 * the range.
 */
#include "money.h"
#include "suite.h"

#include <QtTest>

#include <cstdint>
#include <functional>

using his::Money;
using his::MoneyOverflow;

namespace {
// The largest raw count. The range is symmetric, from -kMax to kMax, so INT64_MIN is no amount and
// negating an amount cannot overflow.
constexpr qint64 kMax = INT64_MAX;
// Integer division drops the remainder of 5807 ten-thousandths, so this many whole yuan still fits
// and one more does not.
constexpr qint64 kMaxYuan = INT64_MAX / Money::Scale;  // 922337203685477
}

class TestMoney : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    // A row with ok false carries raw 0 only to fill the column; parse() does not compare it.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("raw");
        QTest::newRow("whole") << "12" << true << qint64(120000);
        QTest::newRow("decimals") << "33.5" << true << qint64(335000);
        QTest::newRow("spaces and sign") << "  -0.0001 " << true << qint64(-1);
        QTest::newRow("plus") << "+7" << true << qint64(70000);
        QTest::newRow("leading point") << ".25" << true << qint64(2500);
        QTest::newRow("trailing point") << "3." << true << qint64(30000);
        // The text is half a raw unit, a tie between 0 and 1, and goes to the even 0. The next row
        // is 1.5 units and goes to the even 2.
        QTest::newRow("half to even down") << "0.00005" << true << qint64(0);
        QTest::newRow("half to even up") << "0.00015" << true << qint64(2);
        // 0.51 of a raw unit is no tie, so digits after the fifth decimal must still count towards
        // the rounding.
        QTest::newRow("above half") << "0.000051" << true << qint64(1);
        QTest::newRow("exactness") << "0.1" << true << qint64(1000);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("thousands") << "1,000" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        // A Unicode digit test such as QChar::isDigit would accept this character; only ASCII
        // digits make an amount.
        QTest::newRow("fullwidth digit") << "１" << false << qint64(0);
        // Texts beyond the range are no amounts; the largest that fits is one.
        QTest::newRow("max") << "922337203685477.5807" << true << kMax;
        QTest::newRow("min") << "-922337203685477.5807" << true << -kMax;
        QTest::newRow("one past max") << "922337203685477.5808" << false << qint64(0);
        QTest::newRow("one past min") << "-922337203685477.5808" << false << qint64(0);
        // The raw value would be 9223372036854775807.5. The tie goes to the even neighbour,
        // ...808, which is past the range, so the range must hold after rounding too.
        QTest::newRow("rounds past max") << "922337203685477.58075" << false << qint64(0);
        QTest::newRow("rounds down to max") << "922337203685477.58074" << true << kMax;
        QTest::newRow("whole yuan past max") << "922337203685478" << false << qint64(0);
        QTest::newRow("last digit past max") << "922337203685479" << false << qint64(0);
        // The number itself fits in 64 bits, but not once it is multiplied by the scale of 10000.
        QTest::newRow("one more digit") << "9223372036854770" << false << qint64(0);
        QTest::newRow("far past max") << "99999999999999999999" << false << qint64(0);
        // Twenty-one digits, yet the value is 1: a limit on the length of the text would wrongly
        // refuse it.
        QTest::newRow("leading zeros") << "000000000000000000001" << true << qint64(10000);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, raw);
        const auto m = Money::parse(text);
        // A failed QCOMPARE returns from the test, so the dereference below is not reached with an
        // empty result.
        QCOMPARE(m.has_value(), ok);
        if (ok)
            QCOMPARE(m->raw(), raw);
    }

    void format_data()
    {
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("half") << qint64(335000) << "33.5";
        // The whole part of -1 / 10000 is 0 and has no sign, so the minus must come from the raw
        // value.
        QTest::newRow("smallest") << qint64(-1) << "-0.0001";
        QTest::newRow("whole") << qint64(120000) << "12";
        QTest::newRow("negative under one") << qint64(-5000) << "-0.5";
    }
    void format()
    {
        QFETCH(qint64, raw);
        QFETCH(QString, text);
        QCOMPARE(Money::fromRaw(raw).toString(), text);
    }

    void sumsAreExact()
    {
        Money total;
        // Ten additions of 0.1 in binary floating point give slightly less than 1; here 10 times
        // 1000 raw is exactly 10000.
        for (int i = 0; i < 10; ++i)
            total += *Money::parse(QStringLiteral("0.1"));
        QCOMPARE(total, Money::fromYuan(1));
        QCOMPARE((*Money::parse(QStringLiteral("2.35")) * 3).toString(), QStringLiteral("7.05"));
    }

    void roundingModesAreNamed()
    {
        // Raw 23450 lies midway between 2.34 and 2.35, so the modes differ: HalfEven keeps the
        // even 4, and HalfUp goes away from zero, for negative amounts as well.
        const Money m = *Money::parse(QStringLiteral("2.345"));
        QCOMPARE(m.toString(2, Money::Rounding::HalfEven), QStringLiteral("2.34"));
        QCOMPARE(m.toString(2, Money::Rounding::HalfUp), QStringLiteral("2.35"));
        QCOMPARE(m.toString(2, Money::Rounding::Truncate), QStringLiteral("2.34"));
        QCOMPARE((-m).toString(2, Money::Rounding::HalfUp), QStringLiteral("-2.35"));
        QCOMPARE(Money::fromYuan(1).dividedBy(3, Money::Rounding::HalfEven).toString(), QStringLiteral("0.3333"));
        // 5 / 2 is 2.5 and goes to 2, while 7 / 2 is 3.5 and goes to 4; both ties end on the even
        // count.
        QCOMPARE(Money::fromRaw(5).dividedBy(2, Money::Rounding::HalfEven).raw(), 2);
        QCOMPARE(Money::fromRaw(7).dividedBy(2, Money::Rounding::HalfEven).raw(), 4);
    }

    // Every operation either gives the exact result or throws MoneyOverflow;
    // none wraps around.
    void operationsAtTheRangeLimits_data()
    {
        // What b means depends on op: a raw amount for sums and differences, a plain integer for
        // "*" and "/", and unused for "yuan", "neg", "raw" and "round0".
        QTest::addColumn<QString>("op");
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<qint64>("raw");
        QTest::newRow("add to max") << "+" << kMax - 1 << qint64(1) << true << kMax;
        QTest::newRow("add past max") << "+" << kMax << qint64(1) << false << qint64(0);
        // The sum is INT64_MIN, which a qint64 can hold, so a check for 64-bit overflow alone
        // would let it through.
        QTest::newRow("add past min") << "+" << -kMax << qint64(-1) << false << qint64(0);
        QTest::newRow("subtract to min") << "-" << -kMax + 1 << qint64(1) << true << -kMax;
        QTest::newRow("subtract past min") << "-" << -kMax << qint64(1) << false << qint64(0);
        QTest::newRow("subtract min from zero") << "-" << qint64(0) << -kMax << true << kMax;
        QTest::newRow("subtract past max") << "-" << qint64(1) << -kMax << false << qint64(0);
        QTest::newRow("+= past max") << "+=" << kMax << qint64(1) << false << qint64(0);
        QTest::newRow("-= past min") << "-=" << -kMax << qint64(1) << false << qint64(0);
        // Quantity 2 at price 900000000000000 (the receipt line of the review).
        QTest::newRow("price times two") << "*" << qint64(900000000000000) * Money::Scale << qint64(2) << false << qint64(0);
        QTest::newRow("times fits") << "*" << kMax / 3 << qint64(3) << true << kMax / 3 * 3;
        // kMax / 2 + 1 is 2^62, and times -2 it gives exactly INT64_MIN: no 64-bit overflow, but
        // still outside the range.
        QTest::newRow("times negative past min") << "*" << kMax / 2 + 1 << qint64(-2) << false << qint64(0);
        QTest::newRow("times minus one") << "*" << kMax << qint64(-1) << true << -kMax;
        QTest::newRow("times zero") << "*" << kMax << qint64(0) << true << qint64(0);
        QTest::newRow("whole yuan at max") << "yuan" << kMaxYuan << qint64(0) << true << kMaxYuan * Money::Scale;
        QTest::newRow("whole yuan past max") << "yuan" << kMaxYuan + 1 << qint64(0) << false << qint64(0);
        QTest::newRow("whole yuan past min") << "yuan" << -kMaxYuan - 1 << qint64(0) << false << qint64(0);
        QTest::newRow("negate min") << "neg" << -kMax << qint64(0) << true << kMax;
        QTest::newRow("raw below the range") << "raw" << qint64(INT64_MIN) << qint64(0) << false << qint64(0);
        // kMax ends in 5807 ten-thousandths, over half a yuan, so it rounds up to 922337203685478
        // yuan, which does not fit. The next row ends in 4999 and rounds down.
        QTest::newRow("round up past max") << "round0" << kMax << qint64(0) << false << qint64(0);
        QTest::newRow("round down at max") << "round0" << kMaxYuan * Money::Scale + 4999 << qint64(0) << true
                                           << kMaxYuan * Money::Scale;
        QTest::newRow("divide by minus one") << "/" << -kMax << qint64(-1) << true << kMax;
        QTest::newRow("divide near max rounds") << "/" << kMax << qint64(kMax) << true << qint64(1);
        // The remainder is 2^62, and doubling it to compare with the divisor would overflow a
        // qint64. The row below is one less, just under half, and gives 0.
        QTest::newRow("divide just above half of a huge divisor") << "/" << kMax / 2 + 1 << qint64(kMax) << true << qint64(1);
        QTest::newRow("divide just below half of a huge divisor") << "/" << kMax / 2 << qint64(kMax) << true << qint64(0);
        QTest::newRow("divide near min rounds") << "/" << -kMax / 2 - 1 << qint64(kMax) << true << qint64(-1);
        QTest::newRow("divide by zero") << "/" << qint64(5) << qint64(0) << false << qint64(0);
    }
    void operationsAtTheRangeLimits()
    {
        QFETCH(QString, op);
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(bool, fits);
        QFETCH(qint64, raw);
        // The operands are built inside the call so that a throw from fromRaw is caught as well,
        // which the "raw" row needs. In the other rows both operands are in range, so a throw
        // comes from the operation itself.
        const std::function<Money()> run = [&]() -> Money {
            if (op == "+") return Money::fromRaw(a) + Money::fromRaw(b);
            if (op == "-") return Money::fromRaw(a) - Money::fromRaw(b);
            if (op == "+=") { Money m = Money::fromRaw(a); m += Money::fromRaw(b); return m; }
            if (op == "-=") { Money m = Money::fromRaw(a); m -= Money::fromRaw(b); return m; }
            if (op == "*") return Money::fromRaw(a) * b;
            if (op == "yuan") return Money::fromYuan(a);
            if (op == "neg") return -Money::fromRaw(a);
            if (op == "raw") return Money::fromRaw(a);
            if (op == "round0") return Money::fromRaw(a).rounded(0, Money::Rounding::HalfEven);
            if (op == "/") return Money::fromRaw(a).dividedBy(b, Money::Rounding::HalfEven);
            // Aborts the run, so a misspelt op in a row cannot pass as an expected throw.
            qFatal("unknown operation");
        };
        bool threw = false;
        Money result;
        try {
            result = run();
        } catch (const MoneyOverflow&) {
            threw = true;
        } catch (const std::domain_error&) {   // division by zero
            threw = true;
        }
        // Either exception type counts as not fitting. After a throw, result still holds its
        // default value, so it is compared only when the row fits.
        QCOMPARE(threw, !fits);
        if (fits)
            QCOMPARE(result.raw(), raw);
    }

    // The non-throwing forms say whether the result fits.
    void checkedForms()
    {
        // The raw value is 9 * 10^18, just below the limit of about 9.22 * 10^18, so one times the
        // price fits and two times does not.
        const Money price = Money::fromYuan(900000000000000);
        QVERIFY(!price.times(2));
        QCOMPARE(price.times(1)->raw(), price.raw());
        QVERIFY(!Money::max().plus(Money::fromRaw(1)));
        QCOMPARE(Money::max().minus(Money::fromRaw(1))->raw(), kMax - 1);
        QVERIFY(!Money::min().minus(Money::fromRaw(1)));
        QCOMPARE(Money::min().raw(), -kMax);
    }
};

// The guiless main makes a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
