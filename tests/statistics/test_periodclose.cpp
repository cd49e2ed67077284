// The daily and month closes and their reversals through the choosers and
// close windows of the period-closing library.
#include "period.h"
#include "statsupport.h"
#include "suite.h"

#include <QLabel>
#include <QRadioButton>

using namespace his;
using namespace statstest;

namespace {

// The order matters: run() uses these values to index its window names, and
// aCloseMeanwhileAtAnotherDesk() its captions, so a moved or inserted enumerator would be compared
// with the wrong text. The data rows carry the values as int and the tests cast them back.
// period::Close is a separate enum and its values must not be mixed with these.
enum Close { YJ, FYJ, RJ, FRJ };

// Each test or data row builds an Env of its own, so no period, message or right carries over to
// the next. The clerk holds all four rights that withoutRightNothingShows() later grants one at a
// time.
struct Env : Base {
    std::unique_ptr<modules::IPeriodClose> module = create<modules::IPeriodClose>();
    qint32 clerk = user(4, {51, 52, 71, 72});
    // The member initialisers have run by now, so both the module and the clerk exist when setDB()
    // ties them to the database of Base.
    Env() { module->setDB(*db, 4, clerk); }

    // Opens the chooser of `c`, picks the close, and either starts it or
    // cancels it; `inside` sees the close window before that.
    void run(Close c, bool start = true, std::function<void(QDialog*)> inside = {})
    {
        // The two flags split the four closes: month picks the chooser, reverse the radio button
        // in it. FYJ sets both, so it goes through showYJFS() and OptionButton1_1.
        const bool month = c == YJ || c == FYJ;
        const bool reverse = c == FYJ || c == FRJ;
        const auto open = [&] {
            if (month)
                module->showYJFS();
            else
                module->showRJFS();
        };
        // A failed QCOMPARE or QVERIFY in a handler returns from that lambda only, so run() itself
        // still goes on to its end. The handlers therefore copy what they need, and callers check
        // the outcome again once run() is back.
        inModal(open, [=](QDialog* chooser) {
            QCOMPARE(chooser->objectName(), month ? QStringLiteral("yjfs") : QStringLiteral("rjfs"));
            // The plain close must be preselected. Only a reversal touches the radio buttons here,
            // and failedWriteReportsNoSuccess() relies on this default to get a daily close.
            QVERIFY(control<QRadioButton>(chooser, "OptionButton1_0")->isChecked());
            if (reverse)
                control<QRadioButton>(chooser, "OptionButton1_1")->setChecked(true);
            // The handler for the close window has to be in place before the click on the chooser
            // below, because that click is what opens the window.
            onModal([=](QDialog* w) {
                const char* names[] = {"YJ", "FYJ", "RJ", "FRJ"};
                QCOMPARE(w->objectName(), QString::fromLatin1(names[c]));
                // An empty std::function tests false; calling it would throw
                // std::bad_function_call.
                if (inside)
                    inside(w);
                // This click comes after `inside`. If `inside` has already pressed CommandButton1
                // itself, this is a second try or a cancel after the first.
                click(w, start ? "CommandButton1" : "CommandButton2");
            });
            click(chooser, "CommandButton1");
            QVERIFY(!chooser->isVisible());
        });
    }
};

}  // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, and once if there
// is none. The pairs must keep matching names, and the QFETCH names must match the columns.
class TestPeriodClose : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    // The lists hold year, month and day. A day may be negative: a month close before day 31
    // enters the next month on such a day, and daily closes count from there down to -31 and then
    // to 1.
    void close_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QString>("message");
        const QString yj = "月结完成！", fyj = "反月结完成！", rj = "日结完成！", frj = "反日结完成！";
        QTest::newRow("month end of December") << int(YJ) << QList<int>{2003, 12, 31} << QList<int>{2004, 1, 1} << yj;
        QTest::newRow("month end") << int(YJ) << QList<int>{2003, 5, 31} << QList<int>{2003, 6, 1} << yj;
        // The new day is the next one with its sign turned: closing on 12 gives -(12 + 1) = -13.
        // Day 31 has no next day, so the rows above start the new month on 1.
        QTest::newRow("mid month") << int(YJ) << QList<int>{2003, 5, 12} << QList<int>{2003, 6, -13} << yj;
        QTest::newRow("day 30") << int(YJ) << QList<int>{2003, 5, 30} << QList<int>{2003, 6, -31} << yj;
        QTest::newRow("mid December") << int(YJ) << QList<int>{2003, 12, 5} << QList<int>{2004, 1, -6} << yj;
        // A month that is still on a negative day moves to day 1 of the next month, not to another
        // negative day.
        QTest::newRow("negative day") << int(YJ) << QList<int>{2003, 5, -20} << QList<int>{2003, 6, 1} << yj;
        // A reverse month close does not restore the day from before the close. It lands on day 31
        // of the previous month, here across the year end.
        QTest::newRow("reverse in January") << int(FYJ) << QList<int>{2004, 1, -6} << QList<int>{2003, 12, 31} << fyj;
        QTest::newRow("reverse") << int(FYJ) << QList<int>{2003, 6, 1} << QList<int>{2003, 5, 31} << fyj;
        QTest::newRow("day") << int(RJ) << QList<int>{2003, 5, 12} << QList<int>{2003, 5, 13} << rj;
        QTest::newRow("day -13") << int(RJ) << QList<int>{2003, 6, -13} << QList<int>{2003, 6, -14} << rj;
        // -31 is the last negative day, so the count goes on with day 1 of the same month.
        QTest::newRow("day -31") << int(RJ) << QList<int>{2003, 6, -31} << QList<int>{2003, 6, 1} << rj;
        // The count ignores the calendar: June gets a day 31 as well. The month close likewise
        // treats only 31 as the month end, hence -31 after day 30 above.
        QTest::newRow("day 30") << int(RJ) << QList<int>{2003, 6, 30} << QList<int>{2003, 6, 31} << rj;
        // Day 0 belongs to neither run of days. The close leaves it at 0 and still reports
        // success.
        QTest::newRow("day 0") << int(RJ) << QList<int>{2003, 6, 0} << QList<int>{2003, 6, 0} << rj;
        QTest::newRow("reverse day 1") << int(FRJ) << QList<int>{2003, 6, 1} << QList<int>{2003, 6, -31} << frj;
        // The mirror of the row above: going back from day 1 gives -31, while going back from -1
        // gives 31, both within June.
        QTest::newRow("reverse day -1") << int(FRJ) << QList<int>{2003, 6, -1} << QList<int>{2003, 6, 31} << frj;
        QTest::newRow("reverse day -13") << int(FRJ) << QList<int>{2003, 6, -13} << QList<int>{2003, 6, -12} << frj;
        QTest::newRow("reverse day 31") << int(FRJ) << QList<int>{2003, 6, 31} << QList<int>{2003, 6, 30} << frj;
        QTest::newRow("reverse day 0") << int(FRJ) << QList<int>{2003, 6, 0} << QList<int>{2003, 6, 0} << frj;
    }
    void close()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(QString, message);
        Env e;
        // The opening period lies before every target in the table, so that no reversal is refused
        // for reaching it.
        e.setOpening(2003, 1);
        e.setPeriod(before[0], before[1], before[2]);
        QString now, next;
        // The labels are read before the close starts, because they must show the present period
        // and the promised one, not the result.
        e.run(Close(kind), true, [&](QDialog* w) {
            now = control<QLabel>(w, "Label4")->text();
            next = control<QLabel>(w, "Label2")->text();
        });
        QCOMPARE(e.period(), after);
        QCOMPARE(e.messages.texts(), QStringList{message});
        QCOMPARE(e.messages.shown().last().icon, ui::Icon::Information);
        QCOMPARE(now, QStringLiteral("当前会计期为%1年度%2月份%3日").arg(before[0]).arg(before[1]).arg(before[2]));
        // The preview is compared with the same list as the stored period, so the window must
        // announce exactly what the close then does.
        QCOMPARE(next, QStringLiteral("%1年度%2月份%3日").arg(after[0]).arg(after[1]).arg(after[2]));
    }

    // The period moves at another desk while the close window stands open:
    // 开始(B) closes nothing, says so and shows the period as it now stands;
    // from there 开始(B) closes it once, 取消(ESC) leaves it.
    void aCloseMeanwhileAtAnotherDesk_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("other");
        QTest::addColumn<bool>("again");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("between");
        QTest::addColumn<QList<int>>("preview");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QString>("done");
        // These are values of period::Close for the other desk's direct call. The kind column
        // holds values of the test's own enum instead.
        const int month = int(period::Close::Month), day = int(period::Close::Day);
        const int reverseDay = int(period::Close::ReverseDay);
        // The preview is worked out from the moved period: the other desk turns 2025-12-31 into
        // 2026-1-1, and a month close from day 1 leads to 2026-2 day -2. When `again` is false,
        // `after` equals `between`.
        QTest::newRow("two month closes of December")
            << int(YJ) << month << true << QList<int>{2025, 12, 31} << QList<int>{2026, 1, 1}
            << QList<int>{2026, 2, -2} << QList<int>{2026, 2, -2} << "月结完成！";
        QTest::newRow("two month closes, the second cancelled")
            << int(YJ) << month << false << QList<int>{2025, 12, 31} << QList<int>{2026, 1, 1}
            << QList<int>{2026, 2, -2} << QList<int>{2026, 1, 1} << "";
        QTest::newRow("two daily closes") << int(RJ) << day << true << QList<int>{2003, 5, 12}
                                          << QList<int>{2003, 5, 13} << QList<int>{2003, 5, 14}
                                          << QList<int>{2003, 5, 14} << "日结完成！";
        QTest::newRow("a daily close after a reverse one")
            << int(RJ) << reverseDay << false << QList<int>{2003, 5, 12} << QList<int>{2003, 5, 11}
            << QList<int>{2003, 5, 12} << QList<int>{2003, 5, 11} << "";
        QTest::newRow("a reverse month close after a month close")
            << int(FYJ) << month << true << QList<int>{2003, 5, 12} << QList<int>{2003, 6, -13}
            << QList<int>{2003, 5, 31} << QList<int>{2003, 5, 31} << "反月结完成！";
        QTest::newRow("a reverse daily close after a daily close")
            << int(FRJ) << day << true << QList<int>{2003, 5, 30} << QList<int>{2003, 5, 31}
            << QList<int>{2003, 5, 30} << QList<int>{2003, 5, 30} << "反日结完成！";
    }
    void aCloseMeanwhileAtAnotherDesk()
    {
        QFETCH(int, kind);
        QFETCH(int, other);
        QFETCH(bool, again);
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, between);
        QFETCH(QList<int>, preview);
        QFETCH(QList<int>, after);
        QFETCH(QString, done);
        Env e;
        e.setOpening(2003, 1);
        e.setPeriod(before[0], before[1], before[2]);
        const char* captions[] = {"月结", "反月结", "日结", "反日结"};
        const auto text = [](const QList<int>& p) {
            return QStringLiteral("%1年度%2月份%3日").arg(p[0]).arg(p[1]).arg(p[2]);
        };
        bool stayed = false;
        QString now, next;
        e.run(Close(kind), again, [&](QDialog* w) {
            // A second connection to the same data files plays the other desk. Its close goes
            // straight to the library, so it adds no message to the list checked below.
            auto desk = e.folder.open();
            QCOMPARE(period::close(*desk, period::Close(other)), period::Closed::Done);
            // The first start is pressed here, against a period that has moved since the window
            // opened. run() presses the second button afterwards, chosen by `again`.
            click(w, "CommandButton1");
            stayed = w->isVisible();
            now = control<QLabel>(w, "Label4")->text();
            next = control<QLabel>(w, "Label2")->text();
            QCOMPARE(e.period(), between);
        });
        QVERIFY(stayed);
        const QString moved = QStringLiteral("当前会计期已被另一个工作台改为") + text(between) +
                              QStringLiteral("！本次") + QString::fromUtf8(captions[kind]) +
                              QStringLiteral("没有进行。");
        // value(0) yields an empty string if no message came, so the comparison fails cleanly
        // where an index would go out of range.
        QCOMPARE(e.messages.texts().value(0), moved);
        QCOMPARE(e.messages.shown().first().icon, ui::Icon::Error);
        QCOMPARE(now, QStringLiteral("当前会计期为") + text(between));
        QCOMPARE(next, text(preview));
        QCOMPARE(e.period(), after);
        const QStringList told = again ? QStringList{moved, done} : QStringList{moved};
        QCOMPARE(e.messages.texts(), told);
    }

    void walkAfterMidMonthClose()
    {
        Env e;
        e.setOpening(2003, 1);
        e.setPeriod(2003, 5, 12);
        e.run(YJ);
        e.run(YJ);  // a second month close in a row is carried out too
        // The parentheses keep the commas of the braced list from being taken as separate macro
        // arguments. The first close leads from 5-12 to 6 day -13, the second from there to 7-1.
        QCOMPARE(e.period(), (QList<int>{2003, 7, 1}));
        e.setPeriod(2003, 6, -13);
        // Eighteen daily closes lead from -13 to -31, each checked on its own, so a failure names
        // the day where the count broke.
        for (int d = -14; d >= -31; --d) {
            e.run(RJ);
            QCOMPARE(e.period()[2], d);
        }
        e.run(RJ);
        QCOMPARE(e.period(), (QList<int>{2003, 6, 1}));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("message");
        // The window still previews April 31 although the close is then refused; the refusal comes
        // only on start. At the month end below, the preview simply repeats the present day.
        QTest::newRow("reverse at the opening period")
            << int(FYJ) << QList<int>{2003, 5, 7} << "2003年度4月份31日" << "当前已是起始期！不能进行反月结！";
        QTest::newRow("daily close at the month end")
            << int(RJ) << QList<int>{2003, 5, 31} << "2003年度5月份31日" << "已到月底,请进行月结！\r\n日结失败！";
    }
    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(QList<int>, before);
        QFETCH(QString, preview);
        QFETCH(QString, message);
        Env e;
        e.setOpening(2003, 5);
        e.setPeriod(before[0], before[1], before[2]);
        QString shown;
        e.run(Close(kind), true, [&](QDialog* w) { shown = control<QLabel>(w, "Label2")->text(); });
        QCOMPARE(shown, preview);
        QCOMPARE(e.period(), before);
        QCOMPARE(e.messages.texts(), QStringList{message});
        QCOMPARE(e.messages.shown().last().icon, ui::Icon::Error);
    }

    void cancelChangesNothing()
    {
        Env e;
        e.setPeriod(2003, 5, 12);
        // All four closes share one Env, so a change made by any of them would show in the final
        // period.
        for (Close c : {YJ, FYJ, RJ, FRJ})
            e.run(c, false);
        QCOMPARE(e.period(), (QList<int>{2003, 5, 12}));
        QVERIFY(e.messages.texts().isEmpty());
    }

    void withoutRightNothingShows_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("granted");
        // Each row grants the number that goes with the opposite direction of the same kind of
        // close, so holding 52 alone must not open YJ.
        QTest::newRow("month close") << int(YJ) << 52;
        QTest::newRow("reverse month close") << int(FYJ) << 51;
        QTest::newRow("daily close") << int(RJ) << 72;
        QTest::newRow("reverse daily close") << int(FRJ) << 71;
    }
    void withoutRightNothingShows()
    {
        QFETCH(int, kind);
        QFETCH(int, granted);
        Env e;
        // This second setDB() replaces the clerk with all four rights by a user who holds just
        // one.
        e.module->setDB(*e.db, 4, e.user(4, {granted}));
        e.setOpening(2003, 1);
        e.setPeriod(2003, 5, 12);
        const bool month = kind == YJ || kind == FYJ;
        bool chosen = false;
        onModal([&](QDialog* chooser) {
            if (kind == FYJ || kind == FRJ)
                control<QRadioButton>(chooser, "OptionButton1_1")->setChecked(true);
            // The refusal has to come at the chooser: the click closes it and no close window may
            // follow.
            expectNoModal([&] { click(chooser, "CommandButton1"); });
            QVERIFY(!chooser->isVisible());
            chosen = true;
        });
        if (month)
            e.module->showYJFS();
        else
            e.module->showRJFS();
        // Shows that the handler really ran, since the checks inside it count for nothing if the
        // chooser never opened.
        QVERIFY(chosen);
        QCOMPARE(e.messages.texts(), QStringList{"该用户无此权限！"});
        QCOMPARE(e.period(), (QList<int>{2003, 5, 12}));
    }

    void failedWriteReportsNoSuccess()
    {
        Env e;
        // The period is set before the refusal is installed, as the row takes no change after
        // that.
        e.setPeriod(2003, 5, 12);
        // A data file whose period row refuses every change.
        test::refuseWrites(*e.db, "nochange", "BEFORE", "UPDATE", "sys_NYB", "locked");
        inModal([&] { e.module->showRJFS(); }, [&](QDialog* chooser) {
            onModal([&](QDialog* w) {
                click(w, "CommandButton1");
                QVERIFY(w->isVisible());  // the window stays for another try
            });
            click(chooser, "CommandButton1");
        });
        QCOMPARE(e.period(), (QList<int>{2003, 5, 12}));
        QVERIFY(!e.messages.texts().contains("日结完成！"));
        // The reason given by the database must reach the user, so the text passed to
        // refuseWrites() is looked for in the last message.
        QVERIFY(e.last().contains("locked"));
    }
};

// Supplies main(), so this file builds into a test program of its own. The moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPeriodClose)
#include "test_periodclose.moc"
