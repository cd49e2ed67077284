/*
 * Runs the upgrade component once per data row against a file that upgrade() prepares in a fresh
 * program folder. The path reaches the component through a prepared file answer, and the test then
 * checks the file request, the message with its icon, and that the file's bytes are unchanged. A
 * row with an empty message expects silence.
 */
#include "suite.h"
#include "upkeepsupport.h"

#include <QFileInfo>
#include <QtTest>

using namespace his;
using his::test::FileAnswers;

// The upgrade component has no upgrade steps in this release: it tells the
// version apart and never changes the chosen file.
class TestDatabaseUpgrade : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void upgrade_data();
    void upgrade();
};

void TestDatabaseUpgrade::upgrade_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("revisionStep");  // added to the data file's revision
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");

    const QString incompatible = QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！");
    // The empty name becomes an empty path, the answer of a dismissed file dialog. The icon 0 is
    // not compared, as no message is expected.
    QTest::newRow("cancelled") << QString() << 0 << QString() << 0;
    // No branch of upgrade() matches this name, so a path is chosen but no file is made there.
    QTest::newRow("missing") << "missing" << 0 << QStringLiteral("该文件不存在！") << int(ui::Icon::Error);
    QTest::newRow("current version") << "data file" << 0 << QStringLiteral("数据库已是当前版本，无需升级。")
                                     << int(ui::Icon::Information);
    QTest::newRow("older version")
        << "data file" << -1
        << QStringLiteral("本版本程序不能升级该数据库：没有由该数据库版本升级的步骤。数据库未作任何改动。")
        << int(ui::Icon::Error);
    QTest::newRow("newer version") << "data file" << 1
                                   << QStringLiteral("该数据库的版本比本程序新，不能升级。数据库未作任何改动。")
                                   << int(ui::Icon::Error);
    QTest::newRow("no database") << "no database" << 0 << incompatible << int(ui::Icon::Error);
    QTest::newRow("another password") << "password" << 0 << incompatible << int(ui::Icon::Error);
}

void TestDatabaseUpgrade::upgrade()
{
    QFETCH(QString, chosen);
    QFETCH(int, revisionStep);
    QFETCH(QString, message);
    QFETCH(int, icon);

    test::ProgramFolder home;
    const QString file = chosen.isEmpty() ? QString() : home.file(QStringLiteral("升级.yy"));
    if (chosen == QLatin1String("data file")) {
        test::ProgramFolder::makeDataFile(file);
        auto db = db::Database::open(file, settings::databasePassword());
        // The step is relative to the revision a new data file carries: -1 makes the file one
        // revision older, 1 one newer, and 0 leaves it current.
        db->execute(QStringLiteral("UPDATE sys_volume SET DBRevision = DBRevision + ?"), {revisionStep});
    } else if (chosen == QLatin1String("no database")) {
        test::writeBytes(file, "这不是数据库");
    } else if (chosen == QLatin1String("password")) {
        db::Database::open(file, QStringLiteral("另一个密码"), db::Database::OpenMode::Create)
            ->execute(QStringLiteral("CREATE TABLE sys_volume (DBMajor, DBMinor, DBRevision)"));
    }
    // Read after the connections above have gone out of scope, so a later difference can only come
    // from the component.
    const QByteArray before = test::bytesOf(file);

    QString why;
    auto upgrade = registry::create<modules::IDatabaseUpgrade>(
        QString::fromLatin1(modules::IDatabaseUpgrade::ClassId), &why);
    QVERIFY2(upgrade, qPrintable(why));
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(file);
    upgrade->ShowSJKSJ();

    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.constFirst().kind, ui::FileRequest::Kind::Open);
    QCOMPARE(files.asked.constFirst().filter, QStringLiteral("医院数据库(*.yy)"));
    if (message.isEmpty()) {
        QCOMPARE(recorder.texts(), QStringList());
    } else {
        // Comparing the whole list also fails on a second message.
        QCOMPARE(recorder.texts(), QStringList{message});
        QCOMPARE(int(recorder.shown().constFirst().icon), icon);
    }
    QCOMPARE(test::bytesOf(file), before);
    // Opening an SQLite database can create the file, so the path must still be empty afterwards.
    if (chosen == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(file));
}

QTEST_MAIN(TestDatabaseUpgrade)
#include "test_databaseupgrade.moc"
