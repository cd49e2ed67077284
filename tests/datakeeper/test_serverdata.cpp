// The upkeep operations on a server database that copy its rows: the backup
// into a data file, the compaction and the import both ways.
#include "databaseopener.h"
#include "period.h"
#include "serverupkeepsupport.h"
#include "suite.h"
#include "sysdb.h"

#include <QDir>
#include <QProcess>

#include <atomic>
#include <optional>
#include <thread>

class TestServerData : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void backupIsOneSnapshotWhileAnotherDeskCommits();
    void compaction_data();
    void compaction();
    void importFromAFileAndBackLeavesTheSameRows();
    void aFailedImportLeavesTheServerDatabaseAsItWas();
    void importFromTheCurrentServerDatabaseIsRefused();
    void anImportWaitsForAPrescriptionsSaveAndIsRefused();
    void aBackupGoesBackOntoANewServerDatabase();
    void restoreIsRefused_data();
    void restoreIsRefused();
    void aRestoreCopiesOneMomentOfAFileADeskWrites();
};

namespace {
// Every row an import may change: the imported tables, the stock and the
// setup flag.
QStringList importedAndStock(db::Database& db)
{
    QStringList out;
    for (const QString& t : kImported + QStringList{QStringLiteral("K_KCB"), QStringLiteral("sys_volume")})
        out << t << rowsOf(db, t);
    return out;
}

// Another desk that commits pairs of rows, a user and a supplier named alike,
// one pair a transaction, until it is told to stop.
struct PairWriter {
    explicit PairWriter(const QString& address) : db(db::Database::open(address, settings::databasePassword())) {}
    void start()
    {
        thread = std::thread([this] {
            try {
                while (!stop) {
                    const int n = written + 1;
                    db::Transaction t(*db);
                    db->execute(QStringLiteral("INSERT INTO sys_YHB (YHM) VALUES (?)"), {QStringLiteral("写%1").arg(n)});
                    db->execute(QStringLiteral("INSERT INTO K_GHSB (PYM, MC) VALUES (?, ?)"),
                                {QStringLiteral("X%1").arg(n), QStringLiteral("写%1").arg(n)});
                    t.commit();
                    written = n;
                }
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        });
    }
    void finish()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    ~PairWriter() { finish(); }
    std::unique_ptr<db::Database> db;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    QString failure;
};
struct Restore {
    int code = -1;
    QString said;  // what it wrote, both streams
};

// Runs his_restore from the program folder of the build.
Restore restore(const QString& backup, const QString& address)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(qEnvironmentVariable("HIS_BIN_DIR")).filePath(QStringLiteral("his_restore")), {backup, address});
    if (!p.waitForFinished(120000))
        p.kill();
    Restore r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.said = QString::fromUtf8(p.readAll());
    return r;
}

// The tables of the server database at `address`.
qint64 tablesIn(const QString& address)
{
    return test::openAsOwner(address)
        ->scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"))
        .toLongLong();
}

// A backup written by 数据备份 of the folder's server database, holding
// departments with a gap at the top of their numbers, users and suppliers.
QString backupWithRows(const test::ProgramFolder& home)
{
    auto db = home.open();
    addManyDepartments(*db, 40);
    db->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH > 35"));
    fillReferenceData(*db);
    test::MessageRecorder recorder;
    FileAnswers files;
    const QString file = home.file(QStringLiteral("备份.yy"));
    files.answer(file);
    // As the datadesk asks: through the desk's own connection.
    auto keeper = test::dataKeeper();
    keeper->setDB(*db, 3, 1);
    keeper->ShowSJBF();
    if (recorder.texts() != QStringList{QStringLiteral("数据库备份成功！")})
        qFatal("the backup failed: %s", qPrintable(recorder.texts().join(QLatin1Char(' '))));
    return file;
}

// The rows of a statement, each row's values joined.
QStringList rowsOfQuery(db::Database& db, const QString& sql)
{
    QStringList out;
    db::Query q = db.query(sql);
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < q.columnCount(); ++c)
            values << q.value(c).toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

// A server database's backup brought onto a new server database by
// his_restore: every table holds the same rows, the desks' role works on it,
// and the numbers it takes follow the highest restored (also past a gap the
// server had left at the top).
void TestServerData::aBackupGoesBackOntoANewServerDatabase()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString backup = backupWithRows(home);
    NewDatabaseName fresh;
    const Restore r = restore(backup, fresh.address());
    QVERIFY2(r.code == 0, qPrintable(r.said));

    auto original = home.open();
    auto restored = db::Database::open(fresh.address(), settings::databasePassword());
    QCOMPARE(restored->scalar(QStringLiteral("SELECT current_user")).toString(), QUrl(fresh.address()).userName());
    const QStringList tables = dataFileTables();
    QVERIFY(tables.size() > 10);
    for (const QString& t : tables)
        QCOMPARE(rowsOf(*restored, t), rowsOf(*original, t));
    QCOMPARE(rowsOf(*restored, QStringLiteral("M_KSXXB")).size(), rowsOf(*original, QStringLiteral("M_KSXXB")).size());
    QVERIFY(rowsOf(*restored, QStringLiteral("K_GHSB")).size() >= 1);
    QCOMPARE(sysdb::GetDBVolume(fresh.address()), sysdb::GetAppVolume());
    // The views' columns are named as the windows name them (the drug list,
    // the drug dialog's stock, the stock statistics).
    const QString drugs = QStringLiteral("SELECT \"K_YPZLB.NBBH\", \"K_KCB.YPSL\", \"K_ZSXSLDWB.MC\", \"K_YPLBB.MC\" "
                                         "FROM K_YPZLB_CX ORDER BY \"K_YPZLB.NBBH\"");
    QCOMPARE(rowsOfQuery(*restored, drugs), rowsOfQuery(*original, drugs));
    // New numbers, each past the highest restored.
    for (const QString& t : {QStringLiteral("M_KSXXB"), QStringLiteral("K_GHSB"), QStringLiteral("sys_YHB")}) {
        const qint64 top = restored->scalar(QStringLiteral("SELECT max(NBBH) FROM %1").arg(t)).toLongLong();
        db::Fields row;
        if (t == QLatin1String("sys_YHB"))
            row = {{QStringLiteral("YHM"), QStringLiteral("新用户")}};
        else if (t == QLatin1String("K_GHSB"))
            row = {{QStringLiteral("PYM"), QStringLiteral("XG")}, {QStringLiteral("MC"), QStringLiteral("新供货商")}};
        else
            row = {{QStringLiteral("PYM"), QStringLiteral("XK")}, {QStringLiteral("KSMC"), QStringLiteral("新科室")}};
        QVERIFY2(restored->insert(t, row) > top, qPrintable(t));
    }
    QVERIFY(restored->insert(QStringLiteral("M_KSXXB"), {{QStringLiteral("PYM"), QStringLiteral("YK")},
                                                          {QStringLiteral("KSMC"), QStringLiteral("又一科室")}})
            > original->scalar(QStringLiteral("SELECT max(NBBH) FROM M_KSXXB")).toLongLong());
}

// target: "not empty" (a database with the schema and rows), "open in a
// desk" (an empty database a desk has open), "another schema" (the backup
// has a table the server's schema lacks), "a failure half-way" (a value of
// the last table copied the server cannot take); each refused, saying why,
// the target as it was (a new one empty).
void TestServerData::restoreIsRefused_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("says");
    QTest::newRow("not empty") << "not empty" << "不是空的";
    QTest::newRow("open in a desk") << "open in a desk" << "有工作台或其他程序正在使用，不能恢复";
    QTest::newRow("another schema") << "another schema" << "备份中的表 zz_extra 在服务器数据库的表中没有";
    QTest::newRow("a failure half-way") << "a failure half-way" << "表 sys_volume 的行不能写入服务器数据库，数据库未作任何改动";
}

void TestServerData::restoreIsRefused()
{
    NEEDS_SERVER();
    QFETCH(QString, target);
    QFETCH(QString, says);
    test::ProgramFolder home;
    const QString backup = backupWithRows(home);
    NewDatabaseName fresh;
    QString address = fresh.address();
    std::unique_ptr<test::ServerDatabase> other;
    std::unique_ptr<db::Database> desk;
    if (target == QLatin1String("not empty")) {
        other = std::make_unique<test::ServerDatabase>();
        address = other->address();
        addManyDepartments(*db::Database::open(address, settings::databasePassword()), 3);
    } else if (target == QLatin1String("open in a desk")) {
        admin()->execute(QStringLiteral("CREATE DATABASE %1").arg(fresh.name));
        desk = db::Database::open(address, settings::databasePassword());
    } else if (target == QLatin1String("another schema")) {
        auto file = db::Database::open(backup, settings::databasePassword());
        file->executeScript(QStringLiteral("CREATE TABLE zz_extra (a INTEGER); INSERT INTO zz_extra VALUES (1);"));
    } else {
        auto file = db::Database::open(backup, settings::databasePassword());
        file->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 'x'"));
    }
    const bool madeAnew = target == QLatin1String("another schema") || target == QLatin1String("a failure half-way");
    const qint64 tablesBefore = madeAnew ? 0 : tablesIn(address);
    const QStringList departmentsBefore = target == QLatin1String("not empty") ? test::departments(address) : QStringList();

    const Restore r = restore(backup, address);
    QVERIFY2(r.code == 1, qPrintable(r.said));
    QVERIFY2(r.said.contains(says), qPrintable(r.said));
    desk.reset();
    QCOMPARE(tablesIn(address), tablesBefore);
    if (target == QLatin1String("not empty"))
        QCOMPARE(test::departments(address), departmentsBefore);
}

// The backup of a server database is one snapshot written as a data file:
// pairs that another desk commits while it runs are in it together or not at
// all, every table holds what the server held at that moment, and the file
// opens in a desk and gives no number the server gave already.
void TestServerData::backupIsOneSnapshotWhileAnotherDeskCommits()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString address = home.dataLocation();
    {
        auto db = home.open();
        addManyDepartments(*db, 3000);
        db->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH > 2990"));
    }
    PairWriter writer(address);
    writer.start();
    QTRY_VERIFY(writer.written >= 5);
    test::MessageRecorder recorder;
    FileAnswers files;
    const QString file = home.file(QStringLiteral("备份.yy"));
    files.answer(file);
    test::dataKeeper()->ShowSJBF();
    const int duringBackup = writer.written;
    QTRY_VERIFY(writer.written > duringBackup + 5);
    writer.finish();
    QVERIFY2(writer.failure.isEmpty(), qPrintable(writer.failure));

    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("数据库备份成功！")});
    QVERIFY(!files.asked.constFirst().allowServer);
    QVERIFY(!db::Database::isServerAddress(file));
    auto copy = db::Database::open(file, settings::databasePassword());
    QCOMPARE(copy->engine(), db::Database::Engine::Embedded);
    const int users = copy->scalar(QStringLiteral("SELECT count(*) FROM sys_YHB WHERE YHM LIKE '写%'")).toInt();
    const int pairs = copy->scalar(QStringLiteral("SELECT count(*) FROM K_GHSB WHERE MC LIKE '写%'")).toInt();
    QCOMPARE(users, pairs);
    QVERIFY(pairs > 0);
    QVERIFY(pairs < writer.written);
    // Every table as the server had it at the snapshot: the pairs up to the
    // last one in the copy.
    auto server = home.open();
    const QString lastUser = copy->scalar(QStringLiteral("SELECT max(NBBH) FROM sys_YHB")).toString();
    const QString lastSupplier = copy->scalar(QStringLiteral("SELECT max(NBBH) FROM K_GHSB")).toString();
    for (const QString& t : dataFileTables()) {
        QString where;
        if (t == QLatin1String("sys_YHB"))
            where = QStringLiteral("WHERE NBBH <= ") + lastUser;
        else if (t == QLatin1String("K_GHSB"))
            where = QStringLiteral("WHERE NBBH <= ") + lastSupplier;
        QCOMPARE(rowsOf(*copy, t), rowsOf(*server, t, where));
    }
    QCOMPARE(rowsOf(*copy, QStringLiteral("M_KSXXB")).size(), 2990);
    copy->close();
    QVERIFY_THROWS_EXCEPTION(db::DbError, db::Database::open(file, QStringLiteral("另一个密码")));

    // Chosen as the current data file, it opens in a desk, which numbers its
    // next department after every number the server gave.
    {
        test::MessageRecorder choice;
        FileAnswers chosen;
        chosen.answer(file);
        test::dataKeeper()->ShowXZSJK();
        QCOMPARE(choice.texts(), QStringList());
    }
    QCOMPARE(test::recordedPath(), file);
    DatabaseOpener opener;
    QVERIFY2(opener.OpenCurrentDatabase(), qPrintable(opener.lastError()));
    OpenDataFile desk = opener.GetCurrentDatabase();
    QCOMPARE(desk.database->engine(), db::Database::Engine::Embedded);
    QCOMPARE(desk.database->insert(QStringLiteral("M_KSXXB"),
                                   {{QStringLiteral("PYM"), QStringLiteral("XK")}, {QStringLiteral("KSMC"), QStringLiteral("新科室")}}),
             3001);
}

// held: another desk has the database open.
void TestServerData::compaction_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("no desk on it") << false;
    QTest::newRow("a desk holds it") << true;
}

void TestServerData::compaction()
{
    NEEDS_SERVER();
    QFETCH(bool, held);
    test::ServerDatabase server;
    const QString address = server.address();
    auto db = db::Database::open(address, settings::databasePassword());
    addManyDepartments(*db, 4000);
    db->execute(QStringLiteral("DELETE FROM M_KSXXB WHERE NBBH % 10 <> 0"));
    const QStringList kept = test::departments(address);
    QCOMPARE(kept.size(), 400);
    const auto size = [&] {
        return db->scalar(QStringLiteral("SELECT pg_total_relation_size('m_ksxxb')")).toLongLong();
    };
    const qint64 before = size();
    if (!held)
        db.reset();

    test::ProgramFolder home;
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(address);
    test::dataKeeper()->ShowZLSJK();

    QVERIFY(files.asked.constFirst().allowServer);
    QCOMPARE(recorder.shown().size(), 1);
    const ui::Message& m = recorder.shown().constFirst();
    if (held) {
        QVERIFY(m.text.contains(address));
        QCOMPARE(m.icon, ui::Icon::None);
        QCOMPARE(m.buttons, ui::Buttons::Ok);
        QCOMPARE(size(), before);
    } else {
        QCOMPARE(m.text, QStringLiteral("整理完成！"));
        QCOMPARE(m.title, QStringLiteral("提示！"));
        QCOMPARE(m.icon, ui::Icon::Information);
        db = db::Database::open(address, settings::databasePassword());
        QVERIFY2(size() < before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(size())));
    }
    QCOMPARE(test::departments(address), kept);
    // Desks open it again afterwards.
    QVERIFY(db::Database::open(address, settings::databasePassword())->isOpen());
}

// A data file's reference data imported into a server database, and from
// there into another data file, arrive with every field and number.
void TestServerData::importFromAFileAndBackLeavesTheSameRows()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString source = referenceDataFile(home);

    test::ServerDatabase server;
    {
        auto current = db::Database::open(server.address(), settings::databasePassword());
        current->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
        QCOMPARE(importAll(*current, source), QStringList{QStringLiteral("引入完成！")});
        QCOMPARE(current->scalar(QStringLiteral("SELECT SFJSCSH FROM sys_volume")).toInt(), 0);
    }
    const QString back = home.file(QStringLiteral("回.yy"));
    test::ProgramFolder::makeDataFile(back);
    {
        auto current = db::Database::open(back, settings::databasePassword());
        QCOMPARE(importAll(*current, server.address()), QStringList{QStringLiteral("引入完成！")});
    }
    auto a = db::Database::open(source, settings::databasePassword());
    auto s = db::Database::open(server.address(), settings::databasePassword());
    auto b = db::Database::open(back, settings::databasePassword());
    for (const QString& t : kImported) {
        QCOMPARE(rowsOf(*s, t), rowsOf(*a, t));
        QCOMPARE(rowsOf(*b, t), rowsOf(*a, t));
    }
    // The current stock is the opening stock, and numbers go on after the
    // imported ones on the server.
    QCOMPARE(s->scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 500")).toInt(), 5);
    QCOMPARE(s->insert(QStringLiteral("K_GHSB"), {{QStringLiteral("PYM"), QStringLiteral("N")},
                                                 {QStringLiteral("MC"), QStringLiteral("新供货商")}}),
             91);
}

// The last group refused by the server: every group and the setup flag stay
// as they were, and the connection is out of its transaction.
void TestServerData::aFailedImportLeavesTheServerDatabaseAsItWas()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString source = referenceDataFile(home);
    test::ServerDatabase server;
    auto current = db::Database::open(server.address(), settings::databasePassword());
    test::addDepartments(*current, 1, 2);
    current->execute(QStringLiteral("INSERT INTO K_GHSB (PYM, MC) VALUES ('JG', '旧供货商')"));
    current->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
    test::refuseWrites(*current, QStringLiteral("refuse"), QStringLiteral("AFTER"), QStringLiteral("INSERT"),
                       QStringLiteral("K_GHSB"), QStringLiteral("不能引入供货商"));
    const auto everything = [&] { return importedAndStock(*current); };
    const QStringList before = everything();

    const QStringList shown = importAll(*current, source);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.constFirst().contains(QStringLiteral("不能引入供货商")), qPrintable(shown.constFirst()));
    QVERIFY(!current->inTransaction());
    QCOMPARE(current->transactionDepth(), 0);
    QCOMPARE(everything(), before);
}

// 引入 clicked while another desk's new prescription is being saved (its
// period stamped, its commit to come): the import waits for the save, then
// refuses as for a prescription found at the window's opening, and nothing
// is imported.
void TestServerData::anImportWaitsForAPrescriptionsSaveAndIsRefused()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString source = referenceDataFile(home);
    auto current = home.open();
    current->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
    const auto everything = [&] { return importedAndStock(*current); };
    const QStringList before = everything();
    auto keeper = test::dataKeeper();
    keeper->setDB(*current, 3, 1);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(source);
    std::optional<test::CommitsMidway> save;
    test::onModal([&](QWidget* w) {
        for (int i = 0; i < 4; ++i)
            w->findChild<QAbstractButton*>(QStringLiteral("CheckBox1_%1").arg(i))->click();
        save.emplace(home, *current, [](db::Database& other) {
            const qint64 cf = other.insert(QStringLiteral("M_CF"), {{QStringLiteral("RQ"), QStringLiteral("2004-03-01")}});
            if (!period::stamp(other, QStringLiteral("M_CF"), cf))
                throw std::runtime_error("the other desk's prescription was not stamped");
        });
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CommandButton1")), Qt::LeftButton);
    });
    keeper->ShowSJYR();
    QVERIFY(save);
    save->finish();
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("当前数据库不能有处方存在！请删除所有的处方后再引入数据")});
    QCOMPARE(current->scalar(QStringLiteral("SELECT count(*) FROM M_CF")).toInt(), 1);
    QCOMPARE(everything(), before);
    QCOMPARE(current->transactionDepth(), 0);
}

// The current server database under another spelling of its address (the
// other scheme name, in capitals) is still the current one.
void TestServerData::importFromTheCurrentServerDatabaseIsRefused()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    auto current = home.open();
    test::addDepartments(*current, 1, 2);
    QString spelled = home.dataLocation();
    spelled.replace(QStringLiteral("postgresql://"), QStringLiteral("POSTGRES://"));
    QVERIFY(spelled != home.dataLocation());
    auto keeper = test::dataKeeper();
    keeper->setDB(*current, 3, 1);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(spelled);
    keeper->ShowSJYR();
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("与当前数据库相同！不能完成该操作！")});
    QCOMPARE(recorder.shown().constFirst().title, QStringLiteral("提示！"));
    QCOMPARE(test::departments(home.dataLocation()).size(), 2);
}


// his_restore brings a data file onto a new server database while a desk
// still has the file open and commits pairs of rows, a user and a supplier
// named alike, one pair a transaction: the server database gets the file of
// one moment, every pair whole. Before, each table was read as it stood when
// its turn came, and the pairs committed meanwhile came over half.
void TestServerData::aRestoreCopiesOneMomentOfAFileADeskWrites()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    {
        // Enough rows that copying them takes a while.
        auto db = home.open();
        db->execute(QStringLiteral("INSERT INTO M_KSXXB (PYM, KSMC, FZR) SELECT 'DK' || g, '大科室' || g, "
                                   "repeat('x', 200) FROM generate_series(1, 3000) AS g"));
    }
    const QString backup = backupWithRows(home);
    PairWriter writer(backup);
    writer.start();
    QTRY_VERIFY(writer.written >= 5);
    NewDatabaseName fresh;
    const Restore r = restore(backup, fresh.address());
    const int duringRestore = writer.written;
    QTRY_VERIFY(writer.written > duringRestore + 5);
    writer.finish();
    QVERIFY2(writer.failure.isEmpty(), qPrintable(writer.failure));
    QVERIFY2(r.code == 0, qPrintable(r.said));

    auto restored = db::Database::open(fresh.address(), settings::databasePassword());
    const int users = restored->scalar(QStringLiteral("SELECT count(*) FROM sys_YHB WHERE YHM LIKE '写%'")).toInt();
    const int pairs = restored->scalar(QStringLiteral("SELECT count(*) FROM K_GHSB WHERE MC LIKE '写%'")).toInt();
    QCOMPARE(users, pairs);
    QVERIFY(pairs > 0);
    QVERIFY(pairs < writer.written);
}

QTEST_MAIN(TestServerData)
#include "test_serverdata.moc"
