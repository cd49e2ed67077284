#include "modules.h"
#include "registry.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

using namespace his;

// The upkeep library's path and version members need no setDB: this process
// never calls it.
class TestDataKeeper : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void pathAndVersionMembersWorkWithoutSetDB()
    {
        test::ProgramFolder home;
        QString why;
        auto keeper = registry::create<modules::IDataKeeper>(QString::fromLatin1(modules::IDataKeeper::ClassId), &why);
        QVERIFY2(keeper, qPrintable(why));
        QCOMPARE(keeper->GetCurrentDatabasePath(), home.dataLocation());
        QCOMPARE(keeper->GetCurrentAppVolumeStr(), QStringLiteral("1.0.01"));
        QCOMPARE(keeper->GetCurrentAppVolume(), qint16(1001));
        QCOMPARE(keeper->GetCurrentDatabaseVolume(), qint16(1001));

        // Another module object sees the path written through the first.
        const QString other = home.file(QStringLiteral("其他.yy"));
        keeper->SetCurrentDatabasePath(other);
        auto second = registry::create<modules::IDataKeeper>(QString::fromLatin1(modules::IDataKeeper::ClassId));
        QCOMPARE(second->GetCurrentDatabasePath(), other);
        QCOMPARE(second->GetCurrentDatabaseVolume(), qint16(0));  // no such file
    }

    void anUnknownClassIdentityIsReported()
    {
        QString why;
        QVERIFY(!registry::createObject(QStringLiteral("00000000-0000-0000-0000-000000000000"), &why));
        QVERIFY(!why.isEmpty());
        // The wrong interface for an identity is refused too.
        QVERIFY(!registry::create<modules::IAboutBox>(QString::fromLatin1(modules::IDataKeeper::ClassId), &why));
    }
};

QTEST_MAIN(TestDataKeeper)
#include "test_datakeeper.moc"
