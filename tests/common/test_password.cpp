/*
 * Tests password hashes: text is hashed into an Argon2id string, and a typed password is checked
 * against that stored string. Stored values that are no valid hash must give a plain false. The
 * minimal cost keeps the many hashes quick.
 */
#include "password.h"
#include "suite.h"

#include <QtTest>

using namespace his::password;

class TestPassword : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        const QString secret = hash(QStringLiteral("Secret1"), HashCost::minimal());
        const QString empty = hash(QString(), HashCost::minimal());
        QTest::newRow("same") << secret << "Secret1" << true;
        QTest::newRow("other letter case") << secret << "secret1" << false;
        QTest::newRow("other text") << secret << "Secret2" << false;
        QTest::newRow("empty password set") << empty << "" << true;
        QTest::newRow("empty password, text typed") << empty << "x" << false;
        // An empty stored value is not an empty password, which is stored as a hash like any
        // other.
        QTest::newRow("empty KL") << QString() << "" << false;
        // Equal plain text is refused: only a hash can match.
        QTest::newRow("plain KL") << "Secret1" << "Secret1" << false;
        QTest::newRow("garbage hash") << "$argon2id$v=19$m=8,t=1,p=1$garbage" << "" << false;
        // 510 characters behind a valid prefix.
        QTest::newRow("overlong") << QString(QStringLiteral("$argon2id$") + QString(500, QLatin1Char('a'))) << "" << false;
    }
    void matches()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        // Qualified because the test slot of the same name hides the function.
        QCOMPARE(his::password::matches(typed, stored), match);
    }

    void eachHashHasItsOwnSalt()
    {
        const QString a = hash(QStringLiteral("pw"), HashCost::minimal());
        const QString b = hash(QStringLiteral("pw"), HashCost::minimal());
        // Hashing again never reproduces a stored value, so a check must go through matches, not
        // compare strings.
        QVERIFY(a != b);
        QVERIFY(a.startsWith(QLatin1String("$argon2id$")));
        // The password stands in no field of the hash (its salt and digest are
        // random letters, which may by chance hold "pw" among them).
        QVERIFY(!a.split(QLatin1Char('$')).contains(QLatin1String("pw")));
        QVERIFY(his::password::matches(QStringLiteral("pw"), a));
        QVERIFY(his::password::matches(QStringLiteral("pw"), b));
    }

    void chineseTextMatches()
    {
        const QString h = hash(QStringLiteral("口令甲"), HashCost::minimal());
        QVERIFY(his::password::matches(QStringLiteral("口令甲"), h));
        // Differs in the last character only; a conversion that lost Chinese characters could make
        // both texts equal.
        QVERIFY(!his::password::matches(QStringLiteral("口令乙"), h));
    }
};

QTEST_GUILESS_MAIN(TestPassword)
#include "test_password.moc"
