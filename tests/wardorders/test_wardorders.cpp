// Inpatient prescriptions: a new prescription on an inpatient's account, the
// sheet saved on account and locked once settled, the rights, the creator
// rule, the query and the lists of one inpatient with their received shares,
// deletion with the stock returned, the picker, the printable prescription
// and the combined fee list.
#include "suite.h"
#include "wardsupport.h"
#include "accelerators.h"

#include "cfcx.h"
#include "cfmodule.h"
#include "resultsheet.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QPushButton>
#include <QTableView>

using namespace his;
using namespace his::test;

namespace {

// F1Book1 is the main grid of a list and the drug grid of a prescription sheet. In a list, F1Book2
// is the pane of drug lines and F1Book3 the pane of fee lines, both for the selected prescription.
SheetGrid* grid(QWidget* w, const QString& name = QStringLiteral("F1Book1")) { return control<SheetGrid>(w, name); }

// A missing button answers false like a disabled one, so a true answer also proves that the button
// exists.
bool enabled(QWidget* w, const char* button)
{
    auto* b = control<QPushButton>(w, QString::fromLatin1(button));
    return b && b->isEnabled();
}

// Rows count from 1 and row 1 holds the headings, so row 2 is the first entry and the last row is
// the count or totals row.
void doubleClickRow(QWidget* list, int row) { clickCell(grid(list), row, 2, true); }

// Watches for a window that must not show: while it lives, any new modal
// window is recorded and closed at once. No timing: it lives as long as the
// scope that might show the window.
class NoWindow {
public:
    // Keeps the window that is modal at the start, usually the list or sheet under test, so that
    // it is not taken for a new one. The QPointer turns null if that window is destroyed
    // meanwhile.
    NoWindow() : m_before(QApplication::activeModalWidget())
    {
        // A modal window runs its own event loop inside the click that opened it. The timer still
        // fires in that loop, and the reject below ends it, so the click can return to the test.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != m_before && modal->isVisible()) {
                m_shown = true;
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
            }
        });
        m_timer.start();
    }
    // Stays true once a window was seen, since nothing resets it. Read it after the action and
    // before the watcher's scope ends.
    bool shown() const { return m_shown; }

private:
    QPointer<QWidget> m_before;
    QTimer m_timer;
    bool m_shown = false;
};

}  // namespace

// Each test builds its own Ward, opens a window through the module and works in it from a handler.
// A QVERIFY or QCOMPARE that fails inside a lambda leaves just that lambda, and a handler whose
// window never opens does not run. That is why handlers set flags such as seen or listed, which
// the test checks afterwards, and why stored results are read once the windows are closed.
class TestWardOrders : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void newPrescription_data();
    void newPrescription();
    void abandonedNumberIsNeverGivenAgain();
    void aNewPrescriptionOfAnInpatientSettledMeanwhileIsRefused();
    void settledSheetIsReadOnly();
    void listOfOneInpatient();
    void keysChooseRowsInTheList();
    void deleteFromListReturnsStock_data();
    void deleteFromListReturnsStock();
    void deleteRefusedWhenTheStockNoLongerCoversIt();
    void aPrescriptionDeletedAtAnotherDeskIsTold_data();
    void aPrescriptionDeletedAtAnotherDeskIsTold();
    void thePanesFollowAChangeOrDeletion_data();
    void thePanesFollowAChangeOrDeletion();
    void settledShares();
    void rights_data();
    void rights();
    void creatorRule_data();
    void creatorRule();
    void queryFindsInpatientsAndRefusesSettledDelete();
    void queryOrRowKeepsOutpatientsOut();
    void picker();
    void unloadableTemplateIsTold_data();
    void unloadableTemplateIsTold();
    void printablePrescription();
    void combinedFeeList();
    void receivedPartIsExact();
    void editLeftUnsavedRollsBack();
    void detailsAndFailedCommit();
    void everyButtonAnswersItsAccessKey();
    // The rows come from a shared helper, which has to supply the text column how that the test
    // fetches.
    void aCommitTheEngineEndedClosesTheSheet_data() { test::addEndedCommitRows(); }
    void aCommitTheEngineEndedClosesTheSheet();
};

void TestWardOrders::newPrescription_data()
{
    QTest::addColumn<bool>("withLine");
    // The button that ends the sheet: Command3 saves and Command5 closes. The column stored is the
    // number of prescriptions found afterwards, which the test also uses as a yes or no.
    QTest::addColumn<QString>("leaveBy");
    QTest::addColumn<int>("stored");
    QTest::newRow("saved") << true << "Command3" << 1;
    QTest::newRow("closed unsaved") << true << "Command5" << 0;
    QTest::newRow("save without lines does nothing") << false << "Command3" << 0;
}

void TestWardOrders::newPrescription()
{
    QFETCH(bool, withLine);
    QFETCH(QString, leaveBy);
    QFETCH(int, stored);
    Ward env;
    const qint64 p = env.inpatient("王五", "3病房");
    // Counted after the inpatient was added, so any patient row written by the new prescription
    // would show as a difference at the end.
    const qint64 patients = env.count("M_BYB");
    bool sheetSeen = false, stayedOpen = false;
    inModal([&] { env.ward->showCFzj(qint32(p)); }, [&](QDialog* first) {
        QCOMPARE(first->objectName(), QStringLiteral("cf_cfxx_first"));
        QVERIFY(!control<QLineEdit>(first, "Text1")->isVisible());  // no patient fields
        QVERIFY(!control<QLineEdit>(first, "Text2")->isVisible());
        // The day of the period may be negative. Here -3 is shown as -3日, and after saving RF
        // holds -3 too.
        QCOMPARE(textOf(first, "Text3"), QStringLiteral("2003年5月-3日"));
        onModal([&](QDialog* sheet) {
            sheetSeen = true;
            QCOMPARE(sheet->windowTitle(), QStringLiteral("处方"));
            QVERIFY(!control<QPushButton>(sheet, "Command2")->isVisible());  // no payment
            QVERIFY(!control<QLabel>(sheet, "SKZT")->isVisible());
            QCOMPARE(control<QPushButton>(sheet, "Command8")->text(), QStringLiteral("增加交费(Z)"));
            QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("王五"));
            if (withLine)
                feeLine(sheet, "治疗费", "12.5");
            click(sheet, leaveBy);
            // Taken straight after the click, while the handler still has the sheet, and compared
            // later outside the handler, where a failure ends the test.
            stayedOpen = sheet->isVisible();
        });
        click(first, "CommandButton1");
    });
    QVERIFY(sheetSeen);
    // True for the third row alone: without a line Command3 does nothing and the sheet stays. In
    // the other two rows the sheet closes, by saving or by Command5.
    QCOMPARE(stayedOpen, !withLine && leaveBy == "Command3");
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(stored));
    QCOMPARE(env.count("M_BYB"), patients);  // never a patient row
    if (stored) {
        QCOMPARE(env.committed("SELECT BY_NBBH FROM M_CF"), p);
        // SKFS 2 marks a prescription on the inpatient's account, so the received amount SFJE
        // stays 0. The fee of 12.5 yuan is stored as 125000, in units of 1/10000 yuan.
        QCOMPARE(env.committed("SELECT SKFS FROM M_CF"), qint64(2));
        QCOMPARE(env.committed("SELECT SFJE FROM M_CF"), qint64(0));
        QCOMPARE(env.committed("SELECT RF FROM M_CF"), qint64(-3));
        QCOMPARE(env.committed("SELECT JE FROM M_CF_JFXMB"), qint64(125000));
    } else {
        QCOMPARE(env.committed("SELECT count(*) FROM M_CF_JFXMB"), qint64(0));
    }
}

// An inpatient prescription left unsaved keeps its number taken: the next
// one gets the next number.
// Every button of the sheet that shows an access key is pressed by it,
// the renamed fee buttons too.
void TestWardOrders::everyButtonAnswersItsAccessKey()
{
    Ward env;
    const qint64 p = env.inpatient("王五", "3病房");
    QStringList pressed;
    inModal([&] { env.ward->showCFzj(qint32(p)); }, [&](QDialog* first) {
        onModal([&](QDialog* sheet) {
            // No line: 保存 leaves the sheet open.
            test::pressEveryAccessKey(sheet, pressed);
        });
        click(first, "CommandButton1");
    });
    // The comparison is exact in text and order, so a button added, lost or relabelled shows up
    // here. 增加交费(Z) and 减少交费(D) are the two renamed ones.
    QCOMPARE(pressed, (QStringList{"保存(S)", "增加药品(A)", "减少药品(R)", "增加交费(Z)", "减少交费(D)", "关闭(ESC)"}));
}

// The first pass closes its sheet with Command5, the second saves with Command3. The numbers read
// are 1 and 2, yet M_CF holds number 2 alone: a number is used up when the sheet opens, not when
// it is saved.
void TestWardOrders::abandonedNumberIsNeverGivenAgain()
{
    Ward env;
    const qint64 p = env.inpatient("王五", "3病房");
    QStringList numbers;
    for (const char* leaveBy : {"Command5", "Command3"}) {
        // Registered before showCFzj is called further down, because that call returns only after
        // the dialog and the sheet over it are closed.
        onModal([&](QDialog* first) {
            onModal([&](QDialog* sheet) {
                numbers << headerValue(sheet, "CFBH");
                feeLine(sheet, "治疗费", "12.5");
                click(sheet, QString::fromLatin1(leaveBy));
            });
            click(first, "CommandButton1");
        });
        env.ward->showCFzj(qint32(p));
    }
    QCOMPARE(numbers, (QStringList{"1", "2"}));
    QCOMPARE(env.committed("SELECT NBBH FROM M_CF"), 2);
}

// Another desk settles the inpatient while the new prescription's dialog
// stands open here: 确定(A) says so and closes the dialog, no sheet opens
// and no prescription number is taken.
void TestWardOrders::aNewPrescriptionOfAnInpatientSettledMeanwhileIsRefused()
{
    Ward env;
    const qint64 p = env.inpatient("王五", "3病房");
    bool closed = false;
    inModal([&] { env.ward->showCFzj(qint32(p)); }, [&](QDialog* first) {
        // The other desk is a connection of its own that lives for this one statement. The update
        // is therefore in the data file before 确定(A) is pressed, while the open dialog still stems
        // from the time before it.
        env.folder.open()->execute("UPDATE M_BYB SET SFCY = 1, CYRQ = '2003-05-18', SFJZ = 1 WHERE NBBH = ?", {p});
        expectNoModal([&] { click(first, "CommandButton1"); });
        closed = !first->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该病人已结账！不能增加处方！")});
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(0));
    // The next prescription of another inpatient takes the first number.
    const qint64 other = env.inpatient("赵六", "4病房");
    QStringList numbers;
    inModal([&] { env.ward->showCFzj(qint32(other)); }, [&](QDialog* first) {
        onModal([&](QDialog* sheet) {
            numbers << headerValue(sheet, "CFBH");
            click(sheet, "Command5");
        });
        click(first, "CommandButton1");
    });
    // Number 1 is still free, so the refused attempt took none. Had a sheet opened, its number
    // would be gone, as abandonedNumberIsNeverGivenAgain shows.
    QCOMPARE(numbers, QStringList{"1"});
}

void TestWardOrders::settledSheetIsReadOnly()
{
    Ward env;
    // The last argument is the amount received at settlement, and giving it makes the inpatient a
    // settled one.
    const qint64 p = env.inpatient("赵六", "1病房", 1, "80");
    const qint64 cf = env.prescription(p);
    env.drug(cf, 1, 2, "24.7");
    env.nurseWithout(0);  // not the creator: the settled list has no creator rule
    bool seen = false;
    inModal([&] { env.ward->showBRSYCF_YJZ(qint32(p)); }, [&](QDialog* list) {
        QCOMPARE(list->windowTitle(), QStringLiteral("该病人所有处方[已结账]"));
        // These two list buttons change or delete a prescription, so a settled list must not have
        // them. Object names are case-sensitive: command4 with a small c is the list's 修改 button,
        // while Command4 on the sheet opens the printable prescription.
        QVERIFY(!list->findChild<QPushButton*>("command4"));
        QVERIFY(!list->findChild<QPushButton*>("Command5"));
        onModal([&](QDialog* sheet) {
            seen = true;
            // Everything that would change the prescription is disabled. What stays enabled,
            // checked below, is Command4 for printing and Command5 for closing.
            for (const char* b : {"Command1", "Command3", "Command6", "Command7", "Command8", "Command9"})
                QVERIFY2(!enabled(sheet, b), b);
            QVERIFY(enabled(sheet, "Command4"));
            QVERIFY(enabled(sheet, "Command5"));
            click(sheet, "Command3");  // nothing
            QVERIFY(sheet->isVisible());
        });
        doubleClickRow(list, 2);
        QVERIFY(list->isVisible());
    });
    QVERIFY(seen);
    // A prescription being changed has SKFS 0 until it is saved. Finding 2 shows that opening the
    // settled sheet and pressing Command3 began no change.
    QCOMPARE(env.committed("SELECT SKFS FROM M_CF"), qint64(2));
}

// The list is tabbed into from its close button and its rows chosen with
// Down and Up alone; the panes follow as they follow a click.
void TestWardOrders::keysChooseRowsInTheList()
{
    Ward env;
    const qint64 p = env.inpatient("钱七", "2病房", 3);
    const qint64 a = env.prescription(p);
    env.drug(a, 1, 2, "24.7");
    const qint64 b = env.prescription(p, 1, 2003, 5, -3);
    env.fee(b, 2, "5.3");
    bool seen = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        seen = true;
        SheetGrid* g = grid(list);
        QTableView* v = g->view();
        QCOMPARE(g->RowCount(), 4);
        // The close button is fetched by its role from ResultSheet, and the Tab key pressed on it
        // must move the focus into the grid's view.
        auto* close = qobject_cast<ResultSheet*>(list)->button(ResultSheet::Button::Close);
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v));
        QVERIFY(v->currentIndex().isValid());
        // A current cell in a hidden column would be valid and still leave the user without a
        // visible mark, so column and position are both checked.
        QVERIFY(!v->isColumnHidden(v->currentIndex().column()));
        QVERIFY(v->viewport()->rect().intersects(v->visualRect(v->currentIndex())));
        struct Step { Qt::Key key; int row; QString drug, fee; int drugRows; };
        // Row 2 is the prescription with the drug line and row 3 the one with the fee, so each
        // step must swap what the panes show. drugRows is 3 for heading, line and totals, and 2
        // when there is no drug line. An empty drug or fee text is not compared.
        const Step steps[] = {
            {Qt::Key_Down, 2, QStringLiteral("阿莫西林胶囊"), QString(), 3},
            {Qt::Key_Down, 3, QString(), QStringLiteral("治疗费"), 2},
            {Qt::Key_Up, 2, QStringLiteral("阿莫西林胶囊"), QString(), 3},
        };
        for (const Step& s : steps) {
            QTest::keyClick(v, s.key);
            QCOMPARE(g->ActiveRow(), s.row);
            // ActiveRow counts from 1 and the view's model from 0, so the same row differs by one.
            QCOMPARE(v->currentIndex().row(), s.row - 1);
            QCOMPARE(grid(list, "F1Book2")->RowCount(), s.drugRows);
            if (!s.drug.isEmpty())
                QCOMPARE(grid(list, "F1Book2")->CellText(2, 2), s.drug);
            if (!s.fee.isEmpty())
                QCOMPARE(grid(list, "F1Book3")->CellText(2, 2), s.fee);
        }
    });
    QVERIFY(seen);
}

void TestWardOrders::listOfOneInpatient()
{
    Ward env;
    const qint64 p = env.inpatient("钱七", "2病房", 3);
    env.deposit(p, "300");
    env.deposit(p, "200.5");
    const qint64 a = env.prescription(p);
    env.drug(a, 1, 2, "24.7");
    // The arguments after the inpatient are the creator, then year, month and day of the period.
    // The day -3 comes back in column 6 as 2003年5月-3日.
    const qint64 b = env.prescription(p, 1, 2003, 5, -3);
    env.fee(b, 2, "5.3");
    bool seen = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        seen = true;
        QCOMPARE(list->windowTitle(), QStringLiteral("该病人所有处方"));
        QCOMPARE(headerValue(list, "ZYBH"), QString::number(p));
        QCOMPARE(headerValue(list, "BRXM"), QStringLiteral("钱七"));
        QCOMPARE(headerValue(list, "SZBF"), QStringLiteral("2病房"));
        QCOMPARE(headerValue(list, "SSKS"), QStringLiteral("儿科"));
        // The deposits 300 and 200.5 make 500.5, and the two prescriptions of 24.7 and 5.3 make
        // the charged 30.
        QCOMPARE(headerValue(list, "YJYJ"), QStringLiteral("500.5"));
        QCOMPARE(headerValue(list, "YCFJE"), QStringLiteral("30"));
        SheetGrid* g = grid(list);
        QCOMPARE(g->RowCount(), 4);
        QCOMPARE(g->CellNumber(2, 1), double(a));
        QCOMPARE(g->CellText(2, 2), QString::number(p));
        QCOMPARE(g->CellText(2, 4), QStringLiteral("2病房"));
        // Column 5 is the prescription's date with month and day padded to two digits. Column 6 is
        // the period, written without padding.
        QCOMPARE(g->CellText(2, 5), QStringLiteral("2003年05月01日"));
        QCOMPARE(g->CellText(3, 6), QStringLiteral("2003年5月-3日"));
        QCOMPARE(g->CellMoney(2, 9), *Money::parse("24.7"));
        // Column 10 is the received share and column 11 the received amount. Both stay 0 until the
        // inpatient is settled; settledShares has the other case.
        QCOMPARE(g->CellNumber(2, 10), 0.0);
        QCOMPARE(g->CellNumber(3, 11), 0.0);
        QCOMPARE(g->CellText(2, 12), QStringLiteral("超级用户"));
        QCOMPARE(g->CellText(4, 2), QStringLiteral("共2张处方"));
        // Column B holds the count of a long list whole, with the cell's margins.
        const int needed = QFontMetrics(g->view()->font()).horizontalAdvance(QStringLiteral("共1000张处方")) + 8;
        QVERIFY2(g->view()->columnWidth(1) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(g->view()->columnWidth(1)).arg(needed)));
        QCOMPARE(g->CellText(4, 8), QStringLiteral("合计："));
        QCOMPARE(g->CellFormula(4, 9), QStringLiteral("SUM(I2:I3)"));
        QCOMPARE(g->CellFormula(4, 11), QStringLiteral("SUM(K2:K3)"));
        // The panes follow the selection.
        clickCell(g, 3, 2);
        QCOMPARE(grid(list, "F1Book3")->CellText(2, 2), QStringLiteral("治疗费"));
        QCOMPARE(grid(list, "F1Book2")->RowCount(), 2);  // no drug line: the totals row alone
        // The combined fee list opens from here.
        bool combined = false;
        onModal([&](QDialog* c) { combined = c->objectName() == "cf_hbdy"; });
        click(list, "Command1");
        QVERIFY(combined);
    });
    QVERIFY(seen);
}

void TestWardOrders::deleteFromListReturnsStock_data()
{
    QTest::addColumn<int>("answer");
    // left is the number of prescriptions after the answer. The test derives the list's rows, the
    // charged sum, the stored lines and the stock from it.
    QTest::addColumn<int>("left");
    QTest::newRow("cancel") << int(ui::Answer::Cancel) << 1;
    QTest::newRow("ok") << int(ui::Answer::Ok) << 0;
}

void TestWardOrders::deleteFromListReturnsStock()
{
    QFETCH(int, answer);
    QFETCH(int, left);
    Ward env;
    const qint64 p = env.inpatient("孙八", "1病房");
    const qint64 cf = env.prescription(p);
    env.drug(cf, 1, 3, "37.05");
    env.fee(cf, 1, "2");
    // Sets the stock as if the three units had been taken from 10. Deleting the prescription must
    // then give 7 + 3 = 10, and cancelling leaves 7.
    env.db->execute("UPDATE K_KCB SET YPSL = 7 WHERE YPZL_NBBH = 1");
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        grid(list)->setActiveRow(2);
        env.boxes.answerNext(ui::Answer(answer));
        click(list, "Command5");
        // Heading and totals row make 2, plus the prescription if it is still there. The charged
        // sum is then 37.05 + 2 = 39.05, or 0 without it.
        QCOMPARE(grid(list)->RowCount(), 2 + left);
        QCOMPARE(headerValue(list, "YCFJE"), left ? QStringLiteral("39.05") : QStringLiteral("0"));
    });
    QCOMPARE(env.boxes.shown().size(), 1);
    QCOMPARE(env.boxes.shown().first().text, QStringLiteral("确实要删除此处方！"));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(left));
    // The prescription has one drug line and one fee line, and both must go or stay with it: 2
    // lines after cancel, none after the deletion.
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB") + env.committed("SELECT count(*) FROM M_CF_JFXMB"),
             qint64(2 * left));
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), qint64(left ? 7 : 10));
    QCOMPARE(env.committed(QString("SELECT count(*) FROM M_BYB WHERE NBBH = %1").arg(p)), qint64(1));
}

// A line of a negative quantity raised the stock, which has been sold
// since: taking it back would leave less than nothing, so the clerk is told
// which drug falls short and the prescription stays.
void TestWardOrders::deleteRefusedWhenTheStockNoLongerCoversIt()
{
    Ward env;
    const qint64 p = env.inpatient("孙八", "1病房");
    const qint64 cf = env.prescription(p);
    // Deletion adds a line's quantity back to the stock. With -3 and the stock of 2 set below,
    // that would be 2 - 3 = -1, so it is refused.
    env.drug(cf, 1, -3, "-37.05");
    env.db->execute("UPDATE K_KCB SET YPSL = 2 WHERE YPZL_NBBH = 1");
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        grid(list)->setActiveRow(2);
        env.boxes.answerNext(ui::Answer::Ok);
        click(list, "Command5");
        QCOMPARE(grid(list)->RowCount(), 3);
    });
    // The refusal comes after the clerk has confirmed: the first box is the question, the second
    // names the drug that falls short and its stock.
    QCOMPARE(env.boxes.shown().size(), 2);
    QCOMPARE(env.boxes.shown().at(0).text, QStringLiteral("确实要删除此处方！"));
    const QString refusal = env.boxes.shown().at(1).text;
    // The drug's name stands between the two parts checked, so the text is compared in pieces and
    // not as a whole.
    QVERIFY2(refusal.startsWith(QStringLiteral("药品数量不足！\n“")) && refusal.contains(QStringLiteral("的库存数量为2")),
             qPrintable(refusal));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(1));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB"), qint64(1));
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), qint64(2));
}

void TestWardOrders::aPrescriptionDeletedAtAnotherDeskIsTold_data()
{
    QTest::addColumn<bool>("query");  // the prescription query's list, else the inpatient's own
    QTest::addColumn<int>("user");
    // Both users pass the creator rule for prescriptions made by user 3, so the message about the
    // deletion cannot be hidden by a refusal under that rule.
    QTest::newRow("the inpatient's list, its creator") << false << 3;
    QTest::newRow("the inpatient's list, the super user") << false << 1;
    QTest::newRow("the query's list, its creator") << true << 3;
    QTest::newRow("the query's list, the super user") << true << 1;
}

// The first of 甲's two prescriptions is deleted at another desk while a
// list shows it: 修改 tells the clerk so, opens no sheet, and the list no
// longer shows it.
void TestWardOrders::aPrescriptionDeletedAtAnotherDeskIsTold()
{
    QFETCH(bool, query);
    QFETCH(int, user);
    Ward env;
    const qint64 p = env.inpatient("甲", "1病房");
    const qint64 gone = env.prescription(p, 3);
    const qint64 kept = env.prescription(p, 3);
    // nurseWithout puts user 3 to work, and 0 takes no right away. Without the call the super user
    // stays at work.
    if (user == 3)
        env.nurseWithout(0);
    bool listed = false, opened = true;
    QList<qint64> before, after;
    // Reads the prescription numbers from column 1, leaving out the heading in row 1 and the
    // totals in the last row.
    auto shown = [](SheetGrid* g) {
        QList<qint64> numbers;
        for (int r = 2; r < g->RowCount(); ++r)
            numbers << qint64(g->CellNumber(r, 1));
        return numbers;
    };
    auto inList = [&](QDialog* list) {
        listed = true;
        auto* sheet = qobject_cast<ResultSheet*>(list);
        QVERIFY(sheet);
        // The list may still be filling when its window shows. Reading or choosing rows before the
        // filling is done could catch it half filled.
        QTRY_VERIFY(sheet->filledOnce() && !sheet->filling());
        SheetGrid* g = grid(list);
        before = shown(g);
        // Goes through a connection of its own, as another desk would, so the list's grid still
        // shows the row when 修改 is pressed.
        QCOMPARE(prescription::deletePrescription(*env.folder.open(), gone, false), prescription::Hold::Held);
        g->setActiveRow(2);
        NoWindow watch;  // records a sheet and closes it
        click(list, "command4");
        opened = watch.shown();
        after = shown(g);
    };
    if (query) {
        // Two ways lead to the same check: here the query's button opens the list, in the other
        // branch the inpatient's own list opens directly.
        inModal([&] { env.ward->showCFcx(); }, [&](QDialog* q) {
            onModal(inList);
            click(q, "CommandButton1");
        });
    } else {
        inModal([&] { env.ward->showBRSYCF(qint32(p)); }, inList);
    }
    QVERIFY(listed);
    QCOMPARE(before, (QList<qint64>{gone, kept}));
    QVERIFY(!opened);
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该处方已被另一个工作台删除！")});
    QCOMPARE(after, QList<qint64>{kept});
    // The attempt to open the deleted prescription must not leave a transaction open, or later
    // writes on this connection would be held in it.
    QCOMPARE(env.db->transactionDepth(), 0);
}

void TestWardOrders::thePanesFollowAChangeOrDeletion_data()
{
    QTest::addColumn<bool>("deleted");  // 删除处方, else 修改处方 with its drug line removed and saved
    QTest::addColumn<QStringList>("drugs");
    QTest::addColumn<QStringList>("fees");
    // Each string is one row of a pane below its heading, with the cells joined by |. After the
    // deletion both panes keep their totals row of 0 alone; after the change the fee pane still
    // has 挂号费 with 2.
    QTest::newRow("deleted") << true << QStringList{"||总金额||0"} << QStringList{"|总金额|0"};
    QTest::newRow("changed") << false << QStringList{"||总金额||0"} << QStringList{"1|挂号费|2", "|总金额|2"};
}

// The panes show the lines of the prescription as it is after the list's
// own 修改处方 or 删除处方: never the lines of a prescription deleted, nor a
// line removed from it.
void TestWardOrders::thePanesFollowAChangeOrDeletion()
{
    QFETCH(bool, deleted);
    QFETCH(QStringList, drugs);
    QFETCH(QStringList, fees);
    Ward env;
    const qint64 p = env.inpatient("孙八", "1病房");
    const qint64 cf = env.prescription(p);
    env.drug(cf, 1, 3, "37.05");
    env.fee(cf, 1, "2");
    // A second prescription keeps the list from becoming empty. Its fee of 5.3 would show in the
    // pane if the panes jumped to it after the deletion.
    env.fee(env.prescription(p), 2, "5.3");
    bool listed = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        listed = true;
        SheetGrid* g = grid(list);
        clickCell(g, 2, 2);
        // Proves that the pane held the drug line before the change, so that its absence
        // afterwards means something.
        QCOMPARE(sheetRows(grid(list, "F1Book2"), 5), (QStringList{"1|阿莫西林胶囊|3|片|37.05", "||总金额||37.05"}));
        if (deleted) {
            env.boxes.answerNext(ui::Answer::Ok);
            click(list, "Command5");
        } else {
            onModal([&](QDialog* sheet) {
                grid(sheet, "F1Book1")->setActiveRow(2);
                env.boxes.answerNext(ui::Answer::Yes);
                click(sheet, "Command7");  // the drug line goes
                // Saving works here because the fee line is left; a sheet with no line at all
                // would ignore Command3.
                click(sheet, "Command3");  // 保存
            });
            click(list, "command4");
        }
        QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(deleted ? 1 : 2));
        QCOMPARE(sheetRows(grid(list, "F1Book2"), 5), drugs);
        QCOMPARE(sheetRows(grid(list, "F1Book3"), 3), fees);
    });
    QVERIFY(listed);
}

void TestWardOrders::settledShares()
{
    // Charged 200 in all, 150 received at settlement: a share of 0.75.
    Ward env;
    const qint64 p = env.inpatient("周九", "5病房", 1, "150");
    const qint64 a = env.prescription(p);
    env.drug(a, 1, 2, "80");
    const qint64 b = env.prescription(p);
    env.fee(b, 1, "120");
    inModal([&] { env.ward->showBRSYCF_YJZ(qint32(p)); }, [&](QDialog* list) {
        SheetGrid* g = grid(list);
        QCOMPARE(g->RowCount(), 4);
        QCOMPARE(g->CellNumber(2, 10), 0.75);
        QCOMPARE(g->CellNumber(3, 10), 0.75);
        // The received part is the charged amount times the share: 80 × 0.75 = 60 and 120 × 0.75 =
        // 90, which add up to the 150 received.
        QCOMPARE(g->CellMoney(2, 11), *Money::parse("60"));
        QCOMPARE(g->CellMoney(3, 11), *Money::parse("90"));
        QCOMPARE(g->CellNumber(4, 11), 150.0);
        QCOMPARE(g->CellNumber(4, 9), 200.0);
    });
}

void TestWardOrders::rights_data()
{
    // The number modulo 100 is the right taken away. The hundred only tells apart two places that
    // ask for the same right: 21 is the picker and 121 the sheet, 22 the query and 122 the
    // details.
    QTest::addColumn<int>("without");
    QTest::newRow("picker without 21") << 21;
    QTest::newRow("query without 22") << 22;
    QTest::newRow("delete without 13") << 13;
    QTest::newRow("sheet without 21") << 121;
    QTest::newRow("details without 22") << 122;
}

void TestWardOrders::rights()
{
    QFETCH(int, without);
    Ward env;
    const qint64 p = env.inpatient("吴十", "1病房");
    // Made by user 3, who is also the one at work, so a refusal comes from the missing right and
    // not from the creator rule.
    const qint64 cf = env.prescription(p, 3);
    env.drug(cf, 1, 1, "12.35");
    env.nurseWithout(without % 100);
    bool shown = false;
    switch (without) {
    case 21: {
        // Lives in its own block so that it watches during this one call. The result is copied to
        // shown before the block ends.
        NoWindow none;
        env.ward->showCFzjA();
        shown = none.shown();
        break;
    }
    case 22: {
        NoWindow none;
        env.ward->showCFcx();
        shown = none.shown();
        break;
    }
    // No watcher is needed here: a question before the refusal would be a second recorded box, and
    // a deletion would change the count checked at the end.
    case 13:
        onModal([&](QDialog* list) {
            grid(list)->setActiveRow(2);
            click(list, "Command5");
        });
        env.ward->showBRSYCF(qint32(p));
        break;
    case 121:
        onModal([&](QDialog* list) {
            NoWindow none;
            doubleClickRow(list, 2);
            shown = none.shown();
        });
        env.ward->showBRSYCF(qint32(p));
        break;
    case 122:
        // Opening the sheet is allowed without right 22. The refusal comes when its details are
        // asked for, and the sheet must stay open after it.
        onModal([&](QDialog* list) {
            onModal([&](QDialog* sheet) {
                NoWindow none;
                click(sheet, "Command1");
                shown = none.shown();
                QVERIFY(sheet->isVisible());
            });
            doubleClickRow(list, 2);
        });
        env.ward->showBRSYCF(qint32(p));
        break;
    }
    QVERIFY(!shown);
    // The list must hold this one text. It fails for a refusal told twice as well as for a
    // question asked before the right was checked.
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该用户无此权限！")});
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(1));
}

void TestWardOrders::creatorRule_data()
{
    QTest::addColumn<int>("creator");
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("opens");
    QTest::newRow("creator") << 3 << 3 << true;
    QTest::newRow("super user") << 3 << 1 << true;
    QTest::newRow("another user") << 1 << 3 << false;
}

void TestWardOrders::creatorRule()
{
    QFETCH(int, creator);
    QFETCH(int, user);
    QFETCH(bool, opens);
    Ward env;
    const qint64 p = env.inpatient("郑一", "1病房");
    env.prescription(p, creator);
    if (user == 3)
        env.nurseWithout(0);
    bool opened = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        NoWindow watch;  // records the sheet and closes it
        click(list, "command4");  // no row chosen yet: nothing
        // Checked before the second click, because the watcher never goes back to false and could
        // not tell the two clicks apart.
        QVERIFY(!watch.shown());
        grid(list)->setActiveRow(2);
        click(list, "command4");
        opened = watch.shown();
    });
    QCOMPARE(opened, opens);
    // Only the other user's row brings a message. The click without a chosen row adds none, or the
    // count would be off in each of the three rows.
    QCOMPARE(env.boxes.texts().size(), opens ? 0 : 1);
    if (!opens)
        QCOMPARE(env.boxes.texts().first(),
                 QStringLiteral("该用户无权修改此张处方！只有创建该张处方的操作员或超级用户才能进行此操作！"));
}

void TestWardOrders::queryFindsInpatientsAndRefusesSettledDelete()
{
    Ward env;
    const qint64 open = env.inpatient("甲", "1病房");
    const qint64 settled = env.inpatient("乙", "2病房", 1, "10");
    // The last argument false makes this an outpatient, whose prescription must not be listed by
    // the inpatient query.
    const qint64 outpatient = env.inpatient("丙", "", 1, nullptr, false);
    env.prescription(open);
    env.prescription(settled);
    env.prescription(outpatient);
    env.prescription(open, 1, 2003, 4, 1);  // another month
    bool listed = false;
    inModal([&] { env.ward->showCFcx(); }, [&](QDialog* q) {
        QCOMPARE(q->windowTitle(), QStringLiteral("处方查询"));
        auto* fields = control<QComboBox>(q, "Combo1_0");
        QVERIFY(fields);
        // The payment state is not offered as a search field, while the patient's name is.
        QCOMPARE(fields->findText(QStringLiteral("收款状态")), -1);
        QVERIFY(fields->findText(QStringLiteral("病员姓名")) >= 0);
        onModal([&](QDialog* list) {
            listed = true;
            SheetGrid* g = grid(list);
            // Four prescriptions are stored and two are listed: the outpatient's and the one of
            // April fall out. Heading and count row bring the grid to 4 rows.
            QCOMPARE(g->RowCount(), 4);
            QCOMPARE(g->CellText(2, 3), QStringLiteral("甲"));
            QCOMPARE(g->CellText(3, 3), QStringLiteral("乙"));
            QCOMPARE(g->CellText(4, 2), QStringLiteral("共2张处方"));
            g->setActiveRow(3);
            click(list, "Command5");
            QCOMPARE(g->RowCount(), 4);
        });
        click(q, "CommandButton1");
    });
    QVERIFY(listed);
    // One box alone: a settled inpatient's prescription is refused at once, without the question
    // whether to delete it.
    QCOMPARE(env.boxes.shown().size(), 1);
    QCOMPARE(env.boxes.shown().first().text, QStringLiteral("拥有该处方的病人已结账！不能删除！"));
    QCOMPARE(env.boxes.shown().first().title, QStringLiteral("提示！"));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(4));
}

// A condition joined by 或 never brings in an outpatient prescription of the
// same period: the list shows inpatient prescriptions only.
void TestWardOrders::queryOrRowKeepsOutpatientsOut()
{
    Ward env;
    const qint64 open = env.inpatient("甲", "1病房");
    const qint64 outpatient = env.inpatient("丙", "", 1, nullptr, false);
    const qint64 mine = env.prescription(open);
    env.prescription(outpatient);   // same year and month
    QStringList listed;
    inModal([&] { env.ward->showCFcx(); }, [&](QDialog* q) {
        // The cast gives access to Text1(i), the value field of condition row i. The combos are
        // reached by name: Combo1_i is the field, Combo3_i the comparison, and Combo2_0 joins rows
        // 0 and 1.
        auto* query = qobject_cast<prescription::cfcx*>(q);
        QVERIFY(query);
        chooseCombo(q, "Combo1_0", "病员姓名");
        chooseCombo(q, "Combo3_0", "等于");
        query->Text1(0)->setText("甲");
        chooseCombo(q, "Combo1_1", "病员姓名");
        chooseCombo(q, "Combo3_1", "等于");
        query->Text1(1)->setText("丙");
        // In SQL, AND binds tighter than OR. If the user's conditions were joined to the inpatient
        // condition without brackets, "inpatient AND name = 甲 OR name = 丙" would let the
        // outpatient 丙 through.
        chooseCombo(q, "Combo2_0", "或");
        onModal([&](QDialog* list) {
            SheetGrid* g = grid(list);
            for (int r = 2; r < g->RowCount(); ++r)
                listed << g->CellText(r, 3) + "|" + QString::number(qint64(g->CellNumber(r, 1)));
            QCOMPARE(g->CellText(g->RowCount(), 2), QStringLiteral("共1张处方"));
        });
        click(q, "CommandButton1");
    });
    QCOMPARE(listed, QStringList{QStringLiteral("甲|%1").arg(mine)});
}

void TestWardOrders::picker()
{
    Ward env;
    const qint64 a = env.inpatient("甲", "1病房");
    env.inpatient("乙", "2病房", 1, "10");               // settled: not listed
    env.inpatient("丙", "", 1, nullptr, false);           // outpatient: not listed
    const qint64 b = env.inpatient("丁", "3病房");
    env.db->execute("UPDATE M_BYB SET SFCY = 1 WHERE NBBH = ?", {b});  // discharged, not settled: listed
    bool chosen = false;
    inModal([&] { env.ward->showCFzjA(); }, [&](QDialog* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("住院病人"));
        SheetGrid* g = grid(w);
        // Heading, 甲, 丁 and the count row. What keeps a patient out is settlement, not discharge,
        // which is why 丁 is still there.
        QCOMPARE(g->RowCount(), 4);
        QCOMPARE(g->CellNumber(2, 1), double(a));
        QCOMPARE(g->CellText(3, 2), QStringLiteral("丁"));
        QCOMPARE(g->CellText(3, 3), QStringLiteral("3病房"));
        QCOMPARE(g->CellText(4, 2), QStringLiteral("共2个住院病人"));
        doubleClickRow(w, 4);  // the count row: nothing
        QVERIFY(w->isVisible());
        // Choosing a patient leads to the same first dialog and sheet as showCFzj. The handlers
        // must be in place before the double click further down.
        onModal([&](QDialog* first) {
            chosen = first->objectName() == "cf_cfxx_first";
            onModal([&](QDialog* sheet) {
                QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("丁"));
                feeLine(sheet, "挂号费", "1");
                click(sheet, "Command3");
            });
            click(first, "CommandButton1");
        });
        doubleClickRow(w, 3);
        // The picker closes once a patient was chosen, unlike the lists, which stay open behind
        // the sheet.
        QVERIFY(!w->isVisible());
    });
    QVERIFY(chosen);
    QCOMPARE(env.committed("SELECT BY_NBBH FROM M_CF"), b);
}

void TestWardOrders::printablePrescription()
{
    Ward env;
    const qint64 p = env.inpatient("王五", "3病房");
    const qint64 cf = env.prescription(p);
    env.drug(cf, 1, 2, "24.7");
    // A line of quantity 0 is there for the unit price: dividing the amount by it would fail, so
    // that row must hold a plain 0 instead of a formula.
    env.drug(cf, 3, 0, "0");
    bool seen = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        onModal([&](QDialog* sheet) {
            onModal([&](QDialog* w) {
                seen = true;
                SheetGrid* g = grid(w);
                QCOMPARE(g->CellText(1, 1), QStringLiteral("仁爱医院住院处方"));
                QCOMPARE(g->CellText(2, 2), QString::number(cf));
                QCOMPARE(g->CellText(3, 2), QString::number(p));
                QCOMPARE(g->CellText(4, 2), QStringLiteral("40"));
                QCOMPARE(g->CellText(5, 2), QStringLiteral("内科"));
                QCOMPARE(g->CellText(6, 2), QStringLiteral("李医生"));
                QCOMPARE(g->CellText(2, 4), QStringLiteral("2003年05月01日"));
                QCOMPARE(g->CellText(3, 4), QStringLiteral("王五"));
                QCOMPARE(g->CellText(4, 4), QStringLiteral("男"));
                QCOMPARE(g->CellMoney(6, 4), *Money::parse("24.7"));
                // The unit price is amount by quantity, here 24.7 / 2 = 12.35 in the first line's
                // row.
                QCOMPARE(g->CellFormula(8, 3), QStringLiteral("E8/D8"));
                QCOMPARE(g->CellFormula(9, 3), QString());
                QCOMPARE(g->CellNumber(9, 3), 0.0);
                QCOMPARE(g->CellText(10, 3), QStringLiteral("药品小计："));
                QCOMPARE(g->CellText(11, 3), QStringLiteral("其他收费项目小计："));
                // There is no fee line, so the fee subtotal has no range to sum and carries no
                // formula.
                QCOMPARE(g->CellFormula(11, 5), QString());
                // The range takes in the lines and also their subtotals, so each amount counts
                // twice and the sum is halved: (24.7 + 24.7) / 2 = 24.7.
                QCOMPARE(g->CellFormula(12, 5), QStringLiteral("SUM(E2:E11)/2"));
                QCOMPARE(g->CellNumber(12, 5), 24.7);
            });
            click(sheet, "Command4");
        });
        doubleClickRow(list, 2);
    });
    QVERIFY(seen);
}

void TestWardOrders::combinedFeeList()
{
    Ward env;
    const qint64 p = env.inpatient("李四", "6病房", 2);
    env.db->execute("UPDATE M_BYB SET BYXB = NULL WHERE NBBH = ?", {p});  // an empty sex prints 女
    env.deposit(p, "100");
    const qint64 a = env.prescription(p);
    env.drug(a, 1, 2, "24.7");
    const qint64 b = env.prescription(p);
    env.drug(b, 2, 3, "10");
    env.fee(b, 3, "7.5");
    bool seen = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        onModal([&](QDialog* w) {
            seen = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("处方合并打印"));
            SheetGrid* g = grid(w);
            QCOMPARE(g->CellText(1, 1), QStringLiteral("仁爱医院费用清单"));
            QCOMPARE(g->CellText(2, 2), QString::number(p));
            QCOMPARE(g->CellText(3, 2), QStringLiteral("李四"));
            QCOMPARE(g->CellText(5, 2), QStringLiteral("外科"));
            QCOMPARE(g->CellText(3, 4), QStringLiteral("女"));
            QCOMPARE(g->CellMoney(4, 4), *Money::parse("100"));
            // The charged sum over both prescriptions: 24.7 + 10 + 7.5 = 42.2.
            QCOMPARE(g->CellMoney(5, 4), *Money::parse("42.2"));
            QCOMPARE(g->CellText(8, 1), QStringLiteral("阿莫西林胶囊"));
            QCOMPARE(g->CellFormula(9, 3), QStringLiteral("E9/D9"));
            QCOMPARE(g->CellText(10, 3), QStringLiteral("药品小计："));
            // The lines of both prescriptions are put together by kind: drugs in rows 8 and 9 with
            // their subtotal in row 10, then the fee in row 11 with its subtotal in row 12.
            QCOMPARE(g->CellFormula(10, 5), QStringLiteral("SUM(E2:E9)"));
            QCOMPARE(g->CellText(11, 1), QStringLiteral("化验费"));
            QCOMPARE(g->CellFormula(12, 5), QStringLiteral("SUM(E11:E11)"));
            QCOMPARE(g->CellText(13, 3), QStringLiteral("总计："));
            // Lines and subtotals are both in the range, hence the half: the lines give 42.2 and
            // the subtotals 34.7 + 7.5 = 42.2 again, so 84.4 / 2 = 42.2.
            QCOMPARE(g->CellFormula(13, 5), QStringLiteral("SUM(E2:E12)/2"));
            QCOMPARE(g->CellNumber(13, 5), 42.2);
        });
        click(list, "Command1");
    });
    QVERIFY(seen);
}

void TestWardOrders::unloadableTemplateIsTold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");  // empty: no such file
    QTest::addColumn<QString>("reason");
    QTest::newRow("combined print missing") << "住院处方_合并打印.vts" << QByteArray() << "无法打开";
    QTest::newRow("drug pane beyond the bounds") << "处方_药品列表.vts" << QByteArray("sheet rows=2000000000\n") << "第 1 行";
    QTest::newRow("fee pane far merge") << "处方_非处方交费项目列表.vts" << QByteArray("# 费用\nmerge A1:ZZZ99999\n")
                                       << "第 2 行";
}

// A template that cannot be loaded is told once, naming it, however often
// the panes follow the selection; the list and the combined print stay
// usable, and a pane without its template still shows its lines.
void TestWardOrders::unloadableTemplateIsTold()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    Ward env;
    const qint64 p = env.inpatient("钱七", "2病房", 3);
    env.drug(env.prescription(p), 1, 2, "24.7");
    env.fee(env.prescription(p), 2, "5.3");
    env.folder.spoilTemplate(name, text);
    // The combined print's template is not needed by the list, so its message comes only when that
    // window opens. The other two belong to panes and are reported while the list is used.
    const bool print = name == "住院处方_合并打印.vts";
    bool seen = false, printed = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        seen = true;
        SheetGrid* g = grid(list);
        QCOMPARE(g->RowCount(), 4);
        // Three changes of the selection make the panes refill each time. Still no more than one
        // message may have been shown when the boxes are counted below.
        for (int row : {2, 3, 2})
            clickCell(g, row, 2);
        QCOMPARE(g->ActiveRow(), 2);
        // The panes show the first prescription's drug line, written all the same.
        QCOMPARE(grid(list, "F1Book2")->CellText(2, 2), QStringLiteral("阿莫西林胶囊"));
        QVERIFY(grid(list, "F1Book3")->RowCount() >= 2);
        QCOMPARE(env.boxes.shown().size(), print ? 0 : 1);
        onModal([&](QDialog* c) {
            printed = true;
            QCOMPARE(c->objectName(), QStringLiteral("cf_hbdy"));
            SheetGrid* sheet = grid(c);
            // Without its template the combined print opens as an empty grid and can still be
            // closed. With a broken pane template it is printed as usual.
            if (print)
                QCOMPARE(sheet->RowCount(), 0);
            else
                QCOMPARE(sheet->CellText(1, 1), QStringLiteral("仁爱医院费用清单"));
            click(c, "CommandButton2");
            QVERIFY(!c->isVisible());
        });
        click(list, "Command1");
        QVERIFY(printed);
        QVERIFY(list->isVisible());
    });
    QVERIFY(seen);
    QVERIFY2(reportsUnloadableTemplate(env.boxes, name, reason), qPrintable(env.boxes.texts().join('\n')));
}

void TestWardOrders::receivedPartIsExact()
{
    // Three prescriptions of 1 yuan, 1 yuan received: a third of each, to the
    // nearest 1/10000 yuan.
    Ward env;
    const qint64 p = env.inpatient("冯二", "1病房", 1, "1");
    for (int i = 0; i < 3; ++i)
        env.fee(env.prescription(p), 1, "1");
    inModal([&] { env.ward->showBRSYCF_YJZ(qint32(p)); }, [&](QDialog* list) {
        SheetGrid* g = grid(list);
        QCOMPARE(g->RowCount(), 5);
        for (int r = 2; r <= 4; ++r) {
            // The share keeps the full fraction 1/3, and only the amount is rounded, to 0.3333.
            // The three rounded parts add up to 0.9999, so the rounding is not spread over the
            // rows.
            QCOMPARE(g->CellNumber(r, 10), 1.0 / 3.0);
            QCOMPARE(g->CellMoney(r, 11), *Money::parse("0.3333"));
        }
    });
}

void TestWardOrders::editLeftUnsavedRollsBack()
{
    // A stored prescription changed (its line removed, SKFS back to 0) and
    // closed without saving is as it was, stock included; saving with no
    // line left does nothing.
    Ward env;
    const qint64 p = env.inpatient("陈三", "1病房");
    const qint64 cf = env.prescription(p);
    env.drug(cf, 1, 3, "37.05");
    // Three of 10 units are out with this prescription, so 7 is the stock that must be found again
    // at the end.
    env.db->execute("UPDATE K_KCB SET YPSL = 7 WHERE YPZL_NBBH = 1");
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        onModal([&](QDialog* sheet) {
            SheetGrid* drugs = grid(sheet, "F1Book1");
            drugs->setActiveRow(2);
            env.boxes.answerNext(ui::Answer::Yes);
            click(sheet, "Command7");
            // The line's units count as back at once; the save would give them back.
            QCOMPARE(shownStock(sheet, "amx"), 10);
            // The sheet shows 7 + 3 = 10, but the stored stock is still 7: the units are given
            // back by the save, not by removing the line.
            QCOMPARE(env.stock(1), 7);
            // Read through env.db, the connection the sheet works on, so the change is visible
            // before it is saved. The committed value is checked after the sheet is closed.
            QCOMPARE(env.db->scalar("SELECT SKFS FROM M_CF").toInt(), 0);
            click(sheet, "Command3");  // no line left: nothing
            QVERIFY(sheet->isVisible());
            click(sheet, "Command5");
        });
        doubleClickRow(list, 2);
    });
    QCOMPARE(env.committed("SELECT SKFS FROM M_CF"), qint64(2));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB"), qint64(1));
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), qint64(7));
}

// The engine ended the transaction at the commit of a new inpatient
// prescription: the clerk is told it was not saved, the sheet closes, and
// nothing of it is left, its stock included.
void TestWardOrders::aCommitTheEngineEndedClosesTheSheet()
{
    QFETCH(QString, how);
    test::EndedCommit failure(how);
    // Not each way of ending a commit can be brought about everywhere. Where it cannot, the row is
    // skipped with its reason instead of passing untested.
    if (!failure.applies())
        QSKIP(qPrintable(failure.reason()));
    Ward env;
    const qint64 p = env.inpatient("王五", "3病房");
    failure.arm(*env.db, "M_CF");
    bool closed = false;
    inModal([&] { env.ward->showCFzj(qint32(p)); }, [&](QDialog* first) {
        onModal([&](QDialog* sheet) {
            drugLine(sheet, "amx", 0, "2");
            feeLine(sheet, "治疗费", "12.5");
            // Drops messages from entering the lines, so that the first text checked below belongs
            // to the failed save.
            env.boxes.clear();
            // Struck right before the save and healed right after it, so the failure hits the
            // commit and not the entry of the lines or the checks that follow.
            failure.strike();
            click(sheet, "Command3");
            failure.heal();
            closed = !sheet->isVisible();
        });
        click(first, "CommandButton1");
    });
    QVERIFY(closed);
    QVERIFY2(!env.boxes.texts().isEmpty() && env.boxes.texts().first().startsWith("处方没有保存"),
             qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), qint64(0));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB"), qint64(0));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_JFXMB"), qint64(0));
    // The drug line took 2 units, which would have left 8 if any of the save had remained.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), qint64(10));
}

void TestWardOrders::detailsAndFailedCommit()
{
    Ward env;
    const qint64 p = env.inpatient("林四", "1病房");
    const qint64 cf = env.prescription(p, 1, 2003, 4, 2);
    env.fee(cf, 1, "3");
    // A deferred reference that breaks at commit time stands for any failing commit.
    test::executeAsOwner(*env.db, "CREATE TABLE guard (CF INTEGER REFERENCES M_CF(NBBH) DEFERRABLE INITIALLY DEFERRED)");
    bool stayed = false, closed = false;
    inModal([&] { env.ward->showBRSYCF(qint32(p)); }, [&](QDialog* list) {
        onModal([&](QDialog* sheet) {
            onModal([&](QDialog* details) {
                QCOMPARE(details->objectName(), QStringLiteral("cf_cfxx"));
                QVERIFY(!control<QLineEdit>(details, "Text1")->isVisible());
                QCOMPARE(textOf(details, "Text3"), QStringLiteral("2003年4月2日"));
                QCOMPARE(control<QComboBox>(details, "Combo2")->currentText(), QStringLiteral("李医生"));
                // 外科 has no doctor to choose, so confirming tells the clerk so and keeps the
                // details open. With 儿科 chosen the same button closes them.
                chooseCombo(details, "Combo1", "外科");  // no doctors
                click(details, "CommandButton1");
                QVERIFY(details->isVisible());
                chooseCombo(details, "Combo1", "儿科");
                control<QDateEdit>(details, "DTPicker1")->setDate(QDate(2003, 5, 9));
                click(details, "CommandButton1");
                QVERIFY(!details->isVisible());
            });
            click(sheet, "Command1");
            // The sheet's header follows the details at once, before anything is saved.
            QCOMPARE(headerValue(sheet, "KSMC"), QStringLiteral("儿科"));
            QCOMPARE(headerValue(sheet, "YSXM"), QStringLiteral("王医生"));
            // No prescription has this number, so the next commit must fail. The row goes in
            // through env.db and thus belongs to the sheet's own transaction.
            env.db->execute("INSERT INTO guard (CF) VALUES (424242)");
            click(sheet, "Command3");
            stayed = sheet->isVisible();
            // After the failed commit the transaction is still open, so the changed details are
            // not lost. Once the bad row is deleted, pressing save again stores them.
            QCOMPARE(env.db->transactionDepth(), 1);
            env.db->execute("DELETE FROM guard");
            click(sheet, "Command3");
            closed = !sheet->isVisible();
        });
        doubleClickRow(list, 2);
    });
    QVERIFY(stayed);
    QVERIFY(closed);
    // The second text is compared with itself, so its wording is left open. What is checked is the
    // first text and that there are exactly two messages, since value(1) gives an empty string
    // when the second is missing and the lengths then differ.
    QCOMPARE(env.boxes.texts(), (QStringList{QStringLiteral("该科室没有医生！"), env.boxes.texts().value(1)}));
    QCOMPARE(env.boxes.shown().value(1).title, QStringLiteral("错误"));
    QCOMPARE(env.committed("SELECT KSXX_NBBH FROM M_CF"), qint64(3));
    QCOMPARE(env.committed("SELECT YSXX_NBBH FROM M_CF"), qint64(3));
    QCOMPARE(env.committed("SELECT RQ = '2003-05-09' FROM M_CF"), qint64(1));
    // Year, month and day in one number: 2003 × 10000 + 4 × 100 + 2 = 20030402. The period stays
    // as it was although the prescription's date moved to 2003-05-09.
    QCOMPARE(env.committed("SELECT NF * 10000 + YF * 100 + RF FROM M_CF"), qint64(20030402));
    QCOMPARE(env.committed("SELECT SKFS FROM M_CF"), qint64(2));
}

// Supplies main with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestWardOrders)
#include "test_wardorders.moc"
