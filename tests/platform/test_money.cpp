#include "money.h"

#include <QtTest>

using his::Money;

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        QTest::newRow("half to even down") << "0.00005" << true << qint64(0);
        QTest::newRow("half to even up") << "0.00015" << true << qint64(2);
        QTest::newRow("above half") << "0.000051" << true << qint64(1);
        QTest::newRow("exactness") << "0.1" << true << qint64(1000);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("thousands") << "1,000" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
        QTest::newRow("two points") << "1.2.3" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("fullwidth digit") << "１" << false << qint64(0);
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, raw);
        const auto m = Money::parse(text);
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
        for (int i = 0; i < 10; ++i)
            total += *Money::parse(QStringLiteral("0.1"));
        QCOMPARE(total, Money::fromYuan(1));
        QCOMPARE((*Money::parse(QStringLiteral("2.35")) * 3).toString(), QStringLiteral("7.05"));
    }

    void roundingModesAreNamed()
    {
        const Money m = *Money::parse(QStringLiteral("2.345"));
        QCOMPARE(m.toString(2, Money::Rounding::HalfEven), QStringLiteral("2.34"));
        QCOMPARE(m.toString(2, Money::Rounding::HalfUp), QStringLiteral("2.35"));
        QCOMPARE(m.toString(2, Money::Rounding::Truncate), QStringLiteral("2.34"));
        QCOMPARE((-m).toString(2, Money::Rounding::HalfUp), QStringLiteral("-2.35"));
        QCOMPARE(Money::fromYuan(1).dividedBy(3, Money::Rounding::HalfEven).toString(), QStringLiteral("0.3333"));
        QCOMPARE(Money::fromRaw(5).dividedBy(2, Money::Rounding::HalfEven).raw(), 2);
        QCOMPARE(Money::fromRaw(7).dividedBy(2, Money::Rounding::HalfEven).raw(), 4);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
