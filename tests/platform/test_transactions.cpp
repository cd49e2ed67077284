// What a transaction promises, on the engine the tests run on: a data file,
// or the test server (HIS_TEST_SERVER). Several cases take two connections.
#include "db.h"
#include "messagebox.h"
#include "schema.h"
#include "settings.h"
#include "suite.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <limits>
#include <thread>
#include <QtTest>

using namespace his;
using namespace his::db;

class TestTransactions : public his::test::Suite {
    Q_OBJECT

    // The database of one case: the empty data file's schema, drug 1 with a
    // stock of 50 and drug 2 with 10.
    struct Data {
        explicit Data(const QString& folder)
        {
            if (test::onServer()) {
                server = std::make_unique<test::ServerDatabase>();
                location = server->address();
            } else {
                location = QDir(folder).filePath(QStringLiteral("tx.yy"));
                test::ProgramFolder::makeDataFile(location);
            }
            auto db = open();
            db->execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (1, 50), (2, 10)"));
        }
        std::unique_ptr<Database> open() const { return Database::open(location, settings::databasePassword()); }
        qint64 committed(const QString& sql) const { return open()->scalar(sql).toLongLong(); }

        std::unique_ptr<test::ServerDatabase> server;
        QString location;
    };

    // A prescription with one drug line taken from stock, as the sheet
    // writes it: the header in the outer scope, the line and its stock in an
    // inner one.
    static void writePrescription(Database& db)
    {
        db.execute(QStringLiteral("INSERT INTO M_CF (NBBH, SKFS) VALUES (7, 1)"));
        Transaction line(db);
        db.insert(QStringLiteral("M_CF_YPZLB"), {{QStringLiteral("CF_NBBH"), 7},
                                                 {QStringLiteral("YPZL_NBBH"), 1},
                                                 {QStringLiteral("YPSL"), 2}});
        db.execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = 1 AND YPSL >= 2"));
        QCOMPARE(db.rowsAffected(), 1);
        line.commit();
    }

private Q_SLOTS:
    // The long-work handler: a statement still at work once it falls due
    // calls it once, from inside the statement, and gives its answer all the
    // same; a statement done before never does; an empty one takes it back.
    void aLongStatementCallsTheLongWorkHandlerOnce()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        const QString slow = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500000) SELECT count(*) FROM n");
        int calls = 0, callsInside = 0;
        bool inside = false;
        const auto step = [&] {
            ++calls;
            if (inside)
                ++callsInside;
        };
        db->setLongWorkHandler(60000, step);
        QCOMPARE(db->scalar(slow).toLongLong(), 1500000);
        QCOMPARE(calls, 0);
        db->setLongWorkHandler(10, step);
        inside = true;
        QCOMPARE(db->scalar(slow).toLongLong(), 1500000);
        inside = false;
        QCOMPARE(calls, 1);
        QCOMPARE(callsInside, 1);
        QCOMPARE(db->scalar(slow).toLongLong(), 1500000);
        QCOMPARE(calls, 1);
        db->setLongWorkHandler(10, step);
        db->setLongWorkHandler(0, {});
        QCOMPARE(db->scalar(slow).toLongLong(), 1500000);
        QCOMPARE(calls, 1);
    }
    void initTestCase() { qputenv("HIS_PWHASH_COST", "minimal"); }

    // A read that fails leaves the window's transaction and its work in
    // place, as a failed write does.
    void aFailedReadLeavesTheTransactionUsable()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        Transaction t(*db);
        db->execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES ('盎司')"));
        // One fails as it is prepared, one as it runs.
        QVERIFY_THROWS_EXCEPTION(DbError, db->query(QStringLiteral("SELECT * FROM no_such_table")));
        QVERIFY_THROWS_EXCEPTION(DbError, db->scalar(QStringLiteral("SELECT abs(-9223372036854775807 - 1)")));
        QVERIFY_THROWS_EXCEPTION(DbError, db->exists(QStringLiteral("SELECT 1 FROM K_KCB WHERE no_such_column = 1")));
        QCOMPARE(db->transactionDepth(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC = '盎司'")).toInt(), 1);
        db->execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES ('磅')"));
        t.commit();
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC IN ('盎司', '磅')")), 2);
    }

    // A failed statement undoes itself only wherever it falls in a long
    // transaction: as the first statement of a scope, after a few, after
    // several dozen (a server keeps each statement's savepoint until its
    // scope ends, and releases a long run of them on the way), inside an
    // inner scope begun after many, and in the outer scope after many more
    // once an inner scope was kept or rolled back.
    void aFailureAnywhereInALongTransactionUndoesItselfOnly_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("inner");  // none, kept, failsInside, rolledBack
        QTest::addColumn<int>("after");      // statements after the inner scope
        for (const int before : {0, 1, 2, 31, 32, 33, 64, 65, 100})
            QTest::addRow("%d before", before) << before << QStringLiteral("none") << 0;
        const struct {
            int before;
            const char* inner;
            int after;
        } scoped[] = {{0, "kept", 40},        {0, "rolledBack", 40}, {31, "kept", 0},
                      {31, "failsInside", 0}, {40, "failsInside", 40}, {5, "rolledBack", 2}};
        for (const auto& c : scoped)
            QTest::addRow("%d before, inner scope %s, %d after", c.before, c.inner, c.after)
                << c.before << QString::fromLatin1(c.inner) << c.after;
    }
    void aFailureAnywhereInALongTransactionUndoesItselfOnly()
    {
        QFETCH(int, before);
        QFETCH(QString, inner);
        QFETCH(int, after);
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        const QString add = QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES (?)");
        const auto fails = [&] {
            QVERIFY_THROWS_EXCEPTION(DbError, db->scalar(QStringLiteral("SELECT abs(-9223372036854775807 - 1)")));
            QVERIFY_THROWS_EXCEPTION(DbError, db->execute(add, {QVariant()}));  // MC may not be empty
        };
        // Writes and reads by turns; the reads count what was written.
        int kept = 0;
        const auto statements = [&](int count, const QString& mark) {
            for (int i = 0; i < count; ++i) {
                if (i % 2) {
                    db->execute(add, {mark + QString::number(i)});
                } else {
                    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC LIKE ?"), {mark + '%'})
                                 .toInt(),
                             i / 2);
                }
            }
        };
        Transaction t(*db);
        statements(before, QStringLiteral("前"));
        kept += before / 2;
        if (inner != QLatin1String("none")) {
            Transaction scope(*db);
            statements(4, QStringLiteral("内"));
            if (inner == QLatin1String("failsInside"))
                fails();
            db->execute(add, {QStringLiteral("内末")});
            if (inner != QLatin1String("rolledBack")) {
                scope.commit();
                kept += 3;
            }
        }
        statements(after, QStringLiteral("后"));
        kept += after / 2;
        fails();
        QCOMPARE(db->transactionDepth(), 1);
        db->execute(add, {QStringLiteral("终")});
        ++kept;
        const QString all = QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC LIKE '前%' OR MC LIKE '内%' "
                                           "OR MC LIKE '后%' OR MC = '终'");
        QCOMPARE(db->scalar(all).toInt(), kept);
        fails();
        t.commit();
        QCOMPARE(data.committed(all), kept);
    }

    // A statement that fails in an inner scope before anything of the
    // scope needs keeping, or right after a read that kept a savepoint of
    // its own, undoes itself only: what came before it stays (a lock
    // among it), what follows it is written, and the scope can still be
    // kept or rolled back as a whole.
    void aFailureEarlyInAScopeUndoesItselfOnly_data()
    {
        QTest::addColumn<QString>("before");  // what the scope did before the failure
        QTest::addColumn<QString>("failing"); // write, newRead
        QTest::addColumn<bool>("kept");
        for (const char* before : {"nothing", "reads", "newRead", "lock", "write", "writesThenNewRead"}) {
            for (const char* failing : {"write", "newRead"}) {
                for (const bool kept : {true, false})
                    QTest::addRow("%s, %s fails, %s", before, failing, kept ? "kept" : "rolled back")
                        << QString::fromLatin1(before) << QString::fromLatin1(failing) << kept;
            }
        }
    }
    void aFailureEarlyInAScopeUndoesItselfOnly()
    {
        QFETCH(QString, before);
        QFETCH(QString, failing);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        auto other = data.open();
        other->setBusyTimeout(200);
        const QString add = QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES (?)");
        const QString count = QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC LIKE ?");
        QCOMPARE(db->scalar(count, {QStringLiteral("无")}).toInt(), 0);  // a read that has run well
        int fresh = 0;
        const auto fails = [&] {
            if (failing == QLatin1String("write")) {
                QVERIFY_THROWS_EXCEPTION(DbError, db->execute(add, {QVariant()}));  // MC may not be empty
            } else {
                // A read the connection has never run, failing as it runs.
                QVERIFY_THROWS_EXCEPTION(
                    DbError, db->scalar(QStringLiteral("SELECT abs(-9223372036854775807 - 1) + %1").arg(++fresh)));
            }
        };
        Transaction t(*db);
        db->execute(add, {QStringLiteral("外")});
        int inScope = 0;
        {
            Transaction scope(*db);
            if (before == QLatin1String("reads")) {
                QCOMPARE(db->scalar(count, {QStringLiteral("外")}).toInt(), 1);
                QCOMPARE(db->scalar(count, {QStringLiteral("内%")}).toInt(), 0);
            } else if (before == QLatin1String("newRead")) {
                QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) + 1 FROM K_ZSXSLDWB WHERE MC = '外'")).toInt(), 2);
            } else if (before == QLatin1String("lock")) {
                Query q = db->queryLocked(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {1},
                                          Database::Lock::Update);
                QVERIFY(q.next());
            } else if (before != QLatin1String("nothing")) {
                db->execute(add, {QStringLiteral("内一")});
                ++inScope;
                if (before == QLatin1String("writesThenNewRead")) {
                    db->execute(add, {QStringLiteral("内二")});
                    ++inScope;
                    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) + 2 FROM K_ZSXSLDWB WHERE MC LIKE '内%'")).toInt(), 4);
                }
            }
            fails();
            db->execute(add, {QStringLiteral("内后")});
            ++inScope;
            fails();
            fails();
            db->execute(add, {QStringLiteral("内末")});
            ++inScope;
            QCOMPARE(db->transactionDepth(), 2);
            QCOMPARE(db->scalar(count, {QStringLiteral("内%")}).toInt(), inScope);
            QCOMPARE(db->scalar(count, {QStringLiteral("外")}).toInt(), 1);
            // The locked row stays locked: the other desk cannot change it.
            if (before == QLatin1String("lock"))
                QVERIFY(!other->tryExecute(QStringLiteral("UPDATE K_KCB SET YPSL = 1 WHERE YPZL_NBBH = 1")));
            if (kept)
                scope.commit();
        }
        fails();
        db->execute(add, {QStringLiteral("终")});
        const int all = 2 + (kept ? inScope : 0);
        const QString written = QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC IN ('外', '终') OR MC LIKE '内%'");
        QCOMPARE(db->scalar(written).toInt(), all);
        t.commit();
        QCOMPARE(data.committed(written), all);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")), 50);
    }

    // A statement that fails before anything of its transaction needs
    // keeping (after reads only) undoes itself only: the transaction goes
    // on, and what follows is committed with it or rolled back with it.
    void aFailureFirstInATransactionUndoesItselfOnly_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("committed");
        for (const char* failing : {"write", "newRead", "lock"}) {
            QTest::addRow("%s fails, committed", failing) << QString::fromLatin1(failing) << true;
            QTest::addRow("%s fails, rolled back", failing) << QString::fromLatin1(failing) << false;
        }
    }
    void aFailureFirstInATransactionUndoesItselfOnly()
    {
        QFETCH(QString, failing);
        QFETCH(bool, committed);
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        const QString add = QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES (?)");
        const QString written = QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC LIKE '首%'");
        QCOMPARE(db->scalar(written).toInt(), 0);  // a read that has run well
        int fresh = 0;
        const auto fails = [&] {
            if (failing == QLatin1String("write")) {
                QVERIFY_THROWS_EXCEPTION(DbError, db->execute(add, {QVariant()}));
            } else if (failing == QLatin1String("lock")) {
                const QString locked = QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = abs(? + 0)");
                const QVariant overflows = QVariant::fromValue(std::numeric_limits<qint64>::min());
                QVERIFY_THROWS_EXCEPTION(DbError, db->queryLocked(locked, {overflows}, Database::Lock::Update).next());
            } else {
                QVERIFY_THROWS_EXCEPTION(
                    DbError, db->scalar(QStringLiteral("SELECT abs(-9223372036854775807 - 1) + %1").arg(++fresh)));
            }
        };
        {
            Transaction t(*db);
            QCOMPARE(db->scalar(written).toInt(), 0);
            fails();
            fails();
            db->execute(add, {QStringLiteral("首一")});
            fails();
            {
                Transaction scope(*db);
                db->execute(add, {QStringLiteral("首二")});
                scope.commit();
            }
            QCOMPARE(db->transactionDepth(), 1);
            QCOMPARE(db->scalar(written).toInt(), 2);
            if (committed)
                t.commit();
        }
        QCOMPARE(data.committed(written), committed ? 2 : 0);
    }

    // A read that has run well before fails as it runs, late in a
    // transaction with a row of a number taken, a row numbered by the
    // engine, writes and an inner scope open: it undoes itself only, the rows keep their
    // numbers, and the inner scope can still be rolled back on its own.
    void aReadThatRanBeforeFailingLater()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        const QString read = QStringLiteral("SELECT abs(? + 0)");
        const QVariant overflows = QVariant::fromValue(std::numeric_limits<qint64>::min());
        QCOMPARE(db->scalar(read, {5}).toInt(), 5);
        const qint64 prescription = db->takeNumber(QStringLiteral("M_CF"));
        Transaction t(*db);
        const qint64 unit = db->insert(QStringLiteral("K_ZSXSLDWB"), {{QStringLiteral("MC"), QStringLiteral("盎司")}});
        db->execute(QStringLiteral("INSERT INTO M_CF (NBBH, SKFS) VALUES (?, 1)"), {prescription});
        QCOMPARE(db->scalar(read, {-7}).toInt(), 7);
        {
            Transaction inner(*db);
            db->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = 1 AND YPSL >= 2"));
            QCOMPARE(db->rowsAffected(), 1);
            QVERIFY_THROWS_EXCEPTION(DbError, db->scalar(read, {overflows}));
            QCOMPARE(db->transactionDepth(), 2);
            QCOMPARE(db->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")).toInt(), 48);
            inner.rollback();
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")).toInt(), 50);
        QVERIFY_THROWS_EXCEPTION(DbError, db->scalar(read, {overflows}));
        QCOMPARE(db->transactionDepth(), 1);
        db->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 3 WHERE YPZL_NBBH = 1 AND YPSL >= 3"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM K_ZSXSLDWB WHERE NBBH = ?"), {unit}).toString(),
                 QStringLiteral("盎司"));
        t.commit();
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC = '盎司' AND NBBH = %1").arg(unit)),
                 1);
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM M_CF WHERE NBBH = %1").arg(prescription)), 1);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")), 47);
    }

    // The same failure at the end of a load of thousands of rows in one
    // transaction (where a server stops keeping what it would do again):
    // still the read alone is undone.
    void aReadThatRanBeforeFailingAfterALongLoad()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        const QString read = QStringLiteral("SELECT abs(? + 0)");
        QCOMPARE(db->scalar(read, {5}).toInt(), 5);
        Transaction t(*db);
        constexpr int rows = 6000;
        for (int i = 0; i < rows; ++i)
            db->execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES (?)"), {QStringLiteral("单位%1").arg(i)});
        QVERIFY_THROWS_EXCEPTION(DbError, db->scalar(read, {QVariant::fromValue(std::numeric_limits<qint64>::min())}));
        QCOMPARE(db->transactionDepth(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC LIKE '单位%'")).toInt(), rows);
        t.commit();
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC LIKE '单位%'")), rows);
    }

    // The same failure after another desk has changed what this one's
    // transaction read: on a server the transaction cannot be had again as
    // it was, so it has ended, nothing of it written, and the desk is told
    // so; on a file the other desk could not write, and the work goes on.
    void aReadFailingAfterAnotherDeskChangedWhatWasRead()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto desk = data.open();
        auto other = data.open();
        other->setBusyTimeout(200);
        const QString read = QStringLiteral("SELECT abs(? + 0)");
        QCOMPARE(desk->scalar(read, {5}).toInt(), 5);
        Transaction t(*desk);
        desk->insert(QStringLiteral("K_ZSXSLDWB"), {{QStringLiteral("MC"), QStringLiteral("盎司")}});
        QCOMPARE(desk->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {2}).toInt(), 10);
        QCOMPARE(other->tryExecute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 2")),
                 test::onServer());
        try {
            desk->scalar(read, {QVariant::fromValue(std::numeric_limits<qint64>::min())});
            QFAIL("the read did not fail");
        } catch (const DbError& e) {
            QCOMPARE(e.transactionEnded(), test::onServer());
        }
        if (test::onServer()) {
            QCOMPARE(desk->transactionDepth(), 0);
            QVERIFY_THROWS_EXCEPTION(DbError, desk->execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (MC) VALUES ('磅')")));
        } else {
            t.commit();
        }
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM K_ZSXSLDWB WHERE MC IN ('盎司', '磅')")),
                 test::onServer() ? 0 : 1);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 2")), test::onServer() ? 9 : 10);
    }

    // A commit the engine refused and whose transaction it ended (a full
    // disk on a data file, the connection ended at the commit on a server):
    // nothing of the transaction is there, the depth is 0, and nothing more
    // is written on that connection while the scope that believed it was
    // open lives on, neither in a nested scope nor alone.
    void aCommitTheEngineEndedLeavesNothingAndRefusesWhatFollows()
    {
        QTemporaryDir dir;
        std::unique_ptr<test::SmallDisk> disk;
        if (!test::onServer()) {
            disk = std::make_unique<test::SmallDisk>();
            if (!disk->available())
                QSKIP(qPrintable(QStringLiteral("a full disk needs a disk of the test's own: ") + disk->reason()));
        }
        Data data(disk ? disk->path() : dir.path());
        auto db = data.open();
        test::endSessionAtCommit(*db, QStringLiteral("M_CF"));
        {
            Transaction outer(*db);
            writePrescription(*db);
            if (disk)
                disk->fill();
            try {
                outer.commit();
                QFAIL("committed");
            } catch (const DbError& e) {
                QVERIFY2(e.transactionEnded(), qPrintable(e.engineMessage()));
            }
            if (disk)
                disk->empty();
            QVERIFY(!outer.active());
            QCOMPARE(db->transactionDepth(), 0);
            QVERIFY(!db->inTransaction());
            // The next line of the sheet: refused, in a scope or alone.
            try {
                Transaction line(*db);
                QFAIL("a scope began outside any transaction");
            } catch (const DbError& e) {
                QVERIFY(e.transactionEnded());
            }
            try {
                db->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 2 WHERE YPZL_NBBH = 1"));
                QFAIL("written outside any transaction");
            } catch (const DbError& e) {
                QVERIFY(e.transactionEnded());
            }
            QVERIFY_THROWS_EXCEPTION(DbError, outer.commit());
        }
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM M_CF")), 0);
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM M_CF_YPZLB")), 0);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")), 50);
        {
            // Once the scope has ended, the database takes work again: the
            // data file, or the server on a connection made again.
            Transaction again(*db);
            db->execute(QStringLiteral("UPDATE K_KCB SET YPSL = 49 WHERE YPZL_NBBH = 1"));
            again.commit();
            QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")), 49);
        }
    }

    // A commit refused by a deferred check leaves the transaction standing
    // with its work on both engines: mended, it commits.
    void aCommitRefusedByACheckKeepsTheTransaction()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        test::executeSchema(*db, QStringLiteral("CREATE TABLE zz_guard (CF INTEGER REFERENCES M_CF(NBBH) "
                                                "DEFERRABLE INITIALLY DEFERRED)"));
        Transaction outer(*db);
        writePrescription(*db);
        db->execute(QStringLiteral("INSERT INTO zz_guard (CF) VALUES (424242)"));
        try {
            outer.commit();
            QFAIL("committed");
        } catch (const DbError& e) {
            QVERIFY(!e.transactionEnded());
        }
        QVERIFY(outer.active());
        QCOMPARE(db->transactionDepth(), 1);
        QVERIFY(db->inTransaction());
        db->execute(QStringLiteral("DELETE FROM zz_guard"));
        outer.commit();
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM M_CF_YPZLB")), 1);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")), 48);
    }

    // A row added only while the row it needs is there, in one statement:
    // with that row there it is added with a number of its own, which stays
    // its number when a later failure makes the server do the transaction
    // again, and the row it needs is held against its deletion (not its
    // change) by another desk until the transaction ends; with that row
    // gone nothing is added.
    void anInsertHeldNeedsItsRowAndHoldsIt()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto db = data.open();
        auto other = data.open();
        other->setBusyTimeout(200);
        const QString read = QStringLiteral("SELECT abs(? + 0)");
        const QVariant overflows = QVariant::fromValue(std::numeric_limits<qint64>::min());
        QCOMPARE(db->scalar(read, {5}).toInt(), 5);  // a read that has run well
        const QString drug = QStringLiteral("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH) "
                                            "VALUES (?, 'p', '药', 100, ?, 1, 1)");
        const qint64 held = 5, gone = 6;
        db->execute(drug, {held, QStringLiteral("H5")});
        db->execute(drug, {gone, QStringLiteral("H6")});
        db->execute(QStringLiteral("DELETE FROM K_YPZLB WHERE NBBH = ?"), {gone});
        const auto line = [&](qint64 needed, int quantity) {
            return db->insertHeld(QStringLiteral("M_CF_YPZLB"),
                                  {{QStringLiteral("CF_NBBH"), 7},
                                   {QStringLiteral("YPZL_NBBH"), needed},
                                   {QStringLiteral("YPSL"), quantity}},
                                  QStringLiteral("K_YPZLB"), needed);
        };
        QVERIFY_THROWS_EXCEPTION(DbError, line(held, 1));  // outside a transaction
        Transaction t(*db);
        const std::optional<qint64> added = line(held, 2);
        QVERIFY(added && *added > 0);
        QCOMPARE(db->rowsAffected(), 1);
        QVERIFY(!line(gone, 3));
        QCOMPARE(db->rowsAffected(), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, db->scalar(read, {overflows}));
        QCOMPARE(db->transactionDepth(), 1);
        const QString lines = QStringLiteral("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = 7 AND NBBH = %1 AND YPSL = 2")
                                  .arg(*added);
        QCOMPARE(db->scalar(lines).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM M_CF_YPZLB")).toInt(), 1);
        // The other desk cannot delete the row held; on a server it may
        // change it (on a file it cannot write at all while this one does).
        const QString deletion = QStringLiteral("DELETE FROM K_YPZLB WHERE NBBH = %1").arg(held);
        QVERIFY(!other->tryExecute(deletion));
        QCOMPARE(other->tryExecute(QStringLiteral("UPDATE K_YPZLB SET XSJG = 200 WHERE NBBH = %1").arg(held)),
                 test::onServer());
        t.commit();
        QCOMPARE(data.committed(lines), 1);
        QCOMPARE(data.committed(QStringLiteral("SELECT count(*) FROM M_CF_YPZLB")), 1);
        QVERIFY(other->tryExecute(deletion));
    }

    // Two desks take from the same stock, each with one conditional
    // statement judged by the rows it changed: the second waits for the
    // first (on the file's write lock, or on the server's row) and is then
    // judged on what the first left.
    void aConditionalTakeHoldsWithTwoDesks()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto first = data.open();
        auto second = data.open();
        second->setBusyTimeout(5000);
        const QString take = QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - ? WHERE YPZL_NBBH = 2 AND YPSL >= ?");
        Transaction a(*first);
        first->execute(take, {8, 8});
        QCOMPARE(first->rowsAffected(), 1);
        std::atomic<int> secondTook{-1};
        std::thread other([&] {
            try {
                Transaction b(*second);
                second->execute(take, {8, 8});
                secondTook = second->rowsAffected();
                b.commit();
            } catch (const DbError&) {
                secondTook = -2;
            }
        });
        QTest::qWait(300);
        QCOMPARE(secondTook.load(), -1);  // still waiting for the first desk
        a.commit();
        other.join();
        QCOMPARE(secondTook.load(), 0);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 2")), 2);
    }

    // What waited past the busy timeout for another desk is refused Busy,
    // and the clerk reads that another workstation uses the same data: the
    // data file on a file, the drug where the caller names it.
    void aBusyRefusalNamesWhatIsInUse()
    {
        QTemporaryDir dir;
        Data data(dir.path());
        auto first = data.open();
        auto second = data.open();
        second->setBusyTimeout(200);
        Transaction a(*first);
        first->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 1"));
        try {
            Transaction b(*second);
            second->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 1"));
            QFAIL("the held stock was written");
        } catch (const DbError& e) {
            QVERIFY2(e.busy(), qPrintable(e.engineMessage()));
            QCOMPARE(e.cause(), DbError::Cause::Busy);
            QCOMPARE(e.fromServer(), test::onServer());
            QCOMPARE(ui::databaseErrorText(e), test::onServer()
                                                   ? QStringLiteral("另一个工作台正在使用同一数据，请稍后再试。")
                                                   : QStringLiteral("另一个工作台正在使用数据文件，请稍后再试。"));
            QCOMPARE(ui::databaseErrorText(e, QStringLiteral("药品“阿莫西林”")),
                     QStringLiteral("另一个工作台正在使用药品“阿莫西林”，请稍后再试。"));
        }
        QCOMPARE(second->transactionDepth(), 0);
        a.rollback();
    }

    // On a server two desks may wait for each other; the one refused learns
    // it was a deadlock, its statement undone and its transaction standing.
    void aDeadlockIsRefusedAsSuch()
    {
        if (!test::onServer())
            QSKIP("a data file has one writer: no two desks wait for each other");
        QTemporaryDir dir;
        Data data(dir.path());
        auto first = data.open();
        auto second = data.open();
        Transaction a(*first);
        Transaction b(*second);
        first->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 1"));
        second->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 2"));
        std::atomic<int> firstCause{-1};
        std::thread t([&] {
            try {
                first->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 2"));
                firstCause = 0;
            } catch (const DbError& e) {
                firstCause = int(e.cause());
                QVERIFY(!e.transactionEnded());
                a.rollback();  // the desk gives up, and the other goes on
            }
        });
        QTest::qWait(200);
        int secondCause = 0;
        try {
            second->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 1"));
        } catch (const DbError& e) {
            secondCause = int(e.cause());
            QVERIFY(!e.transactionEnded());
            b.rollback();
        }
        t.join();
        if (firstCause.load() == 0)
            a.commit();
        QCOMPARE(QList<int>({firstCause.load(), secondCause}).count(int(DbError::Cause::Deadlock)), 1);
        if (secondCause == 0)
            b.commit();
    }

    // Outside any transaction a statement refused as a deadlock was undone
    // whole: the layer tries it again, and it goes through.
    void aLoneStatementRefusedAsADeadlockIsTriedAgain()
    {
        if (!test::onServer())
            QSKIP("a data file has one writer: no two desks wait for each other");
        QTemporaryDir dir;
        Data data(dir.path());
        auto desk = data.open();
        auto lone = data.open();
        // The lone statement is the one the server finds in the deadlock.
        if (!lone->tryExecute(QStringLiteral("SET deadlock_timeout = 1000"))
            || !desk->tryExecute(QStringLiteral("SET deadlock_timeout = 10000")))
            QSKIP("the test's role may not set deadlock_timeout");
        Transaction held(*desk);
        desk->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 1"));
        std::atomic<bool> failed{false};
        std::thread t([&] {
            try {
                // Takes drug 2, then waits for drug 1.
                lone->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH IN "
                                             "(SELECT YPZL_NBBH FROM K_KCB WHERE YPZL_NBBH IN (1, 2) "
                                             "ORDER BY YPZL_NBBH DESC FOR UPDATE)"));
            } catch (const DbError&) {
                failed = true;
            }
        });
        QTest::qWait(300);
        desk->execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - 1 WHERE YPZL_NBBH = 2"));
        held.commit();
        t.join();
        QVERIFY(!failed.load());
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1")), 48);
        QCOMPARE(data.committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 2")), 8);
    }
};

QTEST_GUILESS_MAIN(TestTransactions)
#include "test_transactions.moc"
