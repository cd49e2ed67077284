// The road of an outpatient prescription: the new prescription with its
// patient, the sheet with its drug and fee lines, the payment, the details,
// the printable prescription, and saving or leaving without saving.
#include "clinicsupport.h"

#include "accelerators.h"

#include "cf_zldy.h"
#include "settings.h"
#include "suite.h"
#include "vb.h"

#include <QDateEdit>
#include <QPushButton>

#include <optional>

using namespace his;
using namespace his::test;

namespace {

// Finds a SheetGrid below w by its object name. On the sheet, F1Book1 holds the drug lines and
// F1Book2 the fee lines. The printable dialog has an F1Book1 of its own, so pass the right window.
SheetGrid* grid(QWidget* w, const QString& name) { return control<SheetGrid>(w, name); }

}  // namespace

// Each test builds its own Clinic and drives the real dialogs through it. A modal window blocks
// the call that opens it, so the checks run in a handler that inModal, onModal or withSheet calls
// with the open dialog; onModal has to be set up before the click that opens the window. A failing
// QCOMPARE or QVERIFY returns from the handler alone, so results that matter afterwards are
// carried out in flags such as closed or stayed and checked at the end.
class TestClinicOrders : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void newPrescriptionDialog();
    void newPrescriptionDialogWithoutSome_data();
    void newPrescriptionDialogWithoutSome();
    void newPrescriptionRefusals_data();
    void newPrescriptionRefusals();
    void departmentWithoutDoctors();
    void savedRoadCommitsEverything();
    void leavingUnsavedRollsBack_data();
    void leavingUnsavedRollsBack();
    void saveNeedsLinesAndPayment();
    void failedCommitKeepsTheSheet();
    // The rows come from a shared helper and supply the column "how", the way in which the engine
    // ends the commit. The test hands it to EndedCommit.
    void aCommitTheEngineEndedClosesTheSheet_data() { test::addEndedCommitRows(); }
    void aCommitTheEngineEndedClosesTheSheet();
    void aLostConnectionClosesTheSheetAndTheNextSaves();
    void quantityRules_data();
    void quantityRules();
    void amountBeyondTheRangeRefused_data();
    void amountBeyondTheRangeRefused();
    void decimalPointIsRefused();
    void sameDrugTwiceRefused();
    void pickerFillsOncePerSearch();
    void drugChosenFromTheKeyboard();
    void removingDrugLineReturnsStock();
    void feeLines_data();
    void feeLines();
    void feeLineFromTheKeyboard();
    void paymentChoices_data();
    void paymentChoices();
    void totalsAreExact();
    void detailsChangeHeaderOnly();
    void printableSheet_data();
    void printableSheet();
    void unloadableTemplateIsTold_data();
    void unloadableTemplateIsTold();
    void rightsRefusal_data();
    void rightsRefusal();
    void abandonedNumberIsNeverGivenAgain();
    void periodStampedAtConfirm();
    void busyFileAtConfirm();
    void drugLineAndStockStandOrFallTogether();
    void everyButtonAnswersItsAccessKey();
    void enterConfirmsThePayment();
    void linesBeyondTheTotalsRangeRefused();
    void headerValuesFitTheirPlaces();
};

// Checks what the dialog shows before anything is typed: the first department, the first of its
// two doctors and the period in force. Opening it must not create a patient record.
void TestClinicOrders::newPrescriptionDialog()
{
    Clinic env;
    // Set by the handler. If the dialog did not appear, the checks inside would be skipped in
    // silence, and only this flag would make the test fail.
    bool seen = false;
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* w) {
        seen = true;
        QCOMPARE(w->objectName(), QStringLiteral("cf_cfxx_first"));
        QCOMPARE(w->windowTitle(), QStringLiteral("对话框标题"));
        // The period's day may be negative and is shown as it is stored: RF = -3 gives "-3日".
        QCOMPARE(textOf(w, "Text3"), QStringLiteral("2003年5月-3日"));
        QCOMPARE(textOf(w, "Text2"), QStringLiteral("0"));
        QVERIFY(control<QRadioButton>(w, "Option1_0")->isChecked());
        QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), QStringLiteral("内科"));
        auto* doctors = control<QComboBox>(w, "Combo2");
        QCOMPARE(doctors->count(), 2);
        QCOMPARE(doctors->currentText(), QStringLiteral("张医生"));
    });
    QVERIFY(seen);
    QCOMPARE(env.count("M_BYB"), 0);
}

// The new prescription's dialog where some of what it shows is missing: the
// first department without doctors, no department at all (确定(A) disabled
// either way), no period (the dialog does not show, the clerk is told).
void TestClinicOrders::newPrescriptionDialogWithoutSome_data()
{
    QTest::addColumn<QStringList>("removals");
    QTest::addColumn<QString>("department");  // chosen in Combo1
    // Entries expected in Combo1. A value of -1 marks the row in which no dialog may appear at
    // all.
    QTest::addColumn<int>("departments");
    QTest::addColumn<QStringList>("doctors");  // in Combo2, the first chosen
    // The department with the lowest NBBH stays listed and chosen, so the count is still 3, but
    // its doctor list is empty.
    QTest::newRow("the first department without doctors")
        << QStringList{"DELETE FROM M_YSXXB WHERE M_KSXXB_NBBH = (SELECT min(NBBH) FROM M_KSXXB)"} << "内科" << 3
        << QStringList{};
    // Departments 1 and 2 become 8 and 9, and the doctors of 1 move along to 8. Department 3 (儿科)
    // now has the lowest number and must come first, which shows that the list is ordered by NBBH
    // and not by entry.
    QTest::newRow("the department entered first numbered after another")
        << QStringList{"UPDATE M_KSXXB SET NBBH = NBBH + 7 WHERE NBBH < 3",
                       "UPDATE M_YSXXB SET M_KSXXB_NBBH = 8 WHERE M_KSXXB_NBBH = 1"}
        << "儿科" << 3 << QStringList{"王医生"};
    // The doctors carry a department number, so they are deleted before the departments.
    QTest::newRow("no department") << QStringList{"DELETE FROM M_YSXXB", "DELETE FROM M_KSXXB"} << "" << 0
                                   << QStringList{};
    QTest::newRow("no period") << QStringList{"DELETE FROM sys_NYB"} << "" << -1 << QStringList{};
}

// Each row damages the data before the dialog opens. A missing doctor or department shows as an
// empty list and a disabled button, without a message; a missing period stops the dialog and gives
// one message that names the table.
void TestClinicOrders::newPrescriptionDialogWithoutSome()
{
    QFETCH(QStringList, removals);
    QFETCH(QString, department);
    QFETCH(int, departments);
    QFETCH(QStringList, doctors);
    Clinic env;
    for (const QString& sql : removals)
        env.db->execute(sql);
    // Without a period there is no dialog to inspect, so this row ends here.
    if (departments < 0) {
        expectNoModal([&] { env.module->showCFzj(); });
        QCOMPARE(env.boxes.shown().size(), 1);
        QVERIFY(env.boxes.texts().first().contains(QStringLiteral("sys_NYB")));
        return;
    }
    bool seen = false;
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* w) {
        seen = true;
        QCOMPARE(textOf(w, "Text3"), QStringLiteral("2003年5月-3日"));
        auto* list = control<QComboBox>(w, "Combo1");
        QCOMPARE(list->count(), departments);
        QCOMPARE(list->currentText(), department);
        QStringList shown;
        auto* names = control<QComboBox>(w, "Combo2");
        for (int i = 0; i < names->count(); ++i)
            shown << names->itemText(i);
        QCOMPARE(shown, doctors);
        // An empty combo box has the index -1; otherwise the first doctor must be chosen already,
        // so that the clerk can confirm at once.
        QCOMPARE(names->currentIndex(), doctors.isEmpty() ? -1 : 0);
        QCOMPARE(control<QPushButton>(w, "CommandButton1")->isEnabled(), !doctors.isEmpty());
    });
    QVERIFY(seen);
    QCOMPARE(env.boxes.texts(), QStringList{});
}

// One row for each way a patient's name or age is refused. The column nameAfter is what the name
// box holds afterwards, which shows that spaces around the name are trimmed even when the
// prescription is refused.
void TestClinicOrders::newPrescriptionRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("nameAfter");
    // Three spaces count as no name. The age is valid here, so the name alone causes the refusal.
    QTest::newRow("blank name") << "   " << "30" << "请输入病员姓名！" << "Text1" << "";
    QTest::newRow("empty age") << "李四" << "  " << "请输入病员年龄！" << "Text2" << "李四";
    // The text "3a" is refused as a whole; its leading 3 is not taken as the age.
    QTest::newRow("age not a number") << " 李四 " << "3a" << "病员年龄应为数字！" << "Text2" << "李四";
    QTest::newRow("age 0") << "李四" << "0" << "病员年龄应大于零！" << "Text2" << "李四";
    QTest::newRow("negative age") << "李四" << "-5" << "病员年龄应大于零！" << "Text2" << "李四";
    // As a whole number 0.5 becomes 0, so it gets the message for zero and not the one for text
    // that is no number.
    QTest::newRow("age rounding to 0") << "李四" << "0.5" << "病员年龄应大于零！" << "Text2" << "李四";
}

// A refusal leaves the dialog open, puts the focus in the field to correct, shows exactly one
// message and writes neither a patient nor a prescription.
void TestClinicOrders::newPrescriptionRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, age);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, nameAfter);
    Clinic env;
    bool stayed = false;
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* w) {
        fillPatient(w, name, age);
        click(w, "CommandButton1");
        stayed = w->isVisible();
        QCOMPARE(textOf(w, "Text1"), nameAfter);
        // QWidget::focusWidget() gives the child of this dialog that has the focus and may be
        // null. The null is turned into an empty name, so the comparison fails instead of
        // crashing.
        QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
    });
    QVERIFY(stayed);
    QCOMPARE(env.boxes.texts(), QStringList{message});
    QCOMPARE(env.boxes.shown().first().icon, ui::Icon::Error);
    QCOMPARE(env.boxes.shown().first().title, QStringLiteral("提示"));
    QCOMPARE(env.count("M_BYB"), 0);
    QCOMPARE(env.count("M_CF"), 0);
}

// Changing the department must refill the doctor list each time. If the old names stayed, a
// prescription could be given a doctor of another department. The button follows the list in both
// directions: disabled at 外科, enabled again at 儿科.
void TestClinicOrders::departmentWithoutDoctors()
{
    Clinic env;
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* w) {
        auto* ok = control<QPushButton>(w, "CommandButton1");
        chooseCombo(w, "Combo1", "外科");
        QCOMPARE(control<QComboBox>(w, "Combo2")->count(), 0);
        QVERIFY(!ok->isEnabled());
        chooseCombo(w, "Combo1", "儿科");
        QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), QStringLiteral("王医生"));
        QVERIFY(ok->isEnabled());
    });
}

// Follows one prescription from the first dialog to the saved rows. Amounts are stored as whole
// numbers of 1/10000 yuan, so the 50.9 on the sheet is 509000 in M_CF.
void TestClinicOrders::savedRoadCommitsEverything()
{
    Clinic env;
    bool closedBySave = false;
    withSheet(env, [&](QDialog* sheet) {
        QCOMPARE(sheet->windowTitle(), QStringLiteral("处方"));
        QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("张三"));
        QCOMPARE(headerValue(sheet, "BYXB"), QStringLiteral("男"));
        QCOMPARE(headerValue(sheet, "KJQ"), QStringLiteral("2003年5月-3日"));
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("未收"));
        QCOMPARE(headerValue(sheet, "KSMC"), QStringLiteral("内科"));
        QCOMPARE(headerValue(sheet, "YSXM"), QStringLiteral("张医生"));
        // The transaction is open from the moment the dialog was confirmed.
        QCOMPARE(env.db->transactionDepth(), 1);
        // committed() reads as another connection would, so the row that exists inside the open
        // transaction must not be visible yet.
        QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), 0);

        // Drug 1 costs 12.35 a unit, so 4 units make 49.4 and leave 6 of the 10 in stock.
        drugLine(sheet, "amx", 0, "4");
        // Counted at once, taken at the save.
        QCOMPARE(shownStock(sheet, "amx"), 6);
        // shownStock counts the lines still waiting on the sheet, while env.stock reads the table,
        // which has not been changed at this point.
        QCOMPARE(env.stock(1), 10);
        feeLine(sheet, "挂号费", "1.5");
        // The grid ends in a totals row. It has no number in its first column, which is how it
        // differs from a drug line.
        QCOMPARE(sheetRows(grid(sheet, "F1Book1"), 5),
                 (QStringList{"1|阿莫西林胶囊|4|片|49.4", "||总金额||49.4"}));
        QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥49.4"));
        QCOMPARE(headerValue(sheet, "JFXJ"), QStringLiteral("￥1.5"));
        // The amount due is the drug subtotal plus the fee subtotal: 49.4 + 1.5 = 50.9.
        QCOMPARE(headerValue(sheet, "YSJE"), QStringLiteral("50.9"));

        payCash(sheet, "100");
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("现金"));
        // The customer hands over 100, but the amount received is recorded as the 50.9 due; the
        // rest is change.
        QCOMPARE(headerValue(sheet, "SFJE"), QStringLiteral("50.9"));
        click(sheet, "Command3");
        // Read directly after the click, so the flag shows that the save itself closed the sheet.
        closedBySave = !sheet->isVisible();
    });
    QVERIFY(closedBySave);
    QCOMPARE(env.db->transactionDepth(), 0);
    QVERIFY(env.boxes.texts().isEmpty());
    // What another connection sees: everything committed.
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '张三' AND BYXB <> 0 AND BYNL = 30 AND SFZY = 0 "
                           "AND SFJZ = 0 AND SJZJE = 0 AND YH_NBBH = 1"), 1);
    // The row carries the period with its negative day, SKFS 1 for cash, and the user, department
    // and doctor chosen in the first dialog.
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE NF = 2003 AND YF = 5 AND RF = -3 AND SKFS = 1 "
                           "AND SFJE = 509000 AND YH_NBBH = 1 AND KSXX_NBBH = 1 AND YSXX_NBBH = 1"), 1);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), 6);
    QCOMPARE(env.committed("SELECT YPJE FROM M_CF_YPZLB"), 494000);
    QCOMPARE(env.committed("SELECT JE FROM M_CF_JFXMB"), 15000);
    // The dialog's date was left alone, so the prescription must carry today's date, stored as ISO
    // text.
    QCOMPARE(env.committed(QString("SELECT count(*) FROM M_CF WHERE RQ = '%1'")
                               .arg(QDate::currentDate().toString(Qt::ISODate))),
             1);
}

// A number once shown (and perhaps printed) stays taken when its
// prescription is abandoned: the next prescription gets the next number.
void TestClinicOrders::abandonedNumberIsNeverGivenAgain()
{
    Clinic env;
    QString first, second;
    withSheet(env, [&](QDialog* sheet) {
        first = headerValue(sheet, "CFBH");
        drugLine(sheet, "amx", 0, "1");
        // Closes the sheet without saving, after its number has been shown and a drug line
        // entered.
        click(sheet, "Command5");
    });
    QCOMPARE(env.count("M_CF"), 0);
    withSheet(env, [&](QDialog* sheet) {
        second = headerValue(sheet, "CFBH");
        feeLine(sheet, "挂号费", "5");
        payCash(sheet);
        click(sheet, "Command3");
    });
    QCOMPARE(first, QStringLiteral("1"));
    QCOMPARE(second, QStringLiteral("2"));
    // The one saved prescription has number 2. Number 1 stays a gap, since a printed sheet may
    // already bear it.
    QCOMPARE(env.committed("SELECT NBBH FROM M_CF"), 2);
    // A connection of another desk continues after it too.
    auto other = env.folder.open();
    QCOMPARE(other->takeNumber("M_CF"), 3);
}

// The prescription carries the accounting period current when 确定(A) is
// pressed, not the one the dialog showed when it opened.
void TestClinicOrders::periodStampedAtConfirm()
{
    Clinic env;
    QString shown;
    // The change of period comes from another connection while the dialog is open, so the dialog's
    // own text is out of date by the time it is confirmed.
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* first) {
        fillPatient(first, "张三", "30");
        env.folder.open()->execute("UPDATE sys_NYB SET NF = 2003, YF = 6, RF = 1");
        // Set up before the click below, because the sheet opens during that click and the click
        // does not return until the sheet has closed.
        onModal([&](QDialog* sheet) {
            shown = headerValue(sheet, "KJQ");
            feeLine(sheet, "挂号费", "5");
            payCash(sheet);
            click(sheet, "Command3");
        });
        click(first, "CommandButton1");
    });
    // The sheet must show the new period, day 1 of month 6, although the first dialog showed month
    // 5.
    QCOMPARE(shown, QStringLiteral("2003年6月1日"));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE NF = 2003 AND YF = 6 AND RF = 1"), 1);
}

// Another desk holds the data file's write lock at 确定(A): the clerk is
// told, the dialog stays open, and nothing is written. A data file gives no
// number; a server's number sequence never gives one back, so the refused
// prescription's number is left unused.
void TestClinicOrders::busyFileAtConfirm()
{
    Clinic env;
    // A short wait for the lock brings the refusal quickly; the other connection holds the lock
    // for the whole click.
    env.db->setBusyTimeout(50);
    auto other = env.folder.open();
    bool stayed = false;
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* first) {
        fillPatient(first, "张三", "30");
        // The lock sits in an optional so that reset() can release it while the dialog is still
        // open, before anything else tries to write.
        std::optional<test::HeldWriteLock> held(std::in_place, *other);
        expectNoModal([&] { click(first, "CommandButton1"); });
        stayed = first->isVisible();
        held.reset();
    });
    QVERIFY(stayed);
    QCOMPARE(env.boxes.shown().size(), 1);
    QCOMPARE(env.boxes.shown().first().icon, ui::Icon::Error);
    QCOMPARE(env.db->transactionDepth(), 0);
    for (const char* table : {"M_BYB", "M_CF"})
        QCOMPARE(env.committed(QString("SELECT count(*) FROM %1").arg(table)), 0);
    // In a data file, taking the number is undone with the refused prescription, so 1 is still the
    // next. On a server it was used up, so 2 follows.
    QCOMPARE(env.db->takeNumber("M_CF"), test::onServer() ? 2 : 1);
}

// The stock change of a drug line fails at the save: nothing of the save
// is written, and the sheet keeps its lines and its payment.
void TestClinicOrders::drugLineAndStockStandOrFallTogether()
{
    Clinic env;
    // Makes the stock update fail for drug 2 alone. The update for drug 1 is allowed, which is
    // what makes the unchanged stock of drug 1 below worth checking.
    test::refuseWrites(*env.db, "stock_refused", "BEFORE", "UPDATE", "K_KCB", "stock refused", "NEW.YPZL_NBBH = 2");
    bool saved = false;
    withSheet(env, [&](QDialog* sheet) {
        feeLine(sheet, "挂号费", "5");
        drugLine(sheet, "amx", 0, "1");
        drugLine(sheet, "gm", 0, "2");
        payCash(sheet);
        click(sheet, "Command3");
        QVERIFY(sheet->isVisible());
        QCOMPARE(env.boxes.shown().size(), 1);
        QCOMPARE(env.boxes.shown().first().title, QStringLiteral("错误"));
        // Both lines are still in the table, because they were written when they were added and
        // the sheet's transaction is still open.
        QCOMPARE(env.count("M_CF_YPZLB"), 2);
        // Had the save kept the part that succeeded, drug 1 would stand at 9 here.
        QCOMPARE(env.stock(1), 10);
        QCOMPARE(env.stock(2), 100);
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("现金"));
        // The failed save must leave the transaction open, otherwise the clerk could not go on
        // with the same sheet.
        QCOMPARE(env.db->transactionDepth(), 1);
        // Without the refused drug the save goes through.
        SheetGrid* drugs = grid(sheet, "F1Book1");
        // Row 1 is the heading and amx is in row 2, so row 3 is the refused gm line.
        drugs->setActiveRow(3);
        env.boxes.answerNext(ui::Answer::Yes);
        click(sheet, "Command7");
        // Removing a line sets the prescription back to unpaid, so without a second payment the
        // save would be refused.
        payCash(sheet);
        click(sheet, "Command3");
        saved = !sheet->isVisible();
    });
    QVERIFY(saved);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB"), 1);
    // Drug 1 is taken once, 10 - 1 = 9, although the save was tried twice.
    QCOMPARE(env.stock(1), 9);
    QCOMPARE(env.stock(2), 100);
}

// Three ways out of an unsaved sheet. They are different controls, and each has to end in the same
// rollback.
void TestClinicOrders::leavingUnsavedRollsBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("关闭(ESC)") << "Command5";
    QTest::newRow("close picture") << "CloseIcon";
    QTest::newRow("Esc") << "Esc";
}

// Fills the sheet with two drugs, a fee and a payment, so that all the tables involved have
// something to undo, then leaves without saving. Both the rows and the open transaction must be
// gone.
void TestClinicOrders::leavingUnsavedRollsBack()
{
    QFETCH(QString, how);
    Clinic env;
    bool closed = false;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "3");
        drugLine(sheet, "gm", 0, "10");
        feeLine(sheet, "治疗费", "20");
        payCash(sheet);
        QCOMPARE(shownStock(sheet, "amx"), 7);
        QCOMPARE(shownStock(sheet, "gm"), 90);
        // The three ways need different events: a key sent to the sheet, a mouse click on a
        // QLabel, which is no button, and a click on a real button.
        if (how == "Esc")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else if (how == "CloseIcon")
            QTest::mouseClick(control<QLabel>(sheet, how), Qt::LeftButton);
        else
            click(sheet, how);
        closed = !sheet->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(env.db->transactionDepth(), 0);
    for (const char* table : {"M_BYB", "M_CF", "M_CF_YPZLB", "M_CF_JFXMB"})
        QCOMPARE(env.count(table), 0);
    // The shown stock had dropped to 7 and 90, but that was a count on the sheet; the table keeps
    // 10 and 100.
    QCOMPARE(env.stock(1), 10);
    QCOMPARE(env.stock(2), 100);
}

// Saving needs at least one line and a payment that matches the lines. An empty sheet is ignored
// without a message, while an unpaid one is refused with a message.
void TestClinicOrders::saveNeedsLinesAndPayment()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        click(sheet, "Command3");  // no line: nothing at all
        QVERIFY(sheet->isVisible());
        QVERIFY(env.boxes.texts().isEmpty());
        click(sheet, "Command2");  // total 0: no payment window
        // If the payment window had opened, it would be the active modal widget now instead of the
        // sheet.
        QVERIFY(QApplication::activeModalWidget() == sheet);

        feeLine(sheet, "挂号费", "5");
        click(sheet, "Command3");
        QCOMPARE(env.boxes.texts(), QStringList{"请收款后再保存！"});
        QVERIFY(sheet->isVisible());
        payCash(sheet);
        // A line change after the payment puts it back to unpaid.
        drugLine(sheet, "gm", 0, "1");
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("未收"));
        // The amount received goes back to 0 together with the status; otherwise the old 5 yuan
        // would stand against a larger total.
        QCOMPARE(headerValue(sheet, "SFJE"), QStringLiteral("0"));
        // The first refusal is cleared away so that the next comparison sees the second one alone,
        // although both have the same text.
        env.boxes.clear();
        click(sheet, "Command3");
        QCOMPARE(env.boxes.texts(), QStringList{"请收款后再保存！"});
        QVERIFY(sheet->isVisible());
    });
    QCOMPARE(env.count("M_CF"), 0);
}

// A commit that fails without ending the transaction leaves the sheet open with its work, and a
// second press of 保存 completes it once the cause is gone.
void TestClinicOrders::failedCommitKeepsTheSheet()
{
    Clinic env;
    // A deferred reference that breaks at commit time stands for any failing commit.
    test::executeAsOwner(*env.db, "CREATE TABLE guard (CF INTEGER REFERENCES M_CF(NBBH) DEFERRABLE INITIALLY DEFERRED)");
    bool stayed = false, closed = false;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");
        payCash(sheet);
        // There is no prescription 424242. The insert is accepted because the reference is
        // deferred, and the error comes at the commit, after the save has done its other writes.
        env.db->execute("INSERT INTO guard (CF) VALUES (424242)");
        click(sheet, "Command3");
        stayed = sheet->isVisible();
        QCOMPARE(env.boxes.shown().size(), 1);
        QCOMPARE(env.boxes.shown().first().title, QStringLiteral("错误"));
        // The work is still there, inside the transaction.
        QCOMPARE(env.db->transactionDepth(), 1);
        // The save had already taken the stock, 10 - 2 = 8, inside the transaction before the
        // commit failed. Compare drugLineAndStockStandOrFallTogether, where the stock change
        // itself fails and the stock stays whole.
        QCOMPARE(env.stock(1), 8);
        // Two rows: the drug line and the totals row.
        QCOMPARE(sheetRows(grid(sheet, "F1Book1"), 2).size(), 2);
        // With the broken reference gone, the same open transaction can be committed.
        env.db->execute("DELETE FROM guard");
        click(sheet, "Command3");
        closed = !sheet->isVisible();
    });
    QVERIFY(stayed);
    QVERIFY(closed);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE SKFS = 1"), 1);
    // The stock is 8 and not 6, so the second save did not take the 2 units a second time.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), 8);
}

// The engine ended the transaction at the commit: the clerk is told the
// prescription was not saved, the sheet closes, and nothing of it is left,
// its stock included.
void TestClinicOrders::aCommitTheEngineEndedClosesTheSheet()
{
    QFETCH(QString, how);
    test::EndedCommit failure(how);
    // Some of these failures exist on one kind of database only, so a row that does not fit the
    // engine in use is skipped with its reason.
    if (!failure.applies())
        QSKIP(qPrintable(failure.reason()));
    Clinic env;
    // The failure is prepared before the sheet opens and set off by strike() just before the save,
    // so that adding lines and paying still work. heal() comes right after the click, ahead of the
    // reads below.
    failure.arm(*env.db, "M_CF");
    bool closed = false;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");
        feeLine(sheet, "挂号费", "5");
        payCash(sheet);
        env.boxes.clear();
        failure.strike();
        click(sheet, "Command3");
        failure.heal();
        closed = !sheet->isVisible();
    });
    QVERIFY(closed);
    // The first message must say that nothing was saved. On a failure, QVERIFY2 prints all the
    // messages that did appear.
    QVERIFY2(!env.boxes.texts().isEmpty() && env.boxes.texts().first().startsWith("处方没有保存"),
             qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.boxes.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB"), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_JFXMB"), 0);
    // Unlike failedCommitKeepsTheSheet, nothing can be tried again here, so the 2 units must be
    // back and the stock at 10.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), 10);
}

// The connection to the server breaks while the sheet is open (its session
// ended from another connection, as a server restart ends it): at 保存 the
// clerk reads that the connection was lost and the prescription not saved,
// the sheet closes with nothing of it left, and the next prescription saves
// on a connection made again, without restarting anything.
void TestClinicOrders::aLostConnectionClosesTheSheetAndTheNextSaves()
{
    if (!onServer())
        QSKIP("a data file has no connection to lose");
    Clinic env;
    bool closed = false;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");
        feeLine(sheet, "挂号费", "5");
        payCash(sheet);
        env.boxes.clear();
        // Ends the session after the payment, so the save is the first step that meets the broken
        // connection.
        endSession(*env.db);
        click(sheet, "Command3");
        // The sheet may close a little after the click returns. The loop gives it up to 100 x 10
        // ms, about one second, and stops as soon as it is gone.
        for (int i = 0; i < 100 && sheet->isVisible(); ++i)
            QTest::qWait(10);
        closed = !sheet->isVisible();
    });
    QVERIFY2(closed, qPrintable(env.boxes.texts().join('|')));
    // One message in all: the clerk is not shown a second error while the sheet closes.
    QCOMPARE(env.boxes.texts().size(), 1);
    QVERIFY2(env.boxes.texts().first().startsWith("处方没有保存，其中的内容都没有留下。\n与数据库服务器的连接已断开"),
             qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.boxes.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), 0);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), 10);
    env.boxes.clear();
    bool saved = false;
    // The same module and the same database object are used again, so saving here proves that the
    // connection was made anew without a restart.
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "3");
        feeLine(sheet, "挂号费", "5");
        payCash(sheet);
        click(sheet, "Command3");
        saved = !sheet->isVisible();
    }, "李四");
    QVERIFY(saved);
    QCOMPARE(env.boxes.texts(), QStringList{});
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF"), 1);
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '李四'"), 1);
    // Only the second prescription counts: 10 - 3 = 7. The 2 units of the lost one are not
    // missing.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), 7);
}

// Each row types a quantity for drug 1, which costs 12.35 and has 10 in stock. The quantity is
// checked when it is typed and again when 增加(A) is pressed, so one mistake can give several
// messages, listed in the order they appear.
void TestClinicOrders::quantityRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("stockAfter");    // of drug 1, 10 before
    QTest::addColumn<QString>("amount");    // of the line, empty: no line
    QTest::newRow("whole stock") << "10" << QStringList{} << 0 << "123.5";
    // The typed 11 is refused and the amount stays 0. Adding then asks about the zero amount and,
    // once that is answered yes, refuses the quantity again.
    QTest::newRow("one more than stock") << "11" << QStringList{"药品数量不足！", "金额为零！是否继续？", "药品数量不足！"} << 10 << "";
    QTest::newRow("zero") << "0" << QStringList{"金额为零！是否继续？", "药品数量不能为零！"} << 10 << "";
    // The spaces are ignored and 3.7 is cut to 3: 3 x 12.35 = 37.05, which leaves 7.
    QTest::newRow("fraction cut") << " 3.7 " << QStringList{} << 7 << "37.05";
    // Cut to 10, this is exactly the stock and is accepted. Rounded up to 11, it would have been
    // refused.
    QTest::newRow("fraction rounding above stock") << "10.5" << QStringList{} << 0 << "123.5";
    // A negative quantity is a return: the stock rises to 12 and the amount is -24.7.
    QTest::newRow("negative") << "-2" << QStringList{} << 12 << "-24.7";
    // Whole and never 0: a quantity below one is refused after the fraction is cut.
    QTest::newRow("below one, rounding to one") << "0.9" << QStringList{"药品数量不能为零！"} << 10 << "";
    QTest::newRow("below one, amount zero answered yes")
        << "0.3" << QStringList{"金额为零！是否继续？", "药品数量不能为零！"} << 10 << "";
    QTest::newRow("above minus one") << "-0.9" << QStringList{"药品数量不能为零！"} << 10 << "";
    // The same course as for too large a quantity: refused when typed, asked about the amount of
    // 0, refused again when added.
    QTest::newRow("not a number")
        << "abc" << QStringList{"药品数量请填入数字！", "金额为零！是否继续？", "药品数量请填入数字！"} << 10 << "";
}

// Checks the messages, the stock shown on the sheet, the stored amount and the drug subtotal for
// one typed quantity. The stock in the table must stay at 10 throughout, since nothing is saved.
void TestClinicOrders::quantityRules()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);
    QFETCH(int, stockAfter);
    QFETCH(QString, amount);
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("处方_增加药品"));
            QCOMPARE(control<QTreeView>(w, "ListView1")->model()->rowCount(), 3);
            addDrugLine(w, "amxl", 0, typed);
            QCOMPARE(control<QLabel>(w, "Label_KC")->text(), QStringLiteral("库存数量为10片"));
            // An accepted line clears the search box and sets the quantity back to 0, ready for
            // the next drug.
            if (!amount.isEmpty()) {
                QCOMPARE(textOf(w, "Text1"), QString());
                QCOMPARE(textOf(w, "Text5"), QStringLiteral("0"));
            }
        });
        click(sheet, "Command6");
        QCOMPARE(env.boxes.texts(), messages);
        QCOMPARE(shownStock(sheet, "amxl"), stockAfter);
        QCOMPARE(env.stock(1), 10);
        // scalar() gives a null value when there is no line. That is kept apart as an empty
        // string, because a stored amount of 0 would read "0".
        const QString line = env.db->scalar("SELECT YPJE FROM M_CF_YPZLB").isNull()
                                 ? QString()
                                 : Money::fromRaw(env.db->scalar("SELECT YPJE FROM M_CF_YPZLB").toLongLong()).toString();
        QCOMPARE(line, amount);
        if (!amount.isEmpty())
            QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥") + amount);
    });
    QCOMPARE(env.stock(1), 10);  // left unsaved
}

// The price is set to 900000000000000 yuan. One unit fits below the limit of about
// 922337203685477, two units make 1800000000000000 and do not. The message is expected twice, once
// for the typed quantity and once for 增加(A).
void TestClinicOrders::amountBeyondTheRangeRefused_data()
{
    QTest::addColumn<QStringList>("typed");     // the quantities typed one after the other
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("lines");
    const QString beyond = QStringLiteral("金额超出范围！金额（单价乘以药品数量）最大为922337203685477.5807元。");
    QTest::newRow("from an amount of 0") << QStringList{"2"} << QStringList{beyond, beyond} << 0;
    // The first quantity works out to an amount that fits. That older amount must not be used for
    // the line once the 2 has been refused.
    QTest::newRow("after an amount that fits") << QStringList{"1", "2"} << QStringList{beyond, beyond} << 0;
    QTest::newRow("negative") << QStringList{"-2"} << QStringList{beyond, beyond} << 0;
    QTest::newRow("the largest that fits") << QStringList{"1"} << QStringList{} << 1;
}

// A line amount beyond what is stored (900000000000000 yuan a unit) is
// refused, never written wrapped around: the typed quantity is refused, and
// 增加(A) refuses it once more, without asking about an amount of 0 that
// only stands because the amount could not be worked out.
void TestClinicOrders::amountBeyondTheRangeRefused()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, messages);
    QFETCH(int, lines);
    Clinic env;
    // Written in units of 1/10000 yuan, the price is 9 x 10^18, just below the largest 64-bit
    // integer of about 9.22 x 10^18.
    env.db->execute("UPDATE K_YPZLB SET XSJG = ? WHERE NBBH = 1", {qint64(900000000000000) * 10000});
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            // The steps are done one by one here because some rows type two quantities for the
            // same chosen drug.
            auto* search = control<QLineEdit>(w, "Text1");
            search->setText("amxl");
            QTest::keyClick(search, Qt::Key_Return);
            auto* list = control<QTreeView>(w, "ListView1");
            QVERIFY(list->model()->rowCount() > 0);
            clickIndex(list, list->model()->index(0, 1));
            for (const QString& t : typed)
                type(w, "Text5", t);
            click(w, "CommandButton1");
            QCOMPARE(env.boxes.texts(), messages);
            // After a refusal the focus has to be in the quantity box, where the clerk can correct
            // it.
            if (!messages.isEmpty())
                QCOMPARE(w->focusWidget(), control<QLineEdit>(w, "Text5"));
        });
        click(sheet, "Command6");
        QCOMPARE(env.db->scalar("SELECT count(*) FROM M_CF_YPZLB").toInt(), lines);
        // The accepted row adds one unit, so lines is also the number of units taken: 9 left with
        // a line, 10 without.
        QCOMPARE(shownStock(sheet, "amxl"), 10 - lines);
        if (lines)
            QCOMPARE(env.db->scalar("SELECT YPJE FROM M_CF_YPZLB").toLongLong(), qint64(900000000000000) * 10000);
    });
}

// A drug line at the largest amount, then a fee: the fee would take the
// prescription's total beyond what an amount can hold, so it is refused with
// the range message and the sheet goes on showing and taking its payment.
// The same for a second drug line.
void TestClinicOrders::linesBeyondTheTotalsRangeRefused()
{
    Clinic env;
    // As an amount this is 922337203685477.5807 yuan, the same figure the message gives as the
    // limit.
    const qint64 largest = INT64_MAX;
    env.db->execute("UPDATE K_YPZLB SET XSJG = ? WHERE NBBH = 1", {largest});
    const QString beyond = QStringLiteral("金额超出范围！处方的金额合计和病人的费用合计最大为922337203685477.5807元。");
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amxl", 0, "1");
        QCOMPARE(env.count("M_CF_YPZLB"), 1);
        inModal([&] { click(sheet, "Command8"); }, [&](QDialog* w) {
            chooseCombo(w, "Combo1", "化验费");
            // The smallest amount there is, one unit of 1/10000 yuan, is already too much on top
            // of a total at the limit.
            type(w, "Text1", "0.0001");
            click(w, "CommandButton1");
            QCOMPARE(env.boxes.texts(), QStringList{beyond});
            QCOMPARE(w->focusWidget(), control<QLineEdit>(w, "Text1"));
            // A negative fee brings the total down: it fits, and leaves 1 yuan.
            env.boxes.clear();
            type(w, "Text1", "-1");
            click(w, "CommandButton1");
            QCOMPARE(env.boxes.texts(), QStringList{});
        });
        // Only the -1 was stored; the refused 0.0001 left no line.
        QCOMPARE(env.count("M_CF_JFXMB"), 1);
        inModal([&] { click(sheet, "Command6"); }, [&](QDialog* w) {
            // 3.3333 more is beyond the range again; a free drug is not.
            addDrugLine(w, "gmsu", 0, "1");
            QCOMPARE(env.boxes.texts(), QStringList{beyond});
            QCOMPARE(w->focusWidget(), control<QLineEdit>(w, "Text5"));
            env.boxes.clear();
            // The free drug has an amount of 0, so adding it asks first. The answer has to be
            // queued before the step that brings up the question.
            env.boxes.answerNext(ui::Answer::Yes);
            addDrugLine(w, "vc", 0, "1");
            QCOMPARE(env.boxes.texts(), QStringList{"金额为零！是否继续？"});
            env.boxes.clear();
        });
        // The first drug and the free one; the refused gmsu left nothing behind.
        QCOMPARE(env.count("M_CF_YPZLB"), 2);
        // The sheet's refresh and its payment still work at the limit.
        payCash(sheet);
        QCOMPARE(env.boxes.texts(), QStringList{});
    });
}

// A decimal point is stopped at the key press and never reaches the box, unlike a fraction set as
// whole text, which is cut later.
void TestClinicOrders::decimalPointIsRefused()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* q = control<QLineEdit>(w, "Text5");
            q->setText("3");
            // The cursor goes behind the 3, so an accepted key would have made the text "3.".
            q->setCursorPosition(1);
            QTest::keyClick(q, '.');
            QCOMPARE(q->text(), QStringLiteral("3"));
        });
        click(sheet, "Command6");
    });
    QVERIFY(env.boxes.texts().contains("药品数量只能输入整数！"));
}

// A drug may stand on a prescription once. The second line for it is refused and not added to the
// first, so the stock falls by 2 and not by 5.
void TestClinicOrders::sameDrugTwiceRefused()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            addDrugLine(w, "amx", 0, "2");
            addDrugLine(w, "amx", 0, "3");
            // The box is empty after the refused line too, so the clerk starts the next search
            // afresh.
            QCOMPARE(textOf(w, "Text1"), QString());
            // A search that finds nothing disables 增加(A); the next one enables it.
            auto* search = control<QLineEdit>(w, "Text1");
            search->setText("zzz");
            QTest::keyClick(search, Qt::Key_Return);
            QVERIFY(!control<QPushButton>(w, "CommandButton1")->isEnabled());
            // The code is amxl, so this also shows that a search finds a code by its later letters
            // and not just by its beginning.
            search->setText("MXL");  // codes compare without case
            QTest::keyClick(search, Qt::Key_Return);
            QVERIFY(control<QPushButton>(w, "CommandButton1")->isEnabled());
        });
        click(sheet, "Command6");
        QCOMPARE(env.boxes.texts(), QStringList{"该处方已有此种药品！"});
        QCOMPARE(shownStock(sheet, "amx"), 8);
        QCOMPARE(env.count("M_CF_YPZLB"), 1);
    });
}

// Counts the fills of the drug picker's list from the moment it shows.
struct PickerFills : QObject {
    // The picker does not exist yet when the counter is made, so the filter sits on the
    // application, where it sees the events of every widget. QObject's destructor takes it off
    // again.
    PickerFills() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // An application's filter runs before the widget handles its own Show event. The
        // connection is therefore in place when the dialog fills its list for the first time, and
        // that fill counts.
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("cfzj_zjyp")) {
            if (auto* list = o->findChild<QTreeView*>(QStringLiteral("ListView1")); list && !connected) {
                connected = true;
                connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { ++fills; });
            }
        }
        // Returning false lets each event go on to its widget; true would swallow it.
        return false;
    }
    // One is added for each modelReset of the list, which is how a refill shows from outside.
    int fills = 0;
    // Keeps a second Show from connecting again and counting each fill twice. The test also checks
    // it at the end, to be sure that the counter was attached at all.
    bool connected = false;
};

// The drug list chooses the drug the arrow keys move to, as a click does:
// the line is added from the keyboard alone.
void TestClinicOrders::drugChosenFromTheKeyboard()
{
    Clinic env;
    // A five-digit stock makes the caption long, so the test can also check that it fits its
    // label.
    env.db->execute("UPDATE K_KCB SET YPSL = 99999 WHERE YPZL_NBBH = 2");
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* list = control<QTreeView>(w, "ListView1");
            QVERIFY(control<QLineEdit>(w, "Text1")->hasFocus());
            QCOMPARE(list->model()->rowCount(), 3);
            // Shift+Tab from the search box: the list takes the focus and
            // its first drug.
            QTest::keyClick(w->focusWidget(), Qt::Key_Backtab);
            QVERIFY(list->hasFocus());
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林胶囊"));
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("感冒素片"));
            QCOMPARE(textOf(w, "Text3"), QStringLiteral("国药准字H002"));
            QCOMPARE(control<QLabel>(w, "Label_KC")->text(), QStringLiteral("库存数量为99999片"));
            // The stock caption shows whole inside its label and the dialog.
            auto* stock = control<QLabel>(w, "Label_KC");
            QVERIFY2(stock->fontMetrics().horizontalAdvance(stock->text()) <= stock->width(),
                     qPrintable(QString::number(stock->width())));
            QVERIFY(stock->geometry().right() < w->width());
            // Exactly one row is selected, the second, so the selection has moved with the arrow
            // key and did not grow.
            QCOMPARE(list->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(1, 0)});
            QTest::keyClick(list, Qt::Key_End);
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("维生素C片"));
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("感冒素片"));
            // Tab to the search box (which lists the chosen drug's code) and
            // on to the quantity; Alt+A adds the line.
            QTest::keyClick(list, Qt::Key_Tab);
            QVERIFY(control<QLineEdit>(w, "Text1")->hasFocus());
            QCOMPARE(textOf(w, "Text1"), QStringLiteral("gmsu"));
            QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
            auto* quantity = control<QLineEdit>(w, "Text5");
            QVERIFY(quantity->hasFocus());
            // With the whole text selected, the typed 3 replaces what the box held instead of
            // being added to it.
            quantity->selectAll();
            QTest::keyClicks(quantity, "3");
            QTest::keyClick(quantity, Qt::Key_A, Qt::AltModifier);
            QTRY_COMPARE(env.count("M_CF_YPZLB"), 1);  // a shortcut clicks after its press animation
        });
        click(sheet, "Command6");
        QCOMPARE(env.db->scalar("SELECT YPZL_NBBH FROM M_CF_YPZLB").toInt(), 2);
        QCOMPARE(env.db->scalar("SELECT YPSL FROM M_CF_YPZLB").toInt(), 3);
        // 99999 - 3 = 99996: the line took its stock just as one chosen with the mouse does.
        QCOMPARE(shownStock(sheet, "gmsu"), 99996);
    });
}

// Filling the list again for no reason would lose the clerk's place in it. The test follows the
// count through showing, searching, adding and returning to the box, and each step may add one
// fill at most.
void TestClinicOrders::pickerFillsOncePerSearch()
{
    Clinic env;
    // Must exist before the picker is shown, otherwise the fill at opening is missed.
    PickerFills counted;
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* list = control<QTreeView>(w, "ListView1");
            auto* search = control<QLineEdit>(w, "Text1");
            auto* quantity = control<QLineEdit>(w, "Text5");
            QVERIFY(search->hasFocus());
            QCOMPARE(list->model()->rowCount(), 3);
            QCOMPARE(counted.fills, 1);  // showing, with the focus in the box
            // The box taking the focus again with the text listed: no fill.
            quantity->setFocus();
            search->setFocus();
            QVERIFY(search->hasFocus());
            QCOMPARE(counted.fills, 1);
            // Enter searches.
            search->setText("amx");
            QTest::keyClick(search, Qt::Key_Return);
            QCOMPARE(counted.fills, 2);
            QCOMPARE(list->model()->rowCount(), 1);
            // A line: the list follows the chosen drug's code, once.
            clickIndex(list, list->model()->index(0, 1));
            type(w, "Text5", "2");
            click(w, "CommandButton1");
            // Adding empties the search box, yet the list keeps the one drug just chosen. The box
            // and the list differ now, which is why the next return to the box fills the list
            // again.
            QCOMPARE(counted.fills, 3);
            QCOMPARE(textOf(w, "Text1"), QString());
            QCOMPARE(list->model()->rowCount(), 1);
            // Back into the emptied box: every drug, once.
            quantity->setFocus();
            search->setFocus();
            QCOMPARE(counted.fills, 4);
            QCOMPARE(list->model()->rowCount(), 3);
            // Empty text is listed already, so going away and coming back once more changes
            // nothing.
            quantity->setFocus();
            search->setFocus();
            QCOMPARE(counted.fills, 4);
        });
        click(sheet, "Command6");
    });
    QVERIFY(counted.connected);
}

// Only drug and fee lines can be removed, and only after a yes. Removing a drug gives its units
// back to the shown stock and makes the prescription unpaid again.
void TestClinicOrders::removingDrugLineReturnsStock()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "4");
        drugLine(sheet, "gm", 0, "7");
        feeLine(sheet, "挂号费", "1");
        payCash(sheet);
        SheetGrid* drugs = grid(sheet, "F1Book1");
        // The totals row and the heading row are no lines.
        drugs->setActiveRow(drugs->RowCount());
        click(sheet, "Command7");
        drugs->setActiveRow(1);
        click(sheet, "Command7");
        QVERIFY(env.boxes.texts().isEmpty());
        // Answered No: nothing happens.
        drugs->setActiveRow(2);
        env.boxes.answerNext(ui::Answer::No);
        click(sheet, "Command7");
        QCOMPARE(shownStock(sheet, "amx"), 6);
        drugs->setActiveRow(2);
        env.boxes.answerNext(ui::Answer::Yes);
        click(sheet, "Command7");
        QCOMPARE(env.boxes.shown().last().text, QStringLiteral("是否删除此药品？"));
        QCOMPARE(env.boxes.shown().last().icon, ui::Icon::Information);
        // The question has No as its default, so pressing Enter by mistake keeps the line.
        QCOMPARE(env.boxes.shown().last().defaultAnswer, ui::Answer::No);
        QCOMPARE(shownStock(sheet, "amx"), 10);
        // The other drug keeps its 7 units: 100 - 7 = 93.
        QCOMPARE(shownStock(sheet, "gm"), 93);
        // The remaining drug still shows 2 in the first column; it does not move up to 1. The
        // empty entry is the totals row.
        QCOMPARE(sheetRows(drugs, 1), (QStringList{"2", ""}));
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("未收"));
        // A fee line goes without touching stock.
        SheetGrid* fees = grid(sheet, "F1Book2");
        fees->setActiveRow(2);
        env.boxes.answerNext(ui::Answer::Yes);
        click(sheet, "Command9");
        QCOMPARE(env.count("M_CF_JFXMB"), 0);
        QCOMPARE(shownStock(sheet, "gm"), 93);
        QCOMPARE(headerValue(sheet, "JFXJ"), QStringLiteral("￥0"));
    });
    QCOMPARE(env.stock(2), 100);
}

// Enter leads from the item to the amount, from there to the button, and then adds the line, so a
// fee can be entered without the mouse.
void TestClinicOrders::feeLineFromTheKeyboard()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            chooseCombo(w, "Combo1", "化验费");
            auto* items = control<QComboBox>(w, "Combo1");
            items->setFocus(Qt::TabFocusReason);
            QTest::keyClick(items, Qt::Key_Return);
            auto* amount = control<QLineEdit>(w, "Text1");
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(amount));
            QTest::keyClicks(amount, QStringLiteral("7"));
            QTest::keyClick(amount, Qt::Key_Return);
            auto* ok = control<QPushButton>(w, "CommandButton1");
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ok));
            QTest::keyClick(ok, Qt::Key_Return);
            QCOMPARE(env.count("M_CF_JFXMB"), 1);
        });
        click(sheet, "Command8");
        QCOMPARE(env.boxes.texts(), QStringList{});
        // 7 yuan in units of 1/10000.
        QCOMPARE(env.db->scalar("SELECT JE FROM M_CF_JFXMB").toLongLong(), qint64(70000));
    });
}

// Fee amounts may have up to four decimals and may be negative or zero; zero needs a yes. An empty
// value in the last column means that no line may be stored.
void TestClinicOrders::feeLines_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");  // to a question, if any: 1 yes, 0 no
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("stored");  // JE, empty: no line
    QTest::newRow("typed amount") << "12.5" << 1 << QStringList{} << "12.5";
    QTest::newRow("four decimals") << "0.0001" << 1 << QStringList{} << "0.0001";
    QTest::newRow("zero, yes") << "0" << 1 << QStringList{"金额为零，是否继续？"} << "0";
    QTest::newRow("zero, no") << "0" << 0 << QStringList{"金额为零，是否继续？"} << "";
    QTest::newRow("negative") << "-3" << 1 << QStringList{} << "-3";
    // A comma is no decimal sign here, so the text is refused and not read as 1 or 15.
    QTest::newRow("not a number") << "1,5" << 1 << QStringList{"'金额'一项请填入数字！"} << "";
    // Such text has to be refused as no number. The test looks afterwards whether the table M_CF
    // is still there.
    QTest::newRow("injection as text") << "1); DROP TABLE M_CF;--" << 1 << QStringList{"'金额'一项请填入数字！"} << "";
    QTest::newRow("the largest amount") << "922337203685477.5807" << 1 << QStringList{} << "922337203685477.5807";
    // Just 0.0001 more than the row before, which is the first amount that no longer fits into 64
    // bits.
    QTest::newRow("beyond the range") << "922337203685477.5808" << 1
                                      << QStringList{"金额超出范围！金额最大为922337203685477.5807元。"} << "";
}

// Adds one fee and, if it was accepted, tries the same item again, which must be refused. The
// checks of the stored value run after the dialog has closed.
void TestClinicOrders::feeLines()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(QString, stored);
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("非处方(门诊交费)单_增加交费"));
            chooseCombo(w, "Combo1", "化验费");
            type(w, "Text1", typed);
            // The answer is queued for every row, also for those in which no question comes.
            env.boxes.answerNext(answer ? ui::Answer::Yes : ui::Answer::No);
            click(w, "CommandButton1");
            // After an accepted fee the box goes back to 0. After a refusal it keeps the typed
            // text, so that it can be corrected.
            QCOMPARE(textOf(w, "Text1"), stored.isEmpty() ? typed : QStringLiteral("0"));
            QCOMPARE(control<QComboBox>(w, "Combo1")->currentText(), QStringLiteral("化验费"));
            // The same item again is refused.
            if (!stored.isEmpty()) {
                type(w, "Text1", "1");
                click(w, "CommandButton1");
            }
        });
        click(sheet, "Command8");
        QStringList expected = messages;
        if (!stored.isEmpty())
            expected << "已有此项费用发生！";
        QCOMPARE(env.boxes.texts(), expected);
        const QVariant je = env.db->scalar("SELECT JE FROM M_CF_JFXMB");
        QCOMPARE(je.isNull() ? QString() : Money::fromRaw(je.toLongLong()).toString(), stored);
        QCOMPARE(env.count("M_CF_JFXMB"), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QCOMPARE(headerValue(sheet, "JFXJ"), QStringLiteral("￥") + stored);
    });
    QVERIFY(env.db->hasTable("M_CF"));
    // The sheet was left unsaved, so even an accepted fee leaves no prescription behind.
    QCOMPARE(env.count("M_CF"), 0);
}

// SKFS is 0 for unpaid, 1 for cash and 2 for on account. The amount due is 2 x 12.35 + 1.65 =
// 26.35 in every row; empty texts leave the boxes as the window filled them.
void TestClinicOrders::paymentChoices_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("handed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("skfs");
    QTest::addColumn<QString>("sfje");
    QTest::newRow("cash, exact") << "cash" << "" << "" << 1 << QStringList{} << 1 << "26.35";
    QTest::newRow("cash, less received") << "cash" << "20" << "20" << 1 << QStringList{} << 1 << "20";
    // One cent short of the amount received, so the payment is refused and the prescription stays
    // unpaid.
    QTest::newRow("handed less than received") << "cash" << "26.35" << "26.34" << 1
        << QStringList{"'支付金额'应大于或等于'实收金额'！"} << 0 << "0";
    // An amount received of 0 is allowed after a yes. The prescription then counts as paid in cash
    // with 0, which is not the same as unpaid.
    QTest::newRow("received 0, yes") << "cash" << "0" << "0" << 1 << QStringList{"实收金额为零，是否继续！"} << 1 << "0";
    QTest::newRow("received 0, no") << "cash" << "0" << "0" << 0 << QStringList{"实收金额为零，是否继续！"} << 0 << "0";
    // Refused when the text is entered and again when the payment is confirmed.
    QTest::newRow("handed not a number") << "cash" << "26.35" << "x" << 1
        << QStringList{"支付金额请输入数字！", "支付金额请输入数字！"} << 0 << "0";
    // The 99 typed before the change to on account must not be recorded: nothing has been
    // received, so SFJE is 0.
    QTest::newRow("on account") << "account" << "99" << "99" << 1 << QStringList{} << 2 << "0";
}

// Pays in the way the row describes and compares the stored payment. Where a payment was recorded,
// the window is also opened again, to see that it shows what was recorded and not a new proposal.
void TestClinicOrders::paymentChoices()
{
    QFETCH(QString, how);
    QFETCH(QString, received);
    QFETCH(QString, handed);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(int, skfs);
    QFETCH(QString, sfje);
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");   // 24.7
        feeLine(sheet, "挂号费", "1.65");
        onModal([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("收款"));
            QVERIFY(control<QRadioButton>(w, "Option1_0")->isChecked());
            for (const char* box : {"Text1", "Text2", "Text3"})
                QCOMPARE(textOf(w, box), QStringLiteral("26.35"));
            QCOMPARE(textOf(w, "Text4"), QStringLiteral("0"));
            if (!received.isEmpty())
                type(w, "Text2", received);
            if (!handed.isEmpty())
                type(w, "Text3", handed);
            if (how == "account")
                control<QRadioButton>(w, "Option1_1")->setChecked(true);
            QCOMPARE(control<QLineEdit>(w, "Text2")->isEnabled(), how == "cash");
            env.boxes.answerNext(answer ? ui::Answer::Yes : ui::Answer::No);
            click(w, "CommandButton1");
            // The window closes exactly when the payment was accepted; a refusal leaves it open.
            QCOMPARE(w->isVisible(), skfs == 0);
        });
        click(sheet, "Command2");
        QCOMPARE(env.boxes.texts(), messages);
        QCOMPARE(env.db->scalar("SELECT SKFS FROM M_CF").toInt(), skfs);
        QCOMPARE(Money::fromRaw(env.db->scalar("SELECT SFJE FROM M_CF").toLongLong()).toString(), sfje);
        if (skfs == 2) {
            QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("欠账"));
            // Opened again: on account, boxes disabled and at 0.
            onModal([&](QDialog* w) {
                QVERIFY(control<QRadioButton>(w, "Option1_1")->isChecked());
                QVERIFY(!control<QLineEdit>(w, "Text2")->isEnabled());
                for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
                    QCOMPARE(textOf(w, box), QStringLiteral("0"));
            });
            click(sheet, "Command2");
        }
        // The window must come back with the 20 that was received. Filling in the 26.35 due again
        // would hide that part of it is still missing.
        if (skfs == 1 && sfje == "20") {
            onModal([&](QDialog* w) { QCOMPARE(textOf(w, "Text2"), QStringLiteral("20")); });
            click(sheet, "Command2");
        }
    });
}

// Every button of the sheet that shows an access key is pressed by it.
void TestClinicOrders::everyButtonAnswersItsAccessKey()
{
    Clinic env;
    QStringList pressed;
    withSheet(env, [&](QDialog* sheet) {
        // With a line on the sheet the total is no longer 0, so the payment button opens its
        // window.
        drugLine(sheet, "amx", 0, "2");
        test::pressEveryAccessKey(sheet, pressed);
    });
    // The list is compared whole and in order, so a button that does not answer shows up as a
    // missing entry. Closing stands last, since nothing could be pressed after it.
    QCOMPARE(pressed, (QStringList{"收款(P)", "保存(S)", "增加药品(A)", "减少药品(R)", "增加收费(Z)", "减少收费(D)",
                                   "关闭(ESC)"}));
}

// The payment is confirmed from the keyboard: the amount handed typed,
// then Enter.
void TestClinicOrders::enterConfirmsThePayment()
{
    Clinic env;
    bool closedByEnter = false;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");   // 24.7
        inModal([&] { click(sheet, "Command2"); }, [&](QDialog* w) {
            // It opens in the cash handed over, all of it chosen; the
            // amounts that are only shown are never a stop of Tab.
            auto* handed = control<QLineEdit>(w, "Text3");
            // The focus may arrive only after the window is shown, so this waits for it instead of
            // checking once.
            QTRY_VERIFY(handed->hasFocus());
            QCOMPARE(handed->selectedText(), QStringLiteral("24.7"));
            const auto focused = [] { return QApplication::focusWidget()->objectName(); };
            // With a null widget QTest sends the key to whichever widget has the focus, so these
            // steps follow the tab order as a clerk would.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QCOMPARE(focused(), QStringLiteral("CommandButton1"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backtab);
            // The first Backtab goes from the button to Text3, the second to Text2. The next one
            // lands on a radio button, so Text1 and Text4 are passed over.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backtab);
            QCOMPARE(focused(), QStringLiteral("Text2"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backtab);
            QVERIFY2(qobject_cast<QRadioButton*>(QApplication::focusWidget()), qPrintable(focused()));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QCOMPARE(focused(), QStringLiteral("Text3"));
            // The typed text replaces the selected 24.7. The change is worked out while typing: 30
            // - 24.7 = 5.3.
            QTest::keyClicks(nullptr, QStringLiteral("30"));
            QCOMPARE(textOf(w, "Text4"), QStringLiteral("5.3"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
            closedByEnter = !w->isVisible();
        });
        // The amount received is the 24.7 due and not the 30 handed over.
        QCOMPARE(headerValue(sheet, "SFJE"), QStringLiteral("24.7"));
    });
    QVERIFY(closedByEnter);
    QCOMPARE(env.boxes.texts(), QStringList{});
}

// Sums that binary fractions would get slightly wrong, such as 0.1 + 0.2, must come out exact to
// the fourth decimal.
void TestClinicOrders::totalsAreExact()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "gm", 0, "3");      // 3 x 3.3333 = 9.9999
        feeLine(sheet, "挂号费", "0.1");
        feeLine(sheet, "治疗费", "0.2");
        feeLine(sheet, "化验费", "0.0001");
        QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥9.9999"));
        QCOMPARE(headerValue(sheet, "JFXJ"), QStringLiteral("￥0.3001"));
        // 9.9999 + 0.3001 is exactly 10.3, and the zeros at the end are not shown.
        QCOMPARE(headerValue(sheet, "YSJE"), QStringLiteral("10.3"));
        payCash(sheet);
        QCOMPARE(headerValue(sheet, "SFJE"), QStringLiteral("10.3"));
    });
}

// Edits the patient, date, department and doctor of an open sheet. The lines and the payment stay,
// so the status must still read cash afterwards.
void TestClinicOrders::detailsChangeHeaderOnly()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "1");
        payCash(sheet);
        env.db->execute("UPDATE sys_NYB SET YF = 6, RF = 1");  // a later period meanwhile
        onModal([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("处方_处方信息"));
            QCOMPARE(textOf(w, "Text1"), QStringLiteral("张三"));
            QCOMPARE(textOf(w, "Text3"), QStringLiteral("2003年5月-3日"));
            QCOMPARE(control<QComboBox>(w, "Combo2")->currentText(), QStringLiteral("张医生"));
            // A department without doctors is refused.
            chooseCombo(w, "Combo1", "外科");
            // Here the button can be pressed for a department without doctors and is answered with
            // a message, whereas the new prescription's dialog disables it.
            click(w, "CommandButton1");
            QVERIFY(w->isVisible());
            chooseCombo(w, "Combo1", "儿科");
            // The spaces around the name and the age must be gone in the header and in the saved
            // row.
            fillPatient(w, " 张小三 ", " 7 ");
            control<QRadioButton>(w, "Option1_1")->setChecked(true);
            control<QDateEdit>(w, "DTPicker1")->setDate(QDate(2003, 4, 30));
            click(w, "CommandButton1");
            QVERIFY(!w->isVisible());
        });
        // Opens the details; the handler set up above runs during this click.
        click(sheet, "Command1");
        QCOMPARE(env.boxes.texts(), QStringList{"该科室没有医生！"});
        QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("张小三"));
        QCOMPARE(headerValue(sheet, "BYXB"), QStringLiteral("女"));
        QCOMPARE(headerValue(sheet, "BYNL"), QStringLiteral("7"));
        QCOMPARE(headerValue(sheet, "RQ"), QStringLiteral("2003年04月30日"));
        QCOMPARE(headerValue(sheet, "KSMC"), QStringLiteral("儿科"));
        QCOMPARE(headerValue(sheet, "YSXM"), QStringLiteral("王医生"));
        QCOMPARE(headerValue(sheet, "KJQ"), QStringLiteral("2003年5月-3日"));
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("现金"));  // not reset
        click(sheet, "Command3");
    });
    // The details left the period as the sheet shows it; the new
    // prescription's save then stamps it with the period in force at the
    // save, the later one.
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE YF = 6 AND RF = 1 AND RQ = '2003-04-30' AND KSXX_NBBH = 3 "
                           "AND YSXX_NBBH = 3"), 1);
    // The patient's record is changed in place: one row with the new name, with BYXB 0 for female.
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '张小三' AND BYXB = 0 AND BYNL = 7"), 1);
}

// Rows 1 to 7 are the heading, and the lines start at row 8. In the second row of data the drugs
// take rows 8 and 9, their subtotal row 10, the fee row 11, its subtotal row 12 and the total row
// 13.
void TestClinicOrders::printableSheet_data()
{
    QTest::addColumn<QStringList>("drugs");   // code|quantity
    QTest::addColumn<QStringList>("fees");    // item|amount
    QTest::addColumn<QStringList>("rows");    // from row 8: C|D|E formula or text (money with 2 to 4 decimals)
    QTest::newRow("no lines") << QStringList{} << QStringList{}
        << QStringList{"药品小计：||SUM(E2:E7)", "其他收费项目小计：||0.00", "总计：||SUM(E2:E9)/2"};
    // The total is SUM(E2:E12)/2 because the range holds every amount twice, once as a line and
    // once in a subtotal: (34.6999 + 34.6999 + 1.5 + 1.5) / 2 = 36.1999. A row added to the range
    // that is not counted twice would break this.
    QTest::newRow("two drugs and a fee") << QStringList{"amx|2", "gm|3"} << QStringList{"挂号费|1.5"}
        << QStringList{"E8/D8|2|24.70", "E9/D9|3|9.9999", "药品小计：||SUM(E2:E9)", "||1.50",
                       "其他收费项目小计：||SUM(E11:E11)", "总计：||SUM(E2:E12)/2"};
    QTest::newRow("fees only") << QStringList{} << QStringList{"挂号费|1", "治疗费|2"}
        << QStringList{"药品小计：||SUM(E2:E7)", "||1.00", "||2.00", "其他收费项目小计：||SUM(E9:E10)", "总计：||SUM(E2:E11)/2"};
    // The unit price is normally the formula amount / quantity, as in E8/D8. With a quantity of 0
    // that would divide by zero, so plain 0.00 stands there.
    QTest::newRow("free drug") << QStringList{"vc|0"} << QStringList{}
        << QStringList{"0.00|0|0.00", "药品小计：||SUM(E2:E8)", "其他收费项目小计：||0.00", "总计：||SUM(E2:E10)/2"};
}

// Builds the sheet from the row's lists, opens the printable prescription and compares its heading
// and then columns C to E from row 8 on.
void TestClinicOrders::printableSheet()
{
    QFETCH(QStringList, drugs);
    QFETCH(QStringList, fees);
    QFETCH(QStringList, rows);
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        for (const QString& d : drugs) {
            const QStringList p = d.split('|');
            // A quantity of 0 would be refused; the free drug goes in as 1 and is set to 0.
            drugLine(sheet, p[0], 0, p[1] == "0" ? "1" : p[1]);
            if (p[1] == "0")
                env.db->execute("UPDATE M_CF_YPZLB SET YPSL = 0 WHERE YPZL_NBBH = 3");
        }
        // Drops the question about an amount of 0 that the free drug brings up, so that the check
        // for no messages at the end holds.
        env.boxes.clear();
        for (const QString& f : fees) {
            const QStringList p = f.split('|');
            feeLine(sheet, p[0], p[1]);
        }
        onModal([&](QDialog* w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("处方_整理打印"));
            SheetGrid* g = grid(w, "F1Book1");
            QCOMPARE(g->CellText(1, 1), QStringLiteral("仁爱医院处方"));
            QCOMPARE(g->CellText(2, 2), headerValue(sheet, "CFBH"));
            QCOMPARE(g->CellText(2, 4), QStringLiteral("2003年5月-3日"));
            // The sheet's own title row names the prescription: no second
            // title on paper, and column D holds the longest period whole.
            QCoreApplication::processEvents();  // the grid lays out its columns once its rows are published
            QVERIFY(g->printTitle().isEmpty());
            const int needed = QFontMetrics(g->sheetFont()).horizontalAdvance(QStringLiteral("2024年12月-31日")) + 8;
            QVERIFY2(g->ColumnWidth(4) >= needed,
                     qPrintable(QStringLiteral("%1 < %2").arg(g->ColumnWidth(4)).arg(needed)));
            QCOMPARE(g->CellText(3, 2), QStringLiteral("张三"));
            QCOMPARE(g->CellText(3, 4), QStringLiteral("男"));
            QCOMPARE(g->CellText(4, 2), QStringLiteral("30"));
            QCOMPARE(g->CellText(4, 4), QStringLiteral("未收"));
            QCOMPARE(g->CellText(5, 2), QStringLiteral("内科"));
            QCOMPARE(g->CellMoney(5, 4), vb::CCur(headerValue(sheet, "YSJE")).value());
            QCOMPARE(g->CellText(6, 2), QStringLiteral("张医生"));
            // The sums begin at E2, so a number in column E of the heading would be added to the
            // total. These cells must not hold one.
            for (int r = 2; r <= 7; ++r)
                QVERIFY(!g->CellIsNumber(r, 5));
            QStringList got;
            for (int r = 8; r <= g->RowCount(); ++r) {
                // A cell with a formula is compared by the formula and another by its shown text,
                // so the expected rows can hold both.
                auto cell = [&](int c) { return g->CellFormula(r, c).isEmpty() ? g->CellText(r, c) : g->CellFormula(r, c); };
                got << cell(3) + "|" + cell(4) + "|" + cell(5);
            }
            QCOMPARE(got, rows);
            // The total equals the amount due.
            QCOMPARE(g->CellMoney(g->RowCount(), 5), g->CellMoney(5, 4));
            // Each activation rebuilds the same sheet.
            auto* layout = qobject_cast<prescription::cf_zldy*>(w);
            QVERIFY(layout);
            // Activation runs again whenever the window comes back to the front. If it added to
            // the rows instead of rebuilding them, the count would grow.
            layout->Form_Activate();
            QCOMPARE(g->RowCount(), 7 + rows.size());
        });
        click(sheet, "Command4");
        QVERIFY(env.boxes.texts().isEmpty());
    });
}

// One row for each of the three templates. The reason is the part of the message that tells what
// is wrong: a file that cannot be opened, or the number of the line that cannot be used.
void TestClinicOrders::unloadableTemplateIsTold_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");  // empty: no such file
    QTest::addColumn<QString>("reason");
    QTest::newRow("drug lines missing") << "处方_药品列表.vts" << QByteArray() << "无法打开";
    QTest::newRow("fee lines beyond the bounds") << "处方_非处方交费项目列表.vts"
                                                << QByteArray("# 收费\ncol A:2000000000\n") << "第 2 行";
    QTest::newRow("printable far merge") << "处方_整理打印.vts" << QByteArray("merge A1:ZZZ99999\n") << "第 1 行";
}

// A template that cannot be loaded is told once, naming it, though the sheet
// fills its grids again after every line; the lines and the amount due stay
// right, and the printable prescription opens empty and closes.
void TestClinicOrders::unloadableTemplateIsTold()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    Clinic env;
    // Done before the sheet opens, so its first loading of the template already fails.
    env.folder.spoilTemplate(name, text);
    const bool printable = name == "处方_整理打印.vts";
    bool printed = false;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");
        feeLine(sheet, "挂号费", "1.5");
        drugLine(sheet, "gm", 0, "3");
        // The sheet's own two templates have failed by now and were told once, although three
        // lines have refilled the grids. The printable one is not loaded before its window opens,
        // so nothing has been told yet.
        QCOMPARE(env.boxes.shown().size(), printable ? 0 : 1);
        QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥34.6999"));
        QCOMPARE(headerValue(sheet, "JFXJ"), QStringLiteral("￥1.5"));
        // 2 x 12.35 + 3 x 3.3333 + 1.5 = 36.1999. The amounts do not depend on the template.
        QCOMPARE(headerValue(sheet, "YSJE"), QStringLiteral("36.1999"));
        QCOMPARE(grid(sheet, "F1Book1")->CellText(3, 2), QStringLiteral("感冒素片"));
        QCOMPARE(grid(sheet, "F1Book2")->CellText(2, 2), QStringLiteral("挂号费"));
        onModal([&](QDialog* w) {
            printed = true;
            QCOMPARE(w->windowTitle(), QStringLiteral("处方_整理打印"));
            SheetGrid* g = grid(w, "F1Book1");
            // Without its own template the printable sheet has no rows at all. When a template of
            // the other grids is the bad one, it must be complete.
            if (printable)
                QCOMPARE(g->RowCount(), 0);
            else
                QCOMPARE(g->CellText(1, 1), QStringLiteral("仁爱医院处方"));
            click(w, "CommandButton2");
            QVERIFY(!w->isVisible());
        });
        click(sheet, "Command4");
        QVERIFY(printed);
        QVERIFY(sheet->isVisible());
    });
    QVERIFY2(reportsUnloadableTemplate(env.boxes, name, reason), qPrintable(env.boxes.texts().join('\n')));
}

void TestClinicOrders::rightsRefusal_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("system");
    QTest::newRow("user without grants") << 2 << 2;
    QTest::newRow("function 11 of another system") << 1 << 3;  // 3/11 is no prescription right
}

// A user without the right gets one error message, and no dialog, transaction or prescription
// comes of it.
void TestClinicOrders::rightsRefusal()
{
    QFETCH(int, user);
    QFETCH(int, system);
    Clinic env;
    // User 1 keeps the other grants and loses just this one. In the row for system 3 the refusal
    // therefore shows that rights are looked up by system and function together.
    env.db->execute("DELETE FROM sys_YH_GN WHERE YH_NBBH = 1 AND GN_NBBH IN "
                    "(SELECT NBBH FROM sys_GNB WHERE XTBH = 3 AND GNBH = 11)");
    // Sets the system and the user whose rights the next call checks, so it comes before
    // showCFzj().
    env.module->setDB(*env.db, system, user);
    expectNoModal([&] { env.module->showCFzj(); });
    QCOMPARE(env.boxes.texts(), QStringList{"该用户无此权限！"});
    QCOMPARE(env.boxes.shown().first().icon, ui::Icon::Error);
    QCOMPARE(env.count("M_CF"), 0);
    QCOMPARE(env.db->transactionDepth(), 0);
}

// The header's values are shown whole: a ten-digit prescription number,
// dates, a five-character department, four-character names and amounts of
// five figures, none of them cut off by the caption beside it.
void TestClinicOrders::headerValuesFitTheirPlaces()
{
    Clinic env;
    env.db->execute("UPDATE M_KSXXB SET KSMC = '心血管内科' WHERE NBBH = 1");
    env.db->execute("UPDATE M_YSXXB SET YSXM = '欧阳明华' WHERE NBBH = 1");
    // The next prescription's number follows the highest there is.
    env.db->execute("INSERT INTO M_BYB (NBBH, BYXM, BYXB, BYNL) VALUES (1, '前一位', 1, 40)");
    // The number is one below the ten-digit value the test wants to see: 1234567889 + 1 =
    // 1234567890.
    env.db->execute("INSERT INTO M_CF (NBBH, BY_NBBH, KSXX_NBBH, YSXX_NBBH, RQ, NF, YF, RF, YH_NBBH, SKFS, SFJE) "
                    "VALUES (1234567889, 1, 1, 1, '2003-05-01', 2003, 5, 1, 1, 0, 0)");
    env.db->execute("UPDATE sys_NYB SET NF = 2025, YF = 12, RF = 31");
    QStringList cut;
    withSheet(env, [&](QDialog* sheet) {
        feeLine(sheet, "挂号费", "12345.67");
        payCash(sheet, "20000");
        QCOMPARE(headerValue(sheet, "CFBH"), QStringLiteral("1234567890"));
        QCOMPARE(headerValue(sheet, "SFJE"), QStringLiteral("12345.67"));
        const char* fields[] = {"CFBH", "KJQ", "RQ", "BYXM", "BYXB", "BYNL", "YSJE", "KSMC", "YSXM", "SKZT", "SFJE"};
        for (const char* field : fields) {
            auto* value = control<QLabel>(sheet, QString::fromLatin1(field));
            QVERIFY(value);
            // Compares the width of the text in the label's own font with the room inside the
            // label's frame and margins.
            const int needed = value->fontMetrics().horizontalAdvance(value->text());
            if (needed > value->contentsRect().width())
                cut << QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(QLatin1String(field), value->text())
                           .arg(needed).arg(value->contentsRect().width());
        }
        click(sheet, "Command5");
    }, QStringLiteral("欧阳明华"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
}

// Creates the QApplication the dialogs need and runs the tests. The class with Q_OBJECT is defined
// in this source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestClinicOrders)
#include "test_clinicorders.moc"
