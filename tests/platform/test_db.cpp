/*
 * Exercises the encrypted database layer against real files in a temporary folder. Most tests make
 * a file with a small table t, act through Database, Transaction, Query or Recordset, and read the
 * outcome back with a plain SELECT. Where the layer must agree with the cipher library, the tests
 * call the sqlite3 functions directly, so that a mistake made alike in the layer's reading and
 * writing cannot hide. Others measure waiting time, processor time and the number of statements
 * prepared. The folder is shared by the whole class, so tests keep apart by using different file
 * names.
 */
#include "db.h"
#include "engineready.h"
#include "sha1chains.h"
#include "statementcache.h"
#include "statements.h"
#include "suite.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <optional>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <chrono>
#include <future>
#include <ctime>
#include <thread>


using namespace his::db;

// Helpers stand outside the private slots because Qt Test runs each slot there as a test; a slot
// ending in _data supplies the rows for the slot of the same name.
class TestDb : public his::test::Suite {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString& n) const { return dir.filePath(n); }

    // Makes the file and its table t, so a name can serve only once in a run: a second CREATE
    // TABLE t on the same file would fail. AUTOINCREMENT matters to the numbering tests and NOCASE
    // to the name comparison; changing the columns also changes the column count that the schema
    // test expects.
    std::unique_ptr<Database> fresh(const QString& name)
    {
        auto db = Database::open(path(name), QStringLiteral("pw"), Database::OpenMode::Create);
        db->executeScript(QStringLiteral(
            "CREATE TABLE t (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT COLLATE NOCASE, JE INTEGER);"));
        return db;
    }


    // A file keyed by the cipher library alone, from the password as it
    // stands, holding one row.
    void makeWithTheLibrary(const QString& file, const QString& password)
    {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                 SQLITE_OK);
        // The key is the UTF-8 form of the password, and its length is counted in bytes, not
        // characters.
        const QByteArray key = password.toUtf8();
        QCOMPARE(sqlite3_key(db, key.constData(), int(key.size())), SQLITE_OK);
        // The page size belongs after the key and before the first access to the file; anyone
        // opening the file through the library must set the same size, or its pages cannot be
        // decrypted.
        const char* sql = "PRAGMA cipher_page_size = 4096; CREATE TABLE t (NBBH INTEGER PRIMARY KEY, MC TEXT);"
                          "INSERT INTO t (MC) VALUES ('marker');";
        // The result is kept and compared only after the close, since a failing QCOMPARE returns
        // at once and would leave the connection open.
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
    }

    // The processor seconds of this thread.
    static double cpuNow()
    {
        // Counts only the time this thread spends on a processor, so waiting for the disk or for
        // other programs does not enter the figure. Seconds and nanoseconds are joined: 2 s and
        // 500000000 ns give 2.5.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

private Q_SLOTS:
    void openingAMissingFileCreatesNothing()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path("missing.yy"), QStringLiteral("pw")));
        // A plain SQLite open with the create flag would leave an empty file behind; the default
        // mode must not.
        QVERIFY(!QFile::exists(path("missing.yy")));
    }

    void wrongPasswordAndNonDatabaseAreRefused()
    {
        // Closed at once, so that the refusal below can come only from the password and not from a
        // lock.
        fresh("a.yy")->close();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path("a.yy"), QStringLiteral("other")));
        QFile junk(path("junk.yy"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // The junk needs content, because SQLite takes an empty file for an empty database. 8192
        // bytes fill two pages of 4096, so the file is not refused merely for being short.
        junk.write(QByteArray(8192, 'x'));
        junk.close();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(path("junk.yy"), QStringLiteral("pw")));
        // The right password opens it again.
        auto db = Database::open(path("a.yy"), QStringLiteral("pw"));
        QVERIFY(db->hasTable(QStringLiteral("t")));
    }

    void theFileIsEncrypted()
    {
        auto db = fresh("enc.yy");
        db->execute(QStringLiteral("INSERT INTO t (MC) VALUES (?)"), {QStringLiteral("plainmarker")});
        // Closing brings the row into the main file. While it sat only in the log, the search
        // below would find nothing, encrypted or not.
        db->close();
        QFile f(path("enc.yy"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains("plainmarker"));
        // An unencrypted SQLite file begins with this text, so its absence shows that the header
        // is encrypted too and not only the rows.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
    }

    void boundTextRoundTrips()
    {
        auto db = fresh("b.yy");
        // Holds both kinds of quote, a statement end, a comment mark and Chinese text. Pasted into
        // the SQL it would break the statement or drop the table; bound, it comes back unchanged.
        const QString tricky = QStringLiteral("O'Brien\"; DROP TABLE t; -- 张三");
        const qint64 id = db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), tricky}});
        QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM t WHERE NBBH = ?"), {id}).toString(), tricky);
        QVERIFY(db->hasTable(QStringLiteral("t")));
    }

    void insertReturnsNewNumbersThatAreNeverReused()
    {
        auto db = fresh("n.yy");
        const qint64 a = db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("a")}});
        const qint64 b = db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("b")}});
        QCOMPARE(b, a + 1);
        // Deleting the highest row is the telling case. With a=1 and b=2, a plain INTEGER PRIMARY
        // KEY would hand out 2 again, as the highest number left plus one; AUTOINCREMENT remembers
        // 2 and gives 3.
        db->execute(QStringLiteral("DELETE FROM t WHERE NBBH = ?"), {b});
        const qint64 c = db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("c")}});
        QCOMPARE(c, b + 1);
    }

    void executeFailsOnErrorAndTryExecuteDoesNot()
    {
        auto db = fresh("e.yy");
        // Caught by hand because the test looks into the exception: it must carry the engine's own
        // message and the statement text as it was passed in.
        try {
            db->execute(QStringLiteral("INSERT INTO nosuch VALUES (1)"));
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY(e.engineMessage().contains(QStringLiteral("nosuch")));
            QCOMPARE(e.statement(), QStringLiteral("INSERT INTO nosuch VALUES (1)"));
        }
        QVERIFY(!db->tryExecute(QStringLiteral("INSERT INTO nosuch VALUES (1)")));
        QVERIFY(db->tryExecute(QStringLiteral("INSERT INTO t (MC) VALUES ('x')")));
        // A wrong number of values is an error, not a silent Null.
        QVERIFY_THROWS_EXCEPTION(DbError, db->execute(QStringLiteral("INSERT INTO t (MC) VALUES (?)")));
    }

    void rolledBackTransactionLeavesNoRow()
    {
        auto db = fresh("r.yy");
        {
            // No commit follows, so the end of the block has to roll the insert back.
            Transaction t(*db);
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("gone")}});
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        // The depth must return to 0, or the next Transaction would count as an inner scope and
        // its commit would not reach the file.
        QCOMPARE(db->transactionDepth(), 0);
        try {
            Transaction t(*db);
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("gone too")}});
            // Throws before the commit is reached. The scope is then left by the exception, and
            // the valid insert before it must go as well.
            db->execute(QStringLiteral("INSERT INTO nosuch VALUES (1)"));
            t.commit();
        } catch (const DbError&) {
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }

    void innerScopesAreSavepoints()
    {
        auto db = fresh("s.yy");
        Transaction outer(*db);
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("kept")}});
        {
            Transaction inner(*db);
            // One scope is already open, so this one reports level 1. It ends without a commit,
            // which undoes its own row and leaves the outer row "kept" in place.
            QCOMPARE(inner.level(), 1);
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("undone")}});
        }
        {
            Transaction inner(*db);
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("kept too")}});
            // Only releases the savepoint; the row becomes lasting with outer.commit() below.
            inner.commit();
        }
        outer.commit();
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(MC, ',') FROM t")).toString(),
                 QStringLiteral("kept,kept too"));
    }

    void outerRollbackUndoesCommittedInnerScopes()
    {
        auto db = fresh("o.yy");
        {
            // Locals are destroyed in reverse order, so inner ends first, already committed, and
            // then outer rolls back. The inner commit must not have made the row lasting.
            Transaction outer(*db);
            Transaction inner(*db);
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("x")}});
            inner.commit();
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }

    void outerTransactionTakesTheWriteLockAtOnce()
    {
        fresh("l.yy")->close();
        auto first = Database::open(path("l.yy"), QStringLiteral("pw"));
        auto second = Database::open(path("l.yy"), QStringLiteral("pw"));
        // Keeps the expected refusal short; the second connection would otherwise wait for its
        // usual time before giving up.
        second->setBusyTimeout(50);
        Transaction t(*first);
        // Neither connection has written anything yet, so the refusal shows that starting a
        // transaction takes the lock by itself. A lock taken only at the first write would let two
        // desks read the same state and then collide. The lambda is there because the macro needs
        // an expression and not a declaration.
        QVERIFY_THROWS_EXCEPTION(DbError, [&] { Transaction busy(*second); }());
    }

    // A desk that opens the file while another connection holds it alone for
    // a moment (the last one closing folds its log back into the file under
    // such a lock) waits for it as every statement does, and is not refused
    // at once.
    void openingWaitsForAMomentsLock()
    {
        fresh("held.yy")->close();
        sqlite3* holder = nullptr;
        QCOMPARE(sqlite3_open_v2(path("held.yy").toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_key(holder, "pw", 2), SQLITE_OK);
        // In exclusive mode the lock taken by the INSERT is kept after the statement has ended,
        // until the connection closes. The page size must again precede the first access.
        const char* sql = "PRAGMA cipher_page_size = 4096; PRAGMA locking_mode = EXCLUSIVE;"
                          "INSERT INTO t (MC) VALUES ('held');";
        QCOMPARE(sqlite3_exec(holder, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closing the holder is what frees the lock, about 400 ms from now, while the main thread
        // is already trying to open the file.
        std::thread release([holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            sqlite3_close(holder);
        });
        QElapsedTimer waited;
        waited.start();
        std::unique_ptr<Database> db;
        QString refused;
        // A refusal is stored and judged after the join. Leaving the test earlier would destroy a
        // thread that can still be joined, which ends the whole program.
        try {
            db = Database::open(path("held.yy"), QStringLiteral("pw"));
        } catch (const DbError& e) {
            refused = QString::fromUtf8(e.what());
        }
        const qint64 ms = waited.elapsed();
        release.join();
        QVERIFY2(refused.isEmpty(), qPrintable(QStringLiteral("refused after %1 ms: %2").arg(ms).arg(refused)));
        // The clock starts after the thread does, so the measured wait may fall a little below 400
        // ms; 300 leaves room for that and still rules out an open that did not wait.
        QVERIFY2(ms >= 300, qPrintable(QStringLiteral("opened after %1 ms, while the lock was held").arg(ms)));
        auto q = db->query(QStringLiteral("SELECT MC FROM t"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("held"));
    }

    // A number taken stays taken: the transaction that adds its row may roll
    // back, and the next number is still a new one, on every connection.
    void takenNumbersAreNeverGivenAgain()
    {
        auto db = fresh("numbers.yy");
        // The counter is traced through the whole test: 1 is taken here, 2 after the rollback, 3
        // on the other connection, 4 by a plain insert, and 11 after a row brings its own number
        // 10.
        QCOMPARE(db->takeNumber(QStringLiteral("t")), 1);
        {
            Transaction t(*db);
            // Uses the taken number 1 in a transaction that is not committed. The row goes, but
            // the number was taken before the transaction began and so is not given back.
            db->insert(QStringLiteral("t"), {{QStringLiteral("NBBH"), 1}, {QStringLiteral("MC"), QStringLiteral("gone")}});
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        QCOMPARE(db->takeNumber(QStringLiteral("t")), 2);
        auto other = Database::open(path("numbers.yy"), QStringLiteral("pw"));
        QCOMPARE(other->takeNumber(QStringLiteral("t")), 3);
        // Rows added without a taken number move the counter on as well.
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("plain")}});
        // The only row in the table has number 4: the insert goes on from the numbers taken, not
        // from the rows present, of which there were none.
        QCOMPARE(db->scalar(QStringLiteral("SELECT max(NBBH) FROM t")).toInt(), 4);
        // A number above the counter lifts it to 10, so the next one taken is 11 and not 5.
        db->insert(QStringLiteral("t"), {{QStringLiteral("NBBH"), 10}, {QStringLiteral("MC"), QStringLiteral("own")}});
        QCOMPARE(db->takeNumber(QStringLiteral("t")), 11);
        // Inside an open transaction the number could roll back: refused.
        Transaction t(*db);
        QVERIFY_THROWS_EXCEPTION(DbError, db->takeNumber(QStringLiteral("t")));
    }

    void updateRowSaysWhetherTheRowWasThere()
    {
        auto db = fresh("w.yy");
        const qint64 id = db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("a")}});
        QVERIFY(his::db::updateRow(*db, QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("b")}}, id));
        QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM t WHERE NBBH = ?"), {id}).toString(), QStringLiteral("b"));
        // The table holds just one row, so id + 1 matches nothing. That is reported as false and
        // not as an error, which lets a caller notice that the row has been deleted.
        QVERIFY(!his::db::updateRow(*db, QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("c")}}, id + 1));
        // Values are bound: a typed apostrophe is data.
        QVERIFY(his::db::updateRow(*db, QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("x' --")}}, id));
        QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM t WHERE NBBH = ?"), {id}).toString(), QStringLiteral("x' --"));
    }

    void prefixMatchTakesTheTypedTextLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("found");  // of "100%纯", "100元", "a_b", "axb", "c\\d"
        QTest::newRow("plain") << "100" << "100%" << 2;
        // The typed percent sign is escaped and only the added one is a wildcard, so just "100%纯"
        // matches. Unescaped, the pattern would also find "100元" and give 2.
        QTest::newRow("percent") << "100%" << "100\\%%" << 1;
        // An unescaped underscore stands for any one character and would find "axb" besides "a_b".
        QTest::newRow("underscore") << "a_" << "a\\_%" << 1;
        // The escape character itself has to be doubled. In the C++ literals each backslash is
        // written twice, so the typed text is c and one backslash, and the pattern is c, two
        // backslashes and a percent sign.
        QTest::newRow("backslash") << "c\\" << "c\\\\%" << 1;
        // Nothing typed leaves the wildcard alone, which matches all five names.
        QTest::newRow("empty") << "" << "%" << 5;
    }
    void prefixMatchTakesTheTypedTextLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pattern);
        QFETCH(int, found);
        // The data tag gives each row of the data table a file of its own; a shared file would
        // already have the table t.
        auto db = fresh(QStringLiteral("prefix-%1.yy").arg(QString::fromLatin1(QTest::currentDataTag())));
        for (const char* name : {"100%纯", "100元", "a_b", "axb", "c\\d"})
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QString::fromUtf8(name)}});
        const his::db::PrefixMatch m = his::db::prefixMatch(QStringLiteral("MC"), typed);
        QCOMPARE(m.sql, QStringLiteral("MC LIKE ? ESCAPE '\\'"));
        QCOMPARE(m.params, (Params{pattern}));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t WHERE ") + m.sql, m.params).toInt(), found);
    }

    void recordsetEditsAndAddsRowAtATime()
    {
        auto db = fresh("u.yy");
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("a")}, {QStringLiteral("JE"), 1}});
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("b")}, {QStringLiteral("JE"), 2}});
        // Both rows pass the condition JE >= 1, and the order by NBBH puts "a" first, which the
        // moves below rely on.
        Recordset rs(*db, QStringLiteral("t"), QStringLiteral("JE >= ?"), {1}, QStringLiteral("NBBH"));
        QCOMPARE(rs.recordCount(), 2);
        QCOMPARE(rs.text(QStringLiteral("MC")), QStringLiteral("a"));
        rs.moveNext();
        // Opens the current row for change; set() gathers values and update() writes them. The
        // money read afterwards without moving shows that the recordset also holds the new value.
        rs.edit();
        rs.set(QStringLiteral("JE"), his::Money::fromYuan(3));
        rs.update();
        QCOMPARE(rs.money(QStringLiteral("JE")), his::Money::fromYuan(3));
        rs.addNew();
        rs.set(QStringLiteral("MC"), QStringLiteral("c"));
        // After addNew the same call inserts instead, and returns the number of the new row.
        const qint64 id = rs.update();
        QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM t WHERE NBBH = ?"), {id}).toString(), QStringLiteral("c"));
        rs.moveNext();
        QVERIFY(rs.eof());
        // Past the last row there is nothing to edit, and the call has to fail rather than change
        // some other row.
        QVERIFY_THROWS_EXCEPTION(DbError, rs.edit());
    }

    void queryReadsNullAsEmptyOrZero()
    {
        auto db = fresh("q.yy");
        // An empty list of values still adds a row: NBBH gets its number, MC and JE stay Null.
        db->insert(QStringLiteral("t"), {});
        Query q = db->query(QStringLiteral("SELECT MC, JE FROM t"));
        QVERIFY(q.next());
        QCOMPARE(q.text(QStringLiteral("MC")), QString());
        QCOMPARE(q.integer(QStringLiteral("JE")), 0);
        QVERIFY(q.money(QStringLiteral("JE")).isZero());
        // A Null reads as empty or zero, but a name that is not in the result throws, so a
        // misspelt column cannot pass for a Null.
        QVERIFY_THROWS_EXCEPTION(DbError, q.value(QStringLiteral("nosuch")));
        QVERIFY(!q.next());
    }

    void columnsAreFoundByNameInAnyCase()
    {
        auto db = fresh("names.yy");
        // The names are picked to collide: NBBH and nbbh differ only in case, NBBH2 begins with
        // NBBH, one name contains a dot and one is not Latin. Each value is its position plus one,
        // so NBBH2 at index 5 reads as 6.
        Query q = db->query(QStringLiteral("SELECT 1 AS NBBH, 2 AS \"K_KCB.YPSL\", 3 AS his_SumOfJE, 4 AS nbbh, "
                                           "5 AS 金额, 6 AS NBBH2"));
        QVERIFY(q.next());
        QCOMPARE(q.columnIndex(QStringLiteral("NBBH")), 0);
        QCOMPARE(q.columnIndex(QStringLiteral("nbbh")), 0);   // the first of two equal names
        QCOMPARE(q.columnIndex(QStringLiteral("k_kcb.ypsl")), 1);
        QCOMPARE(q.columnIndex(QStringLiteral("HIS_SUMOFJE")), 2);
        QCOMPARE(q.columnIndex(QStringLiteral("金额")), 4);
        QCOMPARE(q.columnIndex(QStringLiteral("NBBH2")), 5);
        // The whole name must match: NBB is only the beginning of a column name and gives -1, as
        // the empty name does.
        QCOMPARE(q.columnIndex(QStringLiteral("NBB")), -1);
        QCOMPARE(q.columnIndex(QString()), -1);
        QCOMPARE(q.integer(QStringLiteral("Nbbh2")), 6);
        QVERIFY_THROWS_EXCEPTION(DbError, q.value(QStringLiteral("NBBH3")));
    }

    void namesCompareWithoutLatinCase()
    {
        auto db = fresh("c.yy");
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("Abc")}});
        // The query names no collation; the match rests on the COLLATE NOCASE of the column as
        // fresh() creates it, which in SQLite folds only the letters A to Z.
        QVERIFY(db->exists(QStringLiteral("SELECT 1 FROM t WHERE MC = ?"), {QStringLiteral("aBC")}));
    }

    void exportMakesAnEncryptedCopy()
    {
        auto db = fresh("x.yy");
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("copied")}});
        // The copy gets a password of its own, different from that of the source, and is then
        // opened with it alone.
        db->exportTo(path("x-copy.yy"), QStringLiteral("pw2"));
        auto copy = Database::open(path("x-copy.yy"), QStringLiteral("pw2"));
        QCOMPARE(copy->scalar(QStringLiteral("SELECT MC FROM t")).toString(), QStringLiteral("copied"));
    }

    // Whatever the password (a block of the digest long, longer, not Latin),
    // a file keyed by the cipher library from it opens, for writing and for
    // reading only, and the password with a letter more or less does not.
    void everyPasswordOpensItsFileAndNoOther_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("short") << QStringLiteral("pw");
        // HMAC uses a key of up to one block as it stands and hashes a longer one first. With
        // blocks of 64 bytes, this row and the next, 66 characters long, lie on either side of
        // that change.
        QTest::newRow("a block long") << QString(64, QLatin1Char('k'));
        QTest::newRow("longer than a block") << QString(65, QLatin1Char('k')) + QStringLiteral("!");
        // Eight characters but 16 bytes in UTF-8, four of three bytes and four of one, so a length
        // taken in characters would cut the key short.
        QTest::newRow("not Latin") << QStringLiteral("医院密码2003");
    }

    void everyPasswordOpensItsFileAndNoOther()
    {
        QFETCH(QString, password);
        const QString file = path(QStringLiteral("pw-%1.yy").arg(QString::fromLatin1(QTest::currentDataTag())));
        makeWithTheLibrary(file, password);
        for (const auto mode : {Database::OpenMode::ReadWrite, Database::OpenMode::ReadOnly}) {
            auto db = Database::open(file, password, mode);
            QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM t")).toString(), QStringLiteral("marker"));
        }
        // For the password of 64 letters, this wrong one has 65 and the next has 63, so the
        // refusal is also tried across the block limit.
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, password + QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, password.left(password.size() - 1)));
        // What was written through the layer the library reads with the password.
        Database::open(file, password)->execute(QStringLiteral("UPDATE t SET MC = 'again'"));
        // The layer's connection was a temporary and has ended with its statement. The file is now
        // read by the library alone, keyed from the password, so a key that only the layer could
        // derive again would show here.
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray key = password.toUtf8();
        sqlite3_key(db, key.constData(), int(key.size()));
        sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
        sqlite3_stmt* s = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT MC FROM t", -1, &s, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(s), SQLITE_ROW);
        // Copied into a QString before the statement is finalized, because the engine's text
        // pointer is not valid after that.
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        QCOMPARE(text, QStringLiteral("again"));
    }

    // A desk readies the engine on a thread while it starts, and may open a
    // file meanwhile: each open still takes its right password only.
    void readyingTheEngineBesideOpensChangesNoKey()
    {
        const QString file = path(QStringLiteral("ready.yy"));
        makeWithTheLibrary(file, QStringLiteral("pw"));
        for (int i = 0; i < 4; ++i) {
            // Started anew in each of the four rounds, since how the thread and the opens overlap
            // depends on chance. The wrong password is tried as well, because a mixed-up key could
            // refuse the right one or admit another.
            auto ready = std::async(std::launch::async, [] { readyEmbeddedEngine(); });
            auto db = Database::open(file, QStringLiteral("pw"));
            QCOMPARE(db->scalar(QStringLiteral("SELECT MC FROM t")).toString(), QStringLiteral("marker"));
            QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, QStringLiteral("pw2")));
            // Waits for the thread and passes on an exception it may have thrown.
            ready.get();
        }
        // Run once more with nothing beside it, to check the passwords against an engine that is
        // surely ready.
        readyEmbeddedEngine();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(file, QStringLiteral("p")));
        QCOMPARE(Database::open(file, QStringLiteral("pw"))->scalar(QStringLiteral("SELECT MC FROM t")).toString(),
                 QStringLiteral("marker"));
    }

    // Opening a file derives its key at a fraction of what the cipher
    // library's own derivation costs (a desk opens two files before its
    // sign-in window shows): the same open, journal and schema read, keyed
    // by the library from the password, takes the other's processor time.
    // About a quarter of it where the processor has the SHA extensions (the
    // layer's derivation then runs its two chains side by side).
    void openingDerivesTheKeyCheaply()
    {
        fresh("cost.yy")->close();
        const QByteArray file = path("cost.yy").toUtf8();
        // Takes the steps named above through the library, so that the two figures differ mainly
        // in how the key is derived. If the layer's open gains or loses a step, this has to follow
        // or the comparison is no longer fair.
        auto byTheLibrary = [&] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_key(db, "pw", 2);
            const int rc = sqlite3_exec(db,
                                        "PRAGMA cipher_page_size = 4096; SELECT count(*) FROM sqlite_master;"
                                        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;",
                                        nullptr, nullptr, nullptr);
            sqlite3_close(db);
            return rc == SQLITE_OK;
        };
        auto byTheLayer = [&] { Database::open(path("cost.yy"), QStringLiteral("pw"))->close(); };
        QVERIFY(byTheLibrary());  // the cipher library's own start-up, counted in neither
        byTheLayer();
        // The lowest of three runs counts, as a disturbance can only make a run dearer. The start
        // values lie far above any real time, so the first run replaces them.
        double library = 1e9, layer = 1e9;
        for (int i = 0; i < 3; ++i) {
            double t = cpuNow();
            byTheLibrary();
            library = qMin(library, cpuNow() - t);
            t = cpuNow();
            byTheLayer();
            layer = qMin(layer, cpuNow() - t);
        }
        // The limit is a share of the library's time on the same machine, not a fixed time: at 100
        // ms for the library, the layer must stay below 35 ms with the SHA extensions and below 70
        // ms without.
        const double share = detail::hasShaExtensions() ? 0.35 : 0.7;
        QVERIFY2(layer < share * library, qPrintable(QStringLiteral("the layer's open %1 ms, the library's %2 ms")
                                                         .arg(layer * 1e3, 0, 'f', 1)
                                                         .arg(library * 1e3, 0, 'f', 1)));
    }

    void statementsArePreparedOncePerText()
    {
        auto db = fresh("s1.yy");
        // Differences are compared because fresh() has already run statements on this connection.
        const qint64 before = db->statementsPrepared();
        const qint64 started = db->statementsStarted();
        for (int i = 0; i < 50; ++i) {
            db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("n%1").arg(i)}, {QStringLiteral("JE"), i}});
            QCOMPARE(db->scalar(QStringLiteral("SELECT JE FROM t WHERE MC = ?"), {QStringLiteral("n%1").arg(i)}).toInt(), i);
        }
        // The insert, the lookup and nothing else; each ran 50 times.
        QCOMPARE(db->statementsPrepared() - before, 2);
        // 50 inserts and 50 lookups make 100 starts, while the two texts were prepared once each.
        // The changing values are bound; written into the text, they would make a new statement
        // every time.
        QCOMPARE(db->statementsStarted() - started, 100);
        // A kept statement starts again from its first row, with the new values bound.
        {
            Query q = db->query(QStringLiteral("SELECT JE FROM t WHERE JE >= ? ORDER BY JE"), {10});
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 10);
        }
        // The reader before it stopped at 10 with rows still unread. This one must begin at 40; a
        // statement handed over without a reset would go on from 11. The text is the third one,
        // hence the 3 below.
        Query q = db->query(QStringLiteral("SELECT JE FROM t WHERE JE >= ? ORDER BY JE"), {40});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 40);
        QCOMPARE(db->statementsPrepared() - before, 3);
    }

    void nestedReadsOfOneTextReadApart()
    {
        auto db = fresh("s2.yy");
        for (int i = 1; i <= 3; ++i)
            db->insert(QStringLiteral("t"), {{QStringLiteral("JE"), i}});
        // Outer and inner use the same text on purpose. If the inner reader were given the
        // statement the outer one is still stepping through, it would bind and restart it, and the
        // outer loop would lose its place.
        const QString sql = QStringLiteral("SELECT JE FROM t WHERE JE >= ? ORDER BY JE");
        QStringList pairs;
        Query outer = db->query(sql, {1});
        while (outer.next()) {
            Query inner = db->query(sql, {outer.value(0).toInt()});
            while (inner.next())
                pairs << QStringLiteral("%1%2").arg(outer.value(0).toInt()).arg(inner.value(0).toInt());
        }
        // Outer row 1 reads 1, 2 and 3 inside, row 2 reads 2 and 3, and row 3 reads only itself.
        QCOMPARE(pairs, QStringList({"11", "12", "13", "22", "23", "33"}));
    }

    void keptStatementsFollowSchemaChanges()
    {
        auto db = fresh("s3.yy");
        db->insert(QStringLiteral("t"), {{QStringLiteral("MC"), QStringLiteral("a")}});
        const QString sql = QStringLiteral("SELECT * FROM t");
        QCOMPARE(db->query(sql).columnCount(), 3);
        db->execute(QStringLiteral("ALTER TABLE t ADD COLUMN SM TEXT DEFAULT 'x'"));
        // The star was resolved to three columns when the statement was first prepared. The same
        // text must now deliver the added column as well, found by its name.
        Query q = db->query(sql);
        QVERIFY(q.next());
        QCOMPARE(q.text(QStringLiteral("SM")), QStringLiteral("x"));
        // A failing statement is not kept half-done: the next run works.
        db->execute(QStringLiteral("CREATE TABLE u (K INTEGER PRIMARY KEY)"));
        const QString add = QStringLiteral("INSERT INTO u (K) VALUES (?)");
        db->execute(add, {1});
        // The repeated key 1 makes the kept statement fail while it runs. It must be reset before
        // the next use, or the insert of 2 would meet the old error; the count of 2 shows that
        // only the repeat was lost.
        QVERIFY_THROWS_EXCEPTION(DbError, db->execute(add, {1}));
        db->execute(add, {2});
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM u")).toInt(), 2);
    }

    void aReaderMayOutliveItsConnection()
    {
        auto db = fresh("s4.yy");
        db->insert(QStringLiteral("t"), {{QStringLiteral("JE"), 1}});
        // Held in an optional so that the reader can be ended at a chosen moment, after the
        // connection is closed and while it still stands on a row.
        std::optional<Query> q(db->query(QStringLiteral("SELECT JE FROM t")));
        QVERIFY(q->next());
        db->close();
        q.reset();  // ends the statement itself: the cache went with the connection
        // Opening the file again and reading the row shows that the late end of the reader did no
        // harm to the file and left no lock on it.
        db = Database::open(path("s4.yy"), QStringLiteral("pw"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT JE FROM t")).toInt(), 1);
    }

    void cacheKeepsTheMostRecentAndEndsTheRest()
    {
        QList<int> released;
        {
            // Numbers stand in for statements, with room for three, and the function records the
            // ones the cache gives up. They start at 1 because take() answers 0 when it has none
            // for a text.
            detail::StatementCache<int> cache(3, [&](int s) { released << s; });
            cache.giveBack(QStringLiteral("a"), 1);
            cache.giveBack(QStringLiteral("b"), 2);
            cache.giveBack(QStringLiteral("a"), 3);  // a second statement of "a"
            // The statement given back last comes out first, 3 before 1. Taking removes it from
            // the cache, so two readers can never hold the same one.
            QCOMPARE(cache.take(QStringLiteral("a")), 3);
            QCOMPARE(cache.take(QStringLiteral("a")), 1);
            QCOMPARE(cache.take(QStringLiteral("a")), 0);
            cache.giveBack(QStringLiteral("a"), 1);
            cache.giveBack(QStringLiteral("c"), 4);
            cache.giveBack(QStringLiteral("d"), 5);  // over capacity: "b" was given back longest ago
            QCOMPARE(released, QList<int>{2});
            QCOMPARE(cache.take(QStringLiteral("b")), 0);
            QCOMPARE(cache.size(), std::size_t(3));
        }
        std::sort(released.begin(), released.end());
        // 2 went when room ran out; 1, 4 and 5 go when the cache is destroyed. 3 is missing
        // because it was taken and never given back: a statement that is out belongs to its taker.
        // The list is sorted first, so the order of release at the end does not matter.
        QCOMPARE(released, QList<int>({1, 2, 4, 5}));
    }
};

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
