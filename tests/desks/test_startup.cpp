#include "deskfixture.h"
#include "earlystart.h"

#include "handover.h"
#include "manager.h"
#include "settings.h"
#include "suite.h"
#include "sysdb.h"
#include "clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <sodium.h>

using namespace his;
using namespace his::desk;
using Start = MDIForm1::Start;

namespace {

// What a working desk hands the setup desk beside the user's number, taken
// from the program it would have started.
QString handedOverProof(const DeskConfig& desk)
{
    test::LaunchRecorder launches;
    MDIForm1 frame(desk);
    test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
    if (frame.load({}) != Start::HandedOver || launches.launched().size() != 1)
        return {};
    return launches.launched().constFirst().environment.value(QString::fromLatin1(handover::TokenVariable));
}

// A proof as someone who knows only a secret would make it: the user, an
// expiry, a nonce, signed with a key hashed from the secret.
QString signedWith(const QByteArray& secret, qint32 user, const QDateTime& now)
{
    unsigned char nonce[16];
    randombytes_buf(nonce, sizeof nonce);
    const QByteArray nonceHex = QByteArray(reinterpret_cast<const char*>(nonce), sizeof nonce).toHex();
    const qint64 expiry = now.toSecsSinceEpoch() + 30;
    const QByteArray message =
        "setupdesk|" + QByteArray::number(user) + '|' + QByteArray::number(expiry) + '|' + nonceHex;
    unsigned char key[crypto_auth_hmacsha256_KEYBYTES];
    crypto_generichash(key, sizeof key, reinterpret_cast<const unsigned char*>(secret.constData()),
                       static_cast<unsigned long long>(secret.size()), nullptr, 0);
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()), key);
    const QByteArray sig = QByteArray(reinterpret_cast<const char*>(mac), sizeof mac).toHex();
    return QStringLiteral("v1.%1.%2.%3").arg(expiry).arg(QString::fromLatin1(nonceHex), QString::fromLatin1(sig));
}

Start startSetupDesk(const QString& proof, qint32 user)
{
    qputenv(handover::TokenVariable, proof.toLatin1());
    MDIForm1 frame(setupdesk());
    const Start result = frame.load({QString::number(user)});
    qunsetenv(handover::TokenVariable);
    test::endDesk();
    return result;
}

}  // namespace

class TestStartup : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        test::finishModals();
        test::endDesk();
    }

    void aSetUpDataFileShowsTheMenu_data()
    {
        QTest::addColumn<QVariant>("flag");
        QTest::newRow("1") << QVariant(1);
        QTest::newRow("any other value") << QVariant(7);
        QTest::newRow("Null") << QVariant();
    }
    void aSetUpDataFileShowsTheMenu()
    {
        QFETCH(QVariant, flag);
        test::ProgramFolder home;
        test::setSetupFlag(home, flag);
        test::MessageRecorder messages;
        test::LaunchRecorder launches;
        MDIForm1 frame(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::Running);
        QVERIFY(frame.manager());
        QCOMPARE(state().YH, 1);
        QCOMPARE(frame.panelText(1), QStringLiteral("当前会计年度为2000年1月1日"));
        QCOMPARE(frame.panelText(2), home.dataLocation());
        QCOMPARE(frame.panelText(3), QStringLiteral("超级用户"));
        QVERIFY(frame.panelText(4).contains(QStringLiteral("年")));
        QVERIFY(launches.launched().isEmpty());
        QVERIFY(messages.shown().isEmpty());
    }

    void anUnfinishedSetupHandsOverToTheSetupDesk()
    {
        test::ProgramFolder home;
        test::LaunchRecorder launches;
        MDIForm1 frame(stockdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::HandedOver);
        QVERIFY(!frame.manager());
        QVERIFY(!state().hasDatabase());
        QCOMPARE(launches.launched().size(), 1);
        const process::Launch& l = launches.launched().constFirst();
        QVERIFY(l.program.endsWith(QLatin1String("/setupdesk")));
        QCOMPARE(l.arguments, QStringList{QStringLiteral("1")});
        // The proof handed beside the number opens the setup desk for that user.
        const QString proof = l.environment.value(QString::fromLatin1(handover::TokenVariable));
        QVERIFY(!proof.isEmpty());
        QVERIFY(handover::accept(*home.open(), 1, proof, his::clock::now()));
    }

    void aSecondInstanceIsRefused()
    {
        test::ProgramFolder home;
        test::setSetupFlag(home, 1);
        MDIForm1 first(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(first.load({}), Start::Running);
        test::MessageRecorder messages;
        {
            MDIForm1 second(clinicdesk());
            QCOMPARE(second.load({}), Start::SecondInstance);
        }
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("该程序已经运行！")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("提示"));
        // The running instance is not disturbed.
        QVERIFY(state().hasDatabase());
        QCOMPARE(first.panelText(3), QStringLiteral("超级用户"));
    }

    // The instance lock as another program meets it: held while the desk
    // runs, by the desk alone (a program it starts does not carry it), and
    // free once the desk has ended; a file left behind stops nobody.
    void theInstanceLockIsTheRunningDesksAlone()
    {
        test::ProgramFolder home;
        test::setSetupFlag(home, 1);
        const QString file = QDir(settings::runtimeFolder()).filePath(QStringLiteral("clinicdesk.lock"));
        {
            QFile left(file);  // as a desk that was killed leaves it
            QVERIFY(left.open(QIODevice::WriteOnly));
            left.write("4242\nclinicdesk\n");
        }
        // Whether a program other than this one can take the lock now.
        auto freeForAnother = [&file] {
            return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-x"), file,
                                                              QStringLiteral("true")}) == 0;
        };
        QVERIFY(freeForAnother());
        QProcess started;
        {
            MDIForm1 desk(clinicdesk());
            test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
            QCOMPARE(desk.load({}), Start::Running);
            QVERIFY(!freeForAnother());
            started.start(QStringLiteral("sleep"), {QStringLiteral("30")});
            QVERIFY(started.waitForStarted());
            test::endDesk();
        }
        QVERIFY2(freeForAnother(), "the program the desk started still holds its lock");
        started.kill();
        started.waitForFinished();
    }

    // The desk program opens its database while it makes its windows; the
    // frame takes the open over at its step, and a refusal reads as before.
    void anEarlyOpenIsTakenOverByTheFrame_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::newRow("data file there") << true;
        QTest::newRow("data file removed") << false;
    }
    void anEarlyOpenIsTakenOverByTheFrame()
    {
        QFETCH(bool, fileThere);
        // On a test server the database there is a server database.
        test::ProgramFolder home(fileThere ? test::ProgramFolder::DataFile::Recorded
                                           : test::ProgramFolder::DataFile::RecordedFile);
        test::setSetupFlag(home, 1);
        if (!fileThere)
            QFile::remove(home.dataFilePath());
        test::MessageRecorder messages;
        EarlyStart early(clinicdesk());
        MDIForm1 frame(clinicdesk());
        if (fileThere)
            test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        const Start result = frame.load({}, &early);
        if (!fileThere) {
            QCOMPARE(result, Start::OpenFailed);
            QVERIFY(!state().hasDatabase());
            QCOMPARE(messages.texts(),
                     QStringList{QStringLiteral("当前数据库 %1 不存在！").arg(home.dataFilePath())});
            QCOMPARE(messages.shown().constFirst().title, QStringLiteral("打开数据库"));
            return;
        }
        QCOMPARE(result, Start::Running);
        QVERIFY(messages.shown().isEmpty());
        QVERIFY(state().hasDatabase());
        QCOMPARE(frame.panelText(2), home.dataLocation());
        QCOMPARE(frame.panelText(3), QStringLiteral("超级用户"));
        if (!test::onServer())
            QVERIFY(FileUseLock::inUse(home.dataFilePath()));
        QVERIFY(!early.takeOpened());  // taken once
    }

    void aSecondInstanceOpensNothingEarly()
    {
        test::ProgramFolder home(test::ProgramFolder::DataFile::RecordedFile);
        test::setSetupFlag(home, 1);
        MDIForm1 first(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(first.load({}), Start::Running);
        test::MessageRecorder messages;
        {
            EarlyStart early(clinicdesk());
            QVERIFY(!early.stillOpening());
            QVERIFY(!early.takeOpened());
            MDIForm1 second(clinicdesk());
            QCOMPARE(second.load({}, &early), Start::SecondInstance);
        }
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("该程序已经运行！")});
        QVERIFY(state().hasDatabase());
        QCOMPARE(first.panelText(3), QStringLiteral("超级用户"));
    }

    // A desk that ends before its frame took the open over (a setting it
    // cannot read) closes what was opened, and lets go of the data file.
    void anEarlyOpenNeverTakenIsClosed()
    {
        test::ProgramFolder home(test::ProgramFolder::DataFile::RecordedFile);
        {
            EarlyStart early(clinicdesk());
            std::optional<DatabaseOpener::Outcome> opened = early.takeOpened();
            QVERIFY(!early.stillOpening());
            QVERIFY(opened && opened->open.database && opened->error.isEmpty());
            QVERIFY(FileUseLock::inUse(home.dataFilePath()));
        }
        QVERIFY(!FileUseLock::inUse(home.dataFilePath()));
        {
            EarlyStart early(clinicdesk());
        }
        QVERIFY(!FileUseLock::inUse(home.dataFilePath()));
        // Nor is the instance lock kept.
        EarlyStart again(clinicdesk());
        QVERIFY(again.takeLock()->held());
    }

    void otherDeskProgramsRunSideBySide()
    {
        test::ProgramFolder home;
        test::setSetupFlag(home, 1);
        MDIForm1 clinic(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(clinic.load({}), Start::Running);
        // A second desk program in the same process would share the module
        // state; only the instance rule is looked at here.
        QLockFile other(QDir(settings::runtimeFolder()).filePath(QStringLiteral("stockdesk.lock")));
        QVERIFY(other.tryLock(0));
    }

    void aDataFileThatCannotBeOpenedEndsTheDesk_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("data file removed") << false;
        if (test::onServer())
            QTest::newRow("server database missing") << true;
    }
    void aDataFileThatCannotBeOpenedEndsTheDesk()
    {
        QFETCH(bool, server);
        test::ProgramFolder home(test::ProgramFolder::DataFile::RecordedFile);
        QFile::remove(home.dataFilePath());
        if (server) {
            QUrl missing(test::testServer());
            missing.setPath(QStringLiteral("/his_no_such_database"));
            sysdb::SetDBPath(missing.toString());
        }
        test::MessageRecorder messages;
        MDIForm1 frame(clinicdesk());
        QCOMPARE(frame.load({}), Start::OpenFailed);
        QVERIFY(!state().hasDatabase());
        QCOMPARE(messages.shown().size(), 1);  // the opener's own report
        QVERIFY(!QFile::exists(home.dataFilePath()));
    }

    // The server engine is a library of the program folder: without it a
    // desk on a server database cannot open it, and the opener says why.
    void aServerDatabaseWithoutItsEngineEndsTheDesk()
    {
        test::ProgramFolder home(test::ProgramFolder::DataFile::RecordedFile);
        const QString address = QStringLiteral("postgresql://his_desk@127.0.0.1:1/his_no_engine");
        sysdb::SetDBPath(address);
        QTemporaryDir empty;
        const QByteArray modules = qgetenv("HIS_MODULE_PATH");
        qputenv("HIS_MODULE_PATH", empty.path().toLocal8Bit());
        test::MessageRecorder messages;
        MDIForm1 frame(clinicdesk());
        const Start result = frame.load({});
        qputenv("HIS_MODULE_PATH", modules);
        QCOMPARE(result, Start::OpenFailed);
        QVERIFY(!state().hasDatabase());
        QCOMPARE(messages.shown().size(), 1);
        const QString text = messages.texts().constFirst();
        QVERIFY2(text.startsWith(QStringLiteral("不能打开数据库 %1：找不到数据库服务器的程序库").arg(address)),
                 qPrintable(text));
        QVERIFY2(text.contains(empty.path() + QStringLiteral("/libhis_dbserver.so")), qPrintable(text));
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("打开数据库"));
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
    }

    void aFreshInstallMakesItsDataFile()
    {
        test::ProgramFolder home(test::ProgramFolder::DataFile::NotRecorded);
        test::LaunchRecorder launches;
        MDIForm1 frame(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::HandedOver);
        QVERIFY(QFile::exists(home.dataFilePath()));
        QCOMPARE(sysdb::GetDBPath(), home.dataFilePath());
    }

    void theOpenDataFileIsMarkedInUse()
    {
        test::ProgramFolder home(test::ProgramFolder::DataFile::RecordedFile);
        test::setSetupFlag(home, 1);
        MDIForm1 frame(admindesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::Running);
        QVERIFY(FileUseLock::inUse(home.dataFilePath()));
        frame.close();
        QVERIFY(!state().hasDatabase());
        QVERIFY(!FileUseLock::inUse(home.dataFilePath()));
    }

    void aCancelledSignInEndsTheDesk()
    {
        test::ProgramFolder home(test::ProgramFolder::DataFile::RecordedFile);
        test::LaunchRecorder launches;
        MDIForm1 frame(warddesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString());
        QCOMPARE(frame.load({}), Start::NoUser);
        QVERIFY(!state().hasDatabase());
        QVERIFY(launches.launched().isEmpty());
        QVERIFY(!FileUseLock::inUse(home.dataFilePath()));
    }

    void setupDeskUser_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("provedUser");  // 0: no proof
        QTest::addColumn<bool>("starts");
        QTest::newRow("number with proof") << QStringList{"5"} << 5 << true;
        QTest::newRow("number without proof") << QStringList{"5"} << 0 << false;
        QTest::newRow("proof for another user") << QStringList{"6"} << 5 << false;
        QTest::newRow("abc") << QStringList{"abc"} << 5 << false;
        QTest::newRow("empty") << QStringList{} << 5 << false;
    }
    void setupDeskUser()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, provedUser);
        QFETCH(bool, starts);
        test::ProgramFolder home;
        test::MessageRecorder messages;
        if (provedUser)
            qputenv(handover::TokenVariable, handover::issue(*home.open(), provedUser, his::clock::now()).toLatin1());
        else
            qunsetenv(handover::TokenVariable);
        MDIForm1 frame(setupdesk());
        QCOMPARE(frame.load(arguments), starts ? Start::Running : Start::NoUser);
        QVERIFY(messages.shown().isEmpty());  // it ends silently
        if (starts) {
            QCOMPARE(state().YH, provedUser);
            QVERIFY(frame.manager());
            QCOMPARE(frame.panelText(3), QString());  // no user 5 in the data file
        }
        qunsetenv(handover::TokenVariable);
    }

    // The setup desk's hand-over checked beside the open, as its start
    // checks it: accepted for the user it was issued for, and then not
    // checked again by the frame (the proof is used up: a second check would
    // refuse it); refused silently otherwise; used up either way.
    void aHandOverIsCheckedBesideTheOpen_data()
    {
        QTest::addColumn<int>("user");        // on the command line
        QTest::addColumn<int>("provedUser");  // 0: no proof
        QTest::addColumn<bool>("starts");
        QTest::newRow("its user's proof") << 5 << 5 << true;
        QTest::newRow("another user's proof") << 6 << 5 << false;
        QTest::newRow("no proof") << 5 << 0 << false;
    }
    void aHandOverIsCheckedBesideTheOpen()
    {
        QFETCH(int, user);
        QFETCH(int, provedUser);
        QFETCH(bool, starts);
        test::ProgramFolder home;
        test::MessageRecorder messages;
        const QString proof = provedUser ? handover::issue(*home.open(), provedUser, his::clock::now()) : QString();
        qputenv(handover::TokenVariable, proof.toLatin1());
        {
            EarlyStart early(setupdesk());
            early.checkHandOver(user, proof);
            MDIForm1 frame(setupdesk());
            QCOMPARE(frame.load({QString::number(user)}, &early), starts ? Start::Running : Start::NoUser);
            QVERIFY(messages.shown().isEmpty());
            QVERIFY(!qEnvironmentVariableIsSet(handover::TokenVariable));
            QCOMPARE(early.handOverChecked(user, proof), std::optional<bool>(starts));
            QCOMPARE(early.handOverChecked(user + 1, proof), std::nullopt);
            if (starts) {
                QCOMPARE(state().YH, user);
                QVERIFY(frame.manager());
            }
            test::endDesk();
        }
        if (provedUser)
            QCOMPARE(startSetupDesk(proof, provedUser), Start::NoUser);
    }

    // Only a proof that a signed-in desk wrote into the data file a moment ago
    // opens the setup desk, once, for its user; nothing the starting process
    // knows or sets beside the data file makes one.
    void aForgedHandOverIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("made from the database password") << "password";
        QTest::newRow("for another user") << "other user";
        QTest::newRow("used, fresh runtime folder") << "used";
        QTest::newRow("expired") << "expired";
        QTest::newRow("signed with the verifier's own secret") << "own secret";
    }
    void aForgedHandOverIsRefused()
    {
        QFETCH(QString, how);
        test::ProgramFolder home;
        QVERIFY(sodium_init() >= 0);
        const QDateTime start = his::clock::now();
        test::FakeClock clock(start);
        QString proof;
        qint32 user = 1;
        if (how == QLatin1String("password")) {
            proof = signedWith("handover:" + settings::databasePassword().toUtf8(), 1, start);
        } else if (how == QLatin1String("other user")) {
            proof = handedOverProof(clinicdesk());
            user = 2;
        } else if (how == QLatin1String("used")) {
            proof = handedOverProof(warddesk());
            QCOMPARE(startSetupDesk(proof, 1), Start::Running);
            QTemporaryDir fresh;
            qputenv("HIS_RUNTIME_DIR", fresh.path().toLocal8Bit());
            const Start again = startSetupDesk(proof, 1);
            qputenv("HIS_RUNTIME_DIR", home.file(QStringLiteral("run")).toLocal8Bit());
            QCOMPARE(again, Start::NoUser);
            return;
        } else if (how == QLatin1String("expired")) {
            proof = handedOverProof(stockdesk());
            clock.set(start.addSecs(61));
        } else if (how == QLatin1String("own secret")) {
            qputenv("HIS_HANDOVER_SECRET", "chosen by whoever starts the setup desk");
            proof = signedWith("chosen by whoever starts the setup desk", 1, start);
        }
        QVERIFY(!proof.isEmpty());
        test::MessageRecorder messages;
        const Start result = startSetupDesk(proof, user);
        qunsetenv("HIS_HANDOVER_SECRET");
        QCOMPARE(result, Start::NoUser);
        QVERIFY(messages.shown().isEmpty());
    }

    void aHandedOverProofOpensTheSetupDeskForItsUser()
    {
        test::ProgramFolder home;
        const QString proof = handedOverProof(admindesk());
        QCOMPARE(startSetupDesk(proof, 1), Start::Running);
    }

    // Another desk or datadesk may make another file current meanwhile: the
    // running desk still works on, shows and backs up the file it opened.
    void theStatusBarAndTheBackupNameTheFileTheDeskOpened()
    {
        test::ProgramFolder home;
        test::setSetupFlag(home, 1);
        const QString other = home.file(QStringLiteral("其他.yy"));
        test::ProgramFolder::makeDataFile(other);
        MDIForm1 frame(admindesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::Running);
        frame.show();
        state().database().insert(QStringLiteral("M_KSXXB"), {{QStringLiteral("PYM"), QStringLiteral("NK")},
                                                              {QStringLiteral("KSMC"), QStringLiteral("内科")}});
        sysdb::SetDBPath(other);

        frame.ShowZTL();
        QCOMPARE(frame.panelText(2), home.dataLocation());

        const QString target = home.file(QStringLiteral("备份.yy"));
        test::FileAnswers files;
        files.answer(target);
        test::MessageRecorder messages;
        auto* backup = frame.manager()->button(QStringLiteral("Picture14"));
        QTest::mouseClick(backup, Qt::LeftButton, {}, backup->rect().center());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("数据库备份成功！")});
        QCOMPARE(frame.panelText(2), home.dataLocation());
        auto copy = db::Database::open(target, settings::databasePassword());
        QCOMPARE(copy->scalar(QStringLiteral("SELECT KSMC FROM M_KSXXB")).toString(), QStringLiteral("内科"));
    }

    // A 日结 or 月结 at another desk moves the period: this desk's status bar
    // shows the period in force when the desk becomes active again, and
    // within a few seconds while it stays active, without any button.
    void theStatusBarShowsThePeriodInForce()
    {
        test::ProgramFolder home;
        test::setSetupFlag(home, 1);
        MDIForm1 frame(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::Running);
        frame.show();
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        auto other = home.open();
        const QString before = frame.panelText(1);

        // Another window takes the activation; the period moves meanwhile.
        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        other->execute(QStringLiteral("UPDATE sys_NYB SET NF = 2031, YF = 7, RF = 12"));
        QApplication::setActiveWindow(&frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QCOMPARE(frame.panelText(1), QStringLiteral("当前会计年度为2031年7月12日"));
        QVERIFY(before != frame.panelText(1));

        // While the desk stays active.
        other->execute(QStringLiteral("UPDATE sys_NYB SET NF = 2031, YF = 8, RF = 1"));
        QTRY_COMPARE_WITH_TIMEOUT(frame.panelText(1), QStringLiteral("当前会计年度为2031年8月1日"), 8000);
    }

    // Without its period row a data file would stamp period 0 on what is
    // written: the desk stops with the database error instead.
    void aDataFileWithoutItsPeriodRowStops()
    {
        test::ProgramFolder home;
        test::setSetupFlag(home, 1);
        home.open()->execute(QStringLiteral("DELETE FROM sys_NYB"));
        test::MessageRecorder messages;
        MDIForm1 frame(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(frame.load({}), Start::OpenFailed);
        QVERIFY(!frame.manager());
        QVERIFY(!state().hasDatabase());
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY2(messages.texts().constFirst().contains(QStringLiteral("sys_NYB")), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
    }

    // Without the setup desk beside it the hand-over cannot start: the desk
    // says so before it ends.
    void aFailedHandOverSaysWhy()
    {
        test::ProgramFolder home;
        process::setStarter([](const process::Launch&) { return false; });
        test::MessageRecorder messages;
        MDIForm1 frame(clinicdesk());
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        const Start result = frame.load({});
        process::setStarter({});
        QCOMPARE(result, Start::HandedOver);
        QCOMPARE(messages.shown().size(), 1);
        QVERIFY2(messages.texts().constFirst().contains(QStringLiteral("setupdesk")), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        QVERIFY(!state().hasDatabase());
    }

    void aProofIsUsedOnlyOnce()
    {
        test::ProgramFolder home;
        const QByteArray proof = handover::issue(*home.open(), 1, his::clock::now()).toLatin1();
        {
            qputenv(handover::TokenVariable, proof);
            MDIForm1 frame(setupdesk());
            QCOMPARE(frame.load({QStringLiteral("1")}), Start::Running);
        }
        test::endDesk();
        qputenv(handover::TokenVariable, proof);
        MDIForm1 again(setupdesk());
        QCOMPARE(again.load({QStringLiteral("1")}), Start::NoUser);
        qunsetenv(handover::TokenVariable);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
