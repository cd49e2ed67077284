// Drug sales per drug for an accounting year, month or day, through the
// period dialog and the sheet of the drug-sales library.
#include "statsupport.h"

#include "progresspanel.h"
#include "resultsheet.h"
#include "sheetgrid.h"
#include "suite.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QRadioButton>

using namespace his;
using namespace statstest;

namespace {

// The sales module, signed in with function 12 of system 2, over three drugs and six
// prescriptions. Base and Data are built first, so the initialisers here can already use the
// database and the unit. The drugs must stay in this order, because the expected rows name them by
// their numbers 1, 2 and 3.
struct Env : Data {
    std::unique_ptr<modules::IDrugSaleStats> module = create<modules::IDrugSaleStats>();
    qint64 a = drug("阿莫西林", "AMXL", 40);
    qint64 b = drug("板蓝根", "BLG", 7);
    qint64 c = drug("川贝", "CB", 0);
    Env()
    {
        module->setDB(*db, 2, user(2, {12}));
        setPeriod(2003, 5, 12);
        // prescription() gives all six the same RQ, so only NF, YF and RF tell the periods apart.
        // p3 and p4 share the negative day -13 of June, and p6 repeats the month and day of p1 a
        // year later, to catch a total that ignores the year.
        const qint64 p1 = prescription(2003, 5, 3), p2 = prescription(2003, 5, 12), p3 = prescription(2003, 6, -13),
                     p4 = prescription(2003, 6, -13), p5 = prescription(2003, 6, 2), p6 = prescription(2004, 5, 3);
        // Drug a sells 2 + 5 = 7 in May, and 7 + 1 + 10 = 18 in the whole of 2003. Drug c sells 4
        // + 6 = 10 on one day, from two prescriptions.
        line(p1, a, 2);
        line(p1, b, 1);
        line(p2, a, 5);
        line(p3, c, 4);
        line(p4, c, 6);
        line(p4, a, 1);
        line(p5, a, 10);
        line(p6, b, 9);
    }

    // The sheet's rows: drug number, name, quantity sold, stock, unit.
    static QList<QStringList> rows(ResultSheet* s)
    {
        QList<QStringList> out;
        SheetGrid* g = s->F1Book1;
        // Drug rows start at row 3, and the last row is left out because it holds the totals text,
        // which sales() checks by itself.
        for (int r = 3; r < g->RowCount(); ++r)
            out << QStringList{QString::number(g->CellNumber(r, 1)), g->CellText(r, 2), QString::number(g->CellNumber(r, 3)),
                               QString::number(g->CellNumber(r, 4)), g->CellText(r, 5)};
        return out;
    }

    // Opens the period dialog, lets `set` choose the period, then runs `sheet` in the result sheet
    // and closes it. Both callbacks run before this returns, so callers may capture their locals
    // by reference.
    void show(std::function<void(QDialog*)> set, std::function<void(ResultSheet*)> sheet)
    {
        inModal([&] { module->showYpxstj(); }, [=](QDialog* w) {
            QCOMPARE(w->objectName(), QStringLiteral("ypxstj"));
            set(w);
            // Must be registered before CommandButton1 is clicked below, as that click stays
            // inside the modal sheet until Command2 closes it.
            onModal([=](QDialog* l) {
                auto* s = qobject_cast<ResultSheet*>(l);
                QVERIFY(s);
                QCOMPARE(s->objectName(), QStringLiteral("xs"));
                QCOMPARE(s->windowTitle(), QStringLiteral("药品销售统计"));
                sheet(s);
                click(s, "Command2");
            });
            click(w, "CommandButton1");
            QVERIFY(!w->isVisible());  // the dialog closes with its sheet
        });
    }
};

}  // namespace

// Each test that opens a window builds its own Env, so changed periods, deleted rows and spoilt
// templates do not reach the next one.
class TestDrugSaleStats : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void opensOnTheCurrentMonth()
    {
        Env e;
        // Replaces the period set by Env with a negative day, to see that the sign is kept in the
        // label and in the day box.
        e.setPeriod(2003, 5, -12);
        inModal([&] { e.module->showYpxstj(); }, [&](QDialog* w) {
            QVERIFY(control<QRadioButton>(w, "OptionButton1_1")->isChecked());
            QCOMPARE(control<QLabel>(w, "Label4")->text(), QStringLiteral("当前会计期为2003年5月-12日"));
            // It opens on the chosen option: a Space there keeps the month.
            QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("OptionButton1_1"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(control<QRadioButton>(w, "OptionButton1_1")->isChecked());
            QVERIFY(control<QLineEdit>(w, "Text2")->isVisible());
            QCOMPARE(control<QLineEdit>(w, "Text1")->text(), QStringLiteral("2003"));
            QCOMPARE(control<QLineEdit>(w, "Text2")->text(), QStringLiteral("5"));
            QCOMPARE(control<QLineEdit>(w, "Text3")->text(), QStringLiteral("-12"));
            QVERIFY(control<QLineEdit>(w, "Text1")->isVisible());
            QVERIFY(control<QLineEdit>(w, "Text2")->isVisible());
            // The day box is filled with -12 even while the month choice keeps it hidden.
            QVERIFY(!control<QLineEdit>(w, "Text3")->isVisible());
            QVERIFY(!control<QLineEdit>(w, "Text1")->isEnabled());  // only the spinners change the boxes
            control<QRadioButton>(w, "OptionButton1_0")->click();
            QVERIFY(!control<QLineEdit>(w, "Text2")->isVisible());
            control<QRadioButton>(w, "OptionButton1_2")->click();
            QVERIFY(control<QLineEdit>(w, "Text3")->isVisible());
            // Ten steps up from 5 would give 15, but the month stops at 12.
            step(w, "UpDown2", 10);
            QCOMPARE(control<QLineEdit>(w, "Text2")->text(), QStringLiteral("12"));
            // From -12, 25 steps down would give -37, but the day stops at -31.
            step(w, "UpDown3", -25);
            QCOMPARE(control<QLineEdit>(w, "Text3")->text(), QStringLiteral("-31"));
            click(w, "CommandButton2");
        });
    }

    // `option` is the suffix of the radio button: 0 for year, 1 for month, 2 for day. The steps
    // count from the current period, 2003-5-12.
    void sales_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("monthSteps");
        QTest::addColumn<int>("daySteps");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<QStringList>>("rows");
        // Month 5 of 2003: drug a on two days summed, b once; other months left out.
        QTest::newRow("month") << 1 << 0 << 0 << "2003年5月药品销售明细表"
                               << QList<QStringList>{{"1", "阿莫西林", "7", "40", "小盒"}, {"2", "板蓝根", "1", "7", "小盒"}};
        // The 9 of drug b on p6 belong to 2004, so b stays at 1.
        QTest::newRow("year") << 0 << 0 << 0 << "2003年药品销售明细表"
                              << QList<QStringList>{{"1", "阿莫西林", "18", "40", "小盒"},
                                                    {"2", "板蓝根", "1", "7", "小盒"},
                                                    {"3", "川贝", "10", "0", "小盒"}};
        QTest::newRow("day") << 2 << 0 << 0 << "2003年5月12日药品销售明细表"
                             << QList<QStringList>{{"1", "阿莫西林", "5", "40", "小盒"}};
        // One month up from May is June, and 25 days down from 12 is -13, zero counting as a step.
        // That day holds p3 and p4: one of a, and 4 + 6 of c.
        QTest::newRow("negative day after a mid-month close")
            << 2 << 1 << -25 << "2003年6月-13日药品销售明细表"
            << QList<QStringList>{{"1", "阿莫西林", "1", "40", "小盒"}, {"3", "川贝", "10", "0", "小盒"}};
        QTest::newRow("a period without lines") << 1 << 2 << 0 << "2003年7月药品销售明细表" << QList<QStringList>{};
    }
    void sales()
    {
        QFETCH(int, option);
        QFETCH(int, monthSteps);
        QFETCH(int, daySteps);
        QFETCH(QString, title);
        QFETCH(QList<QStringList>, rows);
        Env e;
        // Results are copied out of the sheet and compared after show() returns, because a failing
        // QCOMPARE inside a callback leaves only that callback, not the test.
        QList<QStringList> shown;
        QString shownTitle, totals;
        bool shaded = false;
        e.show(
            [&](QDialog* w) {
                control<QRadioButton>(w, QStringLiteral("OptionButton1_%1").arg(option))->click();
                step(w, "UpDown2", monthSteps);
                step(w, "UpDown3", daySteps);
            },
            [&](ResultSheet* s) {
                shown = Env::rows(s);
                shownTitle = s->F1Book1->CellText(1, 2);
                // The totals row is the last one and counts kinds of drug, not quantities; for the
                // empty period it must still be there and say 0.
                const int last = s->F1Book1->RowCount();
                totals = s->F1Book1->CellText(last, 2);
                shaded = s->F1Book1->CellShading(last, 2) == QColor(255, 255, 192);
            });
        QCOMPARE(shownTitle, title);
        QCOMPARE(shown, rows);
        QCOMPARE(totals, QStringLiteral("共统计%1种药品").arg(rows.size()));
        QVERIFY(shaded);
    }

    // Tab from the chosen option walks the period's spinners in the order
    // they stand, year first, then leaves them for the window's buttons.
    void tabWalksThePeriodFromTheYear_data() { periodTabRows(QStringLiteral("CommandButton1")); }
    void tabWalksThePeriodFromTheYear()
    {
        QFETCH(int, arrow);
        QFETCH(QStringList, walk);
        Env e;
        QStringList walked;
        inModal([&] { e.module->showYpxstj(); }, [&](QDialog* w) {
            // `walk` begins with the option itself, which takes no Tab, hence one press fewer than
            // its size. For the month that is three presses and five names, the first being the
            // focus at opening, checked separately below.
            walked = periodTabWalk(arrow, int(walk.size()) - 1);
            click(w, "CommandButton2");
        });
        QCOMPARE(walked.value(0), QStringLiteral("OptionButton1_1"));  // as the window opens
        QCOMPARE(walked.mid(1), walk);
    }

    // Name, unit and stock belong to the drug; a drug without a stock row or
    // whose unit is gone still shows with its quantity sold.
    void aDrugWithoutStockRowOrUnitStillShows()
    {
        Env e;
        const qint64 noStock = e.drug("丹参", "DS");
        // drug() always adds a stock row, so it has to be deleted again to get this case.
        e.db->execute("DELETE FROM K_KCB WHERE YPZL_NBBH = ?", {noStock});
        const qint64 noUnit = e.drug("甘草", "GC", 3);
        // Points the drug at a unit number that has no row.
        e.db->execute("UPDATE K_YPZLB SET ZSXSLDW_NBBH = 999 WHERE NBBH = ?", {noUnit});
        const qint64 p = e.prescription(2003, 5, 20);
        e.line(p, noStock, 4);
        e.line(p, noUnit, 2);
        // A second prescription for the same drug, so its expected quantity is 2 + 1 = 3.
        e.line(e.prescription(2003, 5, 21), noUnit, 1);
        QList<QStringList> shown;
        int barMaximum = 0;
        // Leaves the period alone, so the sheet covers May 2003, where both new prescriptions lie.
        e.show([](QDialog*) {},
               [&](ResultSheet* s) {
                   shown = Env::rows(s);
                   barMaximum = s->Picture1->progressBar()->maximum();
               });
        QCOMPARE(shown, (QList<QStringList>{{"1", "阿莫西林", "7", "40", "小盒"},
                                            {"2", "板蓝根", "1", "7", "小盒"},
                                            {QString::number(noStock), "丹参", "4", "0", "小盒"},
                                            {QString::number(noUnit), "甘草", "3", "3", ""}}));
        // The month has six prescription lines but only four drugs, and the maximum is 4 + 1.
        QCOMPARE(barMaximum, 5);  // the rows read, counted, and 1
    }

    // A sheet template that cannot be loaded is told once, naming it; no
    // rows are written and the sheet stays usable: its buttons work, Esc
    // closes it.
    void unloadableTemplateIsTold()
    {
        Env e;
        e.folder.spoilTemplate("药品销售明细表.vts", "sheet rows=2000000000\n");
        // The generic lambda hands the helper's own callback on to show(), where it becomes a
        // function taking a ResultSheet.
        checkUnloadableTemplate(e.messages, "药品销售明细表.vts", "第 1 行", [&](auto sheet) { e.show([](QDialog*) {}, sheet); });
    }

    void refusedWithoutTheRight()
    {
        Env e;
        // Signs in a second user in place of the one from Env, holding function 11 but not the 12
        // that the other tests use.
        e.module->setDB(*e.db, 2, e.user(2, {11}));
        checkRefusedWithoutTheRight(e.messages, [&] { e.module->showYpxstj(); });
    }
};

QTEST_MAIN(TestDrugSaleStats)
#include "test_drugsalestats.moc"
