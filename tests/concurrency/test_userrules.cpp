// A user deleted while a window of that user is writing, with two
// connections at once, the order of their steps forced, on either engine.
// Where one desk must wait for the other, the waiting desk runs on a thread
// of its own and the test checks that it still waits before the other desk
// ends.
#include "inpatient.h"
#include "password.h"
#include "elsewhere.h"
#include "suite.h"
#include "testsupport.h"
#include "users.h"

#include <QtTest>

#include <chrono>
#include <future>

using namespace his;
using namespace his::test;
using namespace std::chrono_literals;

namespace {

// Users 2 (王五) and 3 (李四), each with a grant; an outpatient.
struct Office {
    Office()
    {
        auto db = folder.open();
        db->execute("INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (2, '王五', ''), (3, '李四', '')");
        db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 2, NBBH FROM sys_GNB WHERE NBBH = 1");
        db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 3, NBBH FROM sys_GNB WHERE NBBH = 1");
        patient = db->insert("M_BYB", {{"BYXM", QStringLiteral("张三")}, {"BYXB", 1}, {"BYNL", 30}});
    }
    std::unique_ptr<db::Database> desk(int busy = 8000) const
    {
        auto db = folder.open();
        db->setBusyTimeout(busy);
        return db;
    }
    qint64 committed(const QString& sql, const db::Params& p = {}) const
    {
        return folder.open()->scalar(sql, p).toLongLong();
    }
    // What a window of user `user` writes: an admission form's inpatient, a
    // prescription, a deposit or a settlement.
    void write(db::Database& db, const QString& what, qint64 user) const
    {
        if (what == "admission") {
            db.insert("M_BYB", {{"BYXM", QStringLiteral("赵六")}, {"BYXB", 1}, {"BYNL", 40}, {"SFZY", 1},
                                {"YH_NBBH", user}});
        } else if (what == "prescription") {
            db.insert("M_CF", {{"BY_NBBH", patient}, {"KSXX_NBBH", 1}, {"YSXX_NBBH", 1}, {"RQ", "2003-05-01"},
                               {"NF", 2003}, {"YF", 5}, {"RF", 1}, {"SKFS", 0}, {"SFJE", 0}, {"YH_NBBH", user}});
        } else if (what == "deposit") {
            db.insert("M_BY_YJB", {{"BY_NBBH", patient}, {"BCYJJE", 1000000}, {"SJ", "2003-05-01 09:00:00"},
                                   {"YH_NBBH", user}});
        } else if (what == "settlement") {
            const qint64 inpatient = db.insert("M_BYB", {{"BYXM", QStringLiteral("钱七")}, {"BYXB", 1}, {"BYNL", 50},
                                                         {"SFZY", 1}, {"YH_NBBH", 3}});
            Money due;
            QCOMPARE(inpatient::settle(db, inpatient, Money(), user, "2003-05-20 10:00:00", &due),
                     inpatient::Settlement::Settled);
        }
    }

    ProgramFolder folder;
    qint64 patient = 0;
};

}  // namespace

class TestUserRules : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void aUserIsNotDeletedUnderAnOpenWindow_data();
    void aUserIsNotDeletedUnderAnOpenWindow();
    void aWindowKeptOpenRefusesTheDeletion();
    void aUserNamedByNoRowIsDeletedWithTheGrants();
    void aDeletedUserWritesNothingMore();
    void aSaveOfRightsAndADeletionTakeTurns_data();
    void aSaveOfRightsAndADeletionTakeTurns();
    void twoSavesOfOneUsersRightsTakeTurns_data();
    void twoSavesOfOneUsersRightsTakeTurns();
    void aChangeOfPasswordWritesOnlyOverThePasswordChecked_data();
    void aChangeOfPasswordWritesOnlyOverThePasswordChecked();
};

void TestUserRules::aUserIsNotDeletedUnderAnOpenWindow_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("refusal");
    QTest::newRow("admission form saved") << "admission" << true << int(users::Removal::CreatedInpatients);
    QTest::newRow("admission form abandoned") << "admission" << false << int(users::Removal::Removed);
    QTest::newRow("prescription saved") << "prescription" << true << int(users::Removal::InPrescriptions);
    QTest::newRow("prescription abandoned") << "prescription" << false << int(users::Removal::Removed);
    QTest::newRow("deposit saved") << "deposit" << true << int(users::Removal::Deposits);
    QTest::newRow("settlement saved") << "settlement" << true << int(users::Removal::SettledInpatients);
}

void TestUserRules::aUserIsNotDeletedUnderAnOpenWindow()
{
    QFETCH(QString, what);
    QFETCH(bool, saved);
    QFETCH(int, refusal);
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    // User 2's window at desk A is writing; the users window at desk B
    // deletes user 2 meanwhile: B waits for A.
    db::Transaction ta(*a);
    users::hold(*a, 2);
    o.write(*a, what, 2);
    auto removal = elsewhere([&] { return users::remove(*b, 2); });
    QVERIFY(stillWaiting(removal));
    if (saved)
        ta.commit();
    else
        ta.rollback();
    QCOMPARE(int(removal.get()), refusal);
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YHB WHERE NBBH = 2"), saved ? 1 : 0);
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YH_GN WHERE YH_NBBH = 2"), saved ? 1 : 0);
    // Whatever was saved names a user that is there.
    QCOMPARE(o.committed("SELECT count(*) FROM M_CF c WHERE NOT EXISTS (SELECT 1 FROM sys_YHB u WHERE u.NBBH = c.YH_NBBH)"),
             0);
    QCOMPARE(o.committed("SELECT count(*) FROM M_BYB b WHERE SFZY = 1 AND "
                         "NOT EXISTS (SELECT 1 FROM sys_YHB u WHERE u.NBBH = b.YH_NBBH)"),
             0);
    if (!saved) {
        // A window of a deleted user finds the user gone.
        db::Transaction again(*a);
        QVERIFY_THROWS_EXCEPTION(Refused, users::hold(*a, 2));
    }
}

void TestUserRules::aWindowKeptOpenRefusesTheDeletion()
{
    Office o;
    auto a = o.desk();
    auto b = o.desk(300);
    db::Transaction ta(*a);
    users::hold(*a, 2);
    o.write(*a, "admission", 2);
    if (onServer()) {
        // The window stays open past B's wait: B is told the user is at work.
        QCOMPARE(users::remove(*b, 2), users::Removal::InUse);
        QVERIFY(!users::refusal(users::Removal::InUse).isEmpty());
    } else {
        // The data file's one writer: B is refused busy.
        try {
            users::remove(*b, 2);
            QFAIL("removed");
        } catch (const db::DbError& e) {
            QVERIFY(e.busy());
        }
    }
    ta.commit();
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YHB WHERE NBBH = 2"), 1);
    // Holding one user leaves the others free.
    QCOMPARE(users::remove(*b, 3), users::Removal::Removed);
}

void TestUserRules::aUserNamedByNoRowIsDeletedWithTheGrants()
{
    Office o;
    auto a = o.desk();
    QCOMPARE(users::remove(*a, users::SuperUser), users::Removal::SuperUser);
    QCOMPARE(users::refusal(users::Removal::SuperUser), QStringLiteral("‘超级用户’不能删除！"));
    QCOMPARE(users::remove(*a, 3), users::Removal::Removed);
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YH_GN WHERE YH_NBBH = 3"), 0);
    QCOMPARE(users::remove(*a, 3), users::Removal::Gone);
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YHB"), 2);
}

void TestUserRules::aDeletedUserWritesNothingMore()
{
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    const qint64 inpatient = a->insert("M_BYB", {{"BYXM", QStringLiteral("钱七")}, {"BYXB", 1}, {"BYNL", 50},
                                                  {"SFZY", 1}, {"YH_NBBH", 3}});
    // User 2 signed in at desk A and opened the settlement; desk B deletes
    // user 2 before A's clerk settles.
    QCOMPARE(users::remove(*b, 2), users::Removal::Removed);
    Money due;
    try {
        inpatient::settle(*a, inpatient, Money(), 2, "2003-05-20 10:00:00", &due);
        QFAIL("settled by a deleted user");
    } catch (const Refused& r) {
        QCOMPARE(r.message(), users::goneText());
    }
    QCOMPARE(a->transactionDepth(), 0);
    QCOMPARE(o.committed("SELECT SFJZ FROM M_BYB WHERE NBBH = ?", {inpatient}), 0);
    // Another user's work goes on.
    QCOMPARE(inpatient::settle(*a, inpatient, Money(), 3, "2003-05-20 10:00:00", &due),
             inpatient::Settlement::Settled);
}

// The users window's rights of user 2 are saved at desk A while desk B
// deletes user 2. Whichever comes first, the other waits for it: a deletion
// first leaves nothing for the save to write, which writes nothing; a save
// first is deleted with all it wrote. No grant is left for a user who is gone.
void TestUserRules::aSaveOfRightsAndADeletionTakeTurns_data()
{
    QTest::addColumn<bool>("deletionFirst");
    QTest::addColumn<bool>("keepPassword");
    QTest::newRow("deletion first, password kept") << true << true;
    QTest::newRow("deletion first, new password") << true << false;
    QTest::newRow("save first, password kept") << false << true;
    QTest::newRow("save first, new password") << false << false;
}

void TestUserRules::aSaveOfRightsAndADeletionTakeTurns()
{
    QFETCH(bool, deletionFirst);
    QFETCH(bool, keepPassword);
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    a->execute("UPDATE sys_YHB SET KL = ? WHERE NBBH = 2", {password::hash("Alt1")});
    users::Rights rights;
    rights.kl = password::hash(keepPassword ? QString() : QStringLiteral("Neu2"));
    rights.keepPassword = keepPassword;
    rights.functions = {1, 2, 3};
    auto save = [&] {
        db::Transaction t(*a);
        const bool saved = users::saveRights(*a, 2, rights);
        if (saved)
            t.commit();
        return saved;
    };
    if (deletionFirst) {
        db::Transaction tb(*b);
        QCOMPARE(users::remove(*b, 2), users::Removal::Removed);
        auto saving = elsewhere(save);
        QVERIFY(stillWaiting(saving));
        tb.commit();
        QVERIFY(!saving.get());
    } else {
        db::Transaction ta(*a);
        QVERIFY(users::saveRights(*a, 2, rights));
        auto removal = elsewhere([&] { return users::remove(*b, 2); });
        QVERIFY(stillWaiting(removal));
        ta.commit();
        QCOMPARE(removal.get(), users::Removal::Removed);
    }
    QCOMPARE(a->transactionDepth(), 0);
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YHB WHERE NBBH = 2"), 0);
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YH_GN WHERE YH_NBBH = 2"), 0);
    // The other user's grant stays.
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YH_GN WHERE YH_NBBH = 3"), 1);
    // With the user there, the same save writes what it was given.
    QCOMPARE(save(), false);
    db::Transaction t(*a);
    QVERIFY(users::saveRights(*a, 3, rights));
    t.commit();
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YH_GN WHERE YH_NBBH = 3"), 3);
    QVERIFY(password::matches(keepPassword ? QString() : QStringLiteral("Neu2"),
                              o.desk()->scalar("SELECT KL FROM sys_YHB WHERE NBBH = 3").toString()));
}

// The rights window of user 2 is saved at desk A and, before A's save has
// ended, at desk B, each with its own ticks. B's save waits for A's and then
// writes over it: the user is left with B's grants alone, once each, never
// with A's and B's together; the password is B's when B typed one, else A's.
void TestUserRules::twoSavesOfOneUsersRightsTakeTurns_data()
{
    QTest::addColumn<bool>("aKeeps");
    QTest::addColumn<bool>("bKeeps");
    QTest::addColumn<bool>("hadGrants");
    QTest::newRow("both keep the password") << true << true << true;
    QTest::newRow("both keep it, no grants before") << true << true << false;
    QTest::newRow("A types one, B keeps it") << false << true << true;
    QTest::newRow("A keeps it, B types one") << true << false << true;
    QTest::newRow("both type one") << false << false << false;
}

void TestUserRules::twoSavesOfOneUsersRightsTakeTurns()
{
    QFETCH(bool, aKeeps);
    QFETCH(bool, bKeeps);
    QFETCH(bool, hadGrants);
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    a->execute("UPDATE sys_YHB SET KL = ? WHERE NBBH = 2", {password::hash("Alt1")});
    if (!hadGrants)
        a->execute("DELETE FROM sys_YH_GN WHERE YH_NBBH = 2");
    const auto rightsOf = [](bool keeps, const QString& typed, QList<qint64> functions) {
        users::Rights r;
        r.kl = password::hash(keeps ? QString() : typed);
        r.keepPassword = keeps;
        r.functions = std::move(functions);
        return r;
    };
    const users::Rights atA = rightsOf(aKeeps, "VonA1", {1, 2});
    const users::Rights atB = rightsOf(bKeeps, "VonB2", {2, 3});
    {
        db::Transaction ta(*a);
        QVERIFY(users::saveRights(*a, 2, atA));
        auto saving = elsewhere([&] {
            db::Transaction tb(*b);
            const bool saved = users::saveRights(*b, 2, atB);
            if (saved)
                tb.commit();
            return saved;
        });
        QVERIFY(stillWaiting(saving));
        ta.commit();
        QVERIFY(saving.get());
    }
    auto check = o.desk();
    QList<qint64> granted;
    db::Query q = check->query("SELECT GN_NBBH FROM sys_YH_GN WHERE YH_NBBH = 2 ORDER BY GN_NBBH");
    while (q.next())
        granted << q.value(0).toLongLong();
    QCOMPARE(granted, (QList<qint64>{2, 3}));
    const QString kl = check->scalar("SELECT KL FROM sys_YHB WHERE NBBH = 2").toString();
    QVERIFY(password::matches(!bKeeps ? "VonB2" : !aKeeps ? "VonA1" : "Alt1", kl));
    // The other user's grant stays.
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YH_GN WHERE YH_NBBH = 3"), 1);
}

// User 2 changes his password at desk A (his old one checked against the
// hash read) while desk B deletes him or changes his password: A waits for
// B and, B's change committed, writes nothing. With nobody else at work the
// change is written.
void TestUserRules::aChangeOfPasswordWritesOnlyOverThePasswordChecked_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nobody else") << "";
    QTest::newRow("user deleted") << "deleted";
    QTest::newRow("password changed") << "changed";
}

void TestUserRules::aChangeOfPasswordWritesOnlyOverThePasswordChecked()
{
    QFETCH(QString, meanwhile);
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    a->execute("UPDATE sys_YHB SET KL = ? WHERE NBBH = 2", {password::hash("Alt1")});
    // What desk A's check of the old password read.
    const QString checked = a->scalar("SELECT KL FROM sys_YHB WHERE NBBH = 2").toString();
    QVERIFY(password::matches("Alt1", checked));
    const QString fresh = password::hash("Neu2");
    const auto stored = [&] { return o.desk()->scalar("SELECT KL FROM sys_YHB WHERE NBBH = 2").toString(); };
    if (meanwhile.isEmpty()) {
        QVERIFY(users::changePassword(*a, 2, checked, fresh));
        QCOMPARE(stored(), fresh);
        // Checked against the password as it was, it is written no more.
        QVERIFY(!users::changePassword(*a, 2, checked, password::hash("Neu3")));
        QCOMPARE(stored(), fresh);
        return;
    }
    {
        db::Transaction tb(*b);
        if (meanwhile == "deleted")
            QCOMPARE(users::remove(*b, 2), users::Removal::Removed);
        else
            b->execute("UPDATE sys_YHB SET KL = ? WHERE NBBH = 2", {password::hash("Other3")});
        auto change = elsewhere([&] { return users::changePassword(*a, 2, checked, fresh); });
        QVERIFY(stillWaiting(change));
        tb.commit();
        QVERIFY(!change.get());
    }
    if (meanwhile == "deleted") {
        QCOMPARE(o.committed("SELECT count(*) FROM sys_YHB WHERE NBBH = 2"), 0);
    } else {
        QVERIFY(password::matches("Other3", stored()));
    }
    QCOMPARE(o.committed("SELECT count(*) FROM sys_YHB WHERE NBBH = 3"), 1);
}

QTEST_GUILESS_MAIN(TestUserRules)

#include "test_userrules.moc"
