// The upkeep operations on a database on a server: the choice of its address
// (typed in the small dialog beside the file dialog), a new server database,
// the backup into a data file, the compaction and the import both ways. The
// server tests need HIS_TEST_SERVER and are skipped without it.
#include "databaseopener.h"
#include "serveraddress.h"
#include "sysdb.h"
#include "upkeepsupport.h"

#include <QFileDialog>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace his;
using his::test::FileAnswers;

namespace {

const QString kExists = QStringLiteral("该文件已存在！是否覆盖？");
const QString kMissing = QStringLiteral("该文件不存在！");
const QString kIncompatible = QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！");

#define NEEDS_SERVER()                                                                                           \
    do {                                                                                                         \
        if (!test::onServer())                                                                                   \
            QSKIP("needs a database server (HIS_TEST_SERVER)");                                                  \
    } while (false)

// The test server's address for another database name.
QString serverAddress(const QString& name)
{
    QUrl url(test::testServer());
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

std::unique_ptr<db::Database> admin()
{
    return db::Database::open(test::testServer(), settings::databasePassword());
}

// A database name of the test's own that the server does not have yet;
// dropped when it ends.
struct NewDatabaseName {
    NewDatabaseName()
    {
        static int counter = 0;
        name = QStringLiteral("his_u_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter++);
        admin()->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    }
    ~NewDatabaseName()
    {
        try {
            admin()->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (const std::exception& e) {
            qWarning("could not drop %s: %s", qPrintable(name), e.what());
        }
    }
    QString address() const { return serverAddress(name); }
    QString name;
};

// Every row of a table, each field by its name, in the order of the first
// column; the same text on either engine.
QStringList rowsOf(db::Database& db, const QString& table, const QString& where = {})
{
    QStringList names = db.columns(table);
    for (QString& n : names)
        n = n.toLower();
    names.sort();
    QStringList out;
    db::Query q = db.query(QStringLiteral("SELECT * FROM %1 %2 ORDER BY 1").arg(table, where));
    while (q.next()) {
        QStringList fields;
        for (const QString& n : std::as_const(names)) {
            const QVariant v = q.value(n);
            fields << n + QLatin1Char('=') + (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

// Departments 科室1 ... 科室`count` with a long note each, in one statement.
void addManyDepartments(db::Database& db, int count)
{
    db.execute(QStringLiteral("INSERT INTO M_KSXXB (PYM, KSMC, FZR) SELECT 'KS' || g, '科室' || g, repeat('x', 200) "
                              "FROM generate_series(1, ?) AS g"),
               {count});
}

// The tables of the empty data file (every data file has them).
QStringList dataFileTables()
{
    auto empty = db::Database::open(settings::programFile(QStringLiteral("mdb")), settings::databasePassword(),
                                    db::Database::OpenMode::ReadOnly);
    QStringList out;
    db::Query q = empty->query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
    while (q.next())
        out << q.text(QStringLiteral("name"));
    return out;
}

// The reference data of every import group, with numbers of its own.
void fillReferenceData(db::Database& db)
{
    db::Transaction t(db);
    db.execute(QStringLiteral("INSERT INTO K_YPLBB (NBBH, MC, GD) VALUES (40, '抗生素', NULL)"));
    db.execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (NBBH, MC, GD) VALUES (80, '丸', NULL)"));
    db.execute(QStringLiteral(
        "INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, GG, SM) VALUES "
        "(500, 'AMXL', '阿莫西林', 123400, 'H001', 40, 80, '0.25g', 'O''Neil''s'), "
        "(501, 'GC', '甘草片', 5000, 'Z002', 2, 1, NULL, NULL)"));
    db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (500, 5), (501, 0)"));
    db.execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (500, 5, 12345), (501, 0, 0)"));
    db.execute(QStringLiteral("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (30, 'ZLF', '治疗费')"));
    db.execute(QStringLiteral("INSERT INTO M_KSXXB (NBBH, PYM, KSMC, FZR) VALUES (70, 'NK', '内科', '王')"));
    db.execute(QStringLiteral("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (71, 'LI', '李医生', 70)"));
    db.execute(QStringLiteral("INSERT INTO K_GHSB (NBBH, PYM, MC, DZ) VALUES (90, 'ON', 'O''Neil药业', '北京')"));
    t.commit();
}

const QStringList kImported = {
    QStringLiteral("K_YPLBB"),  QStringLiteral("K_ZSXSLDWB"), QStringLiteral("K_YPZLB"), QStringLiteral("K_KCB_CS"),
    QStringLiteral("M_MZJFXMB"), QStringLiteral("M_KSXXB"),   QStringLiteral("M_YSXXB"), QStringLiteral("K_GHSB"),
};

// Imports every group from `source` into `current` through the upkeep
// library, as the setup desk does; the messages it showed.
QStringList importAll(db::Database& current, const QString& source)
{
    auto keeper = test::dataKeeper();
    keeper->setDB(current, 3, 1);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(source);
    test::whenModalShows([](QWidget* w) {
        for (int i = 0; i < 4; ++i)
            w->findChild<QAbstractButton*>(QStringLiteral("CheckBox1_%1").arg(i))->click();
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CommandButton1")), Qt::LeftButton);
    });
    keeper->ShowSJYR();
    return recorder.texts();
}

}  // namespace

class TestServerUpkeep : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addressDialog_data();
    void addressDialog();
    void theFileDialogOffersAServerDatabase();
    void choiceOfAServerDatabase_data();
    void choiceOfAServerDatabase();
    void theRecordedAddressHasNoPassword();
    void newServerDatabase_data();
    void newServerDatabase();
    void backupIsOneSnapshotWhileAnotherDeskCommits();
    void compaction_data();
    void compaction();
    void importFromAFileAndBackLeavesTheSameRows();
    void aFailedImportLeavesTheServerDatabaseAsItWas();
    void importFromTheCurrentServerDatabaseIsRefused();
    void upgradeChecksTheServerDatabasesVersion_data();
    void upgradeChecksTheServerDatabasesVersion();
};

// keys: what is typed into host, port, database and user; the address that
// 确定 gives (empty: 确定 cannot be clicked).
void TestServerUpkeep::addressDialog_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("address");
    QTest::newRow("every field") << QStringList{"db.example", "6543", "his", "clerk"}
                                 << "postgresql://clerk@db.example:6543/his";
    QTest::newRow("the default port, no user") << QStringList{"10.0.0.5", "", "his", ""}
                                               << "postgresql://10.0.0.5/his";
    QTest::newRow("a database name in capitals") << QStringList{"h", "", "HisMain", ""} << "postgresql://h/hismain";
    QTest::newRow("no database name") << QStringList{"h", "", "", "clerk"} << "";
    QTest::newRow("no host") << QStringList{"", "", "his", ""} << "";
}

void TestServerUpkeep::addressDialog()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, address);
    ui::ServerAddressDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The fields in their tab order: the host first.
    const char* fields[] = {"Host", "Port", "Database", "User"};
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QLineEdit*>(QStringLiteral("Host")));
    for (int i = 0; i < 4; ++i) {
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(e);
        QCOMPARE(e->objectName(), QString::fromLatin1(fields[i]));
        if (!typed.at(i).isEmpty()) {
            e->selectAll();
            QTest::keyClicks(e, typed.at(i));
        }
        QTest::keyClick(e, Qt::Key_Tab);
    }
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("OK"));
    QCOMPARE(ok->isEnabled(), !address.isEmpty());
    QCOMPARE(dialog.address(), address);
    // Enter confirms from a field.
    QTest::keyClick(dialog.findChild<QLineEdit*>(QStringLiteral("Database")), Qt::Key_Return);
    QCOMPARE(dialog.result(), address.isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted));
    QCOMPARE(dialog.isVisible(), address.isEmpty());
    if (dialog.isVisible()) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
}

// The real file dialog: its 服务器数据库(S) button opens the address dialog,
// and the typed address is the answer; cancelling the address keeps the file
// dialog open.
void TestServerUpkeep::theFileDialogOffersAServerDatabase()
{
    ui::FileRequest request;
    request.kind = ui::FileRequest::Kind::Open;
    request.caption = QStringLiteral("打开");
    request.filter = QStringLiteral("医院数据库(*.yy)");
    request.allowServer = true;
    int addressShown = 0;
    bool fileDialogStayed = false;
    // The address dialog: cancelled by Esc the first time, then filled in.
    const auto onAddress = [&](QWidget* w) {
        ++addressShown;
        QCOMPARE(w->windowTitle(), QStringLiteral("服务器数据库"));
        if (addressShown == 1) {
            QTest::keyClick(w, Qt::Key_Escape);
            return;
        }
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("Host")), QStringLiteral("127.0.0.1"));
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("Database")), QStringLiteral("his"));
        QTest::keyClick(w->findChild<QLineEdit*>(QStringLiteral("Database")), Qt::Key_Return);
    };
    const auto whenAddressShows = [&] {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, onAddress] {
            if (auto* w = qobject_cast<ui::ServerAddressDialog*>(QApplication::activeModalWidget())) {
                timer->deleteLater();
                timer->stop();
                onAddress(w);
            }
        });
        timer->start();
        return timer;
    };
    test::whenModalShows([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        QVERIFY(fd);
        auto* button = fd->findChild<QPushButton*>(QStringLiteral("ServerButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("服务器数据库(S)..."));
        for (int round = 0; round < 2 && fd->isVisible(); ++round) {
            fd->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fd));
            QPointer<QTimer> waiting = whenAddressShows();
            // Alt+S clicks the button, which runs the address dialog until
            // it is answered.
            QTest::keyClick(fd, Qt::Key_S, Qt::AltModifier);
            QTRY_COMPARE(addressShown, round + 1);
            if (waiting)
                delete waiting.data();
            if (round == 0)
                fileDialogStayed = fd->isVisible();
        }
        if (fd->isVisible())
            fd->reject();
    });
    const QString chosen = ui::chooseFile(nullptr, request);
    QCOMPARE(addressShown, 2);
    QVERIFY(fileDialogStayed);
    QCOMPARE(chosen, QStringLiteral("postgresql://127.0.0.1/his"));
}

// chosen: "valid", "other version", "no tables", "missing".
void TestServerUpkeep::choiceOfAServerDatabase_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("valid") << "valid" << QStringList();
    QTest::newRow("another version") << "other version" << QStringList{kIncompatible};
    QTest::newRow("another program's database") << "no tables" << QStringList{kIncompatible};
    QTest::newRow("no such database") << "missing" << QStringList{kMissing};
}

void TestServerUpkeep::choiceOfAServerDatabase()
{
    NEEDS_SERVER();
    QFETCH(QString, chosen);
    QFETCH(QStringList, messages);
    test::ProgramFolder home;
    const QString before = test::recordedPath();
    std::unique_ptr<test::ServerDatabase> made;
    NewDatabaseName fresh;
    QString address = fresh.address();
    if (chosen == QLatin1String("valid") || chosen == QLatin1String("other version")) {
        made = std::make_unique<test::ServerDatabase>();
        address = made->address();
        if (chosen == QLatin1String("other version"))
            db::Database::open(address, settings::databasePassword())
                ->execute(QStringLiteral("UPDATE sys_volume SET DBRevision = DBRevision + 1"));
    } else if (chosen == QLatin1String("no tables")) {
        admin()->execute(QStringLiteral("CREATE DATABASE %1").arg(fresh.name));
        db::Database::open(address, settings::databasePassword())
            ->execute(QStringLiteral("CREATE TABLE other_program (a BIGINT)"));
    }
    const qint64 connectionsBefore = admin()->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity")).toLongLong();

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(address);
    test::dataKeeper()->ShowXZSJK();

    QCOMPARE(recorder.texts(), messages);
    QVERIFY(files.asked.constFirst().allowServer);
    QCOMPARE(test::recordedPath(), messages.isEmpty() ? address : before);
    // The version check only read: the version is as it was, no connection is
    // left behind.
    if (made) {
        auto db = db::Database::open(address, settings::databasePassword());
        QCOMPARE(sysdb::GetDBVolume(address) == sysdb::GetAppVolume(), chosen == QLatin1String("valid"));
    }
    QTRY_VERIFY(admin()->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity")).toLongLong()
                <= connectionsBefore);
    if (chosen == QLatin1String("missing"))
        QVERIFY(!admin()->exists(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {fresh.name}));
}

// Neither the module object nor the choice ever puts a password into sys.mdb.
void TestServerUpkeep::theRecordedAddressHasNoPassword()
{
    test::ProgramFolder home;
    test::dataKeeper()->SetCurrentDatabasePath(QStringLiteral("postgresql://clerk:secret@db.example:6543/his"));
    QCOMPARE(test::recordedPath(), QStringLiteral("postgresql://clerk@db.example:6543/his"));
    QVERIFY(!test::bytesOf(home.file(QStringLiteral("sys.mdb"))).contains("secret"));
    // A file path stays as it is, also with a colon and an at sign in it.
    const QString odd = home.file(QStringLiteral("a:b@c.yy"));
    test::dataKeeper()->SetCurrentDatabasePath(odd);
    QCOMPARE(test::recordedPath(), odd);
}

// target: "new" (no database of that name), "empty" (made, no tables),
// "existing" (with tables; answer as given), "held" (with tables, a desk on it).
void TestServerUpkeep::newServerDatabase_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("made");
    const QString ok = QStringLiteral("数据库建立成功并已将其置为当前数据库！");
    const QString failed = QStringLiteral("数据库建立失败！");
    QTest::newRow("a new database") << "new" << false << QStringList{ok} << true;
    QTest::newRow("an empty database") << "empty" << false << QStringList{ok} << true;
    QTest::newRow("existing, No") << "existing" << false << QStringList{kExists} << false;
    QTest::newRow("existing, Yes") << "existing" << true << QStringList{kExists, ok} << true;
    QTest::newRow("existing, Yes, a desk holds it") << "held" << true << QStringList{kExists, failed} << false;
}

void TestServerUpkeep::newServerDatabase()
{
    NEEDS_SERVER();
    QFETCH(QString, target);
    QFETCH(bool, yes);
    QFETCH(QStringList, messages);
    QFETCH(bool, made);
    test::ProgramFolder home;
    const QString before = test::recordedPath();
    NewDatabaseName fresh;
    const QString address = fresh.address();
    std::unique_ptr<db::Database> desk;
    if (target != QLatin1String("new"))
        admin()->execute(QStringLiteral("CREATE DATABASE %1").arg(fresh.name));
    if (target == QLatin1String("existing") || target == QLatin1String("held")) {
        // A database made earlier, with rows of its own.
        FileAnswers files;
        files.answer(address);
        test::MessageRecorder quiet;
        test::dataKeeper()->ShowXJSJK();
        test::addDepartments(*db::Database::open(address, settings::databasePassword()), 1, 3);
        test::dataKeeper()->SetCurrentDatabasePath(before);
    }
    if (target == QLatin1String("held"))
        desk = db::Database::open(address, settings::databasePassword());

    test::MessageRecorder recorder;
    if (target == QLatin1String("existing") || target == QLatin1String("held"))
        recorder.answerNext(yes ? ui::Answer::Yes : ui::Answer::No);
    FileAnswers files;
    files.answer(address);
    test::dataKeeper()->ShowXJSJK();
    desk.reset();

    QCOMPARE(recorder.texts(), messages);
    QVERIFY(files.asked.constFirst().allowServer);
    QCOMPARE(test::recordedPath(), made ? address : before);
    auto db = db::Database::open(address, settings::databasePassword());
    if (made) {
        // The empty data file's tables with its seed rows.
        auto empty = db::Database::open(home.file(QStringLiteral("mdb")), settings::databasePassword());
        for (const QString& t : dataFileTables()) {
            if (t == QLatin1String("sys_YHB"))  // its password hashes are salted anew
                QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sys_YHB")).toInt(),
                         empty->scalar(QStringLiteral("SELECT count(*) FROM sys_YHB")).toInt());
            else
                QCOMPARE(rowsOf(*db, t), rowsOf(*empty, t));
        }
        QCOMPARE(sysdb::GetDBVolume(address), sysdb::GetAppVolume());
    } else if (target != QLatin1String("new")) {
        QCOMPARE(test::departments(address).size(), 3);
    }
}

namespace {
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
}  // namespace

// The backup of a server database is one snapshot written as a data file:
// pairs that another desk commits while it runs are in it together or not at
// all, every table holds what the server held at that moment, and the file
// opens in a desk and gives no number the server gave already.
void TestServerUpkeep::backupIsOneSnapshotWhileAnotherDeskCommits()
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
void TestServerUpkeep::compaction_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("no desk on it") << false;
    QTest::newRow("a desk holds it") << true;
}

void TestServerUpkeep::compaction()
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
void TestServerUpkeep::importFromAFileAndBackLeavesTheSameRows()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString source = home.file(QStringLiteral("源.yy"));
    test::ProgramFolder::makeDataFile(source);
    fillReferenceData(*db::Database::open(source, settings::databasePassword()));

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
void TestServerUpkeep::aFailedImportLeavesTheServerDatabaseAsItWas()
{
    NEEDS_SERVER();
    test::ProgramFolder home;
    const QString source = home.file(QStringLiteral("源.yy"));
    test::ProgramFolder::makeDataFile(source);
    fillReferenceData(*db::Database::open(source, settings::databasePassword()));
    test::ServerDatabase server;
    auto current = db::Database::open(server.address(), settings::databasePassword());
    test::addDepartments(*current, 1, 2);
    current->execute(QStringLiteral("INSERT INTO K_GHSB (PYM, MC) VALUES ('JG', '旧供货商')"));
    current->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
    test::refuseWrites(*current, QStringLiteral("refuse"), QStringLiteral("AFTER"), QStringLiteral("INSERT"),
                       QStringLiteral("K_GHSB"), QStringLiteral("不能引入供货商"));
    const auto everything = [&] {
        QStringList out;
        for (const QString& t : kImported + QStringList{QStringLiteral("K_KCB"), QStringLiteral("sys_volume")})
            out << t << rowsOf(*current, t);
        return out;
    };
    const QStringList before = everything();

    const QStringList shown = importAll(*current, source);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.constFirst().contains(QStringLiteral("不能引入供货商")), qPrintable(shown.constFirst()));
    QVERIFY(!current->inTransaction());
    QCOMPARE(current->transactionDepth(), 0);
    QCOMPARE(everything(), before);
}

// The current server database under another spelling of its address (the
// other scheme name, in capitals) is still the current one.
void TestServerUpkeep::importFromTheCurrentServerDatabaseIsRefused()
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

void TestServerUpkeep::upgradeChecksTheServerDatabasesVersion_data()
{
    QTest::addColumn<int>("revisionStep");  // 0: same version; 99: no tables
    QTest::addColumn<QString>("message");
    QTest::newRow("the program's version") << 0 << QStringLiteral("数据库已是当前版本，无需升级。");
    QTest::newRow("older") << -1
                           << QStringLiteral("本版本程序不能升级该数据库：没有由该数据库版本升级的步骤。数据库未作任何改动。");
    QTest::newRow("newer") << 1 << QStringLiteral("该数据库的版本比本程序新，不能升级。数据库未作任何改动。");
    QTest::newRow("another program's database") << 99 << kIncompatible;
}

void TestServerUpkeep::upgradeChecksTheServerDatabasesVersion()
{
    NEEDS_SERVER();
    QFETCH(int, revisionStep);
    QFETCH(QString, message);
    test::ProgramFolder home;
    test::ServerDatabase server;
    {
        auto db = db::Database::open(server.address(), settings::databasePassword());
        if (revisionStep == 99)
            db->execute(QStringLiteral("DROP TABLE sys_volume"));
        else
            db->execute(QStringLiteral("UPDATE sys_volume SET DBRevision = DBRevision + ?"), {revisionStep});
    }
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(server.address());
    QString why;
    auto upgrade = registry::create<modules::IDatabaseUpgrade>(
        QString::fromLatin1(modules::IDatabaseUpgrade::ClassId), &why);
    QVERIFY2(upgrade, qPrintable(why));
    upgrade->ShowSJKSJ();
    QVERIFY(files.asked.constFirst().allowServer);
    QCOMPARE(recorder.texts(), QStringList{message});
}

QTEST_MAIN(TestServerUpkeep)
#include "test_serverupkeep.moc"
