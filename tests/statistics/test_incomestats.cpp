// Income of one department or one doctor in an accounting year, month or
// day, through the income window, its choosers and the detail sheet.
#include "statsupport.h"

#include "resultsheet.h"
#include "progresspanel.h"
#include "sheetgrid.h"
#include "suite.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace his;
using namespace statstest;

namespace {

struct Env : Data {
    std::unique_ptr<modules::IIncomeStats> module = create<modules::IIncomeStats>();
    qint64 inner = db->insert("M_KSXXB", {{"PYM", "NK"}, {"KSMC", "内科"}});
    qint64 outer = db->insert("M_KSXXB", {{"PYM", "WK"}, {"KSMC", "外科"}});
    qint64 empty = db->insert("M_KSXXB", {{"PYM", "EK"}, {"KSMC", "儿科"}});
    qint64 wang = db->insert("M_YSXXB", {{"PYM", "WANG"}, {"YSXM", "王医生"}, {"M_KSXXB_NBBH", inner}});
    qint64 li = db->insert("M_YSXXB", {{"PYM", "LI"}, {"YSXM", "李医生"}, {"M_KSXXB_NBBH", inner}});
    qint64 zhao = db->insert("M_YSXXB", {{"PYM", "ZHAO"}, {"YSXM", "赵医生"}, {"M_KSXXB_NBBH", outer}});
    qint64 reg = db->insert("M_MZJFXMB", {{"PYM", "GH"}, {"JFMC", "挂号费"}});
    qint64 cure = db->insert("M_MZJFXMB", {{"PYM", "ZL"}, {"JFMC", "治疗费"}});
    qint64 a = drug("阿莫西林", "AMXL");
    qint64 b = drug("板蓝根", "BLG");
    Env()
    {
        module->setDB(*db, 1, user(1, {62}));
        setPeriod(2003, 5, 12);
        const qint64 p1 = prescription(2003, 5, 3, inner, wang), p2 = prescription(2003, 5, 12, inner, li),
                     p3 = prescription(2003, 6, -13, inner, wang), p4 = prescription(2003, 5, 3, outer, zhao);
        line(p1, a, 2, 35000);   // 3.5
        line(p2, a, 3, 52500);   // 5.25
        line(p3, b, 1, 12345);   // 1.2345
        line(p4, a, 100, 9990000);
        fee(p1, reg, 10000);
        fee(p2, reg, 20000);
        fee(p3, cure, 55000);
        fee(p4, cure, 990000);
    }

    // Opens SRTJ, lets `set` choose the period, opens the chooser of
    // `doctor` through its label, lets `choose` pick, and runs `sheet` in the
    // filled sheet.
    void show(std::function<void(QDialog*)> set, bool doctor, std::function<void(QDialog*)> choose,
              std::function<void(ResultSheet*)> sheet)
    {
        inModal([&] { module->showYJ(); }, [=](QDialog* w) {
            QCOMPARE(w->objectName(), QStringLiteral("SRTJ"));
            set(w);
            onModal([=](QDialog* c) {
                QCOMPARE(c->objectName(), doctor ? QStringLiteral("mzys") : QStringLiteral("mzks"));
                choose(c);
                onModal([=](QDialog* l) {
                    auto* s = qobject_cast<ResultSheet*>(l);
                    QVERIFY(s);
                    QCOMPARE(s->objectName(), doctor ? QStringLiteral("mzyssrtj") : QStringLiteral("mzkssrtj"));
                    sheet(s);
                    click(s, "Command2");
                });
                click(c, "CommandButton1");
                QVERIFY(!c->isVisible());  // the chooser closes with its sheet
            });
            QTest::mouseClick(control<QLabel>(w, doctor ? "Label1_1" : "Label1_0"), Qt::LeftButton);
            QVERIFY(w->isVisible());  // back at the income window
            click(w, "CommandButton1");
        });
    }
};

// Column B, C, E of rows 3 on (E as shown), as one text per row.
QStringList rows(ResultSheet* s)
{
    QStringList out;
    SheetGrid* g = s->F1Book1;
    for (int r = 3; r <= g->RowCount(); ++r) {
        QString row = g->CellText(r, 2);
        if (g->CellNumber(r, 3) != 0)
            row += QStringLiteral(" ") + QString::number(g->CellNumber(r, 3));
        row += QStringLiteral(" ") + QString::number(g->CellNumber(r, 5), 'f', 4);
        if (!g->CellFormula(r, 5).isEmpty())
            row += QStringLiteral(" =") + g->CellFormula(r, 5);
        out << row;
    }
    return out;
}

// The names of the labels Label1_0 and Label1_1 shown highlighted (bold with
// a single border); every other must show neither.
QString litLabels(QWidget* w)
{
    QString lit;
    for (const char* name : {"Label1_0", "Label1_1"}) {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
        if (!l)
            return QStringLiteral("?");
        const bool bold = l->font().bold();
        const bool framed = l->frameShape() == QFrame::Box;
        if (bold != framed)
            return QStringLiteral("?");
        if (bold)
            lit += QString::fromLatin1(name);
    }
    return lit;
}

}  // namespace

class TestIncomeStats : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void income_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("monthSteps");
        QTest::addColumn<int>("daySteps");
        QTest::addColumn<bool>("doctor");
        QTest::addColumn<int>("department");  // index in the department list
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("department by month")
            << 1 << 0 << 0 << false << 0 << "2003年5月内科收入明细表"
            << QStringList{"阿莫西林 5 8.7500", "药品合计： 8.7500 =SUM(E2:E3)", "挂号费 3.0000",
                           "非处方交费项目合计： 3.0000 =SUM(E5:E5)", "总合计： 11.7500 =SUM(E2:E6)/2"};
        QTest::newRow("department by year")
            << 0 << 0 << 0 << false << 0 << "2003年内科收入明细表"
            << QStringList{"阿莫西林 5 8.7500", "板蓝根 1 1.2345", "药品合计： 9.9845 =SUM(E2:E4)", "挂号费 3.0000",
                           "治疗费 5.5000", "非处方交费项目合计： 8.5000 =SUM(E6:E7)",
                           "总合计： 18.4845 =SUM(E2:E8)/2"};
        QTest::newRow("department by a negative day")
            << 2 << 1 << -25 << false << 0 << "2003年6月-13日内科收入明细表"
            << QStringList{"板蓝根 1 1.2345", "药品合计： 1.2345 =SUM(E2:E3)", "治疗费 5.5000",
                           "非处方交费项目合计： 5.5000 =SUM(E5:E5)", "总合计： 6.7345 =SUM(E2:E6)/2"};
        QTest::newRow("department without income")
            << 1 << 0 << 0 << false << 2 << "2003年5月儿科收入明细表"
            << QStringList{"药品合计： 0.0000", "非处方交费项目合计： 0.0000", "总合计： 0.0000 =SUM(E2:E4)/2"};
        QTest::newRow("doctor by month")
            << 1 << 0 << 0 << true << 0 << "2003年5月内科王医生收入明细表"
            << QStringList{"阿莫西林 2 3.5000", "药品合计： 3.5000 =SUM(E2:E3)", "挂号费 1.0000",
                           "非处方交费项目合计： 1.0000 =SUM(E5:E5)", "总合计： 4.5000 =SUM(E2:E6)/2"};
        QTest::newRow("doctor with drugs and no fee")
            << 1 << 0 << 0 << true << 1 << "2003年5月外科赵医生收入明细表"
            << QStringList{"阿莫西林 100 999.0000", "药品合计： 999.0000 =SUM(E2:E3)", "治疗费 99.0000",
                           "非处方交费项目合计： 99.0000 =SUM(E5:E5)", "总合计： 1098.0000 =SUM(E2:E6)/2"};
    }
    void income()
    {
        QFETCH(int, option);
        QFETCH(int, monthSteps);
        QFETCH(int, daySteps);
        QFETCH(bool, doctor);
        QFETCH(int, department);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        Env e;
        QString shownTitle;
        QStringList shown;
        e.show(
            [&](QDialog* w) {
                control<QRadioButton>(w, QStringLiteral("OptionButton1_%1").arg(option))->click();
                step(w, "UpDown2", monthSteps);
                step(w, "UpDown3", daySteps);
            },
            doctor, [&](QDialog* c) { control<QComboBox>(c, "Combo1")->setCurrentIndex(department); },
            [&](ResultSheet* s) {
                shownTitle = s->F1Book1->CellText(1, 2);
                shown = ::rows(s);
                QCOMPARE(s->F1Book1->CellShading(s->F1Book1->RowCount(), 2), QColor(255, 255, 192));
            });
        QCOMPARE(shownTitle, title);
        QCOMPARE(shown, rows);
    }

    // A sheet template that cannot be loaded is told once, naming it; no
    // rows are written and the sheet stays usable: its buttons work, Esc
    // closes it.
    void unloadableTemplateIsTold()
    {
        Env e;
        e.folder.spoilTemplate("收入明细表.vts");
        checkUnloadableTemplate(e.messages, "收入明细表.vts", "无法打开",
                                [&](auto sheet) { e.show([](QDialog*) {}, false, [](QDialog*) {}, sheet); });
    }

    void returnFromThePreviewRefills()
    {
        Env e;
        QString preview;
        QStringList before, after;
        e.show([](QDialog*) {}, false, [](QDialog*) {}, [&](ResultSheet* s) {
            before = ::rows(s);
            const qint64 p = e.prescription(2003, 5, 20, e.inner, e.wang);
            e.fee(p, e.cure, 12500);
            onModal([&](QDialog* d) { preview = d->objectName(); });
            click(s, "Command1");
            QTRY_VERIFY(s->listReady());
            after = ::rows(s);
        });
        QCOMPARE(preview, QStringLiteral("PrintPreviewDialog"));
        QCOMPARE(before.size(), 5);
        QCOMPARE(after, (QStringList{"阿莫西林 5 8.7500", "药品合计： 8.7500 =SUM(E2:E3)", "挂号费 3.0000", "治疗费 1.2500",
                                     "非处方交费项目合计： 4.2500 =SUM(E5:E6)", "总合计： 13.0000 =SUM(E2:E7)/2"}));
    }

    void cancelSkipsTheFeesAndKeepsTheTotals()
    {
        Env e;
        QStringList cancelled, again;
        bool hidden = false;
        e.show([](QDialog* w) { control<QRadioButton>(w, "OptionButton1_0")->click(); }, false, [](QDialog*) {},
               [&](ResultSheet* s) {
                   // Pending events run after every row; the cancel waits
                   // for the first of them, right after the first drug row.
                   QVERIFY(s->setProperty("timeSlice", 0));
                   QTimer::singleShot(0, s, [s] { s->Picture1->cancelButton()->click(); });
                   s->refill();
                   cancelled = ::rows(s);
                   hidden = s->Picture1->isHidden();
                   s->refill();
                   again = ::rows(s);
               });
        QVERIFY(hidden);
        QCOMPARE(cancelled, (QStringList{"阿莫西林 5 8.7500", "药品合计： 8.7500 =SUM(E2:E3)", "非处方交费项目合计： 0.0000",
                                         "总合计： 8.7500 =SUM(E2:E5)/2"}));
        QCOMPARE(again.size(), 7);  // a refill after a cancel is complete: two drugs, two fees, three totals
    }

    // Tab from the chosen option walks the period's spinners in the order
    // they stand, year first, then leaves them for the window's buttons.
    void tabWalksThePeriodFromTheYear_data() { periodTabRows(QStringLiteral("Label1_0")); }
    void tabWalksThePeriodFromTheYear()
    {
        QFETCH(int, arrow);
        QFETCH(QStringList, walk);
        Env e;
        QStringList walked;
        inModal([&] { e.module->showYJ(); }, [&](QDialog* w) {
            walked = periodTabWalk(arrow, int(walk.size()) - 1);
            click(w, "CommandButton1");
        });
        QCOMPARE(walked.value(0), QStringLiteral("OptionButton1_1"));  // as the window opens
        QCOMPARE(walked.mid(1), walk);
    }

    void windowKeepsItsKindAndShowsTheNegativeDay()
    {
        Env e;
        e.setPeriod(2003, 6, -13);
        inModal([&] { e.module->showYJ(); }, [&](QDialog* w) {
            QCOMPARE(control<QLabel>(w, "Label4")->text(), QStringLiteral("当前会计期为2003年6月-13日"));
            QVERIFY(control<QRadioButton>(w, "OptionButton1_1")->isChecked());
            // It opens on the chosen option: a Space there keeps the month.
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OptionButton1_1"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(control<QRadioButton>(w, "OptionButton1_1")->isChecked());
            QVERIFY(control<QLineEdit>(w, "Text2")->isVisible());
            QVERIFY(!control<QLineEdit>(w, "Text3")->isVisible());
            QCOMPARE(control<QLineEdit>(w, "Text3")->text(), QStringLiteral("-13"));
            control<QRadioButton>(w, "OptionButton1_0")->click();
            QVERIFY(!control<QLineEdit>(w, "Text2")->isVisible());
            control<QRadioButton>(w, "OptionButton1_2")->click();
            QVERIFY(control<QLineEdit>(w, "Text2")->isVisible() && control<QLineEdit>(w, "Text3")->isVisible());
            step(w, "UpDown1", -10);
            QCOMPARE(control<QLineEdit>(w, "Text1")->text(), QStringLiteral("2000"));
            step(w, "UpDown2", 10);
            QCOMPARE(control<QLineEdit>(w, "Text2")->text(), QStringLiteral("12"));
            // A chooser cancelled leaves the kind as it was.
            onModal([&](QDialog* c) { click(c, "CommandButton2"); });
            QTest::mouseClick(control<QLabel>(w, "Label1_0"), Qt::LeftButton);
            QVERIFY(control<QLineEdit>(w, "Text3")->isVisible());
            click(w, "CommandButton1");
        });
    }

    void doctorChooserFollowsTheDepartment()
    {
        Env e;
        inModal([&] { e.module->showYJ(); }, [&](QDialog* w) {
            onModal([&](QDialog* c) {
                auto* departments = control<QComboBox>(c, "Combo1");
                auto* doctors = control<QComboBox>(c, "Combo2");
                auto* ok = control<QPushButton>(c, "CommandButton1");
                QCOMPARE(departments->currentText(), QStringLiteral("内科"));
                QCOMPARE(doctors->count(), 2);
                QCOMPARE(doctors->currentText(), QStringLiteral("王医生"));
                departments->setCurrentIndex(2);
                QCOMPARE(doctors->count(), 0);
                QVERIFY(!ok->isEnabled());
                departments->setCurrentIndex(1);
                QCOMPARE(doctors->currentText(), QStringLiteral("赵医生"));
                QVERIFY(ok->isEnabled());
                click(c, "CommandButton2");
            });
            QTest::mouseClick(control<QLabel>(w, "Label1_1"), Qt::LeftButton);
            click(w, "CommandButton1");
        });
    }

    void noDepartmentDisablesOk()
    {
        Env e;
        e.db->execute("DELETE FROM M_YSXXB");
        e.db->execute("DELETE FROM M_KSXXB");
        bool disabled = false;
        inModal([&] { e.module->showYJ(); }, [&](QDialog* w) {
            onModal([&](QDialog* c) { disabled = !control<QPushButton>(c, "CommandButton1")->isEnabled(); });
            QTest::mouseClick(control<QLabel>(w, "Label1_0"), Qt::LeftButton);
            click(w, "CommandButton1");
        });
        QVERIFY(disabled);
    }

    // The keyboard alone reaches the two labels: Tab brings them after the
    // period controls and before 关闭(ESC), the one with the focus shows the
    // highlight the mouse gives it, and Enter or Space opens its chooser as a
    // click does; the chooser closed, the focus and the highlight are where
    // they were.
    void labelsWorkFromTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("walk");  // keys from the first label on
        QTest::addColumn<int>("press");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<QString>("chooser");
        QTest::newRow("department, Enter") << QList<int>() << int(Qt::Key_Return) << "Label1_0" << "mzks";
        QTest::newRow("department, Space") << QList<int>() << int(Qt::Key_Space) << "Label1_0" << "mzks";
        QTest::newRow("doctor by Tab, keypad Enter")
            << QList<int>{Qt::Key_Tab} << int(Qt::Key_Enter) << "Label1_1" << "mzys";
        QTest::newRow("doctor back from the close button")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab} << int(Qt::Key_Return) << "Label1_1" << "mzys";
        QTest::newRow("department back from the doctor")
            << QList<int>{Qt::Key_Tab, Qt::Key_Backtab} << int(Qt::Key_Space) << "Label1_0" << "mzks";
    }
    void labelsWorkFromTheKeyboard()
    {
        QFETCH(QList<int>, walk);
        QFETCH(int, press);
        QFETCH(QString, reached);
        QFETCH(QString, chooser);
        Env e;
        QStringList cycle;
        QString opened, lit, litAfter, focusAfter;
        inModal([&] { e.module->showYJ(); }, [&](QDialog* w) {
            // Once round the window by Tab, from where it opens.
            const QString start = test::focusName();
            cycle << start;
            for (int i = 0; i < 30; ++i) {
                test::pressKey(Qt::Key_Tab);
                if (test::focusName() == start)
                    break;
                cycle << test::focusName();
            }
            for (int i = 0; i < cycle.size() && test::focusName() != QLatin1String("Label1_0"); ++i)
                test::pressKey(Qt::Key_Tab);
            QCOMPARE(test::focusName(), QStringLiteral("Label1_0"));
            QCOMPARE(litLabels(w), QStringLiteral("Label1_0"));
            for (int key : walk)
                test::pressKey(key);
            QCOMPARE(test::focusName(), reached);
            lit = litLabels(w);
            onModal([&](QDialog* c) {
                opened = c->objectName();
                click(c, "CommandButton2");
            });
            test::pressKey(press);
            // The window manager makes the window active again once the
            // chooser closes; this platform leaves that to the test.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTRY_COMPARE(test::focusName(), reached);
            focusAfter = test::focusName();
            litAfter = litLabels(w);
            click(w, "CommandButton1");
        });
        // In month mode the month spinner is the last period control.
        const qsizetype at = cycle.indexOf(QStringLiteral("Label1_0"));
        QVERIFY2(at > 0, qPrintable(cycle.join(QLatin1Char(' '))));
        QCOMPARE(cycle.mid(at - 1, 4), (QStringList{"UpDown2", "Label1_0", "Label1_1", "CommandButton1"}));
        QCOMPARE(lit, reached);
        QCOMPARE(opened, chooser);
        QCOMPARE(focusAfter, reached);
        QCOMPARE(litAfter, reached);
    }

    // Mouse and keys together: while a label has the focus the mouse brings
    // the focus along with the highlight, so that Enter opens the chooser of
    // the label shown; elsewhere the mouse moves only the highlight, and the
    // focus stays in its box.
    void theMouseAndTheKeysShowOneLabel()
    {
        Env e;
        QString opened, focusInBox, litFromBox, openedFromBox;
        inModal([&] { e.module->showYJ(); }, [&](QDialog* w) {
            auto* doctor = control<QLabel>(w, "Label1_1");
            auto* department = control<QLabel>(w, "Label1_0");
            control<QWidget>(w, "UpDown2")->setFocus(Qt::TabFocusReason);
            test::pressKey(Qt::Key_Tab);
            QCOMPARE(test::focusName(), QStringLiteral("Label1_0"));
            test::moveMouseOver(doctor);
            QCOMPARE(litLabels(w), QStringLiteral("Label1_1"));
            QCOMPARE(test::focusName(), QStringLiteral("Label1_1"));
            onModal([&](QDialog* c) {
                opened = c->objectName();
                click(c, "CommandButton2");
            });
            test::pressKey(Qt::Key_Return);
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));

            control<QWidget>(w, "UpDown2")->setFocus(Qt::TabFocusReason);
            test::moveMouseOver(department);
            focusInBox = test::focusName();
            litFromBox = litLabels(w);
            // Enter in the spinner opens nothing.
            expectNoModal([&] { test::pressKey(Qt::Key_Return); });
            click(w, "CommandButton1");
        });
        QCOMPARE(opened, QStringLiteral("mzys"));
        QCOMPARE(focusInBox, QStringLiteral("UpDown2"));
        QCOMPARE(litFromBox, QStringLiteral("Label1_0"));
    }

    void refusedWithoutTheRight()
    {
        Env e;
        e.module->setDB(*e.db, 1, e.user(1, {61}));
        checkRefusedWithoutTheRight(e.messages, [&] { e.module->showYJ(); });
    }
};

QTEST_MAIN(TestIncomeStats)
#include "test_incomestats.moc"
