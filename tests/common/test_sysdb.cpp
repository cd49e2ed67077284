/*
 * Checks how a version in three parts becomes one number and one text, how that number is read out
 * of a data file, and how the path of the current data file is stored and read back. Reading a
 * version gives 0 for a file that has none to give, and must leave the file and its folder
 * untouched. The tests that need files build them in a program folder of their own, so none
 * depends on another's leavings.
 */
#include "settings.h"
#include "suite.h"
#include "sysdb.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace his;

class TestSysdb : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void versions_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // The major part counts thousands and the minor part hundreds: 2 * 1000 + 1 * 100 + 3 =
        // 2103. The text pads the revision to two digits.
        QTest::newRow("2.1.03") << 2 << 1 << 3 << 2103 << "2.1.03";
        QTest::newRow("1.0.05") << 1 << 0 << 5 << 1005 << "1.0.05";
        QTest::newRow("1.0.12") << 1 << 0 << 12 << 1012 << "1.0.12";
        QTest::newRow("zero revision") << 3 << 2 << 0 << 3200 << "3.2.00";
    }
    void versions()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(sysdb::versionNumber(major, minor, revision), number);
        QCOMPARE(sysdb::versionText(major, minor, revision), text);
    }

    void theEmptyDataFileHasTheProgramsVersion()
    {
        test::ProgramFolder home;
        QVERIFY(sysdb::GetAppVolume() > 0);
        // A newly made data file must carry the program's own version, so the two have to be
        // raised together.
        QCOMPARE(sysdb::GetDBVolume(home.dataFilePath()), sysdb::GetAppVolume());
        // Takes the number apart again: 2103 gives 2103 / 1000 = 2, 2103 / 100 % 10 = 1 and 2103 %
        // 100 = 3, padded to 03. This holds only while the minor part is below 10 and the revision
        // below 100.
        QCOMPARE(sysdb::GetAppVolumeStr(),
                 QStringLiteral("%1.%2.%3").arg(sysdb::GetAppVolume() / 1000).arg(sysdb::GetAppVolume() / 100 % 10)
                     .arg(sysdb::GetAppVolume() % 100, 2, 10, QLatin1Char('0')));
    }

    // The cases go one step further each time: no file, no database, wrong password, no table, no
    // row. The last one adds the row and gets a number, which shows that the zeros came from the
    // missing piece.
    void dbVolumeIsZeroWhenTheFileCannotBeRead()
    {
        test::ProgramFolder home;
        // A missing path leaves no file behind.
        const QString missing = home.file(QStringLiteral("missing.yy"));
        QCOMPARE(sysdb::GetDBVolume(missing), 0);
        QVERIFY(!QFile::exists(missing));
        QCOMPARE(sysdb::GetDBVolume(QString()), 0);
        // Not a database of this engine.
        const QString junk = home.file(QStringLiteral("junk.yy"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'j'));
        // Closed first so that all the bytes are on disk when the version is read.
        f.close();
        QCOMPARE(sysdb::GetDBVolume(junk), 0);
        // Another password.
        const QString other = home.file(QStringLiteral("other.yy"));
        // The row would give 1001 if it could be read, so the 0 below is due to the password
        // alone.
        db::Database::open(other, QStringLiteral("another password"), db::Database::OpenMode::Create)
            ->executeScript(QStringLiteral("CREATE TABLE sys_volume (SFJSCSH, DBMajor, DBMinor, DBRevision);"
                                           "INSERT INTO sys_volume VALUES (0, 1, 0, 1);"));
        QCOMPARE(sysdb::GetDBVolume(other), 0);
        // No table, no row.
        const QString bare = home.file(QStringLiteral("bare.yy"));
        // This connection stays open during the reads that follow, so they also show that a
        // version can be read while the file is in use.
        auto db = db::Database::open(bare, settings::databasePassword(), db::Database::OpenMode::Create);
        db->executeScript(QStringLiteral("CREATE TABLE x (a);"));
        QCOMPARE(sysdb::GetDBVolume(bare), 0);
        db->executeScript(QStringLiteral("CREATE TABLE sys_volume (SFJSCSH, DBMajor, DBMinor, DBRevision);"));
        QCOMPARE(sysdb::GetDBVolume(bare), 0);
        db->executeScript(QStringLiteral("INSERT INTO sys_volume VALUES (0, 2, 1, 3);"));
        QCOMPARE(sysdb::GetDBVolume(bare), 2103);
    }

    // Reading a file's version changes nothing in it: not its journal mode, and
    // an empty file stays empty. Nothing is left beside it either.
    void readingTheVersionLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("version");
        QTest::newRow("empty file") << "empty" << 0;
        QTest::newRow("data file") << "data" << 1001;
        QTest::newRow("data file with a rollback journal") << "rollback" << 1001;
        QTest::newRow("junk") << "junk" << 0;
    }
    void readingTheVersionLeavesTheFileAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(int, version);
        test::ProgramFolder home;
        const QString file = home.file(QStringLiteral("查看.yy"));
        if (kind == QLatin1String("empty")) {
            test::writeBytes(file, {});
        } else if (kind == QLatin1String("junk")) {
            test::writeBytes(file, QByteArray(5000, 'j'));
        } else {
            test::ProgramFolder::makeDataFile(file);
            // The connection lives only in this block. It has to be closed before the hash and the
            // folder listing are taken, or later writes at its closing could be blamed on the
            // version read.
            auto db = db::Database::open(file, settings::databasePassword());
            // A version set by hand keeps the expected 1001 independent of the program's own
            // version.
            db->execute(QStringLiteral("UPDATE sys_volume SET DBMajor = 1, DBMinor = 0, DBRevision = 1"));
            if (kind == QLatin1String("rollback"))
                db->scalar(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        const QByteArray before = QCryptographicHash::hash(test::bytesOf(file), QCryptographicHash::Sha256);
        const qint64 size = QFileInfo(file).size();
        // Hidden files are listed too, so a journal or lock file left behind by the read shows up
        // as a difference.
        const QStringList beside = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);

        QCOMPARE(sysdb::GetDBVolume(file), version);

        QCOMPARE(QFileInfo(file).size(), size);
        QCOMPARE(QCryptographicHash::hash(test::bytesOf(file), QCryptographicHash::Sha256), before);
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), beside);
    }

    void theCurrentPathIsReadBackFromAnotherConnection()
    {
        // With no path recorded, the answer is the word Null and not an empty text.
        test::ProgramFolder home(test::ProgramFolder::DataFile::NotRecorded);
        QCOMPARE(sysdb::GetDBPath(), QStringLiteral("Null"));
        // The blank and the single quote would break a statement that had the path pasted into its
        // text.
        const QString path = home.file(QStringLiteral("其他 数据'库.yy"));
        sysdb::SetDBPath(path);
        QCOMPARE(sysdb::GetDBPath(), path);
    }
};

QTEST_GUILESS_MAIN(TestSysdb)
#include "test_sysdb.moc"
