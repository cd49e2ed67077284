// The upkeep operations on a server database that choose, make and check
// one: the address typed in the small dialog beside the file dialog, the
// choice, a new server database and the upgrade's version check.
#include "driver.h"
#include "serveraddress.h"
#include "serverupkeepsupport.h"
#include "suite.h"
#include "sysdb.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

class TestServerUpkeep : public his::test::Suite {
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
    test::onModal([&](QWidget* w) {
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
        test::openAsOwner(address)->execute(QStringLiteral("CREATE TABLE other_program (a BIGINT)"));
    }
    // Other suites share the test server: count only the chosen database's
    // connections.
    const QString chosenName = QUrl(address).path().mid(1);
    const auto connectionsToChosen = [&] {
        return admin()->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ?"),
                               {chosenName}).toLongLong();
    };
    const qint64 connectionsBefore = connectionsToChosen();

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
    // A closed connection leaves the server's list when its backend has ended,
    // which a loaded server may take a while to do.
    QTRY_VERIFY_WITH_TIMEOUT(connectionsToChosen() <= connectionsBefore, 30000);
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
// "existing" (with tables; answer as given), "held" (with tables, a desk on
// it), "owner refused" (no database, the owner's password wrong). A refusal
// says why below its sentence ("%address": the database's address); the
// server's own text below that is not compared.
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
    QTest::newRow("existing, Yes, a desk holds it")
        << "held" << true << QStringList{kExists, failed + "\n数据库 %address 正在被使用或不能访问。"} << false;
    QTest::newRow("the owner cannot sign in")
        << "owner refused" << false
        << QStringList{failed + "\n数据库所有者 " + settings::databaseOwner() + " 不能登录数据库 %address，或没有所需的权限。"
                       "请检查数据库所有者的设置（HIS_DB_OWNER、HIS_DB_OWNER_PASSWORD，或 his.ini 的 database/owner、"
                       "database/owner_password）。"}
        << false;
}

void TestServerUpkeep::newServerDatabase()
{
    NEEDS_SERVER();
    QFETCH(QString, target);
    QFETCH(bool, yes);
    QFETCH(QStringList, messages);
    QFETCH(bool, made);
    const QString failed = QStringLiteral("数据库建立失败！");
    test::ProgramFolder home;
    const QString before = test::recordedPath();
    NewDatabaseName fresh;
    const QString address = fresh.address();
    std::unique_ptr<db::Database> desk;
    if (target != QLatin1String("new") && target != QLatin1String("owner refused"))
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
    const QByteArray ownerPassword = qgetenv("HIS_DB_OWNER_PASSWORD");
    if (target == QLatin1String("owner refused"))
        qputenv("HIS_DB_OWNER_PASSWORD", "not-the-owners-password");
    for (QString& m : messages)
        m.replace(QLatin1String("%address"), address);

    test::MessageRecorder recorder;
    if (target == QLatin1String("existing") || target == QLatin1String("held"))
        recorder.answerNext(yes ? ui::Answer::Yes : ui::Answer::No);
    FileAnswers files;
    files.answer(address);
    test::dataKeeper()->ShowXJSJK();
    desk.reset();
    qputenv("HIS_DB_OWNER_PASSWORD", ownerPassword);

    QStringList shown = recorder.texts();
    for (QString& m : shown) {
        if (m.startsWith(failed))
            m = m.section(QLatin1Char('\n'), 0, 1);
    }
    QCOMPARE(shown, messages);
    if (!made && shown.constLast().startsWith(failed)) {
        QCOMPARE(recorder.shown().constLast().icon, ui::Icon::Error);
        QCOMPARE(admin()->exists(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {fresh.name}),
                 target != QLatin1String("owner refused"));
    }
    QVERIFY(files.asked.constFirst().allowServer);
    QCOMPARE(test::recordedPath(), made ? address : before);
    if (target == QLatin1String("owner refused"))
        return;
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
            test::executeAsOwner(*db, QStringLiteral("DROP TABLE sys_volume"));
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
