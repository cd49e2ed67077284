// The boundary of every handler: whatever a handler throws ends it with a
// message for the clerk, and nothing crosses the event loop.
#include "callmodule.h"
#include "messagebox.h"
#include "modules.h"
#include "suite.h"
#include "testsupport.h"

#include <QPushButton>
#include <QtTest>

#include <functional>
#include <new>
#include <stdexcept>

using namespace his;

namespace {

// Opens the message for an exception that has no wording of its own. A non-empty what() follows on
// a second line; with an empty what(), or a thrown value that is no std::exception, it stands
// alone.
const QString kFailed = QStringLiteral("程序出错，本次操作没有完成。");

// A data file with a table of unique names, and a second desk on it.
struct TwoDesks {
    test::ProgramFolder home;
    // Both connections are declared after the folder, so they are closed before it is destroyed.
    std::unique_ptr<db::Database> mine = home.open();
    std::unique_ptr<db::Database> other = home.open();
    TwoDesks()
    {
        // The row 'a' makes rows() start at 1 and any second 'a' break the UNIQUE rule.
        test::executeSchema(*mine, QStringLiteral("CREATE TABLE t (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT UNIQUE)"));
        mine->execute(QStringLiteral("INSERT INTO t (MC) VALUES ('a')"));
        // A short wait lets a write against a held lock fail soon, so the busy cases don't stall
        // the run.
        test::setBusyTimeout(*mine, 50);
    }
    // Counts through the other connection, so it sees only what the first one has committed.
    qint64 rows() { return other->scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(); }
};

}  // namespace

class TestCallGuard : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theDatabaseLayerTellsABusyFileFromOtherErrors()
    {
        TwoDesks desks;
        test::HeldWriteLock held(*desks.other);
        try {
            // The transaction is opened inside the try because the busy error may come from
            // opening it or from the insert.
            db::Transaction t(*desks.mine);
            desks.mine->execute(QStringLiteral("INSERT INTO t (MC) VALUES ('b')"));
            QFAIL("the write lock was taken twice");
        } catch (const db::DbError& e) {
            QVERIFY(e.busy());
        }
        // Without this release the duplicate insert would meet the lock instead of the UNIQUE
        // rule, and its error would be busy too.
        held.rollback();
        try {
            desks.mine->execute(QStringLiteral("INSERT INTO t (MC) VALUES ('a')"));
            QFAIL("a duplicate was written");
        } catch (const db::DbError& e) {
            QVERIFY(!e.busy());
        }
    }

    void everyExceptionEndsTheHandlerWithAMessage_data()
    {
        // The first column selects what the handler throws, the second is the whole message
        // expected.
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<QString>("text");
        QTest::newRow("busy data file") << "busy" << test::kDataFileBusy;
        // The text comes from the database engine: the server names the constraint, the data file
        // the table and column.
        QTest::newRow("database error") << "constraint"
                                        << test::databaseFailed(
                                               test::onServer()
                                                   ? QStringLiteral("duplicate key value violates unique constraint \"t_mc_key\"")
                                                   : QStringLiteral("UNIQUE constraint failed: t.MC"));
        QTest::newRow("out of memory") << "bad_alloc" << QStringLiteral("内存不足，本次操作没有完成。");
        QTest::newRow("failed password hash")
            << "runtime_error" << kFailed + QStringLiteral("\nout of memory while hashing a password");
        QTest::newRow("exception without text") << "empty" << kFailed;
        QTest::newRow("not an exception class") << "int" << kFailed;
    }
    void everyExceptionEndsTheHandlerWithAMessage()
    {
        QFETCH(QString, thrown);
        QFETCH(QString, text);
        TwoDesks desks;
        // Optional, so that only the busy case takes the lock and the test can let it go before
        // the end of its scope.
        std::optional<test::HeldWriteLock> held;
        if (thrown == QLatin1String("busy"))
            held.emplace(*desks.other);
        test::MessageRecorder messages;
        bool after = false;
        // In the busy case the lambda fails at its first two lines and needs no branch below. In
        // the others 'b' is already inserted when the exception leaves, so the transaction is
        // destroyed without a commit and must take 'b' back.
        const bool ok = guarded(nullptr, [&] {
            db::Transaction t(*desks.mine);
            desks.mine->execute(QStringLiteral("INSERT INTO t (MC) VALUES ('b')"));
            if (thrown == QLatin1String("constraint"))
                desks.mine->execute(QStringLiteral("INSERT INTO t (MC) VALUES ('a')"));
            else if (thrown == QLatin1String("bad_alloc"))
                throw std::bad_alloc();
            else if (thrown == QLatin1String("runtime_error"))
                throw std::runtime_error("out of memory while hashing a password");
            else if (thrown == QLatin1String("empty"))
                throw std::runtime_error("");
            else if (thrown == QLatin1String("int"))
                throw 7;
            // Reached only if nothing was thrown, so a true value would mean that the handler ran
            // on after its failure.
            after = true;
            t.commit();
        });
        // The lock sits on the connection that rows() counts with, so it is released first.
        held.reset();
        QVERIFY(!ok);
        QVERIFY(!after);
        QCOMPARE(messages.texts(), QStringList{text});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("错误"));
        // A depth above 0 would mean that the failed handler left its transaction open, and later
        // writes would land inside it.
        QCOMPARE(desks.mine->transactionDepth(), 0);
        QCOMPARE(desks.rows(), 1);  // nothing half-written
    }

    void aClickedButtonsExceptionStaysInItsHandler()
    {
        TwoDesks desks;
        // The message shows once the handler's transaction is rolled back:
        // another desk can write while the clerk reads it.
        QStringList shown;
        int otherWrote = 0;
        // Runs while the message is up and writes from the other desk. Both messages have the same
        // text, so the number of messages so far is appended to keep MC unique: the rows end in 1
        // and 2.
        ui::setResponder([&](const ui::Message& m) {
            shown << m.text;
            if (desks.other->tryExecute(QStringLiteral("INSERT INTO t (MC) VALUES (?)"), {m.text + QString::number(shown.size())}))
                ++otherWrote;
            return ui::Answer::Ok;
        });
        // If the handler's transaction were still open, this write would give up soon and
        // otherWrote would stay below 2.
        test::setBusyTimeout(*desks.other, 50);
        QPushButton button(QStringLiteral("保存(S)"));
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] {
            ++clicks;
            guarded(&button, [&] {
                db::Transaction t(*desks.mine);
                desks.mine->execute(QStringLiteral("INSERT INTO t (MC) VALUES ('mine')"));
                throw std::logic_error("handler failed");
            });
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        // A second press, by keyboard, shows that the button and its connection still work after
        // the first failure.
        QTest::keyClick(&button, Qt::Key_Space);
        // The responder holds references to locals of this test, so it is removed before a failing
        // check can return and leave it dangling.
        ui::setResponder({});
        QCOMPARE(clicks, 2);
        QCOMPARE(shown, QStringList(2, kFailed + QStringLiteral("\nhandler failed")));
        QCOMPARE(otherWrote, 2);
        QCOMPARE(desks.other->scalar(QStringLiteral("SELECT count(*) FROM t WHERE MC = 'mine'")).toInt(), 0);
        // Three rows: the first 'a' and one from each message; neither 'mine' was kept.
        QCOMPARE(desks.rows(), 3);
    }

    void aMemberThatThrowsIsReportedByTheCallersPattern()
    {
        test::ProgramFolder home;
        auto db = home.open();
        test::MessageRecorder messages;
        bool reached = false;
        // The exception leaves the caller's lambda, not the module itself; callModule reports it
        // as guarded does and returns false.
        const bool ok = callModule<modules::IHospitalBook>(nullptr, [&](modules::IHospitalBook& m) {
            m.setDB(*db, 2, 1);
            reached = true;
            throw std::bad_alloc();
        });
        // Shows that the module was created and setDB passed, so the failure reported is the one
        // thrown here.
        QVERIFY(reached);
        QVERIFY(!ok);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("内存不足，本次操作没有完成。")});
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("错误"));
    }
};

QTEST_MAIN(TestCallGuard)
#include "test_callguard.moc"
