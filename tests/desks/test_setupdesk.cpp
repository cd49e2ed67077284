/*
 * Drives the dialog that sets the opening period, and the end of setup, against a test data file.
 * Most cases build a SetupDesk, which puts an open database into the shared state(), and then run
 * the dialog modally. Since exec() blocks, the code that plays the user is handed over beforehand,
 * through test::onModal or as the second argument of test::inModal. The outcome is then read back
 * by SQL, with sys_CSKJQ holding the opening period and sys_NYB the current one. The last case
 * carries one data file from the setup desk over to the clinic desk.
 */
#include "deskfixture.h"

#include "clock.h"
#include "driver.h"
#include "handover.h"
#include "manager.h"
#include "qdkskjq.h"
#include "suite.h"

#include <QToolButton>

using namespace his;
using namespace his::desk;

namespace {

// One case's data file, installed in state() for as long as the object lives. The destructor body
// runs before the member home is destroyed, so endDesk() still finds the folder in place.
struct SetupDesk {
    test::ProgramFolder home;
    SetupDesk()
    {
        state().data.database = home.open();
        state().YH = 1;
    }
    ~SetupDesk() { test::endDesk(); }
    // Reads the first row only, with its columns as ints in the order selected. A query without
    // rows gives an empty list, which then fails the comparison with the expected numbers.
    QList<int> row(const QString& sql) const
    {
        db::Query q = state().database().query(sql);
        QList<int> out;
        if (q.next()) {
            for (int i = 0; i < q.columnCount(); ++i)
                out << int(q.value(i).toLongLong());
        }
        return out;
    }
    QList<int> opening() const { return row(QStringLiteral("SELECT CSNF, CSYF FROM sys_CSKJQ")); }
    QList<int> current() const { return row(QStringLiteral("SELECT NF, YF, RF FROM sys_NYB")); }
};

QString boxText(QWidget* w, const char* name)
{
    // The name must belong to a QLineEdit below w, because the result of findChild is used without
    // a null check.
    return w->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

void setPeriod(QWidget* w, int year, int month)
{
    // Modal handlers receive a plain QWidget*. The cast is unchecked, so w has to be the period
    // dialog.
    auto* dialog = static_cast<qdkskjq*>(w);
    dialog->yearSpinner()->setValue(year);
    dialog->monthSpinner()->setValue(month);
}

}  // namespace

class TestSetupDesk : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void aFreshDataFileShowsThePresentMonth()
    {
        SetupDesk desk;
        // The clock is set before the window is built, because the window's texts are read
        // straight after construction. March must show as "3", without a leading zero.
        test::FakeClock clock(QDateTime(QDate(2004, 3, 9), QTime(10, 0)));
        qdkskjq window(nullptr);
        QCOMPARE(boxText(&window, "Text1"), QStringLiteral("2004"));
        QCOMPARE(boxText(&window, "Text2"), QStringLiteral("3"));
    }

    void okWritesBothPeriodsAndStartsAtDayOne()
    {
        SetupDesk desk;
        qdkskjq window(nullptr);
        // The handler is registered before exec(), which does not return until the window closes.
        test::onModal([](QWidget* w) {
            setPeriod(w, 2003, 12);
            QTest::keyClick(w, Qt::Key_Return);  // 确定(S) is the default button
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(desk.opening(), (QList<int>{2003, 12}));
        QCOMPARE(desk.current(), (QList<int>{2003, 12, 1}));

        // Days closed in between are undone by the next 确定.
        state().database().execute(QStringLiteral("UPDATE sys_NYB SET RF = -7"));
        // A second window is built over the saved period, so it must show 2003 and 12 from the
        // data file and not the present month.
        qdkskjq again(nullptr);
        QCOMPARE(boxText(&again, "Text1"), QStringLiteral("2003"));
        QCOMPARE(boxText(&again, "Text2"), QStringLiteral("12"));
        // save() is called directly here instead of through the Return key. It must bring RF back
        // from -7 to 1 as well as write the new year and month.
        test::inModal([&] { again.exec(); }, [](QWidget* w) {
            setPeriod(w, 2004, 1);
            static_cast<qdkskjq*>(w)->save();
        });
        QCOMPARE(desk.opening(), (QList<int>{2004, 1}));
        QCOMPARE(desk.current(), (QList<int>{2004, 1, 1}));
    }

    void cancelWritesNothing()
    {
        SetupDesk desk;
        const QList<int> before = desk.current();
        qdkskjq window(nullptr);
        test::onModal([](QWidget* w) {
            // The spinners are moved first, so that a write on Escape would show up as 2010 and 6.
            setPeriod(w, 2010, 6);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(desk.opening(), (QList<int>{0, 1}));
        QCOMPARE(desk.current(), before);
    }

    void theSpinnersKeepTheirBounds_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("clicksUp");
        QTest::addColumn<QString>("yearText");
        QTest::addColumn<QString>("monthText");
        // Both spinners start at the top of their ranges, so three clicks up must leave 2500 and
        // 12. The next row does the same at the bottom, and the last moves freely: 2004 + 2 = 2006
        // and 5 + 2 = 7.
        QTest::newRow("upper ends") << 2500 << 12 << 3 << "2500" << "12";
        QTest::newRow("lower ends") << 2000 << 1 << -3 << "2000" << "1";
        QTest::newRow("inside") << 2004 << 5 << 2 << "2006" << "7";
    }
    void theSpinnersKeepTheirBounds()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, clicksUp);
        QFETCH(QString, yearText);
        QFETCH(QString, monthText);
        SetupDesk desk;
        qdkskjq window(nullptr);
        setPeriod(&window, year, month);
        for (auto* spinner : {window.findChild<ui::UpDown*>(QStringLiteral("UpDown1")),
                              window.findChild<ui::UpDown*>(QStringLiteral("UpDown2"))}) {
            // The sign of clicksUp picks the arrow and its absolute value the number of clicks,
            // the same for both spinners.
            auto* arrow = spinner->findChild<QToolButton*>(clicksUp > 0 ? QStringLiteral("up") : QStringLiteral("down"));
            for (int i = 0; i < std::abs(clicksUp); ++i)
                arrow->click();
        }
        QCOMPARE(boxText(&window, "Text1"), yearText);
        QCOMPARE(boxText(&window, "Text2"), monthText);
        QVERIFY(window.findChild<QLineEdit*>(QStringLiteral("Text1"))->isReadOnly());
        // Values set in code are held to the bounds too: 1999 becomes 2000 and month 13 becomes
        // 12, without wrapping round to 1.
        window.yearSpinner()->setValue(1999);
        QCOMPARE(window.yearSpinner()->value(), 2000);
        window.monthSpinner()->setValue(13);
        QCOMPARE(window.monthSpinner()->value(), 12);
    }

    void theOpeningPeriodIsSetFromTheKeyboard()
    {
        SetupDesk desk;
        qdkskjq window(nullptr);
        test::onModal([](QWidget* w) {
            setPeriod(w, 2003, 5);
            auto* year = w->findChild<ui::UpDown*>(QStringLiteral("UpDown1"));
            auto* month = w->findChild<ui::UpDown*>(QStringLiteral("UpDown2"));
            // The keys below rely on the year spinner having the focus first and on Tab leading to
            // the month. Two presses up make 2003 into 2005, and one down makes 5 into 4.
            QCOMPARE(w->focusWidget(), static_cast<QWidget*>(year));
            QTest::keyClick(year, Qt::Key_Up);
            QTest::keyClick(year, Qt::Key_Up);
            QTest::keyClick(year, Qt::Key_Tab);
            QCOMPARE(w->focusWidget(), static_cast<QWidget*>(month));
            QTest::keyClick(month, Qt::Key_Down);
            QCOMPARE(boxText(w, "Text1"), QStringLiteral("2005"));
            QCOMPARE(boxText(w, "Text2"), QStringLiteral("4"));
            QTest::keyClick(month, Qt::Key_Return);  // 确定(S) is the default button
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(desk.opening(), (QList<int>{2005, 4}));
    }

    void aFailedWriteChangesNeitherPeriod()
    {
        SetupDesk desk;
        // Only updates of sys_NYB are refused. That sys_CSKJQ also keeps its old values shows that
        // the two writes stand or fall together.
        test::refuseWrites(state().database(), "refuse", "BEFORE", "UPDATE", "sys_NYB", "period locked");
        test::MessageRecorder messages;
        qdkskjq window(nullptr);
        bool stayed = false;
        test::inModal([&] { window.exec(); }, [&](QWidget* w) {
            setPeriod(w, 2003, 12);
            static_cast<qdkskjq*>(w)->save();
            stayed = w->isVisible();
            // The failed save leaves the dialog open, so the handler has to close it for exec() to
            // return.
            static_cast<QDialog*>(w)->reject();
        });
        QVERIFY(stayed);
        QCOMPARE(messages.texts(), QStringList{test::databaseFailed(QStringLiteral("period locked"))});
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("错误"));
        QCOMPARE(desk.opening(), (QList<int>{0, 1}));
        QCOMPARE(desk.current(), (QList<int>{2000, 1, 1}));
    }

    // Another setup desk ends setup, and a working desk closes a day, while
    // this desk's 初始化会计期 stands open: Enter says so and closes the
    // window, and the period stays as the working desk left it.
    void theOpeningPeriodIsRefusedOnceSetupHasEndedElsewhere()
    {
        SetupDesk desk;
        test::MessageRecorder messages;
        // The window is built before setup ends elsewhere, so what it read at construction is out
        // of date. The refusal must come from a check made when the user saves.
        qdkskjq window(nullptr);
        {
            auto other = desk.home.open();
            other->execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = 2003, CSYF = 5"));
            other->execute(QStringLiteral("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = 1"));
            other->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
            other->execute(QStringLiteral("UPDATE sys_NYB SET RF = 2"));
        }
        test::onModal([](QWidget* w) {
            setPeriod(w, 2004, 1);
            QTest::keyClick(w, Qt::Key_Return);
        });
        // The handler does not close the window itself, so this result comes from the refusal.
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("该数据库已经结束初始化，不能再进行此操作！")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(desk.opening(), (QList<int>{2003, 5}));
        // Day 2 is kept. A save would have put it back to 1, as the earlier case shows.
        QCOMPARE(desk.current(), (QList<int>{2003, 5, 2}));
        // The refusal must not leave a transaction open on the shared database.
        QCOMPARE(state().database().transactionDepth(), 0);
    }

    void endOfSetupIsRefusedUntilTheOpeningPeriodIsSet()
    {
        SetupDesk desk;
        test::MessageRecorder messages;
        // The data file is fresh, with no opening period written, and that alone must stop the end
        // of setup. The flag in sys_volume stays 0.
        QVERIFY(!endSetup(nullptr));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("请确定开始会计期再进行此操作！")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(desk.row(QStringLiteral("SELECT SFJSCSH FROM sys_volume")), QList<int>{0});
    }

    void endingSetupLetsAWorkingDeskShowItsMenu()
    {
        test::ProgramFolder home;
        test::MessageRecorder messages;
        {
            // The token goes into the environment before load() runs, and is issued for the same
            // number that load() gets as its argument.
            qputenv(handover::TokenVariable, handover::issue(*home.open(), 1, his::clock::now()).toLatin1());
            MDIForm1 setup(setupdesk());
            QCOMPARE(setup.load({QStringLiteral("1")}), MDIForm1::Start::Running);
            setup.show();
            // The period is written straight to the table, since ending setup is refused without
            // one.
            state().database().execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = 2004, CSYF = 3"));
            auto* end = setup.manager()->button(QStringLiteral("Image4"));
            QTest::mouseClick(end, Qt::LeftButton, {}, end->rect().center());
            QVERIFY(!setup.isVisible());          // the setup desk ended
            QVERIFY(!state().hasDatabase());      // and closed its database
        }
        QVERIFY(messages.shown().isEmpty());
        test::LaunchRecorder launches;
        MDIForm1 clinic(clinicdesk());
        // The answer to the sign-in window is arranged before load(), which asks for it while
        // running.
        test::signInWhenAsked(QStringLiteral("超级用户"), QString(""));
        QCOMPARE(clinic.load({}), MDIForm1::Start::Running);
        QVERIFY(clinic.manager());
        QVERIFY(launches.launched().isEmpty());
        // No SetupDesk is used here, so the desk is ended by hand while home still exists.
        test::endDesk();
    }
};

QTEST_MAIN(TestSetupDesk)
#include "test_setupdesk.moc"
