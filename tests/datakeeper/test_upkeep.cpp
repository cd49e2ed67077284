#include "suite.h"
#include "sysdb.h"
#include "upkeepsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace his;
using his::test::FileAnswers;
using his::test::OpenDesk;

namespace {

const QString kExists = QStringLiteral("该文件已存在！是否覆盖？");
const QString kMissing = QStringLiteral("该文件不存在！");
const QString kIncompatible = QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！");

enum class Reply { None, Yes, No };

void queueReply(test::MessageRecorder& messages, Reply r)
{
    if (r == Reply::Yes)
        messages.answerNext(ui::Answer::Yes);
    else if (r == Reply::No)
        messages.answerNext(ui::Answer::No);
}

// The file the save dialog is answered with for the column `target`: none
// for "" (the dialog cancelled), `newName` for "new" (no such file yet),
// `existingName` for "existing" (a data file of its own, with the `count`
// departments numbered from `from`), the current data file for "current".
QString saveTarget(const test::ProgramFolder& home, const QString& target, const QString& newName,
                   const QString& existingName, int from, int count)
{
    if (target == QLatin1String("new"))
        return home.file(newName);
    if (target == QLatin1String("existing")) {
        const QString file = home.file(existingName);
        test::ProgramFolder::makeDataFile(file);
        auto old = db::Database::open(file, settings::databasePassword());
        test::addDepartments(*old, from, count);
        return file;
    }
    if (target == QLatin1String("current"))
        return home.dataFilePath();
    return {};
}

const ui::Message* shownText(const test::MessageRecorder& m, const QString& text)
{
    for (const ui::Message& x : m.shown())
        if (x.text == text)
            return &x;
    return nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(Reply)

class TestUpkeep : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void backup_data();
    void backup();
    void backupOfAnOpenDataFileHasItsLatestCommittedRows();
    void choice_data();
    void choice();
    void newDataFile_data();
    void newDataFile();
    void noSuccessWhenThePathCannotBeRecorded();
    void compaction_data();
    void compaction();
    void compactionKeepsNumbersUnused();
    void aCompactionLeavesTheTempFileOfAnotherAlone();
    void anExclusiveLockKeepsDesksOut();
    void theUseLockKnowsWhetherItIsOnTheOpenedFile();
    void aNumberUsedAgainForTheLockedFileCountsAsOpened();
    void replacingAFileLeftByACrashedDesk_data();
    void replacingAFileLeftByACrashedDesk();
    void backupLeavesOutUncommittedRows();
    // Last: the upkeep library keeps the connection handed to it.
    void backupIsOneSnapshotUnderConcurrentWrites();

private:
    std::unique_ptr<test::ProgramFolder> m_keptHome;
    std::unique_ptr<db::Database> m_keptDesk;
};

// target: "" cancels, "new", "existing" (a data file of its own), "current"
// (the current data file itself).
void TestUpkeep::backup_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("deskHasTarget");
    QTest::addColumn<bool>("currentMissing");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("written");

    const QString ok = QStringLiteral("数据库备份成功！");
    const QString failed = QStringLiteral("数据库备份失败！");
    QTest::newRow("cancelled") << QString() << Reply::None << false << false << QStringList() << false;
    QTest::newRow("new file") << "new" << Reply::None << false << false << QStringList{ok} << true;
    QTest::newRow("existing, Yes") << "existing" << Reply::Yes << false << false << QStringList{kExists, ok} << true;
    QTest::newRow("existing, No") << "existing" << Reply::No << false << false << QStringList{kExists} << false;
    QTest::newRow("existing, box closed") << "existing" << Reply::None << false << false << QStringList{kExists}
                                          << false;
    QTest::newRow("existing, open in a desk")
        << "existing" << Reply::Yes << true << false << QStringList{kExists, failed} << false;
    QTest::newRow("onto the current file open in a desk")
        << "current" << Reply::Yes << true << false << QStringList{kExists, failed} << false;
    QTest::newRow("no current data file") << "new" << Reply::None << false << true << QStringList{failed} << false;
}

void TestUpkeep::backup()
{
    QFETCH(QString, target);
    QFETCH(Reply, reply);
    QFETCH(bool, deskHasTarget);
    QFETCH(bool, currentMissing);
    QFETCH(QStringList, messages);
    QFETCH(bool, written);

    test::DataFileFolder home;
    {
        auto db = home.open();
        test::addDepartments(*db, 1, 5);
    }
    const QString file = saveTarget(home, target, QStringLiteral("备份.yy"), QStringLiteral("旧备份.yy"), 100, 1);
    if (currentMissing)
        QVERIFY(QFile::remove(home.dataFilePath()));
    std::unique_ptr<OpenDesk> desk;
    if (deskHasTarget)
        desk = std::make_unique<OpenDesk>(file);
    const QByteArray before = test::bytesOf(file);
    const QStringList currentRows = currentMissing ? QStringList() : test::departments(home.dataFilePath());

    test::MessageRecorder recorder;
    queueReply(recorder, reply);
    FileAnswers files;
    files.answer(file);
    test::dataKeeper()->ShowSJBF();

    QCOMPARE(recorder.texts(), messages);
    QCOMPARE(files.asked.size(), 1);
    const ui::FileRequest& asked = files.asked.constFirst();
    QCOMPARE(asked.kind, ui::FileRequest::Kind::Save);
    QCOMPARE(asked.filter, QStringLiteral("医院数据库(*.yy)"));
    QCOMPARE(asked.defaultSuffix, QStringLiteral("yy"));
    QCOMPARE(asked.folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (const ui::Message* q = shownText(recorder, kExists)) {
        QCOMPARE(q->icon, ui::Icon::None);
        QCOMPARE(q->buttons, ui::Buttons::YesNo);
        QCOMPARE(q->defaultAnswer, ui::Answer::No);
    }
    if (const ui::Message* m = shownText(recorder, QStringLiteral("数据库备份成功！")))
        QCOMPARE(m->icon, ui::Icon::Information);
    if (const ui::Message* m = shownText(recorder, QStringLiteral("数据库备份失败！")))
        QCOMPARE(m->icon, ui::Icon::Error);

    desk.reset();
    if (written) {
        QCOMPARE(test::departments(file), currentRows);
        QCOMPARE(sysdb::GetDBVolume(file), sysdb::GetAppVolume());
        // Encrypted: without the password it is no database.
        QVERIFY_THROWS_EXCEPTION(db::DbError, db::Database::open(file, QStringLiteral("另一个密码")));
    } else if (!file.isEmpty()) {
        QCOMPARE(test::bytesOf(file), before);
    }
    // Nothing else was left beside the target.
    const QStringList left = QDir(home.path()).entryList(QStringList{QStringLiteral(".*.tmp")},
                                                         QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    QCOMPARE(test::recordedPath(), home.dataFilePath());
}

// A desk keeps its latest commits in the write-ahead log until a checkpoint;
// the backup still has them.
void TestUpkeep::backupOfAnOpenDataFileHasItsLatestCommittedRows()
{
    test::DataFileFolder home;
    OpenDesk desk(home.dataFilePath());
    desk.db->scalar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    test::addDepartments(*desk.db, 1, 3);
    QVERIFY(QFileInfo(home.dataFilePath() + QStringLiteral("-wal")).size() > 0);
    // The main file alone does not hold them yet.
    const QString bare = home.file(QStringLiteral("bare.yy"));
    QVERIFY(QFile::copy(home.dataFilePath(), bare));
    QCOMPARE(test::departments(bare).size(), 0);

    test::MessageRecorder recorder;
    FileAnswers files;
    const QString file = home.file(QStringLiteral("备份.yy"));
    files.answer(file);
    test::dataKeeper()->ShowSJBF();

    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("数据库备份成功！")});
    QCOMPARE(test::departments(file),
             (QStringList{QStringLiteral("1:科室1"), QStringLiteral("2:科室2"), QStringLiteral("3:科室3")}));
    // The desk carries on with its file.
    test::addDepartments(*desk.db, 4, 1);
    QCOMPARE(desk.db->scalar(QStringLiteral("SELECT count(*) FROM M_KSXXB")).toInt(), 4);
}

// chosen: "" cancels, "missing", "other version", "no database", "valid", "current".
void TestUpkeep::choice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("recorded");

    QTest::newRow("cancelled") << QString() << QStringList() << false;
    QTest::newRow("missing") << "missing" << QStringList{kMissing} << false;
    QTest::newRow("other version") << "other version" << QStringList{kIncompatible} << false;
    QTest::newRow("no database") << "no database" << QStringList{kIncompatible} << false;
    // A program without a version (no row, or an empty one, in sys.mdb)
    // takes no data file: not one that is no database either.
    QTest::newRow("no database, no program version") << "no database, no version row" << QStringList{kIncompatible}
                                                     << false;
    QTest::newRow("no database, empty program version")
        << "no database, empty version" << QStringList{kIncompatible} << false;
    QTest::newRow("valid") << "valid" << QStringList() << true;
    QTest::newRow("the current one again") << "current" << QStringList() << true;
}

void TestUpkeep::choice()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, messages);
    QFETCH(bool, recorded);

    test::DataFileFolder home;
    QString file;
    if (chosen == QLatin1String("missing")) {
        file = home.file(QStringLiteral("没有.yy"));
    } else if (chosen == QLatin1String("other version")) {
        file = home.file(QStringLiteral("旧版.yy"));
        test::makeOtherVersion(file);
    } else if (chosen.startsWith(QLatin1String("no database"))) {
        file = home.file(QStringLiteral("文本.yy"));
        test::writeBytes(file, "这不是数据库");
    } else if (chosen == QLatin1String("valid")) {
        file = home.file(QStringLiteral("其他.yy"));
        test::ProgramFolder::makeDataFile(file);
    } else if (chosen == QLatin1String("current")) {
        file = home.dataFilePath();
    }

    const bool noVersionRow = chosen.endsWith(QLatin1String("no version row"));
    if (noVersionRow || chosen.endsWith(QLatin1String("empty version"))) {
        auto sys = db::Database::open(settings::programFile(QStringLiteral("sys.mdb")), settings::databasePassword());
        sys->execute(noVersionRow ? QStringLiteral("DELETE FROM Volume")
                                  : QStringLiteral("UPDATE Volume SET AppMajor = NULL, AppMinor = NULL, AppRevision = NULL"));
        QCOMPARE(sysdb::GetAppVolume(), 0);
    }

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(file);
    test::dataKeeper()->ShowXZSJK();

    QCOMPARE(recorder.texts(), messages);
    for (const ui::Message& m : recorder.shown())
        QCOMPARE(m.icon, ui::Icon::Error);
    QCOMPARE(files.asked.constFirst().kind, ui::FileRequest::Kind::Open);
    QCOMPARE(test::recordedPath(), recorded ? file : noVersionRow ? QString() : home.dataFilePath());
    if (chosen == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(file));
}

// target as for the backup; noEmptyFile removes mdb beside the programs.
void TestUpkeep::newDataFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<bool>("deskHasTarget");
    QTest::addColumn<bool>("noEmptyFile");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("made");

    const QString ok = QStringLiteral("数据库建立成功并已将其置为当前数据库！");
    const QString failed = QStringLiteral("数据库建立失败！");
    QTest::newRow("cancelled") << QString() << Reply::None << false << false << QStringList() << false;
    QTest::newRow("new file") << "new" << Reply::None << false << false << QStringList{ok} << true;
    QTest::newRow("existing, Yes") << "existing" << Reply::Yes << false << false << QStringList{kExists, ok} << true;
    QTest::newRow("existing, No") << "existing" << Reply::No << false << false << QStringList{kExists} << false;
    QTest::newRow("existing, open in a desk")
        << "existing" << Reply::Yes << true << false << QStringList{kExists, failed} << false;
    QTest::newRow("the current file open in a desk")
        << "current" << Reply::Yes << true << false << QStringList{kExists, failed} << false;
    QTest::newRow("no empty data file") << "new" << Reply::None << false << true << QStringList{failed} << false;
}

void TestUpkeep::newDataFile()
{
    QFETCH(QString, target);
    QFETCH(Reply, reply);
    QFETCH(bool, deskHasTarget);
    QFETCH(bool, noEmptyFile);
    QFETCH(QStringList, messages);
    QFETCH(bool, made);

    test::DataFileFolder home;
    {
        auto db = home.open();
        test::addDepartments(*db, 1, 2);
    }
    const QString file = saveTarget(home, target, QStringLiteral("新库.yy"), QStringLiteral("已有.yy"), 1, 3);
    if (noEmptyFile)
        QVERIFY(QFile::remove(home.file(QStringLiteral("mdb"))));
    std::unique_ptr<OpenDesk> desk;
    if (deskHasTarget)
        desk = std::make_unique<OpenDesk>(file);
    const QByteArray before = test::bytesOf(file);

    test::MessageRecorder recorder;
    queueReply(recorder, reply);
    FileAnswers files;
    files.answer(file);
    test::dataKeeper()->ShowXJSJK();

    QCOMPARE(recorder.texts(), messages);
    if (const ui::Message* m = shownText(recorder, QStringLiteral("数据库建立成功并已将其置为当前数据库！")))
        QCOMPARE(m->icon, ui::Icon::Information);
    if (const ui::Message* m = shownText(recorder, QStringLiteral("数据库建立失败！")))
        QCOMPARE(m->icon, ui::Icon::Error);
    desk.reset();
    if (made) {
        QCOMPARE(test::recordedPath(), file);
        QCOMPARE(test::departments(file), QStringList());  // a copy of the empty data file
        QCOMPARE(test::bytesOf(file), test::bytesOf(home.file(QStringLiteral("mdb"))));
    } else {
        QCOMPARE(test::recordedPath(), home.dataFilePath());
        if (!file.isEmpty())
            QCOMPARE(test::bytesOf(file), before);
    }
}

// The new file is made but sys.mdb cannot take its path: the engine's error
// ends the operation, and no success is reported.
void TestUpkeep::noSuccessWhenThePathCannotBeRecorded()
{
    test::DataFileFolder home;
    {
        auto sys = db::Database::open(home.file(QStringLiteral("sys.mdb")), settings::databasePassword());
        sys->execute(QStringLiteral("DELETE FROM Volume"));
    }
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(home.file(QStringLiteral("新库.yy")));
    auto keeper = test::dataKeeper();
    QVERIFY_THROWS_EXCEPTION(db::DbError, keeper->ShowXJSJK());
    QCOMPARE(recorder.texts(), QStringList());
}

// setup: "" cancels, "missing", "valid", "valid, Tmp.yy left over", "open in a
// desk", "no database", "no BackUp folder".
void TestUpkeep::compaction_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("outcome");  // nothing, missing, done, refused

    QTest::newRow("cancelled") << QString() << "nothing";
    QTest::newRow("missing") << "missing" << "missing";
    QTest::newRow("valid") << "valid" << "done";
    QTest::newRow("valid, Tmp.yy left over") << "leftover" << "done";
    QTest::newRow("the current data file") << "current" << "done";
    QTest::newRow("open in a desk") << "desk" << "refused";
    QTest::newRow("no database") << "no database" << "refused";
    QTest::newRow("another password") << "password" << "refused";
    QTest::newRow("no BackUp folder") << "no backup" << "refused";
}

void TestUpkeep::compaction()
{
    QFETCH(QString, setup);
    QFETCH(QString, outcome);

    test::DataFileFolder home;
    QString file = home.file(QStringLiteral("整理.yy"));
    if (setup == QLatin1String("current"))
        file = home.dataFilePath();
    else if (setup == QLatin1String("no database"))
        test::writeBytes(file, QByteArray(8192, 'z'));
    else if (setup == QLatin1String("password"))
        db::Database::open(file, QStringLiteral("另一个密码"), db::Database::OpenMode::Create)
            ->execute(QStringLiteral("CREATE TABLE t (a)"));
    else if (!setup.isEmpty() && setup != QLatin1String("missing"))
        test::ProgramFolder::makeDataFile(file);
    const bool dataFile = QFileInfo::exists(file) && test::bytesOf(file).size() != 8192
                          && setup != QLatin1String("password");
    QStringList kept;
    if (dataFile) {
        auto db = db::Database::open(file, settings::databasePassword());
        test::addDepartments(*db, 1, 400);
        db->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH % 10 <> 0"));
        db->close();
        kept = test::departments(file);
        QCOMPARE(kept.size(), 40);
    }
    const QString temp = home.file(QStringLiteral("BackUp/Tmp.yy"));
    if (setup == QLatin1String("leftover"))
        test::writeBytes(temp, "left by an earlier run");
    if (setup == QLatin1String("no backup"))
        QVERIFY(QDir(home.file(QStringLiteral("BackUp"))).removeRecursively());
    std::unique_ptr<OpenDesk> desk;
    if (setup == QLatin1String("desk"))
        desk = std::make_unique<OpenDesk>(file);
    const QByteArray before = test::bytesOf(file);

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(setup.isEmpty() ? QString() : file);
    test::dataKeeper()->ShowZLSJK();
    desk.reset();

    if (!setup.isEmpty())
        QCOMPARE(files.asked.constFirst().kind, ui::FileRequest::Kind::Open);
    if (outcome == QLatin1String("nothing")) {
        QCOMPARE(recorder.texts(), QStringList());
    } else if (outcome == QLatin1String("missing")) {
        QCOMPARE(recorder.texts(), QStringList{kMissing});
        QCOMPARE(recorder.shown().constFirst().icon, ui::Icon::Error);
        QVERIFY(!QFileInfo::exists(file));
    } else if (outcome == QLatin1String("done")) {
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("整理完成！")});
        QCOMPARE(recorder.shown().constFirst().title, QStringLiteral("提示！"));
        QCOMPARE(recorder.shown().constFirst().icon, ui::Icon::Information);
        QCOMPARE(test::departments(file), kept);
        QVERIFY2(before.size() > test::bytesOf(file).size(),
                 qPrintable(QStringLiteral("%1 -> %2").arg(before.size()).arg(test::bytesOf(file).size())));
        QCOMPARE(sysdb::GetDBVolume(file), sysdb::GetAppVolume());
        QVERIFY(!QFileInfo::exists(temp));
    } else {
        QCOMPARE(recorder.shown().size(), 1);
        const ui::Message& m = recorder.shown().constFirst();
        QVERIFY(!m.text.isEmpty());
        QVERIFY(m.text != QStringLiteral("整理完成！") && m.text != QStringLiteral("整理失败！"));
        QCOMPARE(m.icon, ui::Icon::None);
        QCOMPARE(m.buttons, ui::Buttons::Ok);
        QCOMPARE(test::bytesOf(file), before);
    }
    QCOMPARE(test::recordedPath(), home.dataFilePath());
}

// Two datadesks of one program folder compact two data files at the same
// moment, both through BackUp\Tmp.yy. While the other desk's compaction
// writes its Tmp.yy (and holds it, by the lock file beside it), this one is
// refused with the busy file's description and touches neither that Tmp.yy
// nor its own file; before, it deleted the other's Tmp.yy and wrote its own
// there, which the other then copied over its data file. Once the other has
// ended, this one compacts.
void TestUpkeep::aCompactionLeavesTheTempFileOfAnotherAlone()
{
    test::DataFileFolder home;
    const QString file = home.file(QStringLiteral("整理.yy"));
    test::ProgramFolder::makeDataFile(file);
    {
        auto db = db::Database::open(file, settings::databasePassword());
        test::addDepartments(*db, 1, 400);
        db->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH % 10 <> 0"));
    }
    const QStringList kept = test::departments(file);
    const QByteArray before = test::bytesOf(file);
    const QString temp = home.file(QStringLiteral("BackUp/Tmp.yy"));
    const QByteArray othersWork("the other desk's compaction, half written");
    test::writeBytes(temp, othersWork);
    {
        // The other datadesk's compaction under way.
        const QString lockFile = temp + QStringLiteral(".lock");
        test::writeBytes(lockFile, QByteArray());
        FileUseLock underWay;
        QVERIFY(underWay.lockExclusive(lockFile));
        test::MessageRecorder recorder;
        FileAnswers files;
        files.answer(file);
        test::dataKeeper()->ShowZLSJK();
        QCOMPARE(recorder.shown().size(), 1);
        const ui::Message& m = recorder.shown().constFirst();
        QVERIFY2(m.text.contains(QDir::toNativeSeparators(temp)), qPrintable(m.text));
        QCOMPARE(m.icon, ui::Icon::None);
        QCOMPARE(m.buttons, ui::Buttons::Ok);
        QCOMPARE(test::bytesOf(temp), othersWork);
        QCOMPARE(test::bytesOf(file), before);
    }
    // The other compaction has ended, its Tmp.yy left behind as after a
    // failure: this one deletes it and compacts.
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(file);
    test::dataKeeper()->ShowZLSJK();
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("整理完成！")});
    QCOMPARE(test::departments(file), kept);
    QVERIFY(test::bytesOf(file).size() < before.size());
    QVERIFY(!QFileInfo::exists(temp));
}

// NBBH numbers shown to users are never handed out again, also after the
// rows that held them were deleted and the file compacted.
void TestUpkeep::compactionKeepsNumbersUnused()
{
    test::DataFileFolder home;
    {
        auto db = home.open();
        test::addDepartments(*db, 1, 10);
        db->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH > 5"));
    }
    {
        test::MessageRecorder recorder;
        FileAnswers files;
        files.answer(home.dataFilePath());
        test::dataKeeper()->ShowZLSJK();
        QCOMPARE(recorder.texts(), QStringList{QStringLiteral("整理完成！")});
    }
    auto db = home.open();
    const qint64 next = db->insert(QStringLiteral("M_KSXXB"), {{QStringLiteral("PYM"), QStringLiteral("XK")},
                                                                {QStringLiteral("KSMC"), QStringLiteral("新科室")}});
    QCOMPARE(next, 11);
    // The saved queries came along.
    QVERIFY(db->hasTable(QStringLiteral("sys_YH_GN_cx")));
}

void TestUpkeep::anExclusiveLockKeepsDesksOut()
{
    test::DataFileFolder home;
    FileUseLock keeper;
    QVERIFY(keeper.lockExclusive(home.dataFilePath()));
    FileUseLock desk;
    QVERIFY(!desk.lockShared(home.dataFilePath()));
    QVERIFY(FileUseLock::inUse(home.dataFilePath()));
    keeper.release();
    QVERIFY(desk.lockShared(home.dataFilePath()));
    QVERIFY(!keeper.lockExclusive(home.dataFilePath()));
}

// A file put in the place of the locked one between the lock and the open is
// not the file the lock is on.
void TestUpkeep::theUseLockKnowsWhetherItIsOnTheOpenedFile()
{
    test::DataFileFolder home;
    const QString other = home.file(QStringLiteral("其他.yy"));
    test::ProgramFolder::makeDataFile(other);
    FileUseLock lock;
    QVERIFY(lock.lockShared(home.dataFilePath()));
    FileUseLock::OpenFiles before = FileUseLock::openFiles();
    auto wrong = db::Database::open(other, settings::databasePassword());
    QVERIFY(!lock.onFileOpenedSince(before));
    before = FileUseLock::openFiles();
    auto right = db::Database::open(home.dataFilePath(), settings::databasePassword());
    QVERIFY(lock.onFileOpenedSince(before));
}

// Another thread of the desk closes a file as the open begins, and the
// engine's descriptor gets its number: still the file the lock is on.
void TestUpkeep::aNumberUsedAgainForTheLockedFileCountsAsOpened()
{
    test::DataFileFolder home;
    FileUseLock lock;
    QVERIFY(lock.lockShared(home.dataFilePath()));
    QFile elsewhere(home.file(QStringLiteral("elsewhere.txt")));
    QVERIFY(elsewhere.open(QIODevice::WriteOnly));
    const int number = elsewhere.handle();
    const FileUseLock::OpenFiles before = FileUseLock::openFiles();
    QVERIFY(before.contains(number));
    elsewhere.close();
    const int fd = ::open(QFile::encodeName(home.dataFilePath()).constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(fd, number);  // the lowest free number, as the engine gets it
    QVERIFY(lock.onFileOpenedSince(before));
    ::close(fd);
    QVERIFY(!lock.onFileOpenedSince(FileUseLock::openFiles()));
}

// A desk that crashed leaves its last commits in the file's write-ahead log.
// Replacing the file takes the log with it, but only once the new file is in
// place: when the replacement fails, the old file keeps its commits.
void TestUpkeep::replacingAFileLeftByACrashedDesk_data()
{
    QTest::addColumn<bool>("renameRefused");
    QTest::newRow("replaced") << false;
    QTest::newRow("the rename refused") << true;
}

void TestUpkeep::replacingAFileLeftByACrashedDesk()
{
    QFETCH(bool, renameRefused);
    test::DataFileFolder home;
    const QString file = home.file(QStringLiteral("崩溃.yy"));
    {
        const QString source = home.file(QStringLiteral("源.yy"));
        test::ProgramFolder::makeDataFile(source);
        auto desk = db::Database::open(source, settings::databasePassword());
        desk->scalar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        test::addDepartments(*desk, 1, 2);
        // What the crash leaves: the main file and its log as they stand.
        for (const char* side : {"", "-wal", "-shm"})
            QVERIFY(QFile::copy(source + QLatin1String(side), file + QLatin1String(side)));
    }
    const QStringList crashed{QStringLiteral("1:科室1"), QStringLiteral("2:科室2")};
    if (renameRefused) {
        // An immutable file cannot be renamed over (root may set the flag).
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), file}) != 0)
            QSKIP("the file system cannot make a file immutable here");
    }
    test::MessageRecorder recorder;
    recorder.answerNext(ui::Answer::Yes);
    FileAnswers files;
    files.answer(file);
    test::dataKeeper()->ShowXJSJK();
    if (renameRefused)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), file});

    if (renameRefused) {
        QCOMPARE(recorder.texts(), (QStringList{kExists, QStringLiteral("数据库建立失败！")}));
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-wal")));
        QCOMPARE(test::departments(file), crashed);
    } else {
        QCOMPARE(recorder.texts(), (QStringList{kExists, QStringLiteral("数据库建立成功并已将其置为当前数据库！")}));
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-shm")));
        QCOMPARE(test::departments(file), QStringList());
    }
}

// Another desk's rows that are not yet committed stay out of the backup.
void TestUpkeep::backupLeavesOutUncommittedRows()
{
    test::DataFileFolder home;
    test::addDepartments(*home.open(), 1, 1);
    OpenDesk other(home.dataFilePath());
    db::Transaction pending(*other.db);
    test::addDepartments(*other.db, 2, 1);

    test::MessageRecorder recorder;
    FileAnswers files;
    const QString file = home.file(QStringLiteral("备份.yy"));
    files.answer(file);
    test::dataKeeper()->ShowSJBF();
    pending.commit();

    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("数据库备份成功！")});
    QCOMPARE(test::departments(file), QStringList{QStringLiteral("1:科室1")});
}

namespace {
// Another desk that commits a pair of rows, one in the first table of the data
// file and one in the last, each time the backup's engine looks up.
struct PairWriter {
    db::Database* other;
    int written = 0;
    void step()
    {
        if (written >= 3000)
            return;
        ++written;
        db::Transaction t(*other);
        other->execute(QStringLiteral("INSERT INTO sys_YHB (YHM) VALUES (?)"), {QStringLiteral("写%1").arg(written)});
        other->execute(QStringLiteral("INSERT INTO zz_pairs (n) VALUES (?)"), {written});
        t.commit();
    }
};
}  // namespace

// The backup is one snapshot of the file: pairs of rows that other desks
// commit while it runs are in it together or not at all.
void TestUpkeep::backupIsOneSnapshotUnderConcurrentWrites()
{
    m_keptHome = std::make_unique<test::DataFileFolder>();
    test::ProgramFolder& home = *m_keptHome;
    {
        auto db = home.open();
        db->execute(QStringLiteral("CREATE TABLE zz_pairs (n INTEGER)"));
        test::addDepartments(*db, 1, 500);
    }
    m_keptDesk = home.open();
    db::Database* desk = m_keptDesk.get();
    auto other = home.open();
    other->execute(QStringLiteral("PRAGMA synchronous = OFF"));  // quick commits, as many as it takes
    PairWriter writer{other.get()};
    desk->setProgressHandler(100, [&writer] { writer.step(); });
    auto keeper = test::dataKeeper();
    keeper->setDB(*desk, 4, 1);
    test::MessageRecorder recorder;
    FileAnswers files;
    const QString file = home.file(QStringLiteral("备份.yy"));
    files.answer(file);
    keeper->ShowSJBF();
    desk->setProgressHandler(0, {});

    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("数据库备份成功！")});
    QVERIFY(writer.written > 0);
    auto copy = db::Database::open(file, settings::databasePassword());
    const int users = copy->scalar(QStringLiteral("SELECT count(*) FROM sys_YHB WHERE YHM LIKE '写%'")).toInt();
    const int pairs = copy->scalar(QStringLiteral("SELECT count(*) FROM zz_pairs")).toInt();
    QCOMPARE(users, pairs);
}

QTEST_MAIN(TestUpkeep)
#include "test_upkeep.moc"
