// The roles of a server database: the desks sign in as a role that reads and
// writes rows and takes numbers, and nothing more; what the upkeep needs is
// the owner's. Needs a test server (HIS_TEST_SERVER) and is skipped without
// one.
#include "db.h"
#include "settings.h"
#include "suite.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QtTest>

using namespace his;

class TestServerRoles : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("HIS_PWHASH_COST", "minimal"); }
    void theRolesAreNoSuperusers();
    void theDeskRoleIsRefused_data();
    void theDeskRoleIsRefused();
    void theDeskRoleDoesTheDesksWork();
};

namespace {

#define NEEDS_SERVER()                                                                                           \
    do {                                                                                                         \
        if (!test::onServer())                                                                                   \
            QSKIP("needs a database server (HIS_TEST_SERVER)");                                                  \
    } while (false)

std::unique_ptr<db::Database> asDesk(const test::ServerDatabase& server)
{
    return db::Database::open(server.address(), settings::databasePassword());
}

// The server's refusal for want of a privilege, not some other failure.
bool refusedForPrivilege(const db::DbError& e)
{
    static const QRegularExpression privilege(QStringLiteral(
        "permission denied|must be owner|must be superuser|privileges of the pg_execute_server_program"));
    return e.engineMessage().contains(privilege);
}

// Runs `sql`; empty when it ran, else the server's text.
QString refusal(db::Database& db, const QString& sql)
{
    try {
        db.executeScript(sql);
        return {};
    } catch (const db::DbError& e) {
        if (!refusedForPrivilege(e))
            return QStringLiteral("other failure: ") + e.engineMessage();
        return e.engineMessage();
    }
}

}  // namespace

// Neither role the desks or the upkeep sign in as is a superuser or may run
// programs or read files on the server machine.
void TestServerRoles::theRolesAreNoSuperusers()
{
    NEEDS_SERVER();
    test::ServerDatabase server;
    auto desk = asDesk(server);
    auto owner = test::openAsOwner(server.address());
    QVERIFY(desk->scalar(QStringLiteral("SELECT current_user")).toString()
            != owner->scalar(QStringLiteral("SELECT current_user")).toString());
    QCOMPARE(owner->scalar(QStringLiteral("SELECT current_user")).toString(), settings::databaseOwner());
    QCOMPARE(owner->scalar(QStringLiteral("SELECT datdba::regrole::text FROM pg_database WHERE datname = current_database()"))
                 .toString(),
             settings::databaseOwner());
    for (db::Database* db : {desk.get(), owner.get()}) {
        const QString who = db->scalar(QStringLiteral("SELECT current_user")).toString();
        QVERIFY2(!db->scalar(QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = current_user")).toBool(),
                 qPrintable(who));
        for (const char* role : {"pg_execute_server_program", "pg_read_server_files", "pg_write_server_files"})
            QVERIFY2(!db->scalar(QStringLiteral("SELECT pg_has_role(current_user, ?, 'MEMBER')"), {QString::fromLatin1(role)})
                          .toBool(),
                     qPrintable(who + QLatin1Char(' ') + QLatin1String(role)));
    }
    QVERIFY(!desk->scalar(QStringLiteral("SELECT rolcreatedb OR rolcreaterole FROM pg_roles WHERE rolname = current_user"))
                 .toBool());
}

// sql: what the desk role tries; owner: 1 when the owner may do it (so the
// statement itself is sound), 0 when the owner is refused as well, -1 when
// not tried as the owner.
void TestServerRoles::theDeskRoleIsRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("owner");
    QTest::newRow("a table of its own") << "CREATE TABLE zz_desk (a BIGINT)" << 1;
    QTest::newRow("a table in schema public") << "CREATE TABLE public.zz_desk (a BIGINT)" << 1;
    QTest::newRow("drop a project table") << "DROP TABLE M_MZJFXMB CASCADE" << 1;
    QTest::newRow("alter a project table") << "ALTER TABLE M_KSXXB ADD COLUMN zz BIGINT" << 1;
    QTest::newRow("empty a project table at once") << "TRUNCATE M_KSXXB" << 1;
    QTest::newRow("a trigger on a project table")
        << "CREATE TRIGGER zz AFTER INSERT ON M_KSXXB FOR EACH ROW EXECUTE FUNCTION his_follow_numbers()" << 1;
    QTest::newRow("a function") << "CREATE FUNCTION zz_f() RETURNS integer LANGUAGE sql AS 'SELECT 1'" << 1;
    QTest::newRow("a schema") << "CREATE SCHEMA zz_desk" << 1;
    QTest::newRow("a temporary table") << "CREATE TEMPORARY TABLE zz_t (a BIGINT)" << 1;
    QTest::newRow("a database") << "CREATE DATABASE zz_desk_db" << -1;
    QTest::newRow("a program on the server machine") << "COPY (SELECT 1) TO PROGRAM 'true'" << 0;
    QTest::newRow("a file of the server machine") << "SELECT pg_read_file('PG_VERSION')" << 0;
    QTest::newRow("a file of the server machine, by COPY") << "COPY M_KSXXB FROM '/etc/hostname'" << 0;
}

void TestServerRoles::theDeskRoleIsRefused()
{
    NEEDS_SERVER();
    QFETCH(QString, sql);
    QFETCH(int, owner);
    test::ServerDatabase server;
    auto desk = asDesk(server);
    const QString tablesBefore = desk->scalar(QStringLiteral(
        "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'public'")).toString();
    const QString why = refusal(*desk, sql);
    QVERIFY2(!why.isEmpty(), "the desk role was let do it");
    QVERIFY2(!why.startsWith(QLatin1String("other failure")), qPrintable(why));
    // Nothing of it was done.
    QCOMPARE(desk->scalar(QStringLiteral(
                 "SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables WHERE schemaname = 'public'"))
                 .toString(),
             tablesBefore);
    QCOMPARE(desk->columns(QStringLiteral("M_KSXXB")).contains(QLatin1String("zz"), Qt::CaseInsensitive), false);
    if (owner >= 0) {
        auto asOwner = test::openAsOwner(server.address());
        const QString ownersWhy = refusal(*asOwner, sql);
        QVERIFY2(!ownersWhy.startsWith(QLatin1String("other failure")), qPrintable(ownersWhy));
        QCOMPARE(ownersWhy.isEmpty(), owner == 1);
    }
}

// What a desk does: rows read, added, changed and deleted, numbers taken
// (also past a number given), and the same on a table the owner makes later.
void TestServerRoles::theDeskRoleDoesTheDesksWork()
{
    NEEDS_SERVER();
    test::ServerDatabase server;
    auto desk = asDesk(server);
    const qint64 first = desk->insert(QStringLiteral("M_KSXXB"), {{"PYM", "NK"}, {"KSMC", "内科"}});
    desk->execute(QStringLiteral("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (?, 'WK', '外科')"), {first + 100});
    const qint64 next = desk->insert(QStringLiteral("M_KSXXB"), {{"PYM", "EK"}, {"KSMC", "儿科"}});
    QVERIFY(next > first + 100);
    desk->execute(QStringLiteral("UPDATE M_KSXXB SET FZR = '王' WHERE NBBH = ?"), {first});
    desk->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH = ?"), {next});
    QCOMPARE(desk->scalar(QStringLiteral("SELECT count(*) FROM M_KSXXB WHERE NBBH IN (?, ?, ?)"), {first, first + 100, next})
                 .toInt(),
             2);
    // A table the owner makes afterwards, as an upgrade would.
    test::executeSchema(*desk, QStringLiteral("CREATE TABLE zz_later (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, MC TEXT)"));
    const qint64 later = desk->insert(QStringLiteral("zz_later"), {{"MC", "新表"}});
    desk->execute(QStringLiteral("UPDATE zz_later SET MC = '改' WHERE NBBH = ?"), {later});
    QCOMPARE(desk->scalar(QStringLiteral("SELECT MC FROM zz_later WHERE NBBH = ?"), {later}).toString(), QStringLiteral("改"));
    desk->execute(QStringLiteral("DELETE FROM zz_later"));
}

QTEST_MAIN(TestServerRoles)
#include "test_server_roles.moc"
