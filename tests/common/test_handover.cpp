/*
 * Tests one-time tokens that let a user be accepted without a further check of who they are.
 * Issuing a token stores a row for one user in sys_handover, and accepting it looks for that row,
 * checks user and age, and removes it whatever the outcome. The tests pass the time in as an
 * argument, so expiry is reached without waiting. Each test works in a program folder of its own.
 */
#include "handover.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

using namespace his;

class TestHandover : public his::test::Suite {
    Q_OBJECT
    const QDateTime now = QDateTime(QDate(2026, 12, 16), QTime(9, 0));

private Q_SLOTS:
    void aTokenIsAcceptedOnceForItsUser()
    {
        test::ProgramFolder home;
        auto db = home.open();
        const QString token = handover::issue(*db, 5, now);
        QVERIFY(handover::accept(*db, 5, token, now.addSecs(10)));
        QVERIFY(!handover::accept(*db, 5, token, now.addSecs(11)));  // used up
        // Also on another connection, as another desk program would see it.
        QVERIFY(!handover::accept(*home.open(), 5, token, now.addSecs(11)));
    }

    // A refused token is used up too: it cannot be tried again.
    void refused_data()
    {
        // Names the token to hand over: "issued" is the real one, "empty", "short" and "unknown"
        // are built in the test, and other text is handed over as it stands.
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("user");
        QTest::addColumn<int>("secondsLater");
        QTest::newRow("empty") << "empty" << 1 << 0;
        QTest::newRow("text") << "abc" << 1 << 0;
        QTest::newRow("another token's length") << "short" << 1 << 0;
        QTest::newRow("a token never issued") << "unknown" << 1 << 0;
        QTest::newRow("another user") << "issued" << 2 << 0;
        // One second past the lifetime, with the right user, so age alone is the reason for
        // refusal.
        QTest::newRow("expired") << "issued" << 1 << handover::LifetimeSeconds + 1;
    }
    void refused()
    {
        QFETCH(QString, what);
        QFETCH(int, user);
        QFETCH(int, secondsLater);
        test::ProgramFolder home;
        auto db = home.open();
        const QString issued = handover::issue(*db, 1, now);
        QString token = what;
        if (what == QLatin1String("empty"))
            token.clear();
        else if (what == QLatin1String("short"))
            token = issued.left(issued.size() - 2);
        else if (what == QLatin1String("unknown"))
            token = QString(issued.size(), QLatin1Char('0'));
        else if (what == QLatin1String("issued"))
            token = issued;
        QVERIFY(!handover::accept(*db, user, token, now.addSecs(secondsLater)));
        // The second try has the right user and a time within the lifetime. A real token must fail
        // now because the first refusal used it up; after a wrong token the issued one is
        // untouched and still works.
        if (what == QLatin1String("issued"))
            QVERIFY(!handover::accept(*db, 1, token, now));
        else
            QVERIFY(handover::accept(*db, 1, issued, now));
    }

    // The data file keeps no token that could be read back and handed over.
    void theDataFileKeepsOnlyAHashAndExpiredTokensGo()
    {
        test::ProgramFolder home;
        auto db = home.open();
        const QString old = handover::issue(*db, 1, now);
        const QString token = handover::issue(*db, 1, now.addSecs(120));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sys_handover WHERE TokenHash = ? OR TokenHash = ?"),
                            {token, old}).toInt(), 0);
        // Issuing the second token leaves the older row in place.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sys_handover")).toInt(), 2);
        QVERIFY(handover::accept(*db, 1, token, now.addSecs(121)));
        // Accepting removed two rows: its own and that of the first token, by then 121 seconds
        // old.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sys_handover")).toInt(), 0);
    }

    void aWithdrawnTokenIsRefused()
    {
        test::ProgramFolder home;
        auto db = home.open();
        const QString token = handover::issue(*db, 1, now);
        // User and time fit below, so only the withdrawal can cause the refusal.
        handover::withdraw(*db, token);
        QVERIFY(!handover::accept(*db, 1, token, now));
    }
};

QTEST_GUILESS_MAIN(TestHandover)
#include "test_handover.moc"
