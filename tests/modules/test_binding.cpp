/*
 * Builds two data files that differ only in the hospital name in sys_yyxx, then reads the name
 * through two objects of one class to see which setDB is in force. The second test drops that
 * table and makes the same read through callModule, which has to turn the database error into a
 * false result and one recorded message. Neither test touches a real installation: both work in a
 * ProgramFolder of their own.
 */
#include "callmodule.h"
#include "modules.h"
#include "registry.h"
#include "settings.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

using namespace his;
using modules::IHospitalBook;

// A library's module state is the library's, not the object's: every object
// sees the values of the last setDB.
class TestBinding : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theLastSetDBIsWhatEveryObjectSees()
    {
        test::ProgramFolder home;
        auto first = home.open();
        first->execute(QStringLiteral("UPDATE sys_yyxx SET YYMC = '甲医院'"));
        const QString otherPath = home.file(QStringLiteral("second.yy"));
        test::ProgramFolder::makeDataFile(otherPath);
        auto second = db::Database::open(otherPath, settings::databasePassword());
        second->execute(QStringLiteral("UPDATE sys_yyxx SET YYMC = '乙医院'"));

        auto a = registry::create<IHospitalBook>(QString::fromLatin1(IHospitalBook::ClassId));
        auto b = registry::create<IHospitalBook>(QString::fromLatin1(IHospitalBook::ClassId));
        QVERIFY(a && b);
        a->setDB(*first, 2, 5);
        QCOMPARE(b->GetYYMC(), QStringLiteral("甲医院"));
        // Set through b and read through a, the reverse of the pair above, so neither object can
        // be answering from a value of its own.
        b->setDB(*second, 2, 6);
        QCOMPARE(a->GetYYMC(), QStringLiteral("乙医院"));
        a.reset();  // releasing an object leaves the state
        QCOMPARE(b->GetYYMC(), QStringLiteral("乙医院"));
    }

    void theCallersPatternReportsADatabaseErrorAtTheBoundary()
    {
        test::ProgramFolder home;
        auto db = home.open();
        // Dropped before the module is bound, so the error arises inside the lambda below.
        test::executeAsOwner(*db, QStringLiteral("DROP TABLE sys_yyxx"));
        test::MessageRecorder messages;
        // Stays as it is only if the lambda is left before the assignment; an empty start value
        // could not be told from an empty name.
        QString name = QStringLiteral("untouched");
        const bool ok = callModule<IHospitalBook>(nullptr, [&](IHospitalBook& m) {
            m.setDB(*db, 2, 1);
            name = m.GetYYMC();
        });
        QVERIFY(!ok);
        QCOMPARE(name, QStringLiteral("untouched"));
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("错误"));
        QVERIFY(messages.shown().constFirst().text.contains(QStringLiteral("sys_yyxx")));
    }
};

QTEST_MAIN(TestBinding)
#include "test_binding.moc"
