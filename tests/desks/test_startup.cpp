#include "deskfixture.h"

#include "handover.h"
#include "manager.h"
#include "settings.h"
#include "sysdb.h"
#include "clock.h"

#include <QFile>

using namespace his;
using namespace his::desk;
using Start = MDIForm1::Start;

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { test::endDesk(); }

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
        QCOMPARE(frame.panelText(2), home.dataFilePath());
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
        // The proof handed beside the number opens the setup desk for that user only.
        const QString proof = l.environment.value(QString::fromLatin1(handover::TokenVariable));
        QVERIFY(!proof.isEmpty());
        QVERIFY(!handover::accept(2, proof, his::clock::now()));
        QVERIFY(handover::accept(1, proof, his::clock::now()));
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

    void aDataFileThatCannotBeOpenedEndsTheDesk()
    {
        test::ProgramFolder home;
        QFile::remove(home.dataFilePath());
        test::MessageRecorder messages;
        MDIForm1 frame(clinicdesk());
        QCOMPARE(frame.load({}), Start::OpenFailed);
        QVERIFY(!state().hasDatabase());
        QCOMPARE(messages.shown().size(), 1);  // the opener's own report
        QVERIFY(!QFile::exists(home.dataFilePath()));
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
        test::ProgramFolder home;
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
        test::ProgramFolder home;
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
            qputenv(handover::TokenVariable, handover::issue(provedUser, his::clock::now()).toLatin1());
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

    void aProofIsUsedOnlyOnce()
    {
        test::ProgramFolder home;
        const QByteArray proof = handover::issue(1, his::clock::now()).toLatin1();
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
