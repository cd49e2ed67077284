// The setup steps and the end of setup at two desks at once, the order of
// their steps forced, on either engine. The waiting desk runs on a thread of
// its own; the test checks that it still waits before the other desk ends.
#include "elsewhere.h"
#include "period.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

using namespace his;
using namespace his::test;

namespace {

struct SetupFile {
    std::unique_ptr<db::Database> desk() const
    {
        auto db = folder.open();
        db->setBusyTimeout(8000);
        return db;
    }
    QList<qint64> row(const QString& sql) const
    {
        auto db = folder.open();
        db::Query q = db->query(sql);
        QList<qint64> out;
        if (q.next()) {
            for (int i = 0; i < q.columnCount(); ++i)
                out << q.value(i).toLongLong();
        }
        return out;
    }
    ProgramFolder folder;
};

}  // namespace

class TestSetupRules : public Suite {
    Q_OBJECT
private Q_SLOTS:
    // Desk B ends setup while desk A's 初始化会计期 is saved: A waits for B and
    // then writes nothing; the working desks' period stays as it was.
    void anOpeningPeriodAfterAnEndOfSetupWritesNothing()
    {
        SetupFile f;
        f.desk()->execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = 2003, CSYF = 5"));
        f.desk()->execute(QStringLiteral("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = 1"));
        auto a = f.desk();
        auto b = f.desk();
        db::Transaction tb(*b);
        QCOMPARE(int(period::endSetup(*b)), int(period::SetupStep::Done));
        // A day closed at a working desk after the end of setup.
        b->execute(QStringLiteral("UPDATE sys_NYB SET RF = 2"));
        auto opening = elsewhere([&] { return period::openPeriod(*a, 2004, 1); });
        QVERIFY(stillWaiting(opening));
        tb.commit();
        QCOMPARE(int(opening.get()), int(period::SetupStep::Ended));
        QCOMPARE(f.row(QStringLiteral("SELECT CSNF, CSYF FROM sys_CSKJQ")), (QList<qint64>{2003, 5}));
        QCOMPARE(f.row(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB")), (QList<qint64>{2003, 5, 2}));
        QCOMPARE(f.row(QStringLiteral("SELECT SFJSCSH FROM sys_volume")), QList<qint64>{1});
    }

    // Desk A's 初始化会计期 is being saved when desk B ends setup: B waits and
    // then ends setup over the period A wrote.
    void anEndOfSetupWaitsForAnOpeningPeriodUnderWay()
    {
        SetupFile f;
        auto a = f.desk();
        auto b = f.desk();
        db::Transaction ta(*a);
        QCOMPARE(int(period::openPeriod(*a, 2004, 3)), int(period::SetupStep::Done));
        auto ending = elsewhere([&] { return period::endSetup(*b); });
        QVERIFY(stillWaiting(ending));
        ta.commit();
        QCOMPARE(int(ending.get()), int(period::SetupStep::Done));
        QCOMPARE(f.row(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB")), (QList<qint64>{2004, 3, 1}));
        QCOMPARE(f.row(QStringLiteral("SELECT SFJSCSH FROM sys_volume")), QList<qint64>{1});
    }

    // The opening-stock save reads the flag under a share lock: an end of
    // setup under way at another desk ends first and the save sees it, and
    // an end of setup waits for a save under way.
    void anOpeningStockSaveAndAnEndOfSetupTakeTurns()
    {
        SetupFile f;
        f.desk()->execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = 2003, CSYF = 5"));
        {
            auto a = f.desk();
            auto b = f.desk();
            db::Transaction tb(*b);
            QCOMPARE(int(period::endSetup(*b)), int(period::SetupStep::Done));
            auto saving = elsewhere([&] {
                db::Transaction ta(*a);
                return period::setupEnded(*a, db::Database::Lock::Share);
            });
            QVERIFY(stillWaiting(saving));
            tb.commit();
            QVERIFY(saving.get());
        }
        f.desk()->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 0"));
        {
            auto a = f.desk();
            auto b = f.desk();
            db::Transaction ta(*a);
            QVERIFY(!period::setupEnded(*a, db::Database::Lock::Share));
            auto ending = elsewhere([&] { return period::endSetup(*b); });
            QVERIFY(stillWaiting(ending));
            ta.commit();
            QCOMPARE(int(ending.get()), int(period::SetupStep::Done));
        }
    }

    // The end of setup is judged by the row it changed: refused while the
    // opening period is unset, and done again when setup has already ended.
    void theEndOfSetupIsOneConditionalStatement_data()
    {
        QTest::addColumn<int>("opening");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("flagAfter");
        QTest::newRow("no opening period") << 0 << 0 << int(period::SetupStep::NoOpening) << 0;
        QTest::newRow("in setup") << 2003 << 0 << int(period::SetupStep::Done) << 1;
        QTest::newRow("ended already") << 2003 << 1 << int(period::SetupStep::Done) << 1;
    }
    void theEndOfSetupIsOneConditionalStatement()
    {
        QFETCH(int, opening);
        QFETCH(int, flag);
        QFETCH(int, step);
        QFETCH(int, flagAfter);
        SetupFile f;
        auto a = f.desk();
        a->execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = ?"), {opening});
        a->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = ?"), {flag});
        QCOMPARE(int(period::endSetup(*a)), step);
        QCOMPARE(f.row(QStringLiteral("SELECT SFJSCSH FROM sys_volume")), QList<qint64>{flagAfter});
    }
};

QTEST_MAIN(TestSetupRules)
#include "test_setuprules.moc"
