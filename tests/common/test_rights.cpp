/*
 * Runs the right check, the refusal of a user without the right, and the duplicate-name check,
 * each test on a data file opened from a program folder of its own. A right is a row in sys_YH_GN
 * that ties a user number to a function row in sys_GNB; the helpers write and delete these rows
 * directly, so a test controls exactly what its user holds before it asks. The window test uses no
 * database and depends on the event loop instead.
 */
#include "examisrepeat.h"
#include "refusal.h"
#include "rights.h"
#include "suite.h"
#include "testsupport.h"

#include <QDialog>
#include <QtTest>

using namespace his;

namespace {

// The number returned is the user in all later calls; the callers narrow it to qint32 where the
// check takes it.
qint64 addUser(db::Database& db, const QString& name)
{
    return db.insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), name}, {QStringLiteral("KL"), QString()}});
}

// The function is looked up by system and number together, since the same number occurs under more
// than one system. A pair that sys_GNB does not have selects no row, so nothing is granted and no
// error is raised.
void grant(db::Database& db, qint64 user, int system, int function)
{
    db.execute(QStringLiteral("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) "
                              "SELECT ?, NBBH FROM sys_GNB WHERE XTBH = ? AND GNBH = ?"),
               {user, system, function});
}

// Removes only the tie between user and function. The function row stays, so the same right can be
// granted again.
void revoke(db::Database& db, qint64 user, int system, int function)
{
    db.execute(QStringLiteral("DELETE FROM sys_YH_GN WHERE YH_NBBH = ? AND GN_NBBH IN "
                              "(SELECT NBBH FROM sys_GNB WHERE XTBH = ? AND GNBH = ?)"),
               {user, system, function});
}

}  // namespace

class TestRights : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void grantedUserIsAdmitted_data();
    void grantedUserIsAdmitted();
    void everyCallReadsAnew();
    void superUserWithoutGrantIsRefused();
    void refusalMessage();
    void refusedWindowNeverShows();
    void examIsRepeatComparesAsTheDataFile();
};

void TestRights::grantedUserIsAdmitted_data()
{
    QTest::addColumn<int>("grantSystem");
    QTest::addColumn<int>("grantFunction");
    QTest::addColumn<int>("askSystem");
    QTest::addColumn<int>("askFunction");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("the right itself") << 4 << 21 << 4 << 21 << true;
    QTest::newRow("another function") << 4 << 21 << 4 << 22 << false;
    // Function 21 exists under both systems, as the neighbouring rows show, so this row fails if
    // the check goes by the function number alone.
    QTest::newRow("same function, other system") << 1 << 21 << 4 << 21 << false;
    QTest::newRow("supplier right under system 1") << 1 << 21 << 1 << 21 << true;
    QTest::newRow("no such function") << 4 << 21 << 4 << 99 << false;
}

void TestRights::grantedUserIsAdmitted()
{
    QFETCH(int, grantSystem);
    QFETCH(int, grantFunction);
    QFETCH(int, askSystem);
    QFETCH(int, askFunction);
    QFETCH(bool, admitted);
    test::ProgramFolder folder;
    auto db = folder.open();
    const qint64 clerk = addUser(*db, QStringLiteral("张三"));
    grant(*db, clerk, grantSystem, grantFunction);
    QCOMPARE(CheckYH_GN(*db, qint32(clerk), askSystem, askFunction), admitted);
    // A user number with no user row holds nothing.
    QVERIFY(!CheckYH_GN(*db, 999, grantSystem, grantFunction));
}

void TestRights::everyCallReadsAnew()
{
    test::ProgramFolder folder;
    auto db = folder.open();
    const qint64 clerk = addUser(*db, QStringLiteral("李四"));
    // One connection asks the same question three times. An answer remembered from an earlier call
    // would fail the second or the third check.
    QVERIFY(!CheckYH_GN(*db, qint32(clerk), 4, 31));
    grant(*db, clerk, 4, 31);
    QVERIFY(CheckYH_GN(*db, qint32(clerk), 4, 31));
    revoke(*db, clerk, 4, 31);
    QVERIFY(!CheckYH_GN(*db, qint32(clerk), 4, 31));
}

void TestRights::superUserWithoutGrantIsRefused()
{
    test::ProgramFolder folder;
    auto db = folder.open();
    // User 1 holds this right without any grant made here. Once the row is deleted the answer is
    // no, so the number 1 carries no pass of its own; function 42, still held, shows that the
    // revoke took one right and not all.
    QVERIFY(CheckYH_GN(*db, 1, 4, 45));
    revoke(*db, 1, 4, 45);
    QVERIFY(!CheckYH_GN(*db, 1, 4, 45));
    QVERIFY(CheckYH_GN(*db, 1, 4, 42));
}

void TestRights::refusalMessage()
{
    test::ProgramFolder folder;
    auto db = folder.open();
    const qint64 clerk = addUser(*db, QStringLiteral("王五"));
    test::MessageRecorder boxes;
    // System 4 in the state is what a right is checked under when the call names no system itself.
    ModuleState state{db.get(), 4, qint32(clerk)};
    QVERIFY(!requireRight(nullptr, state, Right::DeleteDept));
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().at(0).text, QStringLiteral("该用户无此权限！"));
    QCOMPARE(boxes.shown().at(0).title, QStringLiteral("提示"));
    QCOMPARE(boxes.shown().at(0).icon, ui::Icon::Error);

    // Emptied so that the last count covers this part alone: the admitted call adds no box, the
    // refused one adds one.
    boxes.clear();
    grant(*db, clerk, 1, 23);
    QVERIFY(requireRight(nullptr, state, 1, Right::DeleteSupplier));  // a fixed system, whatever setDB handed over
    QVERIFY(!requireRight(nullptr, state, Right::DeleteSupplier));     // the same function under system 4
    QCOMPARE(boxes.shown().size(), 1);
}

void TestRights::refusedWindowNeverShows()
{
    QDialog window;
    bool shown = false;
    // The timer fires only when an event loop runs. If the refused window were executed after all,
    // it would fire inside exec, note the window as visible and reject it; the result would still
    // be Rejected, so only the flag tells the two cases apart.
    QTimer::singleShot(0, &window, [&] {
        shown = window.isVisible();
        window.reject();
    });
    QCOMPARE(execIfAdmitted(window, false), int(QDialog::Rejected));
    // Fires the timer still pending from above. Left pending, it would go off inside the admitted
    // exec further down and reject that window.
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    QVERIFY(!window.isVisible());
    // An admitted window does show.
    QTimer::singleShot(0, &window, [&] {
        shown = window.isVisible();
        window.accept();
    });
    QCOMPARE(execIfAdmitted(window, true), int(QDialog::Accepted));
    QVERIFY(shown);
}

void TestRights::examIsRepeatComparesAsTheDataFile()
{
    test::ProgramFolder folder;
    auto db = folder.open();
    const QString t = QStringLiteral("K_GHSB");
    const QString mc = QStringLiteral("MC");
    QVERIFY(!examIsRepeat(*db, t, mc, QStringLiteral("Acme")));  // empty table
    const qint64 acme = db->insert(t, {{QStringLiteral("PYM"), QStringLiteral("a")}, {mc, QStringLiteral("Acme")}});
    QVERIFY(examIsRepeat(*db, t, mc, QStringLiteral("Acme")));
    QVERIFY(examIsRepeat(*db, t, mc, QStringLiteral("ACME")));    // Latin letters without case
    QVERIFY(!examIsRepeat(*db, t, mc, QStringLiteral("Acme ")));  // a trailing blank is another name
    // With the row's own number given, that row is left out, so a record can be saved again under
    // its own name.
    QVERIFY(!examIsRepeat(*db, t, mc, QStringLiteral("ACME"), acme));
    // The percent sign counts as a plain character; taken as a LIKE pattern, it would match Acme.
    QVERIFY(!examIsRepeat(*db, t, mc, QStringLiteral("A%")));
}

QTEST_MAIN(TestRights)
#include "test_rights.moc"
