#include "handover.h"
#include "testsupport.h"

#include <QtTest>

using namespace his;

class TestHandover : public QObject {
    Q_OBJECT
    const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(9, 0));

private Q_SLOTS:
    void aTokenIsAcceptedOnceForItsUser()
    {
        test::ProgramFolder home;
        const QString token = handover::issue(5, now);
        QVERIFY(!handover::accept(6, token, now));           // another user
        QVERIFY(handover::accept(5, token, now.addSecs(10)));
        QVERIFY(!handover::accept(5, token, now.addSecs(11)));  // used up
    }

    void refused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("secondsLater");
        test::ProgramFolder home;
        const QString good = handover::issue(1, now);
        QString tampered = good;
        tampered[tampered.size() - 1] = tampered.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
        QStringList parts = good.split(QLatin1Char('.'));
        parts[1] = QString::number(parts[1].toLongLong() + 3600);  // a longer life, not signed
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("text") << "abc" << 0;
        QTest::newRow("tampered signature") << tampered << 0;
        QTest::newRow("extended expiry") << parts.join(QLatin1Char('.')) << 0;
        QTest::newRow("expired") << good << handover::LifetimeSeconds + 1;
    }
    void refused()
    {
        QFETCH(QString, token);
        QFETCH(int, secondsLater);
        test::ProgramFolder home;
        QVERIFY(!handover::accept(1, token, now.addSecs(secondsLater)));
    }

    void anotherSecretCannotForge()
    {
        test::ProgramFolder home;
        qputenv("HIS_HANDOVER_SECRET", "someone else's");
        const QString forged = handover::issue(1, now);
        qunsetenv("HIS_HANDOVER_SECRET");
        QVERIFY(!handover::accept(1, forged, now));
    }
};

QTEST_GUILESS_MAIN(TestHandover)
#include "test_handover.moc"
