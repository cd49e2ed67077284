// The admission library through its real windows: admission in one
// transaction, the register, deposits, discharge, settlement and the
// settled list; and the shared inpatient totals.

#include "clock.h"
#include "driver.h"
#include "inpatient.h"
#include "modules.h"
#include "refsupport.h"
#include "registry.h"
#include "sheetgrid.h"
#include "testsupport.h"
#include "users.h"
#include "wardsupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QtTest>

#include <ctime>

using namespace his;
using namespace his::test;

namespace {

// F1Book1 is the main sheet in the register, the settled list and the settlement window; the
// deposit sheet beside a list is asked for as F1Book2. The result is null when w has no such
// sheet.
SheetGrid* sheet(QWidget* w, const char* name = "F1Book1") { return w->findChild<SheetGrid*>(QString::fromLatin1(name)); }

// Opens the register (empty name filter) and runs `body` inside it.
void inRegister(Ward& env, const std::function<void(QDialog*)>& body, const QString& name = {})
{
    // Two windows are passed: the query opened by showZYBRCX takes the name filter, and its
    // Command1 opens the register. The body therefore runs two modal loops deep, and this function
    // returns once both windows are gone.
    inModal([&] { env.module->showZYBRCX(); }, [&](QDialog* query) {
        type(query, "Text1", name);
        // Has to stand before the click. The click holds until the register closes, so a body set
        // after it would find no register.
        onModal(body);
        click(query, "Command1");
    });
}

// Selects data row `row` of the register with a click on its name.
void select(QDialog* list, int row) { clickCell(sheet(list), row, 2); }

// The open editor of the sheet's active cell, null when no edit is open.
QLineEdit* cellEditor(SheetGrid* s)
{
    // ActiveRow and ActiveCol count from 1 and the model from 0: D5 is row 5, column 4 on the
    // sheet and index(4, 3) here. Without an open edit indexWidget gives null, and the cast passes
    // that on.
    QTableView* v = s->view();
    return qobject_cast<QLineEdit*>(v->indexWidget(v->model()->index(s->ActiveRow() - 1, s->ActiveCol() - 1)));
}

// Double-clicks D5 of the settlement sheet and types `text` with the keys,
// ending with Enter when asked.
void typeReceived(SheetGrid* s, const QString& text, bool enter)
{
    clickCell(s, 5, 4, true);
    QLineEdit* editor = cellEditor(s);
    // A failed check leaves this helper alone. The test is marked as failed, but its caller goes
    // on with the next statement.
    QVERIFY2(editor, "D5 did not open for typing");
    // The editor opens with the cell's present value. Selecting it makes the typed text replace
    // it: 170 typed over 45 gives 170, not 45170.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    if (enter) {
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!s->isEditing());   // the editor ends its edit once the key is handled
        QTest::qWait(50);                // and the sheet shows the amount, as before the clerk goes on
    }
}

// A discharged inpatient charged 100 yuan, with the settlement sheet open.
void inSettlement(Ward& env, qint64 patient, const std::function<void(QDialog*)>& body)
{
    inRegister(env, [&](QDialog* list) {
        // Row 1 holds the headings, so row 2 is the first inpatient. The patient has to be the
        // first one listed; when he is not, the check leaves this handler and the body does not
        // run.
        QCOMPARE(sheet(list)->CellNumber(2, 1), double(patient));
        select(list, 2);
        // Command9 opens the settlement sheet, which inModal hands to the body. The register stays
        // open below it meanwhile.
        inModal([&] { click(list, "Command9"); }, body);
    });
}

// Closes every window that opens over `base` while it runs and records its
// name: the other library's windows, when it is there.
struct CloseWhatOpens {
    // Build it just before the click that opens the windows. That click is held by the modal loop,
    // and the timer ticks inside the same loop, which is how the windows get closed from outside
    // the blocked call. The lambda keeps this, so the object has to outlive the ticking.
    explicit CloseWhatOpens(QWidget* base)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, base] {
            // The topmost modal window is taken at each tick, so windows stacked on each other go
            // one by one from the top. The base itself is passed over, otherwise the list under
            // test would be closed as well.
            QWidget* modal = QApplication::activeModalWidget();
            // A list window refuses to close while it fills: it is closed once ready.
            if (auto* d = qobject_cast<QDialog*>(modal); d && d != base && d->isVisible() && modalReady(d)) {
                // The name is noted before reject, while the dialog is surely there. A window that
                // stayed open after reject would be noted again 20 ms later, and the test compares
                // the whole list; the modalReady test above keeps that from happening.
                seen << d->objectName();
                d->reject();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    // Object names in the order in which the windows were closed. A window too many makes the list
    // differ as much as a missing one.
    QStringList seen;
};

}  // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data gives the
// rows for the slot of the same name. Each test builds its own Ward, so no inpatient or message
// passes from one to the next. Amounts are whole numbers of 1/10000 yuan: 1000000 is 100 yuan.
// Window results are often copied into locals and checked after the window has closed, because a
// failed check inside a handler leaves just that handler.
class TestWardAdmit : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void receivedAmountTypedFromTheKeyboard_data();
    void receivedAmountTypedFromTheKeyboard();
    void receivedAmountShowsWhatIsStored();
    void aRefusedAmountLeavesTheFocusOnTheAmount();
    void enterConfirmsTheNameQueries_data();
    void enterConfirmsTheNameQueries();
    void totals_data();
    void totals();
    void admissionSavesAndCommits();
    void aDepartmentDeletedAtAnotherDeskIsToldAtTheSave();
    // The rows come from the shared helper, and the test fetches its column "how" from them. A new
    // way for a commit to end is added there and reaches this test by itself.
    void aCommitTheEngineEndedClosesTheForm_data() { test::addEndedCommitRows(); }
    void aCommitTheEngineEndedClosesTheForm();
    void aLostConnectionClosesTheForm();
    void admissionFormTabsPastTheDate();
    void admissionClosedLeavesNoRow_data();
    void admissionClosedLeavesNoRow();
    void admissionChecks_data();
    void admissionChecks();
    void editWithoutSaveChangesNothing();
    void aRegistrationOfAnInpatientSettledMeanwhileIsNotSaved();
    void registerListsUnsettledInpatients();
    void registerShowsItsMoneyAt1024();
    void registerButtonsNeedARow();
    void deposit_data();
    void deposit();
    void depositRefusedForWhatAnotherDeskDid_data();
    void depositRefusedForWhatAnotherDeskDid();
    void dischargeThenSettle();
    void openingChecks_data();
    void openingChecks();
    void settlementWithoutItsTemplate();
    void settlementSheetAndReceivedAmount_data();
    void settlementSheetAndReceivedAmount();
    void settledList();
    void settledTimeShownAsStored_data();
    void settledTimeShownAsStored();
    void dischargeAnsweredNoOrCancelled_data();
    void dischargeAnsweredNoOrCancelled();
    void aDischargeMadeAtAnotherDeskMeanwhileIsNotMadeAgain_data();
    void aDischargeMadeAtAnotherDeskMeanwhileIsNotMadeAgain();
    void settleRefusedAboveDue();
    void onlyReceivedAmountEditable();
    void pendingRefusedEditStopsSettlement_data();
    void pendingRefusedEditStopsSettlement();
    void settlementChecksTheDueOfTheDataFile_data();
    void settlementChecksTheDueOfTheDataFile();
    void receivedAmountKeptAcrossPrintPreview();
    void wardOrdersCalls_data();
    void wardOrdersCalls();
    void registerRefusedAndPopup();
    void registerNamePrefixIsLiteral_data();
    void registerNamePrefixIsLiteral();
    void registerFitsTheScreenAndClosesByItsButtonAlone();
    void depositSheetFollowsARefill();
    void depositTimeIsLocal();
};

// The settlement is worked from the keyboard: the sheet has the focus on
// D5, F2, Enter or a digit opens it for typing, and Enter ends the edit
// without printing; Alt+S then settles for the typed amount.
void TestWardAdmit::receivedAmountTypedFromTheKeyboard_data()
{
    QTest::addColumn<int>("opener");
    QTest::newRow("F2") << int(Qt::Key_F2);
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("a digit") << int(Qt::Key_4);
}

// Works the whole settlement with keys sent to no widget in particular, so they land where the
// clerk's own keys would. 100 yuan are due and 45 are typed, which has to end as 450000 in SJZJE.
void TestWardAdmit::receivedAmountTypedFromTheKeyboard()
{
    QFETCH(int, opener);
    Ward env;
    const qint64 p = env.patient("甲", 1);
    env.fee(env.prescription(p), 1000000);
    QString focused;
    // Filled inside the window and checked after it: a check that fails in the handler returns
    // from the handler alone, and the flags then still hold their starting values and fail below.
    bool opened = false, closedByEnter = false, stillOpen = false;
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        // Keys sent with a null widget go to the widget that has the focus. Before the window is
        // active there is none, and the keys would be lost.
        QTRY_VERIFY(jz->isActiveWindow());
        QWidget* f = QApplication::focusWidget();
        focused = f ? f->objectName() + QLatin1Char(' ') + QString::fromLatin1(f->metaObject()->className()) : QString();
        QVERIFY(f);
        QCOMPARE(s->ActiveRow(), 5);
        QCOMPARE(s->ActiveCol(), 4);
        // The digit that opens the edit is also its first character: 4 opens the cell, 5 follows,
        // and the text is 45.
        if (opener == Qt::Key_4) {
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_4);
            QTest::keyClicks(nullptr, QStringLiteral("5"));
        } else {
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(opener));
            opened = s->isEditing();
            // F2 and Enter open the cell with its old value in it. Ctrl+A selects that value, so
            // that 45 replaces it and is not added to it.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(nullptr, QStringLiteral("45"));
        }
        opened = s->isEditing();
        // Enter has to end the edit and nothing more. The focus must not pass the key on to a
        // button such as the print preview; the wait of 100 ms gives a window that comes late the
        // time to show up.
        expectNoModal([&] {
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
            QTRY_VERIFY(!s->isEditing());
            QTest::qWait(100);
        });
        closedByEnter = !s->isEditing();
        stillOpen = jz->isVisible();
        // 45 yuan times 10000 is 450000. The cell holds the amount as soon as the edit has ended,
        // before anything is settled.
        QCOMPARE(s->CellMoney(5, 4).raw(), 450000);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!jz->isVisible());
    });
    // The focus may rest on the sheet itself or on the table inside it, so the object name or the
    // class name is enough. The text found is printed when neither fits.
    QVERIFY2(focused.contains(QLatin1String("QTableView")) || focused.contains(QLatin1String("F1Book1")), qPrintable(focused));
    QVERIFY(opened);
    QVERIFY(closedByEnter);
    QVERIFY(stillOpen);
    QCOMPARE(env.boxes.texts(), QStringList{});
    QCOMPARE(env.committed("SELECT SJZJE FROM M_BYB"), 450000);
}

// The refusal of an amount is a real message box over the sheet: when it
// closes the clerk is back on D5 and types the amount again, not on the
// window's first button.
void TestWardAdmit::aRefusedAmountLeavesTheFocusOnTheAmount()
{
    Ward env;
    const qint64 p = env.patient("甲", 1);
    env.fee(env.prescription(p), 1000000);   // 100 yuan due
    QStringList shown;
    QString focusedAfter;
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        // Takes the place of the recorded answers for this test. A real message box is needed
        // here, since it is the box that takes the activation and the focus away from the sheet.
        ui::setResponder([&](const ui::Message& m) {
            shown << m.text;
            QMessageBox box(jz);
            box.setText(m.text);
            // Set before exec, which returns after the box has closed. The timer belongs to the
            // box, so it cannot fire on a box that is gone.
            QTimer::singleShot(100, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
            box.exec();
            // The window manager gives the sheet's window back its activation
            // a moment later, when the edit has ended.
            QTimer::singleShot(50, jz, [jz] { QApplication::setActiveWindow(jz); });
            return ui::Answer::Ok;
        });
        jz->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(jz));
        // The edit is opened by the first digit. 170 yuan is above the 100 due, so Enter ends the
        // edit with a refusal.
        QTest::keyClicks(nullptr, QStringLiteral("170"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QTRY_COMPARE(shown, QStringList{QStringLiteral("实收金额应不大于应收金额！")});
        QTRY_VERIFY(jz->isActiveWindow());
        QTRY_VERIFY(!s->isEditing());
        QTest::qWait(50);
        QWidget* f = QApplication::focusWidget();
        focusedAfter = f ? f->objectName() + QLatin1Char(' ') + QString::fromLatin1(f->metaObject()->className()) : QString();
        QCOMPARE(s->ActiveRow(), 5);
        QCOMPARE(s->ActiveCol(), 4);
        if (f != s->view()) {
            // Enter would press another control (the print preview): the
            // window goes without the amount.
            jz->reject();
            return;
        }
        QTest::keyClicks(nullptr, QStringLiteral("45"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QTRY_VERIFY(!s->isEditing());
        // The responder builds its box on jz, so it is taken out before Alt+S closes that window.
        ui::setResponder({});
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(!jz->isVisible());
    });
    QVERIFY2(focusedAfter.contains(QLatin1String("QTableView")) || focusedAfter.contains(QLatin1String("F1Book1")),
             qPrintable(focusedAfter));
    QCOMPARE(shown, QStringList{QStringLiteral("实收金额应不大于应收金额！")});
    // One number checks two columns. The factor 10000000 is larger than the amount, so they cannot
    // mix: settled with 450000 gives 10450000, unsettled would give less than 10000000.
    QCOMPARE(env.committed("SELECT SFJZ * 10000000 + SJZJE FROM M_BYB"), 10000000 + 450000);
}

// An amount typed with more decimals than an amount keeps is shown, printed
// and settled as it is stored.
void TestWardAdmit::receivedAmountShowsWhatIsStored()
{
    Ward env;
    const qint64 p = env.patient("甲", 1);
    // 60 yuan due, so both amounts typed below settle the bill in full.
    env.fee(env.prescription(p), 600000);
    QString shownExact, shownTyped;
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        QTRY_VERIFY(jz->isActiveWindow());
        // D5 again, counted from 0 as the model does. Its data is the text that the clerk sees,
        // whereas CellNumber and CellMoney give the value behind it.
        const QModelIndex d5 = s->view()->model()->index(4, 3);
        typeReceived(s, QStringLiteral("60"), true);
        shownExact = d5.data().toString();
        // 60.00001 yuan would be 600000.1 units, and an amount keeps four decimals, so 600000 is
        // stored. The cell has to show the same text as for a plain 60; comparing the two texts
        // leaves the number format itself open.
        typeReceived(s, QStringLiteral("60.00001"), true);
        shownTyped = d5.data().toString();
        QCOMPARE(s->CellNumber(5, 4), 60.0);
        QCOMPARE(s->CellText(6, 4), QStringLiteral("1.00"));  // 实收/应收 of what is stored
        QCOMPARE(s->CellMoney(5, 4).raw(), 600000);
        click(jz, "CommandButton3");
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
    QCOMPARE(shownTyped, shownExact);
    QCOMPARE(env.committed("SELECT SJZJE FROM M_BYB"), 600000);
}

// Both name queries (住院病员查询 and the settled inpatients') are confirmed
// by Enter in the name box: the list comes for the typed name.
void TestWardAdmit::enterConfirmsTheNameQueries_data()
{
    QTest::addColumn<bool>("settled");
    QTest::newRow("inpatients") << false;
    QTest::newRow("settled inpatients") << true;
}

// Runs the same steps on both queries; they differ in the call that opens them. The box has to
// have the focus from the start, as the test does not click into it.
void TestWardAdmit::enterConfirmsTheNameQueries()
{
    QFETCH(bool, settled);
    Ward env;
    env.patient("甲");
    QString caption;
    bool listCame = false;
    inModal([&] { settled ? env.module->showYJZZYBRCX() : env.module->showZYBRCX(); }, [&](QDialog* query) {
        caption = query->windowTitle();
        auto* box = control<QLineEdit>(query, "Text1");
        QTRY_VERIFY(box->hasFocus());
        // No inpatient's name begins with x. The list comes all the same, since an empty result
        // opens a list with its totals row.
        QTest::keyClicks(nullptr, QStringLiteral("x"));
        onModal([&](QWidget*) { listCame = true; });
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        // A list that never came is ended here, failing the test.
        if (!listCame && query->isVisible())
            query->reject();
    });
    if (!settled)
        QCOMPARE(caption, QStringLiteral("住院病员查询"));
    QVERIFY(listCame);
}

// The deposit expected is the sum of the payments, and the charge expected is that of drugs and
// fees together: 33333 and 66667 give 100000.
void TestWardAdmit::totals_data()
{
    QTest::addColumn<QList<qint64>>("payments");
    QTest::addColumn<QList<qint64>>("drugs");
    QTest::addColumn<QList<qint64>>("fees");
    QTest::addColumn<qint64>("deposit");
    QTest::addColumn<qint64>("charged");
    QTest::newRow("nothing") << QList<qint64>{} << QList<qint64>{} << QList<qint64>{} << qint64(0) << qint64(0);
    // A payment of 10 yuan and a repayment of 25 leave -15. The total is not held at zero.
    QTest::newRow("below zero") << QList<qint64>{100000, -250000} << QList<qint64>{} << QList<qint64>{} << qint64(-150000)
                                << qint64(0);
    // The second drug costs the smallest unit there is, 1/10000 yuan. A sum rounded to cents would
    // lose it.
    QTest::newRow("drugs only") << QList<qint64>{} << QList<qint64>{123500, 1} << QList<qint64>{} << qint64(0) << qint64(123501);
    QTest::newRow("fees only") << QList<qint64>{5} << QList<qint64>{} << QList<qint64>{20000} << qint64(5) << qint64(20000);
    QTest::newRow("both") << QList<qint64>{10000} << QList<qint64>{33333} << QList<qint64>{66667} << qint64(10000)
                          << qint64(100000);
    // 500 million million yuan paid, paid back twice: the total is in range
    // though the two repayments alone are not, whatever order they are added in.
    const qint64 half = 5000000000000000000LL;
    // Half is 5 times 10^18 and the range ends near 9.22 times 10^18, so two halves of the same
    // sign give 10^19 and leave it. The payments come to -half. The drugs cancel out and the fees
    // come to -half, so the charge is -half too.
    QTest::newRow("running sum beyond the range") << QList<qint64>{half, -half, -half} << QList<qint64>{half, -half}
                                                  << QList<qint64>{-half, -half, half} << -half << -half;
}

void TestWardAdmit::totals()
{
    QFETCH(QList<qint64>, payments);
    QFETCH(QList<qint64>, drugs);
    QFETCH(QList<qint64>, fees);
    QFETCH(qint64, deposit);
    QFETCH(qint64, charged);
    Ward env;
    const qint64 p = env.patient("甲");
    const qint64 other = env.patient("乙");
    // The second inpatient has 99 yuan paid and 99 charged. A sum not limited to the patient asked
    // for would show them.
    env.pay(other, 990000);
    env.drug(env.prescription(other), 1, 990000);
    for (qint64 a : payments)
        env.pay(p, a);
    const qint64 cf1 = env.prescription(p), cf2 = env.prescription(p);
    // Drugs go in turn to the two prescriptions, the even positions to the first and the odd ones
    // to the second. A total that read one prescription alone would come out short. The fees all
    // stand on the second.
    for (int i = 0; i < drugs.size(); ++i)
        env.drug(i % 2 ? cf2 : cf1, 1, drugs[i]);
    for (qint64 f : fees)
        env.fee(cf2, f);
    QCOMPARE(inpatient::GetSumOfYJJE(*env.db, p).raw(), deposit);
    QCOMPARE(inpatient::GetSumOfFY(*env.db, p).raw(), charged);
    QCOMPARE(inpatient::GetYHM(*env.db, 1), QStringLiteral("超级用户"));
    // No user has the number 0. The lookup gives an empty name for it and no error.
    QCOMPARE(inpatient::GetYHM(*env.db, 0), QString());
}

// Fills the form, saves it, and reads the row through a second handle on the data. An open
// transaction on the module's own handle would hide the row from that one, so finding it proves
// the commit.
void TestWardAdmit::admissionSavesAndCommits()
{
    Ward env;
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        QVERIFY(!textOf(w, "Text1").isEmpty());
        QCOMPARE(textOf(w, "Text3"), QStringLiteral("0"));
        // The blanks around the name are cut off: the row read below holds 王五 alone.
        type(w, "Text2", "  王五 ");
        type(w, "Text3", "35");
        type(w, "Text4", "城东路1号");
        type(w, "Text6", "3病房");
        // The position in a list is not what gets stored. The second entry of Combo1 is saved as
        // BYXB 0, and the second department as its NBBH 2.
        control<QComboBox>(w, "Combo1")->setCurrentIndex(1);
        control<QComboBox>(w, "Combo2")->setCurrentIndex(1);
        click(w, "Command1");
        QVERIFY(!w->isVisible());
    });
    // No transaction may stay open once the form has closed, or later writes on this handle would
    // hang on it.
    QCOMPARE(env.db->transactionDepth(), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB"), 1);
    auto q = env.folder.open();
    auto r = q->query("SELECT * FROM M_BYB");
    QVERIFY(r.next());
    QCOMPARE(r.text("BYXM"), QStringLiteral("王五"));
    QCOMPARE(r.integer("BYXB"), 0);
    QCOMPARE(r.integer("BYNL"), 35);
    QCOMPARE(r.text("SZBF"), QStringLiteral("3病房"));
    QCOMPARE(r.integer("SSKS_NBBH"), 2);
    QCOMPARE(r.integer("SFZY"), 1);
    // The user number the module works under is stored with the row. The next two columns show
    // that a new inpatient starts neither discharged nor settled.
    QCOMPARE(r.integer("YH_NBBH"), 1);
    QCOMPARE(r.integer("SFCY"), 0);
    QCOMPARE(r.integer("SFJZ"), 0);
}

// Another desk deletes the chosen department while the admission form is
// open: 保存 says so, the list shows the departments there now, nothing is
// saved, and the form saves with a department still there.
void TestWardAdmit::aDepartmentDeletedAtAnotherDeskIsToldAtTheSave()
{
    if (!onServer())
        QSKIP("a data file's open admission form holds its one writer: no other desk deletes meanwhile");
    Ward env;
    QStringList listed;
    bool stayed = false;
    qint64 savedIn = 0;
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", "王五");
        type(w, "Text3", "35");
        auto* departments = control<QComboBox>(w, "Combo2");
        departments->setCurrentIndex(1);
        QCOMPARE(departments->currentText(), QStringLiteral("外科"));
        // Deleted through a handle of its own, as another desk would do it. NBBH 2 is 外科, the
        // entry chosen above.
        env.folder.open()->execute("DELETE FROM M_KSXXB WHERE NBBH = 2");
        click(w, "Command1");
        stayed = w->isVisible();
        for (int i = 0; i < departments->count(); ++i)
            listed << departments->itemText(i);
        QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '王五'"), 0);
        // The test chooses nothing between the two saves. The refilled list has selected 内科 by
        // itself, and this save takes it, which gives the department 1 checked below.
        click(w, "Command1");
        QVERIFY(!w->isVisible());
    });
    // Just the first save speaks. A second message here would mean that the repeated save was
    // refused too.
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该科室已被另一个工作台删除！")});
    QVERIFY(stayed);
    QCOMPARE(listed, QStringList{QStringLiteral("内科")});
    savedIn = env.committed("SELECT SSKS_NBBH FROM M_BYB WHERE BYXM = '王五'");
    QCOMPARE(savedIn, qint64(1));
    QCOMPARE(env.db->transactionDepth(), 0);
}

// The engine ended the transaction at the commit of a new admission: the
// clerk is told it was not saved, the form closes, and no inpatient is left.
void TestWardAdmit::aCommitTheEngineEndedClosesTheForm()
{
    QFETCH(QString, how);
    test::EndedCommit failure(how);
    if (!failure.applies())
        QSKIP(qPrintable(failure.reason()));
    Ward env;
    // The steps have an order: the failure is prepared before the form opens, strikes after the
    // fields are filled so that it meets the save, and is healed before the data is read again.
    failure.arm(*env.db, "M_BYB");
    bool closed = false;
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", "王五");
        type(w, "Text3", "35");
        // Anything told while the form opened is dropped, so that the first text checked below
        // comes from the save.
        env.boxes.clear();
        failure.strike();
        click(w, "Command1");
        failure.heal();
        closed = !w->isVisible();
    });
    QVERIFY(closed);
    const QStringList texts = env.boxes.texts();
    // The start of the message is compared, as it says what became of the input. The text after it
    // may differ with the way the commit ended.
    QVERIFY2(!texts.isEmpty() && texts.first().startsWith("住院登记没有保存"), qPrintable(texts.join('|')));
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB"), 0);
}

// The connection breaks while the admission form is open (the write at 保存
// fails before any commit): the form closes with nothing of it left, and the
// next admission saves on a connection made again.
void TestWardAdmit::aLostConnectionClosesTheForm()
{
    if (!onServer())
        QSKIP("a data file has no connection to lose");
    Ward env;
    bool closed = false;
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", "王五");
        type(w, "Text3", "35");
        env.boxes.clear();
        // Ended after the form has opened and been filled. 保存 is thus the first step to meet the
        // broken connection.
        endSession(*env.db);
        click(w, "Command1");
        closed = !w->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(env.boxes.texts().size(), 1);
    QVERIFY2(env.boxes.texts().first().startsWith("住院登记没有保存，其中的内容都没有留下。\n与数据库服务器的连接已断开"),
             qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB"), 0);
    env.boxes.clear();
    // The same module and the same handle are used again, without a new setDB. The save passes if
    // the handle has found a connection by itself.
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", "赵六");
        type(w, "Text3", "40");
        click(w, "Command1");
        QVERIFY(!w->isVisible());
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '赵六'"), 1);
}

// Walks the focus with real Tab keys. Each step is checked by the name of the focused widget, so a
// changed tab order fails at the step where it departs.
void TestWardAdmit::admissionFormTabsPastTheDate()
{
    Ward env;
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        // It opens in the name; the shown number is never a stop.
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("Text2"));
        QTest::keyClicks(w->focusWidget(), QStringLiteral("Wang"));
        QCOMPARE(textOf(w, "Text2"), QStringLiteral("Wang"));
        // Going back from the first stop leads to the last one, Command2, and Tab from there wraps
        // round to the name. The two steps together show that Text1 lies nowhere between them.
        QTest::keyClick(w->focusWidget(), Qt::Key_Backtab);
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("Command2"));
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("Text2"));
        auto* date = control<QDateEdit>(w, "DTPicker1");
        const QDate admitted = date->date();
        auto* age = control<QLineEdit>(w, "Text3");
        age->setFocus(Qt::TabFocusReason);
        QTest::keyClick(age, Qt::Key_Tab);
        QCOMPARE(w->focusWidget(), static_cast<QWidget*>(date));
        // A date field usually takes Tab to go from one of its parts to the next. Here a single
        // Tab has to leave it, or the digits typed afterwards would change the date and not fill
        // Text4.
        QTest::keyClick(date, Qt::Key_Tab);
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("Text4"));
        QTest::keyClicks(w->focusWidget(), QStringLiteral("88123456"));
        QCOMPARE(textOf(w, "Text4"), QStringLiteral("88123456"));
        // The digits typed for Text4 have not reached the date.
        QCOMPARE(date->date(), admitted);
    });
}

void TestWardAdmit::admissionClosedLeavesNoRow_data()
{
    QTest::addColumn<QString>("how");
    // The value is the button's object name and goes straight to click. The other three are words
    // that the test tells apart itself.
    QTest::newRow("cancel") << "Command2";
    QTest::newRow("close picture") << "picture";
    QTest::newRow("no right") << "refused";
    QTest::newRow("failed write") << "failed";
}

// Saves one inpatient, then starts a second admission that has to leave nothing, however it ends.
// The count of 1 at the end is the first one.
void TestWardAdmit::admissionClosedLeavesNoRow()
{
    QFETCH(QString, how);
    Ward env;
    // One admission saved first: the second must not ride on its commit.
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", "先");
        click(w, "Command1");
    });
    if (how == "refused") {
        // The second number is the system, the third the user. User 2 has no grant here, so a
        // message comes in place of the form, and no handler for a window is set.
        env.module->setDB(*env.db, 3, 2);
        env.module->showZYBRDJ();
        QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该用户无此权限！")});
    } else if (how == "failed") {
        // Updates of the table are refused and nothing else is. The form can therefore open as
        // usual, and the failure comes at 保存.
        refuseWrites(*env.db, "no_edit", "BEFORE", "UPDATE", "M_BYB", "磁盘已满");
        onModal([&](QDialog* w) {
            type(w, "Text2", "后");
            click(w, "Command1");
            // The failure is told and the form stays with its input.
            QVERIFY(w->isVisible());
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("后"));
            QCOMPARE(env.boxes.texts().size(), 1);
            QVERIFY(env.boxes.texts().constFirst().contains(QStringLiteral("磁盘已满")));
            QCOMPARE(env.boxes.shown().constFirst().title, QStringLiteral("错误"));
        });
        env.module->showZYBRDJ();
        // Still one message after the form has gone: leaving it after the failed save adds no
        // second one.
        QCOMPARE(env.boxes.texts().size(), 1);
    } else {
        onModal([&](QDialog* w) {
            type(w, "Text2", "后");
            if (how == "picture")
                clickCloseIcon(w);
            else
                click(w, how);
        });
        env.module->showZYBRDJ();
    }
    QCOMPARE(env.db->transactionDepth(), 0);
    // Read through the module's own handle, which would also see a row written but not committed.
    // The next line asks for what is committed.
    QCOMPARE(env.db->scalar("SELECT count(*) FROM M_BYB").toInt(), 1);
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '先'"), 1);
}

// An empty message means that the admission is saved. Stored is then the age in the row; -999
// stands for no row at all and is kept apart from the ages used, as -5 is a valid one here.
void TestWardAdmit::admissionChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("stored");
    QTest::newRow("blank name") << "   " << "3" << "请输入住院病人姓名！" << qint64(-999);
    QTest::newRow("blank age") << "甲" << "  " << "请输入住院病人年龄！" << qint64(-999);
    QTest::newRow("age no number") << "甲" << "3a" << "住院病人年龄请输入数字！" << qint64(-999);
    QTest::newRow("age zero") << "甲" << "0" << "" << qint64(0);
    QTest::newRow("age negative") << "甲" << "-5" << "" << qint64(-5);
    // The decimals are dropped when the age is stored: 2.5 becomes 2.
    QTest::newRow("age with decimals") << "甲" << "2.5" << "" << qint64(2);
}

// A refused form stays open for correction and an accepted one closes, so its visibility has to
// match the presence of a message.
void TestWardAdmit::admissionChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, age);
    QFETCH(QString, message);
    QFETCH(qint64, stored);
    Ward env;
    inModal([&] { env.module->showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", name);
        type(w, "Text3", age);
        click(w, "Command1");
        QCOMPARE(w->isVisible(), !message.isEmpty());
    });
    QCOMPARE(env.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    if (stored == -999)
        QCOMPARE(env.committed("SELECT count(*) FROM M_BYB"), 0);
    else
        QCOMPARE(env.committed("SELECT BYNL FROM M_BYB"), stored);
}

// Opens the registration twice from the register, first left with Command2, then saved. Department
// 9 and user 7 are set beforehand as marks: they show whether something was written.
void TestWardAdmit::editWithoutSaveChangesNothing()
{
    Ward env;
    const qint64 p = env.patient("出院者", 1);
    // There is no department 9, which forces the form to fall back on one that exists. User 7
    // differs from the user 1 who works here, so a save shows in YH_NBBH.
    env.db->execute("UPDATE M_BYB SET SSKS_NBBH = 9, YH_NBBH = 7 WHERE NBBH = ?", {p});
    env.module->setDB(*env.db, 3, 1);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        // Closed without saving: nothing changes.
        onModal([&](QDialog* w) {
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("出院者"));
            // The department no longer exists: the first one stands.
            QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), QStringLiteral("内科"));
            type(w, "Text2", "改名");
            click(w, "Command2");
        });
        // A double click on the name opens the same form that Command7 opens further down.
        clickCell(sheet(list), 2, 2, true);
        QCOMPARE(env.committed("SELECT YH_NBBH FROM M_BYB WHERE BYXM = '出院者'"), 7);
        // Saved: the registration changes, the discharge stays.
        onModal([&](QDialog* w) {
            type(w, "Text2", "改名");
            click(w, "Command1");
        });
        select(list, 2);
        click(list, "Command7");
        // The register has been filled again after the save, without a new query.
        QCOMPARE(sheet(list)->CellText(2, 2), QStringLiteral("改名"));
    });
    auto q = env.folder.open();
    auto r = q->query("SELECT * FROM M_BYB WHERE NBBH = ?", {p});
    QVERIFY(r.next());
    QCOMPARE(r.text("BYXM"), QStringLiteral("改名"));
    QCOMPARE(r.integer("YH_NBBH"), 1);
    // The form saves the department that it showed. The first one stood in for the lost 9, so the
    // row now holds 1.
    QCOMPARE(r.integer("SSKS_NBBH"), 1);
    // The form knows nothing of the discharge, and the save must leave both its columns as they
    // were.
    QCOMPARE(r.integer("SFCY"), 1);
    QCOMPARE(r.text("CYRQ"), QStringLiteral("2003-05-09"));
}

// Another desk settles the inpatient while his registration is open here
// (修改登记信息): 保存 says so and closes the form, and he keeps the
// registration he was settled with.
void TestWardAdmit::aRegistrationOfAnInpatientSettledMeanwhileIsNotSaved()
{
    if (!onServer())
        QSKIP("a data file's open admission form holds its one writer: no other desk settles meanwhile");
    Ward env;
    const qint64 p = env.patient("出院者", 1);
    env.db->execute("UPDATE M_BYB SET YH_NBBH = 7 WHERE NBBH = ?", {p});
    bool closed = false;
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        onModal([&](QDialog* w) {
            type(w, "Text2", "改名");
            auto other = env.folder.open();
            Money due;
            // Settled through a second handle while the form is open, with nothing received. The
            // call also writes the amount due into due, which is not needed here.
            QCOMPARE(inpatient::settle(*other, p, Money(), 1, "2003-05-20 10:00:00", &due),
                     inpatient::Settlement::Settled);
            click(w, "Command1");
            closed = !w->isVisible();
        });
        click(list, "Command7");
        // The register no longer lists him.
        QCOMPARE(sheet(list)->CellText(2, 2), QStringLiteral("共0个住院病人"));
    });
    QVERIFY(closed);
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该病人已结账！不能修改登记信息！")});
    QCOMPARE(env.boxes.shown().constFirst().icon, ui::Icon::Error);
    auto r = env.folder.open()->query("SELECT * FROM M_BYB WHERE NBBH = ?", {p});
    QVERIFY(r.next());
    QCOMPARE(r.text("BYXM"), QStringLiteral("出院者"));
    // Still user 7: the refused save has touched neither the name nor the clerk.
    QCOMPARE(r.integer("YH_NBBH"), 7);
    QCOMPARE(r.integer("SFJZ"), 1);
    QCOMPARE(env.db->transactionDepth(), 0);
}

// On a 1024x768 screen the register shows each inpatient's deposits and
// charges without a scroll to the right, his address and dates whole.
void TestWardAdmit::registerShowsItsMoneyAt1024()
{
    Ward env;
    const qint64 p = env.patient("欧阳建国");
    env.db->execute("UPDATE M_BYB SET JTZZ = ?, LXFS = ?, CYRQ = '2003-12-29' WHERE NBBH = ?",
                    {QStringLiteral("某某市某某路950号"), QStringLiteral("13563629385"), p});
    inRegister(env, [&](QDialog* list) {
        // The register fills the screen when it opens. It has to go back to a normal window first,
        // so that the size set next is the one it takes.
        list->showNormal();
        list->setGeometry(0, 0, 1024, 738);
        QTRY_COMPARE(list->width(), 1024);
        QTest::qWait(50);
        QTableView* v = sheet(list)->view();
        // Pins the column to its heading. If the columns moved, the positions measured below would
        // belong to something else.
        QCOMPARE(sheet(list)->CellText(1, 12), QStringLiteral("已发生费用"));
        // Room for the vertical scroll bar of a long register.
        const int room = v->viewport()->width() - v->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Counted from 0 for the view, these are the sheet's columns 11 and 12, the deposits and
        // the charges. The right edge is the column's start in the viewport plus its width.
        for (int c : {10, 11})
            QVERIFY2(v->columnViewportPosition(c) + v->columnWidth(c) <= room,
                     qPrintable(QStringLiteral("column %1 ends at %2 of %3")
                                    .arg(c + 1).arg(v->columnViewportPosition(c) + v->columnWidth(c)).arg(room)));
        const QFontMetrics fm(v->font());
        // Counted from 1 for CellText, hence the c - 1 for the view. The text's width in the
        // view's font, with 6 pixels for the margins, has to fit into the column.
        for (int c : {5, 6, 9, 10}) {
            const QString text = sheet(list)->CellText(2, c);
            QVERIFY2(fm.horizontalAdvance(text) + 6 <= v->columnWidth(c - 1),
                     qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(v->columnWidth(c - 1))));
        }
    });
}

// Sets up one inpatient for each reason to be listed or left out, then checks the cells, the
// totals row and the deposit sheet. Of six people three remain under 张: the settled one, the
// outpatient and 李七 are missing.
void TestWardAdmit::registerListsUnsettledInpatients()
{
    Ward env;
    const qint64 a = env.patient("张三");
    env.pay(a, 1000000);
    env.pay(a, -250000);
    env.fee(env.prescription(a), 123400);
    const qint64 b = env.patient("张四", 1);
    env.patient("张五", 1, 1);          // settled
    env.patient("张六", 0, 0, 0);       // outpatient
    env.patient("李七");
    env.patient("张%");                 // the typed % is a letter
    inRegister(env, [&](QDialog* list) {
        SheetGrid* s = sheet(list);
        // One row of headings, three inpatients and the totals row make five.
        QCOMPARE(s->RowCount(), 5);
        QCOMPARE(s->CellNumber(2, 1), double(a));
        QCOMPARE(s->CellText(2, 3), QStringLiteral("男"));
        QCOMPARE(s->CellText(2, 9), QStringLiteral("2003年05月01日"));
        QCOMPARE(s->CellText(2, 10), QString());
        // 100 yuan paid and 25 paid back leave 75, which is 750000.
        QCOMPARE(s->CellMoney(2, 11).raw(), 750000);
        QCOMPARE(s->CellMoney(2, 12).raw(), 123400);
        QCOMPARE(s->CellText(2, 13), QStringLiteral("否"));
        QCOMPARE(s->CellText(2, 15), QStringLiteral("超级用户"));
        QCOMPARE(s->CellNumber(3, 1), double(b));
        QCOMPARE(s->CellText(3, 10), QStringLiteral("2003年05月09日"));
        QCOMPARE(s->CellText(3, 13), QStringLiteral("是"));
        QCOMPARE(s->CellText(5, 2), QStringLiteral("共3个住院病人"));
        QCOMPARE(s->CellText(5, 10), QStringLiteral("合计："));
        // Column K is column 11. The range runs over the three inpatients and leaves out the
        // totals row that holds the formula.
        QCOMPARE(s->CellFormula(5, 11), QStringLiteral("SUM(K2:K4)"));
        // The deposit sheet follows the selection.
        select(list, 2);
        SheetGrid* d = sheet(list, "F1Book2");
        // Headings, two payments and their total. A repayment is numbered like any other payment
        // and keeps its sign.
        QCOMPARE(d->RowCount(), 4);
        QCOMPARE(d->CellText(2, 2), QStringLiteral("第1次"));
        QCOMPARE(d->CellText(3, 2), QStringLiteral("第2次"));
        QCOMPARE(d->CellMoney(3, 3).raw(), -250000);
        QCOMPARE(d->CellText(4, 2), QStringLiteral("合计："));
        QCOMPARE(d->CellMoney(4, 3).raw(), 750000);
        // Row 5 is the totals row, which belongs to no inpatient. The deposit sheet is then left
        // with its headings and a total of 0.
        select(list, 5);
        QCOMPARE(d->RowCount(), 2);
        QCOMPARE(d->CellNumber(2, 3), 0.0);
    }, QStringLiteral("张"));
    // Deposits whose running sum leaves the range on the way, in the order
    // the deposit index gives them (the repayments first), show their total.
    const qint64 half = 5000000000000000000LL;
    const qint64 rich = env.patient("张富");
    for (qint64 raw : {half, -half, -half})
        env.pay(rich, raw);
    inRegister(env, [&](QDialog* list) {
        SheetGrid* s = sheet(list);
        QCOMPARE(s->RowCount(), 3);
        QCOMPARE(s->CellText(2, 2), QStringLiteral("张富"));
        QCOMPARE(s->CellMoney(2, 11).raw(), -half);
    }, QStringLiteral("张富"));
    QVERIFY(env.boxes.texts().isEmpty());
    // No name matches: the totals row alone.
    inRegister(env, [&](QDialog* list) {
        SheetGrid* s = sheet(list);
        QCOMPARE(s->RowCount(), 2);
        QCOMPARE(s->CellText(2, 2), QStringLiteral("共0个住院病人"));
        // Without inpatients there are no rows to add up, so the cell gets no formula and the
        // totals read 0.
        QCOMPARE(s->CellFormula(2, 11), QString());
        QCOMPARE(s->CellNumber(2, 12), 0.0);
    }, QStringLiteral("赵"));
}

void TestWardAdmit::registerButtonsNeedARow()
{
    Ward env;
    env.patient("甲", 1);
    inRegister(env, [&](QDialog* list) {
        // Row 1 is the headings and row 3 the totals, with the one inpatient between them. On both
        // rows each button has to do nothing: no window, no message, no deposit.
        for (int row : {1, 3}) {
            sheet(list)->setActiveCell(row, 1);
            for (const char* b : {"Command7", "Command2", "Command10", "Command9", "Command3", "Command4"})
                click(list, b);
        }
        QCOMPARE(QApplication::activeModalWidget(), list);
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
    QCOMPARE(env.db->scalar("SELECT count(*) FROM M_BY_YJB").toInt(), 0);
}

// Stored is the sum of all deposits after the save, the earlier one included. -999 means that
// nothing is added.
void TestWardAdmit::deposit_data()
{
    QTest::addColumn<qint64>("paid");     // paid before, in 1/10000 yuan
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("stored");
    // The limit is the largest 64-bit number, 9223372036854775807, read as 1/10000 yuan.
    const QString beyond = QStringLiteral("本次预交金额超出范围！金额最大为922337203685477.5807元。");
    const QString total = QStringLiteral("该病人的预交押金合计将超出范围！金额最大为922337203685477.5807元。");
    QTest::newRow("initial zero") << qint64(0) << "0" << "" << qint64(0);
    QTest::newRow("negative") << qint64(0) << "-12.5" << "" << qint64(-125000);
    QTest::newRow("large") << qint64(0) << "99999999.9999" << "" << qint64(999999999999);
    QTest::newRow("empty") << qint64(0) << "  " << "请输入本次预交金额！" << qint64(-999);
    QTest::newRow("no number") << qint64(0) << "1,000" << "本次预交金额请输入数字！" << qint64(-999);
    QTest::newRow("quote") << qint64(0) << "1'" << "本次预交金额请输入数字！" << qint64(-999);
    QTest::newRow("largest amount") << qint64(0) << "922337203685477.5807" << "" << qint64(INT64_MAX);
    QTest::newRow("beyond any amount") << qint64(0) << "922337203685477.5808" << beyond << qint64(-999);
    // One unit too many: 5 units are left below the limit and 0.0006 yuan is 6. The next row pays
    // exactly those 5 and is taken.
    QTest::newRow("total beyond the range") << qint64(INT64_MAX - 5) << "0.0006" << total << qint64(-999);
    QTest::newRow("total at the range") << qint64(INT64_MAX - 5) << "0.0005" << "" << qint64(INT64_MAX);
}

// The deposit is made for the second inpatient in the register, so a window that took the first
// row would pay it to the wrong one. Being discharged does not hinder a deposit; he is not settled
// yet.
void TestWardAdmit::deposit()
{
    QFETCH(qint64, paid);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(qint64, stored);
    Ward env;
    env.patient("甲");
    const qint64 p = env.patient("乙", 1);  // discharged, not settled
    if (paid)
        env.pay(p, paid);
    inRegister(env, [&](QDialog* list) {
        select(list, 3);
        onModal([&](QDialog* w) {
            QCOMPARE(textOf(w, "Text1"), QStringLiteral("0"));
            type(w, "Text1", typed);
            click(w, "Command1");
            QCOMPARE(w->isVisible(), !message.isEmpty());
        });
        click(list, "Command2");
        // The total in the register is compared too, which shows that the register was filled
        // again after the window closed.
        if (stored != -999 && stored < (qint64(1) << 50))   // sheet numbers are exact up to there
            QCOMPARE(sheet(list)->CellMoney(3, 11).raw(), stored);
    });
    QCOMPARE(env.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    if (stored == -999) {
        // A refused deposit leaves the rows as they were: the one paid before, if there was one,
        // and no other.
        QCOMPARE(env.committed("SELECT count(*) FROM M_BY_YJB"), paid ? 1 : 0);
    } else {
        QCOMPARE(env.committed("SELECT count(*) FROM M_BY_YJB WHERE BY_NBBH = ? AND YH_NBBH = 1 AND SJ <> ''", {p}),
                 paid ? 2 : 1);
        QCOMPARE(env.committed("SELECT sum(BCYJJE) FROM M_BY_YJB"), stored);
    }
}

// The deposit window is open when another desk deletes its clerk or
// settles the inpatient: the deposit is refused and nothing is written.
void TestWardAdmit::depositRefusedForWhatAnotherDeskDid_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");
    QTest::newRow("clerk deleted") << "user" << users::goneText();
    QTest::newRow("inpatient settled") << "settlement" << QStringLiteral("该病人已结账！不能预交押金！");
}

// Runs the module as user 2, so that the clerk who is deleted is the one at work. Both refusals
// are decided at the save, since the window was opened while everything was still in order.
void TestWardAdmit::depositRefusedForWhatAnotherDeskDid()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    Ward env;
    const qint64 p = env.patient("乙", 1);
    // User 2 gets all the functions of system 3. Without them the register and the deposit window
    // would be refused before the case begins.
    env.db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 2, NBBH FROM sys_GNB WHERE XTBH = 3");
    env.module->setDB(*env.db, 3, 2);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        onModal([&](QDialog* w) {
            type(w, "Text1", "100");
            auto other = env.folder.open();
            Money due;
            if (meanwhile == "user")
                QCOMPARE(users::remove(*other, 2), users::Removal::Removed);
            else
                QCOMPARE(inpatient::settle(*other, p, Money(), 1, "2003-05-20 10:00:00", &due),
                         inpatient::Settlement::Settled);
            click(w, "Command1");
            // After a settlement the window has to close, as no deposit can be made any more. With
            // the clerk gone it may stay, and is then closed by its own button.
            QVERIFY(!w->isVisible() || meanwhile == "user");
            if (w->isVisible())
                click(w, "Command2");
        });
        click(list, "Command2");
    });
    QCOMPARE(env.boxes.texts(), QStringList{message});
    QCOMPARE(env.committed("SELECT count(*) FROM M_BY_YJB WHERE BY_NBBH = ?", {p}), 0);
    QCOMPARE(env.db->transactionDepth(), 0);
}

// Goes through the whole chain from one button: discharge, the question about settling, the
// settlement sheet, and back to the register. The inner windows open from within the outer one's
// click, which is why the handlers are nested.
void TestWardAdmit::dischargeThenSettle()
{
    Ward env;
    const qint64 p = env.patient("甲");
    const qint64 cf = env.prescription(p);
    // 4 pieces for 49.40 yuan and a fee of 2 yuan make 51.40 due, the 514000 checked in D4.
    env.drug(cf, 4, 494000);
    env.fee(cf, 20000);
    env.pay(p, 1000000);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        // The answer is laid down before the question can come. With No the settlement sheet would
        // not open, and the handler for it would wait in vain.
        env.boxes.answerNext(ui::Answer::Yes);
        onModal([&](QDialog* w) {
            QCOMPARE(control<QLabel>(w, "Label12")->text(), QStringLiteral("甲"));
            QCOMPARE(control<QLabel>(w, "Label17")->text(), QStringLiteral("2003年05月01日"));
            control<QDateEdit>(w, "DTPicker1")->setDate(QDate(2003, 4, 20));  // before the admission: as chosen
            onModal([&](QDialog* jz) {
                SheetGrid* s = sheet(jz);
                QCOMPARE(s->CellText(1, 1), QStringLiteral("仁爱医院住院费用结账清单"));
                QCOMPARE(s->CellMoney(3, 4).raw(), 1000000);
                QCOMPARE(s->CellMoney(4, 4).raw(), 514000);
                // Put into the cell directly, without an edit. 50 yuan is below the 51.40 due, so
                // the settlement takes it.
                s->setCellMoney(5, 4, Money::fromRaw(500000));
                click(jz, "CommandButton3");
                QVERIFY(!jz->isVisible());
            });
            click(w, "CommandButton1");
        });
        click(list, "Command10");
        // Settled: gone from the register.
        QCOMPARE(sheet(list)->RowCount(), 2);
    });
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("是否结账？")});
    auto q = env.folder.open();
    auto r = q->query("SELECT * FROM M_BYB WHERE NBBH = ?", {p});
    QVERIFY(r.next());
    QCOMPARE(r.integer("SFCY"), 1);
    // The chosen day is stored as it is, though it lies before the admission on 1 May.
    QCOMPARE(r.text("CYRQ"), QStringLiteral("2003-04-20"));
    QCOMPARE(r.integer("SFJZ"), 1);
    QCOMPARE(r.integer("SJZJE"), 500000);
    QCOMPARE(r.integer("JZYH_NBBH"), 1);
    QVERIFY(!r.text("JZSJ").isEmpty());
}

// The rows also fix the order of the tests: the inpatient's state comes before the clerk's right.
// A discharged inpatient is reported as such even to user 2, who could not discharge anyone.
void TestWardAdmit::openingChecks_data()
{
    QTest::addColumn<int>("discharged");
    QTest::addColumn<qint32>("user");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("discharge twice") << 1 << 1 << "Command10" << "该病人已出院！";
    QTest::newRow("discharge twice without right") << 1 << 2 << "Command10" << "该病人已出院！";
    QTest::newRow("discharge without right") << 0 << 2 << "Command10" << "该用户无此权限！";
    QTest::newRow("settle undischarged") << 0 << 2 << "Command9" << "该病人未出院！请出院后再进行此操作！";
    QTest::newRow("settle without right") << 1 << 2 << "Command9" << "该用户无此权限！";
    QTest::newRow("deposit without right") << 1 << 2 << "Command2" << "该用户无此权限！";
}

// Presses one button in the register and expects one message and no window.
void TestWardAdmit::openingChecks()
{
    QFETCH(int, discharged);
    QFETCH(qint32, user);
    QFETCH(QString, button);
    QFETCH(QString, message);
    Ward env;
    env.patient("甲", discharged);
    // The register itself is granted to the user.
    env.db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 2, NBBH FROM sys_GNB WHERE XTBH = 3 AND GNBH = 14");
    env.module->setDB(*env.db, 3, user);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        click(list, button);
        QCOMPARE(QApplication::activeModalWidget(), list);
    });
    QCOMPARE(env.boxes.texts(), QStringList{message});
    // The tens digit is the discharge and the units digit the settlement, so an untouched
    // inpatient gives 10 or 0.
    QCOMPARE(env.committed("SELECT SFCY * 10 + SFJZ FROM M_BYB"), qint64(discharged * 10));
    QCOMPARE(env.committed("SELECT count(*) FROM M_BY_YJB"), 0);
}

// Without its template the settlement sheet has no cell for the amount
// received: the template is named, the sheet does not open, nothing is
// settled, and the register stays usable.
void TestWardAdmit::settlementWithoutItsTemplate()
{
    Ward env;
    env.patient("甲", 1);
    // The merge on the second line reaches far outside any sheet, which makes the template
    // unloadable. The message has to name that line.
    env.folder.spoilTemplate("住院处方_结账.vts", "# 结账\nmerge A1:ZZZ99999\n");
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        click(list, "Command9");
        QCOMPARE(QApplication::activeModalWidget(), list);
        QVERIFY2(reportsUnloadableTemplate(env.boxes, "住院处方_结账.vts", "第 2 行"),
                 qPrintable(env.boxes.texts().join('\n')));
        // Each attempt opens a sheet of its own, and says so again.
        click(list, "Command9");
        QCOMPARE(QApplication::activeModalWidget(), list);
        QCOMPARE(env.boxes.shown().size(), 2);
        click(list, "Command6");
        QVERIFY(!list->isVisible());
    });
    // Discharged as before and not settled.
    QCOMPARE(env.committed("SELECT SFCY * 10 + SFJZ FROM M_BYB"), 10);
}

// 51.40 yuan are due. An empty message means that the amount is taken.
void TestWardAdmit::settlementSheetAndReceivedAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("no number") << "abc" << "实收金额请输入数字！";
    QTest::newRow("below zero") << "-1" << "实收金额应大于零！";
    QTest::newRow("zero") << "0" << "";
    QTest::newRow("above due") << "51.41" << "实收金额应不大于应收金额！";
    QTest::newRow("exactly due") << "51.4" << "";
    // A number too large for any amount is still a number: it is reported as above the due, and
    // its negative as below zero, not as a text that is no number.
    QTest::newRow("beyond any amount") << "99999999999999999999" << "实收金额应不大于应收金额！";
    QTest::newRow("below any amount") << "-99999999999999999999" << "实收金额应大于零！";
}

// First checks how the sheet is built, then types an amount. The drugs stand in rows 8 and 9 with
// their subtotal in 10, the fee in 11 with its subtotal in 12, and the total in 13.
void TestWardAdmit::settlementSheetAndReceivedAmount()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    Ward env;
    const qint64 p = env.patient("甲", 1);
    const qint64 cf = env.prescription(p);
    env.drug(cf, 4, 494000);
    // A line of quantity 0 has no unit price to divide out. Its price cell in row 9 stays without
    // a formula, while row 8 has one.
    env.drug(cf, 0, 0);
    env.fee(cf, 20000);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        onModal([&](QDialog* jz) {
            SheetGrid* s = sheet(jz);
            QCOMPARE(s->CellFormula(8, 3), QStringLiteral("E8/D8"));
            // 49.40 yuan for 4 pieces is 12.35 each.
            QCOMPARE(s->CellNumber(8, 3), 12.35);
            QVERIFY(s->CellFormula(9, 3).isEmpty());
            QCOMPARE(s->CellText(10, 3), QStringLiteral("药品小计："));
            QCOMPARE(s->CellFormula(10, 5), QStringLiteral("SUM(E2:E9)"));
            QCOMPARE(s->CellText(12, 3), QStringLiteral("非处方交费项目小计："));
            QCOMPARE(s->CellFormula(12, 5), QStringLiteral("SUM(E11:E11)"));
            QCOMPARE(s->CellText(13, 3), QStringLiteral("总计："));
            QCOMPARE(s->CellMoney(13, 5).raw(), 514000);
            typeReceived(s, typed, true);
            QVERIFY(!s->isEditing());
            // A refused amount leaves D5 as it was.
            if (!message.isEmpty())
                QCOMPARE(s->CellNumber(5, 4), 0.0);
            click(jz, "CommandButton3");
        });
        click(list, "Command9");
    });
    QCOMPARE(env.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    // A refused amount leaves D5 at the template's 0, which settles for 0.
    const qint64 received = message.isEmpty() ? Money::parse(typed)->raw() : 0;
    // Settled in each row of the table, the refused amounts included, because the sheet goes on
    // with the value that D5 kept.
    QCOMPARE(env.committed("SELECT SFJZ FROM M_BYB"), 1);
    QCOMPARE(env.committed("SELECT SJZJE FROM M_BYB"), received);
}

// Two settled inpatients are listed, one with figures and one without, and a third who is not
// settled stays out. Afterwards the list is asked for by a user without the right.
void TestWardAdmit::settledList()
{
    Ward env;
    const qint64 a = env.patient("张甲", 1, 1);
    env.db->execute("UPDATE M_BYB SET SJZJE = 250000, JZSJ = '2003-05-10 14:05:00', JZYH_NBBH = 1 WHERE NBBH = ?", {a});
    env.fee(env.prescription(a), 1000000);
    env.pay(a, 300000);
    env.patient("张乙", 1, 1);   // charged nothing
    env.patient("张丙", 1, 0);   // not settled
    inModal([&] { env.module->showYJZZYBRCX(); }, [&](QDialog* query) {
        // The blanks around the name are cut off here too, or no name would match.
        type(query, "Text1", " 张 ");
        onModal([&](QDialog* list) {
            SheetGrid* s = sheet(list);
            QCOMPARE(s->RowCount(), 4);
            QCOMPARE(s->CellText(2, 11), QStringLiteral("2003年05月10日 14:05"));
            QCOMPARE(s->CellMoney(2, 12).raw(), 300000);
            QCOMPARE(s->CellMoney(2, 13).raw(), 1000000);
            QCOMPARE(s->CellMoney(2, 14).raw(), 250000);
            // The share is received over charged: 250000 of 1000000 is 0.25. The second inpatient
            // was charged nothing, so his cell in the same column stays empty and nothing is
            // divided by zero.
            QCOMPARE(s->CellNumber(2, 15), 0.25);
            QCOMPARE(s->CellText(2, 17), QStringLiteral("超级用户"));
            QCOMPARE(s->CellText(3, 15), QString());
            QCOMPARE(s->CellText(3, 17), QString());
            QCOMPARE(s->CellText(4, 2), QStringLiteral("共2个住院病人"));
            // Column N is column 14, the amounts received, over the two inpatients in rows 2 and
            // 3.
            QCOMPARE(s->CellFormula(4, 14), QStringLiteral("SUM(N2:N3)"));
            select(list, 2);
            QCOMPARE(sheet(list, "F1Book2")->CellMoney(2, 3).raw(), 300000);
            // Esc does not close the list.
            QTest::keyClick(list, Qt::Key_Escape);
            QVERIFY(list->isVisible());
            click(list, "Command6");
        });
        click(query, "CommandButton1");
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
    // Without right 15 nothing opens.
    env.module->setDB(*env.db, 3, 2);
    // No window handler is set here: the call has to come back by itself, with the message alone.
    env.module->showYJZZYBRCX();
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该用户无此权限！")});
}

// The settling time shows as the data file holds it, in a zone with summer
// time too (the hour that the spring change skips included).
void TestWardAdmit::settledTimeShownAsStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("afternoon") << "2003-05-10 14:05:00" << "2003年05月10日 14:05";
    QTest::newRow("skipped spring hour") << "2003-03-30 02:30:00" << "2003年03月30日 02:30";
    // This time occurs twice in that night. The seconds are cut and not rounded, so 02:30:59 shows
    // as 02:30.
    QTest::newRow("autumn hour twice") << "2003-10-26 02:30:59" << "2003年10月26日 02:30";
    QTest::newRow("midnight") << "2003-01-01 00:00:00" << "2003年01月01日 00:00";
    QTest::newRow("date alone") << "2003-05-10" << "2003年05月10日 00:00";
    QTest::newRow("no time") << "" << "";
}

// Changes the zone of the whole process, so the old one has to come back on each way out. The
// stored text is written straight into the row, and the list has to show it without shifting it by
// an hour.
void TestWardAdmit::settledTimeShownAsStored()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // Central European time with its summer rule (no zone files needed).
    const QByteArray tz = qgetenv("TZ");
    // In this notation CET-1 lies one hour east of UTC. M3.5.0 is the last Sunday of March and
    // M10.5.0/3 the last Sunday of October at 3 o'clock, which in 2003 are the two dates in the
    // rows above.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // The C library takes over the changed TZ at this call.
    tzset();
    // Built before the Ward and so destroyed after it. A failed check returns early from the test,
    // and the destructor runs then as well.
    struct Restore {
        QByteArray tz;
        ~Restore()
        {
            // qgetenv gives a null array for a variable that is not set, which differs from one
            // set to nothing. In the first case the variable has to go again.
            if (tz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", tz);
            tzset();
        }
    } restore{tz};
    Ward env;
    const qint64 a = env.patient("张甲", 1, 1);
    env.db->execute("UPDATE M_BYB SET JZSJ = ?, JZYH_NBBH = 1 WHERE NBBH = ?", {stored, a});
    inModal([&] { env.module->showYJZZYBRCX(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            SheetGrid* s = sheet(list);
            QCOMPARE(s->RowCount(), 3);
            QCOMPARE(s->CellText(2, 11), shown);
            click(list, "Command6");
        });
        click(query, "CommandButton1");
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
}

// The state is the discharge in the tens and the settlement in the units. Answering no to the
// settlement leaves the discharge standing, 10; leaving the window undoes nothing because nothing
// was written, 0.
void TestWardAdmit::dischargeAnsweredNoOrCancelled_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<qint64>("state");
    QTest::newRow("answered no") << "CommandButton1" << qint64(10);
    QTest::newRow("cancelled") << "CommandButton2" << qint64(0);
}

// The answer No is laid down in both cases, but the cancelled window asks nothing and does not use
// it. The register's column 13 has to agree with the data file.
void TestWardAdmit::dischargeAnsweredNoOrCancelled()
{
    QFETCH(QString, button);
    QFETCH(qint64, state);
    Ward env;
    env.patient("甲");
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        env.boxes.answerNext(ui::Answer::No);
        onModal([&](QDialog* w) { click(w, button); });
        click(list, "Command10");
        QCOMPARE(sheet(list)->CellText(2, 13), state ? QStringLiteral("是") : QStringLiteral("否"));
    });
    QCOMPARE(env.boxes.texts(), state ? QStringList{QStringLiteral("是否结账？")} : QStringList{});
    QCOMPARE(env.committed("SELECT SFCY * 10 + SFJZ FROM M_BYB"), state);
}

// Two desks open 病人出院 for one inpatient; the other desk discharges him
// (and perhaps settles him) while this desk's window stands open. 出院(S)
// then writes nothing, asks nothing and says why: his discharge date and
// his settlement stay as the other desk made them.
void TestWardAdmit::aDischargeMadeAtAnotherDeskMeanwhileIsNotMadeAgain_data()
{
    QTest::addColumn<int>("settled");
    QTest::newRow("discharged") << 0;
    QTest::newRow("discharged and settled") << 1;
}

void TestWardAdmit::aDischargeMadeAtAnotherDeskMeanwhileIsNotMadeAgain()
{
    QFETCH(int, settled);
    Ward env;
    const qint64 p = env.patient("甲");
    bool closed = false;
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        // Answered Yes should anything be asked: a settlement window would
        // then come and fail the wait below.
        env.boxes.answerNext(ui::Answer::Yes);
        onModal([&](QDialog* w) {
            // A different day from the other desk's 18 May, so that a second discharge would show
            // in CYRQ.
            control<QDateEdit>(w, "DTPicker1")->setDate(QDate(2003, 5, 21));
            auto other = env.folder.open();
            // Written while the window is open. The window was filled when he was not yet
            // discharged, so 出院 has to look at the data again.
            other->execute("UPDATE M_BYB SET SFCY = 1, CYRQ = '2003-05-18', SFJZ = ? WHERE NBBH = ?", {settled, p});
            click(w, "CommandButton1");
            closed = !w->isVisible();
        });
        click(list, "Command10");
    });
    QVERIFY(closed);
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该病人已出院！")});
    QCOMPARE(env.boxes.shown().constFirst().icon, ui::Icon::Error);
    auto r = env.folder.open()->query("SELECT SFCY, CYRQ, SFJZ FROM M_BYB WHERE NBBH = ?", {p});
    QVERIFY(r.next());
    QCOMPARE(r.integer("SFCY"), 1);
    QCOMPARE(r.text("CYRQ"), QStringLiteral("2003-05-18"));
    QCOMPARE(r.integer("SFJZ"), qint64(settled));
}

// The last line of defence for the amount: the button compares it with the due once more,
// whichever way it got into the cell.
void TestWardAdmit::settleRefusedAboveDue()
{
    Ward env;
    const qint64 p = env.patient("甲", 1);
    env.fee(env.prescription(p), 100000);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        onModal([&](QDialog* jz) {
            // An amount put in D5 past the edit test is still refused.
            sheet(jz)->setCellMoney(5, 4, Money::fromRaw(100001));
            click(jz, "CommandButton3");
            QVERIFY(jz->isVisible());
        });
        click(list, "Command9");
    });
    // This wording, 不应大于, belongs to the button. An amount refused while it is typed is answered
    // with 应不大于, so the text tells which of the two tests has spoken.
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("实收金额不应大于应收金额！")});
    QCOMPARE(env.committed("SELECT SFJZ * 10 + SJZJE FROM M_BYB"), 0);
}

// Double-clicks cells all over the sheet and expects an edit in D5 alone. With one drug and one
// fee, rows 8 and 10 hold the lines and row 12 the total.
void TestWardAdmit::onlyReceivedAmountEditable()
{
    Ward env;
    const qint64 p = env.patient("甲", 1);
    const qint64 cf = env.prescription(p);
    env.drug(cf, 4, 494000);
    env.fee(cf, 20000);
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        jz->activateWindow();
        // The header, the due amount, the share, a drug line, a fee line, the total.
        for (const auto& [row, col] : QList<std::pair<int, int>>{{2, 2}, {4, 4}, {6, 4}, {3, 4}, {8, 5}, {8, 1}, {10, 5}, {12, 5}}) {
            clickCell(s, row, col, true);
            QVERIFY2(!s->isEditing(), qPrintable(QStringLiteral("cell %1,%2 opened").arg(row).arg(col)));
        }
        clickCell(s, 5, 4, true);
        QVERIFY(s->isEditing());
        QVERIFY(cellEditor(s));
        // Esc leaves the edit without an amount, so no message may come from it.
        QTest::keyClick(cellEditor(s), Qt::Key_Escape);
        QVERIFY(!s->isEditing());
        QCOMPARE(s->CellMoney(4, 4).raw(), 514000);
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
}

void TestWardAdmit::pendingRefusedEditStopsSettlement_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Alt+S") << true;
    QTest::newRow("mouse") << false;
}

// An amount is accepted first, so that the refused one has something to fall back on. The button
// press ends the open edit; when that is refused, the same press must not settle for the older
// amount.
void TestWardAdmit::pendingRefusedEditStopsSettlement()
{
    QFETCH(bool, byKey);
    Ward env;
    const qint64 p = env.patient("甲", 1);
    env.fee(env.prescription(p), 1000000);   // 100 yuan due
    bool stayed = false;
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        jz->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(jz));
        typeReceived(s, QStringLiteral("45"), true);
        QCOMPARE(s->CellMoney(5, 4).raw(), 450000);
        // 170 typed and left pending: 结账 ends the edit, which is refused.
        typeReceived(s, QStringLiteral("170"), false);
        QVERIFY(s->isEditing());
        auto* button = control<QPushButton>(jz, "CommandButton3");
        if (byKey)
            QTest::keyClick(cellEditor(s), Qt::Key_S, Qt::AltModifier);
        else
            QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(env.boxes.texts(), QStringList{QStringLiteral("实收金额应不大于应收金额！")});
        QTest::qWait(200);   // an animated click would have run by now
        stayed = jz->isVisible();
        // Neither the press nor a late reaction to it has settled the bill, and D5 still holds the
        // 45 yuan accepted before.
        QCOMPARE(env.committed("SELECT SFJZ FROM M_BYB"), 0);
        QCOMPARE(s->CellMoney(5, 4).raw(), 450000);
        // The accepted amount settles at the next 结账.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!jz->isVisible());
    });
    QVERIFY(stayed);
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("实收金额应不大于应收金额！")});
    QCOMPARE(env.committed("SELECT SFJZ * 10000000 + SJZJE FROM M_BYB"), 10000000 + 450000);
}

// Three amounts play together: the due on the sheet, the amount received, and the due in the data
// when the button is pressed. The last one decides, in both directions.
void TestWardAdmit::settlementChecksTheDueOfTheDataFile_data()
{
    QTest::addColumn<qint64>("sheetDue");      // D4 as the sheet holds it, -1: as built
    QTest::addColumn<qint64>("received");      // put into D5
    QTest::addColumn<qint64>("dueAfterBuild"); // the due amount in the data file at 结账
    QTest::addColumn<bool>("settles");
    QTest::newRow("D4 overwritten") << qint64(10000000) << qint64(5000000) << qint64(1000000) << false;
    // The sheet still says 100 yuan due and 100 are received, but 40 are left in the data, so the
    // settlement is refused.
    QTest::newRow("charge cancelled since") << qint64(-1) << qint64(1000000) << qint64(400000) << false;
    QTest::newRow("exactly the due") << qint64(-1) << qint64(1000000) << qint64(1000000) << true;
    // 120 yuan is more than the 100 on the sheet, but within the 150 that the data now holds, so
    // it settles.
    QTest::newRow("charge added since") << qint64(-1) << qint64(1200000) << qint64(1500000) << true;
    QTest::newRow("nothing received") << qint64(-1) << qint64(0) << qint64(1000000) << true;
}

void TestWardAdmit::settlementChecksTheDueOfTheDataFile()
{
    QFETCH(qint64, sheetDue);
    QFETCH(qint64, received);
    QFETCH(qint64, dueAfterBuild);
    QFETCH(bool, settles);
    Ward env;
    const qint64 p = env.patient("甲", 1);
    const qint64 cf = env.prescription(p);
    env.fee(cf, 1000000);
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        QCOMPARE(s->CellMoney(4, 4).raw(), 1000000);
        if (sheetDue >= 0)
            s->setCellMoney(4, 4, Money::fromRaw(sheetDue));
        s->setCellMoney(5, 4, Money::fromRaw(received));
        // Changed after the sheet was built and before the button is pressed. The table holds this
        // one fee, so no condition is needed.
        env.db->execute("UPDATE M_CF_JFXMB SET JE = ?", {dueAfterBuild});
        click(jz, "CommandButton3");
        QCOMPARE(jz->isVisible(), !settles);
    });
    QCOMPARE(env.boxes.texts(), settles ? QStringList{} : QStringList{QStringLiteral("实收金额不应大于应收金额！")});
    QCOMPARE(env.committed("SELECT SFJZ FROM M_BYB"), settles ? 1 : 0);
    QCOMPARE(env.committed("SELECT SJZJE FROM M_BYB"), settles ? received : 0);
}

// Opens the preview between typing and settling. D5 has to hold the amount when the preview has
// closed, and the settlement has to take it from there.
void TestWardAdmit::receivedAmountKeptAcrossPrintPreview()
{
    Ward env;
    const qint64 p = env.patient("甲", 1);
    env.fee(env.prescription(p), 1000000);
    bool previewed = false;
    inSettlement(env, p, [&](QDialog* jz) {
        SheetGrid* s = sheet(jz);
        jz->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(jz));
        typeReceived(s, QStringLiteral("45"), true);
        // The name is compared so that another window, a message for instance, does not count as
        // the preview.
        onModal([&](QDialog* preview) { previewed = preview->objectName() == QStringLiteral("PrintPreviewDialog"); });
        QTest::mouseClick(control<QPushButton>(jz, "CommandButton1"), Qt::LeftButton);
        QVERIFY(previewed);
        QCOMPARE(s->CellMoney(5, 4).raw(), 450000);
        QTest::mouseClick(control<QPushButton>(jz, "CommandButton3"), Qt::LeftButton);
        QVERIFY(!jz->isVisible());
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
    QCOMPARE(env.committed("SELECT SJZJE FROM M_BYB"), 450000);
}

void TestWardAdmit::wardOrdersCalls_data()
{
    QTest::addColumn<bool>("settled");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");   // the prescription library's window that opens
    QTest::newRow("增加处方") << false << "Command3" << "cf_cfxx_first";
    QTest::newRow("显示处方") << false << "Command4" << "gbrsycf";
    QTest::newRow("settled 显示处方") << true << "Command4" << "gbrsycf_yjz";
}

// Opens windows of another library from the lists. The test cannot set a handler made for each of
// them, so CloseWhatOpens shuts whatever comes and the names are compared afterwards.
void TestWardAdmit::wardOrdersCalls()
{
    QFETCH(bool, settled);
    QFETCH(QString, button);
    QFETCH(QString, window);
    Ward env;
    const qint64 p = env.patient("甲", int(settled), int(settled));
    // Shared by the register and the settled list, which have the same button names and the same
    // name column.
    auto act = [&](QDialog* list) {
        select(list, 2);
        // Written meanwhile: the list shows it once the call has returned.
        env.pay(p, 70000);
        CloseWhatOpens closer(list);
        click(list, button);
        // Stopped once the click has returned, so that no later window is closed or noted.
        closer.timer.stop();
        // The prescription library's own window opened, and nothing was told
        // (a library that cannot be created says so in a box).
        QCOMPARE(closer.seen, QStringList{window});
        QCOMPARE(env.boxes.texts(), QStringList{});
        // The deposits stand in column 12 of the settled list and in column 11 of the register. 7
        // yuan were paid after the list had been filled, so seeing them proves that it was filled
        // again.
        QCOMPARE(sheet(list)->CellMoney(2, settled ? 12 : 11).raw(), 70000);
    };
    // The settled list has its own query, whose button is named CommandButton1, so inRegister
    // cannot be used for it.
    if (settled) {
        onModal([&](QDialog* query) {
            onModal(act);
            click(query, "CommandButton1");
        });
        env.module->showYJZZYBRCX();
    } else {
        inRegister(env, act);
    }
}

// Percent and underscore are wildcards in an SQL LIKE, and the backslash is a common escape sign.
// Typed by the clerk they have to count as plain letters: 张% finds that one name and not all that
// begin with 张.
void TestWardAdmit::registerNamePrefixIsLiteral_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("percent") << "张%" << QStringList{"张%"};
    QTest::newRow("underscore") << "张_" << QStringList{"张_"};
    QTest::newRow("backslash") << "张\\" << QStringList{"张\\1"};
    QTest::newRow("quote") << "张'" << QStringList{"张'"};
    QTest::newRow("plain prefix") << "张" << QStringList{"张三", "张%", "张_", "张'", "张\\1"};
    QTest::newRow("whole name") << "张三" << QStringList{"张三"};
}

// Enters all the names, filters by one prefix and collects the name column. The names are expected
// in the order in which they were entered.
void TestWardAdmit::registerNamePrefixIsLiteral()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    Ward env;
    for (const char* n : {"张三", "张%", "张_", "张'", "张\\1", "李四"})
        env.patient(QString::fromUtf8(n));
    QStringList listed;
    inRegister(env, [&](QDialog* list) {
        SheetGrid* s = sheet(list);
        // Begins after the headings and stops before the last row, which holds the totals and no
        // name.
        for (int r = 2; r < s->RowCount(); ++r)
            listed << s->CellText(r, 2);
    }, typed);
    QCOMPARE(listed, names);
}

// The register covers the screen without a window manager; its 关闭 closes
// it, and Esc leaves it open (as the settled list).
void TestWardAdmit::registerFitsTheScreenAndClosesByItsButtonAlone()
{
    Ward env;
    env.patient("甲");
    bool openAfterEsc = false;
    bool closed = false;
    QRect geometry, available;
    inModal([&] { env.module->showZYBRCX(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            geometry = list->geometry();
            available = list->screen()->availableGeometry();
            list->activateWindow();
            // Esc is sent to the sheet's table and then to the window itself, as the key may reach
            // the window by either way.
            QTest::keyClick(sheet(list)->view(), Qt::Key_Escape);
            QTest::keyClick(list, Qt::Key_Escape);
            openAfterEsc = list->isVisible();
            QCOMPARE(control<QPushButton>(list, "Command6")->text(), QStringLiteral("关闭"));
            click(list, "Command6");
            closed = !list->isVisible();
        });
        click(query, "Command1");
    });
    QVERIFY(openAfterEsc);
    QVERIFY(closed);
    // A few pixels are allowed for the frame, and 100 in height for a title bar.
    QVERIFY2(geometry.width() >= available.width() - 4 && geometry.height() >= available.height() - 100,
             qPrintable(QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height())));
}

// After a refill the deposit sheet shows the payments of the row selected
// then, not those of the patient selected before.
void TestWardAdmit::depositSheetFollowsARefill()
{
    Ward env;
    const qint64 a = env.patient("甲");
    env.pay(a, 10000);
    env.pay(a, 20000);
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        SheetGrid* d = sheet(list, "F1Book2");
        QCOMPARE(d->RowCount(), 4);
        // A new inpatient admitted meanwhile; the register refills after a
        // deposit of the selected one.
        env.patient("乙");
        // The deposit is the step that makes the register fill again. 乙 has been added before it
        // and therefore appears with it.
        onModal([&](QDialog* w) {
            type(w, "Text1", "3");
            click(w, "Command1");
        });
        click(list, "Command2");
        SheetGrid* s = sheet(list);
        QCOMPARE(s->RowCount(), 4);
        // The selection stays on him: his three payments and their total.
        QCOMPARE(s->CellNumber(s->ActiveRow(), 1), double(a));
        QCOMPARE(d->RowCount(), 5);
        QCOMPARE(d->CellText(5, 2), QStringLiteral("合计："));
        // 1, 2 and 3 yuan: 10000, 20000 and 30000 make 60000.
        QCOMPARE(d->CellMoney(5, 3).raw(), qint64(60000));
        // Selecting the new inpatient shows his (no) payments.
        select(list, 3);
        QCOMPARE(d->RowCount(), 2);
        select(list, 2);
        QCOMPARE(d->RowCount(), 5);
    });
}

// The deposit is stamped with the local time of the moment it is taken.
void TestWardAdmit::depositTimeIsLocal()
{
    // A zone far from UTC (no zone files needed), for this test only.
    const QByteArray tz = qgetenv("TZ");
    // The sign in this notation is the reverse of the usual one: CST-8 lies 8 hours east of UTC. A
    // deposit stamped in UTC would be 8 hours off and fail clearly.
    qputenv("TZ", "CST-8");
    tzset();
    struct Restore {
        QByteArray tz;
        // Runs on each way out of the test, also after a failed check, so that the tests that
        // follow see the zone they started with.
        ~Restore()
        {
            if (tz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", tz);
            tzset();
        }
    } restore{tz};
    Ward env;
    const qint64 p = env.patient("甲");
    QDateTime before, after;
    inRegister(env, [&](QDialog* list) {
        select(list, 2);
        onModal([&](QDialog* w) {
            type(w, "Text1", "5");
            // Taken right before and right after the save, so the two times enclose the moment of
            // the deposit.
            before = clock::now();
            click(w, "Command1");
            after = clock::now();
        });
        click(list, "Command2");
        select(list, 2);
        // The deposit sheet shows the same time.
        const QString shown = sheet(list, "F1Book2")->CellText(2, 4);
        QCOMPARE(shown, QDateTime::fromString(env.committedText("SELECT SJ FROM M_BY_YJB"), "yyyy-MM-dd HH:mm:ss")
                            .toString("yyyy年MM月dd日 HH:mm"));
    });
    // Shows that the zone really took effect: 8 hours are 28800 seconds. Without this a test run
    // in UTC could pass for the wrong reason.
    QCOMPARE(before.offsetFromUtc(), 8 * 3600);
    const QDateTime stamped =
        QDateTime::fromString(env.committedText("SELECT SJ FROM M_BY_YJB WHERE BY_NBBH = ?", {p}), "yyyy-MM-dd HH:mm:ss");
    QVERIFY(stamped.isValid());
    // The stored time has whole seconds and the clock may have fractions: a deposit at 10:00:00.7
    // is stored as 10:00:00, which lies before the time taken first. Hence the second allowed on
    // either side.
    QVERIFY2(stamped >= before.addSecs(-1) && stamped <= after.addSecs(1),
             qPrintable(stamped.toString(Qt::ISODate) + " not in " + before.toString(Qt::ISODate)));
}

// First the refusal for a user without the right, then the context menu of the register for user
// 1.
void TestWardAdmit::registerRefusedAndPopup()
{
    Ward env;
    env.patient("甲");
    env.module->setDB(*env.db, 3, 2);
    env.module->showZYBRCX();
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("该用户无此权限！")});
    env.boxes.clear();
    env.module->setDB(*env.db, 3, 1);
    inRegister(env, [&](QDialog* list) {
        auto* menu = list->findChild<QMenu*>(QStringLiteral("file"));
        QVERIFY(menu);
        QStringList items;
        for (QAction* a : menu->actions())
            items << a->text();
        // The texts are compared in their order, so a moved or added entry fails as well as a
        // missing one.
        QCOMPARE(items, (QStringList{"增加处方", "修改登记信息", "预交押金", "病人出院", "病人结账", "显示该病人的所有处方"}));
        select(list, 2);
        onModal([&](QDialog* w) {
            type(w, "Text1", "8");
            click(w, "Command1");
        });
        // The action is triggered directly, without opening the menu, whose own loop would hold
        // the test. It has to lead to the same deposit window as the button, and 8 yuan appear as
        // 80000.
        list->findChild<QAction*>(QStringLiteral("mnuDeposit"))->trigger();
        QCOMPARE(sheet(list)->CellMoney(2, 11).raw(), 80000);
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
}

// Supplies main with the application object and runs the suite. The moc file is included after it
// because a class with Q_OBJECT that is declared in a source file needs its generated code in that
// same source.
QTEST_MAIN(TestWardAdmit)
#include "test_wardadmit.moc"
