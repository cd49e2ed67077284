// The road of a purchase receipt: the new header, the receipt sheet inside
// its transaction, the line dialog raising stock, removing lines, the header
// edit, and keeping or abandoning everything.
#include "buysupport.h"

#include "borderlessdialog.h"
#include "receipt.h"
#include "suite.h"

#include <QDateEdit>
#include <QLabel>
#include <QHeaderView>
#include <QStyle>
#include <QPushButton>

#include <chrono>
#include <cmath>
#include <thread>

using namespace his;
using namespace his::test;

// Drives the purchase-receipt windows through their real widgets and compares what they show with
// what the data file holds. The tests build a Buy, register handlers nested as the windows are
// (header, sheet, line dialog), and act inside them. Reads through env.db see the open transaction
// of the receipt, while env.committed asks a second connection and so sees finished work alone.
// Message boxes are recorded in env.boxes, where answerNext sets the coming answer. A slot ending
// in _data supplies the rows of the slot named before it.
class TestBuyBook : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void savedReceiptKeepsEverything();
    void leavingUnsavedRollsBack_data();
    void leavingUnsavedRollsBack();
    void abandonedReceiptKeepsItsNumber();
    void headerRefusals_data();
    void headerRefusals();
    void noSupplierDisablesOk();
    void rightsRefusal_data();
    void rightsRefusal();
    void lineRefusals_data();
    void lineRefusals();
    void sameDrugTwiceRefused();
    void failedStockRaiseSavesNothing();
    void sumsBeyondTheRangeRefused();
    void drugChosenFromTheKeyboard();
    void lineDialogTabsOnlyThroughWhatItShows();
    void prefixSearch_data();
    void prefixSearch();
    void removingLines_data();
    void removingLines();
    void removingAndSavingRestoresTheReceipt();
    void aSheetWhoseReceiptWasDeletedIsTold();
    void aSheetWhoseReceiptWasDeletedIsToldAtItsRefill();
    void failedCommitKeepsTheSheet();
    // The test fetches a column named `how`, which these shared rows have to supply.
    void aCommitTheEngineEndedClosesTheSheet_data() { test::addEndedCommitRows(); }
    void aCommitTheEngineEndedClosesTheSheet();
    void aLostConnectionClosesTheReceipt();
    void headerEdit_data();
    void headerEdit();
    void numberSavedMeanwhileIsRefused_data();
    void numberSavedMeanwhileIsRefused();
    void dataFileRefusesASecondNumber();
    void failureAfterTheHeaderLeavesNothing();
    void receiptWithoutItsTemplate();
};

// Follows one receipt from the header to the save, checking the sheet after each step and then,
// through a second connection, the stored rows.
void TestBuyBook::savedReceiptKeepsEverything()
{
    Buy env;
    // A failed QCOMPARE inside a handler returns from that lambda alone, and a handler that is not
    // called checks nothing. The flag is set on the last line of the sheet's handler, so it proves
    // that handler ran to its end.
    bool checked = false;
    inModal([&] { env.module->showJHDzj(); }, [&](QDialog* first) {
        QCOMPARE(first->objectName(), QStringLiteral("jhd_jhdxx_first"));
        // The hint is read from K_JHJLB_JHBH, which Buy sets to OLD-9.
        QCOMPARE(control<QLineEdit>(first, "Text1")->toolTip(), QStringLiteral("最近的进货单编号为:OLD-9"));
        // The blanks around the number must be trimmed: the sheet and the data file are later
        // expected to hold JH-001.
        type(first, "Text1", "  JH-001 ");
        chooseCombo(first, "Combo1", "东方医药");
        control<QDateEdit>(first, "DTPicker1")->setDate(QDate(2003, 5, 20));
        onModal([&](QDialog* sheet) {
            QCOMPARE(sheet->objectName(), QStringLiteral("jhd"));
            SheetGrid* g = grid(sheet);
            QCOMPARE(g->CellText(1, 2), QStringLiteral("仁爱医院进货单"));
            QCOMPARE(g->CellText(2, 3), QStringLiteral("JH-001"));
            QCOMPARE(g->CellText(2, 5), QStringLiteral("2003年05月20日"));
            QCOMPARE(g->CellText(3, 3), QStringLiteral("东方医药"));
            // Without lines the totals row stands in row 5.
            QCOMPARE(g->RowCount(), 5);
            QCOMPARE(g->CellText(5, 2), QStringLiteral("共0种药品"));
            QCOMPARE(g->CellText(5, 5), QStringLiteral("合计："));
            QCOMPARE(g->CellNumber(5, 6), 0.0);
            onModal([&](QDialog* w) {
                enterLine(w, "amx", 0, "3", "2.5");
                // The line shows in the sheet before the dialog closes.
                QCOMPARE(g->RowCount(), 6);
                // Adding a line resets quantity and total to 0 and lists all three drugs again,
                // although the search for amx had left just one.
                QCOMPARE(textOf(w, "Text6"), QStringLiteral("0"));
                QCOMPARE(textOf(w, "Text7"), QStringLiteral("0"));
                QCOMPARE(control<QTreeView>(w, "ListView1")->model()->rowCount(), 3);
                // Quantity 0 asks first; Yes stores a line of amount 0.
                env.boxes.answerNext(ui::Answer::Yes);
                enterLine(w, "vc", 0, "0", "1.25");
            });
            click(sheet, "CommandButton1");
            // Lines start in row 5 and push the totals row down, so two lines give 5 + 2 = 7 rows.
            QCOMPARE(g->RowCount(), 7);
            QCOMPARE(g->CellText(5, 2), QStringLiteral("阿莫西林胶囊"));
            QCOMPARE(g->CellText(5, 3), QStringLiteral("片"));
            QCOMPARE(g->CellNumber(5, 4), 3.0);
            QCOMPARE(g->CellNumber(5, 5), 2.5);
            QCOMPARE(g->CellNumber(5, 6), 7.5);
            QCOMPARE(g->CellNumber(6, 5), 0.0);   // quantity 0: unit price 0
            QCOMPARE(g->CellText(7, 2), QStringLiteral("共2种药品"));
            // The sum must span exactly the line rows, 5 and 6 here; a formula not widened with
            // the second line would still show 7.5, so its text is checked as well.
            QCOMPARE(g->CellFormula(7, 6), QStringLiteral("SUM(F5:F6)"));
            QCOMPARE(g->CellNumber(7, 6), 7.5);
            // Inside the sheet nothing is committed yet.
            QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 0);
            click(sheet, "CommandButton5");
            checked = true;
        });
        click(first, "CommandButton1");
    });
    QVERIFY(checked);
    // The first line, 3 at 2.5, must raise no question; the single message belongs to the line of
    // quantity 0.
    QCOMPARE(env.boxes.texts(), QStringList{"'进货数量'为零！是否继续？"});
    QCOMPARE(env.db->transactionDepth(), 0);
    // NF, YF and RF are the period Buy writes to sys_NYB (2003, 5, -3), not parts of the chosen
    // date 2003-05-20. The last field is user 1, as passed to setDB.
    QCOMPARE(env.committed("SELECT JHBH || '|' || JHRQ || '|' || GHS_NBBH || '|' || NF || '|' || YF || '|' || RF "
                           "|| '|' || YH_NBBH FROM K_JHJLB").toString(),
             QStringLiteral("JH-001|2003-05-20|2|2003|5|-3|1"));
    // Saving also moves the hint for the next receipt from OLD-9 to this number.
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("JH-001"));
    // Amounts are stored in 1/10000 yuan: 3 × 2.5 = 7.5 yuan becomes 75000.
    QCOMPARE(env.committed("SELECT JHJE FROM K_JHJL_YPZLB WHERE YPZL_NBBH = 1").toLongLong(), 75000);
    QCOMPARE(env.committed("SELECT JHSL FROM K_JHJL_YPZLB WHERE YPZL_NBBH = 1").toLongLong(), 3);
    // Stock began at 10 and gains the 3 bought; drug 3 was bought with quantity 0 and keeps its 5.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 13);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 3").toLongLong(), 5);
}

void TestBuyBook::leavingUnsavedRollsBack_data()
{
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("exit");   // a button, or "picture"
    // A new receipt saved without lines is dropped and its sheet closes. An existing receipt
    // emptied of its lines is treated otherwise: its save is refused and the sheet stays, as
    // removingAndSavingRestoresTheReceipt shows.
    QTest::newRow("save without lines") << false << "CommandButton5";
    QTest::newRow("close with a line") << true << "CommandButton6";
    QTest::newRow("close picture with a line") << true << "picture";
    QTest::newRow("Esc with a line") << true << "Esc";
}

// Whichever way the sheet is left, the header, the line, the stock and the number hint must be as
// they were before the receipt was begun.
void TestBuyBook::leavingUnsavedRollsBack()
{
    QFETCH(bool, withLine);
    QFETCH(QString, exit);
    Buy env;
    bool closed = false;
    withNewReceipt(*env.module, "JH-002", [&](QDialog* sheet) {
        if (withLine) {
            addLine(sheet, "amx", 0, "4", "1");
            // The line raises the stock only at the save.
            QCOMPARE(env.count("K_JHJL_YPZLB"), 1);
            QCOMPARE(env.stock(1), 10.0);
        }
        if (exit == "picture") {
            // The close picture is asked of the dialog class instead of being looked up by object
            // name. The static_cast is unchecked, so the sheet has to be a ui::BorderlessDialog.
            auto* picture = static_cast<ui::BorderlessDialog*>(sheet)->closeIcon();
            QVERIFY(picture);
            QTest::mouseClick(picture, Qt::LeftButton);
        } else if (exit == "Esc") {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else {
            click(sheet, exit);
        }
        // Taken inside the handler, while the sheet can still be asked. As the flag starts false,
        // a handler that did not run fails the test too.
        closed = !sheet->isVisible();
    });
    QVERIFY(closed);
    // Depth 0 shows that no transaction was left open, which would hide later work from other
    // connections.
    QCOMPARE(env.db->transactionDepth(), 0);
    QCOMPARE(env.count("K_JHJLB"), 0);
    QCOMPARE(env.count("K_JHJL_YPZLB"), 0);
    QCOMPARE(env.stock(1), 10.0);
    QCOMPARE(env.db->scalar("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("OLD-9"));
}

// A receipt abandoned after its sheet showed keeps its number taken: the
// next receipt gets the next one.
void TestBuyBook::abandonedReceiptKeepsItsNumber()
{
    // The number meant here is the row's key NBBH, not the JHBH that the clerk types.
    Buy env;
    qint64 first = 0, second = 0;
    withNewReceipt(*env.module, "JH-002", [&](QDialog* sheet) {
        // Read through env.db, because the header row is not committed while the sheet is open and
        // a second connection would not find it.
        first = env.db->scalar("SELECT NBBH FROM K_JHJLB").toLongLong();
        click(sheet, "CommandButton6");
    });
    // The row itself is gone after the rollback; what outlives it is the counter behind NBBH.
    QCOMPARE(env.count("K_JHJLB"), 0);
    withNewReceipt(*env.module, "JH-003", [&](QDialog* sheet) {
        second = env.db->scalar("SELECT NBBH FROM K_JHJLB").toLongLong();
        click(sheet, "CommandButton6");
    });
    QVERIFY(first > 0);
    // If the abandoned receipt had NBBH 7, the next must get 8. A plain "largest key plus one"
    // would hand out 7 again, since the table is empty by then.
    QCOMPARE(second, first + 1);
}

void TestBuyBook::headerRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The text left in the field after the refusal, which must also be selected in full. It is the
    // trimmed text: " JH-7 " comes back as "JH-7".
    QTest::addColumn<QString>("after");
    QTest::newRow("blanks only") << "   " << "请输入进货单编号！" << "";
    QTest::newRow("repeat after trimming") << " JH-7 " << "进货单编号重复！请重新输入！" << "JH-7";
    // Numbers that differ in case alone count as the same, yet the field keeps the case the clerk
    // typed.
    QTest::newRow("repeat in other case") << "jh-7" << "进货单编号重复！请重新输入！" << "jh-7";
}

// A refused number must leave the header window open, show one error box and add no row beside the
// receipt JH-7 written beforehand.
void TestBuyBook::headerRefusals()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, after);
    Buy env;
    env.addReceipt("JH-7", "2003-05-01", 1, 1);
    bool stayed = false;
    inModal([&] { env.module->showJHDzj(); }, [&](QDialog* w) {
        type(w, "Text1", typed);
        click(w, "CommandButton1");
        stayed = w->isVisible();
        QCOMPARE(textOf(w, "Text1"), after);
        // With the whole text selected, the clerk's next keystroke replaces the refused number.
        QCOMPARE(control<QLineEdit>(w, "Text1")->selectedText(), after);
    });
    QVERIFY(stayed);
    QCOMPARE(env.boxes.texts(), QStringList{message});
    QCOMPARE(env.boxes.shown().first().icon, ui::Icon::Error);
    QCOMPARE(env.count("K_JHJLB"), 1);
}

void TestBuyBook::noSupplierDisablesOk()
{
    Buy env;
    // The suppliers must go before the header window opens, so that it starts with none to choose
    // from.
    env.db->execute("DELETE FROM K_GHSB");
    bool disabled = false;
    inModal([&] { env.module->showJHDzj(); },
            [&](QDialog* w) { disabled = !control<QPushButton>(w, "CommandButton1")->isEnabled(); });
    QVERIFY(disabled);
}

void TestBuyBook::rightsRefusal_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("query");
    QTest::addColumn<bool>("opens");
    // The rights come from Buy: user 2 is given none, user 3 holds the functions 31 and 34.
    QTest::newRow("new receipt without right") << 2 << false << false;
    QTest::newRow("query without right") << 2 << true << false;
    QTest::newRow("new receipt with right") << 3 << false << true;
    QTest::newRow("query with right") << 3 << true << true;
}

// Opens the new-receipt or the query window as the row's user. Without the right, one message must
// appear in place of the window.
void TestBuyBook::rightsRefusal()
{
    QFETCH(int, user);
    QFETCH(bool, query);
    QFETCH(bool, opens);
    Buy env;
    // Buy has already bound the module as user 1; binding it again puts the row's user in place
    // before a window is asked for.
    env.module->setDB(*env.db, 1, user);
    bool shown = false;
    const auto open = [&] {
        if (query)
            env.module->showJHDcx();
        else
            env.module->showJHDzj();
    };
    // `shown` is set by the window's own handler, so the first branch proves that a window opened
    // and the second that none did.
    if (opens) {
        onModal([&](QDialog*) { shown = true; });
        open();
    } else {
        expectNoModal(open);
    }
    QCOMPARE(shown, opens);
    QCOMPARE(env.boxes.texts(), opens ? QStringList{} : QStringList{"该用户无此权限！"});
}

void TestBuyBook::lineRefusals_data()
{
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QStringList>("messages");   // answered by their default (No)
    // The field that must have the focus after the refusal, so that the clerk can mend the wrong
    // entry at once.
    QTest::addColumn<QString>("focus");
    QTest::newRow("no drug") << false << "3" << "1" << QStringList{"请输入'药品种类'"} << "Text1";
    // The number of messages follows the order of entry, quantity before price. A bad quantity is
    // reported when it is typed, again when the price is typed, and a last time at the button.
    QTest::newRow("empty quantity") << true << "" << "1" << QStringList{"进货数量应为数字！", "进货数量应为数字！", "请输入'进货数量'"} << "Text6";
    // A bad price is reported from its own entry on, so it gives one message fewer than a bad
    // quantity: once when typed and once at the button.
    QTest::newRow("empty price") << true << "3" << "" << QStringList{"进货单价应为数字！", "请输入'进货单价'"} << "Text8";
    QTest::newRow("quantity not a number") << true << "3a" << "1" << QStringList{"进货数量应为数字！", "进货数量应为数字！", "'进货数量'应为数字"} << "Text6";
    QTest::newRow("price not a number") << true << "3" << "1,5" << QStringList{"进货单价应为数字！", "'进货单价'应为数字"} << "Text8";
    QTest::newRow("quantity zero, No") << true << "0" << "1" << QStringList{"'进货数量'为零！是否继续？"} << "Text6";
    QTest::newRow("price zero, No") << true << "3" << "0" << QStringList{"'进货单价'为零！是否继续？"} << "Text8";
    // Rounded to a whole number, -0.4 would be 0, yet it gets the message for negative values and
    // not the question about zero. The sign therefore has to be judged on the value as typed.
    QTest::newRow("negative quantity") << true << "-0.4" << "1" << QStringList{"进货数量应为正数！"} << "Text6";
    QTest::newRow("negative price") << true << "3" << "-0.4" << QStringList{"进货单价应为正数！"} << "Text8";
    QTest::newRow("fraction") << true << "2.5" << "1" << QStringList{"进货数量应为整数！"} << "Text6";
    // Amounts the data file cannot hold are refused, never stored wrapped around.
    const QString amount = QStringLiteral("总金额超出范围！总金额（进货单价乘以进货数量）最大为922337203685477.5807元。");
    // The limit is the largest signed 64-bit number, 9223372036854775807, read as 1/10000 yuan.
    // The limit for quantities below is the largest signed 32-bit number.
    const QString price = QStringLiteral("进货单价超出范围！金额最大为922337203685477.5807元。");
    const QString quantity = QStringLiteral("进货数量超出范围！进货数量最大为2147483647。");
    // The price fits by itself; the product does not: 2 × 900000000000000 is 1800000000000000
    // yuan, about twice the limit. Hence the message about the amount and not the one about the
    // price.
    QTest::newRow("amount beyond the range") << true << "2" << "900000000000000" << QStringList{amount, amount} << "Text8";
    QTest::newRow("price beyond the range") << true << "2" << "99999999999999999999" << QStringList{price, price} << "Text8";
    // 3000000000 is above 2147483647 although its amount at 1 yuan would fit, so the quantity has
    // a check of its own.
    QTest::newRow("quantity beyond the range") << true << "3000000000" << "1" << QStringList{quantity, quantity, quantity} << "Text6";
}

// Enters one bad line and checks the messages in order, the focus, and that neither the sheet nor
// the stock has changed.
void TestBuyBook::lineRefusals()
{
    QFETCH(bool, pick);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    Buy env;
    withNewReceipt(*env.module, "JH-3", [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            // Without the pick the dialog has no drug chosen, which is what the row "no drug"
            // needs.
            if (pick) {
                auto* list = control<QTreeView>(w, "ListView1");
                clickIndex(list, list->model()->index(0, 1));
            }
            type(w, "Text6", quantity);
            type(w, "Text8", price);
            click(w, "CommandButton1");
            // focusWidget() may be null; the empty name then fails the comparison instead of
            // crashing the test.
            QCOMPARE(w->focusWidget() ? w->focusWidget()->objectName() : QString(), focus);
        });
        click(sheet, "CommandButton1");
        // Five rows are the sheet without lines, so the refused entry has not been stored.
        QCOMPARE(grid(sheet)->RowCount(), 5);
    });
    QCOMPARE(env.boxes.texts(), messages);
    QCOMPARE(env.stock(1), 10.0);
}

void TestBuyBook::sameDrugTwiceRefused()
{
    Buy env;
    withNewReceipt(*env.module, "JH-4", [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            enterLine(w, "amx", 0, "2", "1");
            // Another quantity does not make it another line: the drug alone decides. The second
            // entry is neither stored nor added to the first.
            enterLine(w, "amx", 0, "5", "1");
            // The entry is cleared all the same.
            QCOMPARE(textOf(w, "Text2"), QString());
            QCOMPARE(textOf(w, "Text6"), QStringLiteral("0"));
        });
        click(sheet, "CommandButton1");
        // Six rows mean one line and the totals row below it.
        QCOMPARE(grid(sheet)->RowCount(), 6);
        click(sheet, "CommandButton5");
    });
    QCOMPARE(env.boxes.texts(), QStringList{"该进货单已有此种药品！"});
    QCOMPARE(env.boxes.shown().first().title, QStringLiteral("提示！"));
    // Stock is 10 + 2 = 12. Counting the refused entry as well would give 17.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 12);
}

// Lines whose amounts each fit, but whose receipt total, or whose drug's
// purchases, would leave the range, are refused with the range message; the
// entry stays to be mended; the receipt list and the statistics read sums
// that fit.
void TestBuyBook::sumsBeyondTheRangeRefused()
{
    Buy env;
    const QString beyond =
        QStringLiteral("金额超出范围！进货单的金额合计和一种药品的进货金额合计最大为922337203685477.5807元。");
    // One such amount fits; two make 1000000000000000 yuan, above the limit of
    // 922337203685477.5807.
    const QString half = QStringLiteral("500000000000000");  // yuan a unit
    withNewReceipt(*env.module, "JH-8", [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            enterLine(w, "amxl", 0, "1", half);
            QVERIFY(env.boxes.texts().isEmpty());
            // A different drug, so its own purchases stay within the range and it is the receipt's
            // total that goes beyond.
            enterLine(w, "amnt", 0, "1", half);
            QCOMPARE(env.boxes.texts(), QStringList{beyond});
            QCOMPARE(w->focusWidget(), control<QLineEdit>(w, "Text8"));
            QCOMPARE(textOf(w, "Text6"), QStringLiteral("1"));
            QCOMPARE(textOf(w, "Text8"), half);
            env.boxes.clear();
            // Only the price is typed anew, which works because the refusal kept the drug and the
            // quantity. The total is now 500000000000000 + 400000000000000 = 900000000000000 yuan,
            // within the limit.
            type(w, "Text8", "400000000000000");
            click(w, "CommandButton1");
            QVERIFY(env.boxes.texts().isEmpty());
        });
        click(sheet, "CommandButton1");
        click(sheet, "CommandButton5");
    });
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJL_YPZLB").toLongLong(), 2);
    // Another receipt: the same drug again would take its purchases beyond.
    withNewReceipt(*env.module, "JH-9", [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            // This receipt is still empty, so its total would fit. The drug already has
            // 500000000000000 yuan from JH-8, and the same again would exceed the limit for one
            // drug.
            enterLine(w, "amxl", 0, "1", half);
            QCOMPARE(env.boxes.texts(), QStringList{beyond});
            env.boxes.clear();
            // A drug without earlier purchases takes the same amount, which shows that the refusal
            // concerned the drug and not the amount.
            enterLine(w, "vc", 0, "1", half);
            QVERIFY(env.boxes.texts().isEmpty());
        });
        click(sheet, "CommandButton1");
        click(sheet, "CommandButton5");
    });
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJL_YPZLB").toLongLong(), 3);
    // The sum is 9000000000000000000 in 1/10000 yuan, just below the 64-bit limit of
    // 9223372036854775807. The qint64 gives both sides the one type that QCOMPARE requires.
    QCOMPARE(env.committed("SELECT sum(JHJE) FROM K_JHJL_YPZLB WHERE JHJL_NBBH = "
                           "(SELECT NBBH FROM K_JHJLB WHERE JHBH = 'JH-8')")
                 .toLongLong(),
             qint64(900000000000000) * 10000);
}

// The stock is raised at the save: a raise that fails there keeps the sheet
// open with its work and saves nothing.
void TestBuyBook::failedStockRaiseSavesNothing()
{
    Buy env;
    // Makes updates of K_KCB fail. Adding a line does not touch that table, so addLine still
    // succeeds and the failure comes at the save.
    refuseWrites(*env.db, "frozen", "BEFORE", "UPDATE", "K_KCB", "frozen");
    bool stayed = false;
    withNewReceipt(*env.module, "JH-13", [&](QDialog* sheet) {
        addLine(sheet, "amx", 0, "2", "1");
        QCOMPARE(grid(sheet)->RowCount(), 6);
        click(sheet, "CommandButton5");
        // Recorded before the sheet is closed by hand below; afterwards it would be hidden in
        // either case.
        stayed = sheet->isVisible();
        QCOMPARE(env.boxes.texts(), QStringList{test::databaseFailed("frozen")});
        // The receipt and its line are still open in their transaction.
        QCOMPARE(env.db->transactionDepth(), 2);
        QCOMPARE(env.count("K_JHJLB"), 1);
        QCOMPARE(env.count("K_JHJL_YPZLB"), 1);
        QCOMPARE(env.stock(1), 10.0);
        // Closing the sheet must still roll everything back after the failed save.
        click(sheet, "CommandButton6");
    });
    QVERIFY(stayed);
    QCOMPARE(env.stock(1), 10.0);
    QCOMPARE(env.count("K_JHJLB"), 0);
    QCOMPARE(env.count("K_JHJL_YPZLB"), 0);
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("OLD-9"));
}

// The receipt's drug list chooses the drug the arrow keys move to, as a
// click does.
void TestBuyBook::drugChosenFromTheKeyboard()
{
    Buy env;
    withNewReceipt(*env.module, "JH-30", [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* search = control<QLineEdit>(w, "Text1");
            auto* list = control<QTreeView>(w, "ListView1");
            // The prefix am matches amxl and amnt, which gives the arrow key a second row to move
            // to.
            QTest::keyClicks(search, "am");
            QTest::keyClick(search, Qt::Key_Return);
            QCOMPARE(list->model()->rowCount(), 2);
            // Tab from the search box: the list takes the focus and its first drug.
            QTest::keyClick(search, Qt::Key_Tab);
            QVERIFY(list->hasFocus());
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林胶囊"));
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("氨茶碱片"));
            QCOMPARE(textOf(w, "Text3"), QStringLiteral("国药准字H002"));
            // The selection has to move with the current row: the second row alone is selected,
            // and the first is no longer part of it.
            QCOMPARE(list->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(1, 0)});
            QTest::keyClick(list, Qt::Key_Tab);
            auto* quantity = control<QLineEdit>(w, "Text6");
            QVERIFY(quantity->hasFocus());
            // The field holds 0 at first; selecting it lets the typed 4 replace that 0 instead of
            // joining it.
            quantity->selectAll();
            QTest::keyClicks(quantity, "4");
            type(w, "Text8", "1.5");
            // Alt+A is the shortcut of the 增加(A) button. It is sent to whatever has the focus, as
            // from a real keyboard.
            QTest::keyClick(w->focusWidget(), Qt::Key_A, Qt::AltModifier);
            QTRY_COMPARE(env.count("K_JHJL_YPZLB"), 1);  // a shortcut clicks after its press animation
        });
        click(sheet, "CommandButton1");
        // Drug 2 is the one reached with the arrow key; drug 1 here would mean that the dialog had
        // kept the first choice.
        QCOMPARE(env.db->scalar("SELECT YPZL_NBBH FROM K_JHJL_YPZLB").toInt(), 2);
        QCOMPARE(env.db->scalar("SELECT JHSL FROM K_JHJL_YPZLB").toInt(), 4);
    });
}

// Tab walks the line dialog through what it shows, each stop once, and
// comes back to the search box; the list's headings show whole.
void TestBuyBook::lineDialogTabsOnlyThroughWhatItShows()
{
    Buy env;
    // Names and texts shorter than the headings.
    env.addDrug(4, "dj", "碘酒", "H4", 1);
    // `stops` gathers the names of the widgets Tab reaches, `clipped` the headings that are cut
    // off. Both are compared after the windows have closed, so a failure shows the whole list.
    QStringList stops;
    QStringList clipped;
    withNewReceipt(*env.module, "JH-31", [&](QDialog* sheet) {
        inModal([&] { click(sheet, "CommandButton1"); }, [&](QDialog* w) {
            auto* search = control<QLineEdit>(w, "Text1");
            // The focus may arrive after the window has shown, so the check waits for it; the keys
            // below depend on it.
            QTRY_VERIFY(search->hasFocus());
            // With no widget given, QTest sends the keys to the one that has the focus, so the
            // test proves that a clerk can type at once. keyClick needs the cast below because it
            // also has an overload for QWindow.
            QTest::keyClicks(nullptr, QStringLiteral("dj"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
            auto* list = control<QTreeView>(w, "ListView1");
            QCOMPARE(list->model()->rowCount(), 1);
            QHeaderView* header = list->header();
            for (int c = 0; c < header->count(); ++c) {
                if (list->isColumnHidden(c))
                    continue;
                const QString heading = list->model()->headerData(c, Qt::Horizontal).toString();
                // The heading's text and the room the style keeps around it.
                const int needed = header->fontMetrics().horizontalAdvance(heading)
                    + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                // A column narrower than its heading plus the style's margin on both sides would
                // cut the text. The entry records the heading, its width and the width needed.
                if (header->sectionSize(c) < needed)
                    clipped << QStringLiteral("%1 %2<%3").arg(heading).arg(header->sectionSize(c)).arg(needed);
            }
            // Twenty is a bound, not an expected count: nine stops are due, and a Tab order that
            // misses the search box must still end the loop.
            for (int i = 0; i < 20; ++i) {
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
                QWidget* f = QApplication::focusWidget();
                QVERIFY(f);
                if (f == search)
                    break;
                // The focus may sit on an unnamed inner widget. The nearest named parent then
                // gives the name, and the climb stops at the dialog itself.
                QString name = f->objectName();
                for (QWidget* p = f; name.isEmpty() && p && p != w; p = p->parentWidget())
                    name = p->objectName();
                // Maps the widget into the dialog and cuts it to the dialog's area. A widget
                // placed outside gives an empty rectangle, and one with less than 4 pixels left in
                // either direction counts as not shown, even if isVisible() is true.
                const QRect shown = QRect(f->mapTo(w, QPoint(0, 0)), f->size()).intersected(w->rect());
                if (!f->isVisible() || shown.width() < 4 || shown.height() < 4)
                    name += QStringLiteral(" (not shown)");
                stops << name;
            }
        });
    });
    QCOMPARE(clipped, QStringList{});
    // The order matters as much as the names: it is the order in which a clerk fills in the line.
    QCOMPARE(stops, (QStringList{"ListView1", "Text6", "Text8", "DTPicker2", "DTPicker3", "Text9", "Text12",
                                 "CommandButton1", "CommandButton2"}));
}

void TestBuyBook::prefixSearch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("every drug") << "" << QStringList{"阿莫西林胶囊", "氨茶碱片", "维生素C片"};
    QTest::newRow("prefix") << "am" << QStringList{"阿莫西林胶囊", "氨茶碱片"};
    QTest::newRow("prefix in other case") << "AMX" << QStringList{"阿莫西林胶囊"};
    // The code vc contains a c but does not begin with it, so the search finds nothing.
    QTest::newRow("inside the code is no prefix") << "c" << QStringList{};
    // Taken as an SQL wildcard, % would list every drug; as a plain character it begins none of
    // the codes.
    QTest::newRow("wildcard taken literally") << "%" << QStringList{};
}

// Types a search text, presses Return and reads the names from column 1, so both the matches and
// their order are checked.
void TestBuyBook::prefixSearch()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    Buy env;
    QStringList seen;
    withNewReceipt(*env.module, "JH-5", [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* search = control<QLineEdit>(w, "Text1");
            search->setText(typed);
            QTest::keyClick(search, Qt::Key_Return);
            auto* list = control<QTreeView>(w, "ListView1");
            for (int i = 0; i < list->model()->rowCount(); ++i)
                seen << list->model()->index(i, 1).data().toString();
        });
        click(sheet, "CommandButton1");
    });
    QCOMPARE(seen, names);
}

void TestBuyBook::removingLines_data()
{
    // Set directly in K_KCB after the receipt is written, so it can differ from what the purchases
    // add up to.
    QTest::addColumn<double>("stockBefore");    // of drug 1 when the line is removed
    QTest::addColumn<int>("activeRow");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<double>("stockAfter");
    // The line brought 8; the stock is compared as a whole number, halves to even.
    QTest::newRow("stock covers") << 12.0 << 5 << true << 4.0;
    // Rounding serves the comparison alone: 7.6 counts as 8 and covers the 8 to be taken back, but
    // the subtraction works on the real value, 7.6 - 8 = -0.4.
    QTest::newRow("7.6 counts as 8") << 7.6 << 5 << true << -0.4;
    QTest::newRow("7.5 counts as 8") << 7.5 << 5 << true << -0.5;
    // 6.5 counts as 6, which is less than 8, so the line must stay and the stock with it.
    QTest::newRow("6.5 counts as 6") << 6.5 << 5 << false << 6.5;
    // The two lines stand in rows 5 and 6; row 7 holds the totals and row 4 the headings, and
    // neither can be removed.
    QTest::newRow("totals row") << 12.0 << 7 << false << 12.0;
    QTest::newRow("heading row") << 12.0 << 4 << false << 12.0;
}

// Opens a saved receipt through the query list, tries to remove the active row, saves, and checks
// the lines and the stock both before and after the save.
void TestBuyBook::removingLines()
{
    QFETCH(double, stockBefore);
    QFETCH(int, activeRow);
    QFETCH(bool, removed);
    QFETCH(double, stockAfter);
    // Rows such as 7.6 need a fractional stock, which cannot be set up on the server.
    if (test::onServer() && stockBefore != std::floor(stockBefore))
        QSKIP("the server keeps stock as whole numbers, as its column is declared");
    Buy env;
    // A saved receipt of 8 of drug 1 and 2 of drug 3, opened for editing.
    env.addReceipt("JH-6", "2003-05-02", 1, 1, {{1, 8, 80000}, {3, 2, 20000}});
    // addReceipt has just raised drug 1 from 10 to 18; this replaces it with the stock the row
    // asks for.
    env.db->execute("UPDATE K_KCB SET YPSL = ? WHERE YPZL_NBBH = 1", {stockBefore});
    inModal([&] { env.module->showJHDcx(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            // Row 1 of the list is its heading, so row 2 is the first receipt; command4 below
            // opens the active one for editing.
            grid(list)->setActiveRow(2);
            onModal([&](QDialog* sheet) {
                env.boxes.clear();
                grid(sheet)->setActiveRow(activeRow);
                env.boxes.answerNext(ui::Answer::Yes);
                click(sheet, "CommandButton2");
                QCOMPARE(grid(sheet)->RowCount(), removed ? 6 : 7);
                QCOMPARE(env.count("K_JHJL_YPZLB"), removed ? 1 : 2);
                // The stock is lowered at the save.
                QCOMPARE(env.stock(1), stockBefore);
                // The question about deletion comes even on the totals or heading row, where Yes
                // then does nothing. The second message is due just for a real line whose stock no
                // longer covers it.
                const bool refusedLine = activeRow == 5 && !removed;
                QStringList expected{"删除该行？"};
                if (refusedLine)
                    expected << "该药品的库存已小于该进货单的此类药品进货数量！不能删除该行！";
                QCOMPARE(env.boxes.texts(), expected);
                // No is the default, so an accidental Return does not remove a line.
                QCOMPARE(env.boxes.shown().first().defaultAnswer, ui::Answer::No);
                // At least one line is left in each case, so this save is accepted and closes the
                // sheet.
                click(sheet, "CommandButton5");
                QVERIFY(!sheet->isVisible());
            });
            click(list, "command4");
        });
        click(query, "CommandButton1");
    });
    QCOMPARE(env.db->transactionDepth(), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJL_YPZLB").toInt(), removed ? 1 : 2);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toDouble(), stockAfter);
}

// Empties a saved receipt, has its save refused, and closes the sheet: the stored line and its
// stock must then be as before.
void TestBuyBook::removingAndSavingRestoresTheReceipt()
{
    Buy env;
    const qint64 id = env.addReceipt("JH-8", "2003-05-02", 1, 1, {{1, 4, 40000}});
    // The 10 in stock plus the 4 this receipt brought.
    QCOMPARE(env.stock(1), 14.0);
    // Opened for editing from the list: its only line removed, then saved.
    inModal([&] { env.module->showJHDcx(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            grid(list)->setActiveRow(2);
            onModal([&](QDialog* sheet) {
                grid(sheet)->setActiveRow(5);
                env.boxes.answerNext(ui::Answer::Yes);
                click(sheet, "CommandButton2");
                QCOMPARE(env.count("K_JHJL_YPZLB"), 0);
                QCOMPARE(env.stock(1), 14.0);  // lowered at the save
                // Saving a receipt without drug lines is refused; the window stays.
                click(sheet, "CommandButton5");
                QVERIFY(sheet->isVisible());
                QCOMPARE(env.boxes.texts().last(),
                         QStringLiteral("进货单中没有药品，不能保存！请增加药品，或按关闭(ESC)放弃修改。"));
                QCOMPARE(env.db->transactionDepth(), 1);
                // The way out after the refusal. It must undo the removal, which env.db already
                // showed as done.
                click(sheet, "CommandButton6");
                QVERIFY(!sheet->isVisible());
            });
            click(list, "command4");
        });
        click(query, "CommandButton1");
    });
    QCOMPARE(env.db->transactionDepth(), 0);
    // The committed line is back and stock still holds its 14, so neither half of the removal
    // reached the data file.
    QCOMPARE(env.committed(QString("SELECT count(*) FROM K_JHJL_YPZLB WHERE JHJL_NBBH = %1").arg(id)).toInt(), 1);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 14);
}

// A receipt open and untouched at this desk is deleted at another: the next
// change finds it gone, the clerk is told, and the sheet closes.
void TestBuyBook::aSheetWhoseReceiptWasDeletedIsTold()
{
    if (!test::onServer())
        QSKIP("a data file's deletion waits for the open sheet (the receipt rules test it)");
    Buy env;
    const qint64 id = env.addReceipt("JH-60", "2003-05-02", 1, 1, {{1, 4, 40000}, {3, 2, 20000}});
    bool closed = false;
    inModal([&] { env.module->showJHDcx(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            grid(list)->setActiveRow(2);
            onModal([&](QDialog* sheet) {
                auto desk2 = env.folder.open();
                // The deletion goes through at once: a sheet that is open but unchanged does not
                // hold the receipt against other desks on the server.
                QCOMPARE(receipt::deleteReceipt(*desk2, id), receipt::Deletion::Deleted);
                env.boxes.clear();
                grid(sheet)->setActiveRow(5);
                env.boxes.answerNext(ui::Answer::Yes);
                // The sheet still shows the line, so the question comes first, and the loss is
                // found when the removal is carried out.
                click(sheet, "CommandButton2");
                closed = !sheet->isVisible();
            });
            click(list, "command4");
        });
        click(query, "CommandButton1");
    });
    QVERIFY(closed);
    QCOMPARE(env.boxes.texts(), (QStringList{"删除该行？", "该进货单已被另一个工作台删除！\n所做的修改没有保存。"}));
    QCOMPARE(env.db->transactionDepth(), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJL_YPZLB").toInt(), 0);
    // Stock was 10 + 4 = 14 and the deletion took the 4 back. The closed sheet must not take them
    // a second time, which would leave 6.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 10);
}

// Deleted at another desk while the sheet is open: the sheet's next fill
// (after its line dialog closed unused) tells the clerk and closes, instead
// of showing an emptied receipt that 保存(S) refused for want of lines.
void TestBuyBook::aSheetWhoseReceiptWasDeletedIsToldAtItsRefill()
{
    if (!test::onServer())
        QSKIP("a data file's deletion waits for the open sheet (the receipt rules test it)");
    Buy env;
    const qint64 id = env.addReceipt("JH-61", "2003-05-02", 1, 1, {{1, 4, 40000}});
    bool closed = false;
    inModal([&] { env.module->showJHDcx(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            grid(list)->setActiveRow(2);
            onModal([&](QDialog* sheet) {
                // Makes sure that the sheet was filled while the receipt still existed; otherwise
                // the message could stem from its first fill.
                QCOMPARE(grid(sheet)->CellText(2, 3), QStringLiteral("JH-61"));
                auto desk2 = env.folder.open();
                QCOMPARE(receipt::deleteReceipt(*desk2, id), receipt::Deletion::Deleted);
                // Leaves the line dialog without adding anything, so what follows can come from
                // the refill alone.
                onModal([&](QDialog* lines) { click(lines, "CommandButton2"); });
                click(sheet, "CommandButton1");
                // The sheet may close a little after the click has returned, so the check waits. A
                // failure leaves the handler before `closed` is set.
                QTRY_VERIFY(!sheet->isVisible());
                closed = true;
            });
            click(list, "command4");
        });
        click(query, "CommandButton1");
    });
    QVERIFY(closed);
    // One message and no question before it, since the clerk did not ask for any change.
    QCOMPARE(env.boxes.texts(), QStringList{"该进货单已被另一个工作台删除！\n所做的修改没有保存。"});
    QCOMPARE(env.db->transactionDepth(), 0);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 10);
}

void TestBuyBook::failedCommitKeepsTheSheet()
{
    Buy env;
    // A deferred reference that breaks at commit time stands for any failing commit.
    test::executeAsOwner(*env.db, "CREATE TABLE guard (JH INTEGER REFERENCES K_JHJLB(NBBH) DEFERRABLE INITIALLY DEFERRED)");
    bool stayed = false, closed = false;
    withNewReceipt(*env.module, "JH-9", [&](QDialog* sheet) {
        addLine(sheet, "amx", 0, "2", "3");
        // No receipt has the key 424242. The deferred reference lets the insert pass and breaks at
        // the commit, after the save has done its other work.
        env.db->execute("INSERT INTO guard (JH) VALUES (424242)");
        click(sheet, "CommandButton5");
        stayed = sheet->isVisible();
        QCOMPARE(env.boxes.shown().size(), 1);
        QCOMPARE(env.boxes.shown().first().title, QStringLiteral("错误"));
        // failedStockRaiseSavesNothing finds two levels open after its failure. Here one is left,
        // because the save got as far as the commit before it failed.
        QCOMPARE(env.db->transactionDepth(), 1);
        // The stock raised by the save stays with its transaction.
        QCOMPARE(env.stock(1), 12.0);
        // Removes the cause, so the same sheet can be saved again with its work intact.
        env.db->execute("DELETE FROM guard");
        click(sheet, "CommandButton5");
        closed = !sheet->isVisible();
    });
    QVERIFY(stayed);
    QVERIFY(closed);
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 1);
    // 10 + 2 = 12: the second save must not raise the stock again after the first attempt already
    // did, which would give 14.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 12);
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("JH-9"));
}

// The engine ended the transaction at the commit of a new receipt: the clerk
// is told it was not saved, the sheet closes, and nothing of it is left, its
// stock and its number hint included.
void TestBuyBook::aCommitTheEngineEndedClosesTheSheet()
{
    // Each row names one way for the engine to end the transaction; ways that do not apply to the
    // database in use are skipped with their reason.
    QFETCH(QString, how);
    test::EndedCommit failure(how);
    if (!failure.applies())
        QSKIP(qPrintable(failure.reason()));
    Buy env;
    // Prepared before the receipt is opened, but set off by strike() just before the save, so the
    // header and the line are still written normally.
    failure.arm(*env.db, "K_JHJLB");
    bool closed = false;
    withNewReceipt(*env.module, "JH-9", [&](QDialog* sheet) {
        addLine(sheet, "amx", 0, "2", "3");
        env.boxes.clear();
        failure.strike();
        click(sheet, "CommandButton5");
        // Ends the failure before the second connections below read what was committed.
        failure.heal();
        closed = !sheet->isVisible();
    });
    QVERIFY(closed);
    // The beginning of the message alone is compared, since the text after it may differ with the
    // kind of failure. The full text is printed if the check fails.
    QVERIFY2(!env.boxes.texts().isEmpty() && env.boxes.texts().first().startsWith("进货单没有保存"),
             qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJL_YPZLB").toInt(), 0);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 10);
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("OLD-9"));
}

// The connection to the server breaks while the receipt is open: at 保存 the
// clerk reads that the receipt was not saved, the sheet closes with nothing
// of it left, and the next receipt saves on a connection made again.
void TestBuyBook::aLostConnectionClosesTheReceipt()
{
    // Breaking the connection has a meaning on a server alone, so the test is skipped for a data
    // file.
    if (!onServer())
        QSKIP("a data file has no connection to lose");
    Buy env;
    bool closed = false;
    withNewReceipt(*env.module, "JH-9", [&](QDialog* sheet) {
        addLine(sheet, "amx", 0, "2", "3");
        env.boxes.clear();
        // Ends the session under the open sheet; the module learns of it at the save that follows.
        endSession(*env.db);
        click(sheet, "CommandButton5");
        // Gives the sheet up to 100 × 10 ms, one second, to close, because that may happen after
        // the click has returned.
        for (int i = 0; i < 100 && sheet->isVisible(); ++i)
            QTest::qWait(10);
        closed = !sheet->isVisible();
    });
    QVERIFY2(closed, qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.boxes.texts().size(), 1);
    QVERIFY2(env.boxes.texts().first().startsWith("进货单没有保存，其中的内容都没有留下。\n与数据库服务器的连接已断开"),
             qPrintable(env.boxes.texts().join('|')));
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 0);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 10);
    env.boxes.clear();
    // The same module and the same Database object are used again, so the new connection has to be
    // made by them and not by the test.
    withNewReceipt(*env.module, "JH-10", [&](QDialog* sheet) {
        addLine(sheet, "amx", 0, "2", "3");
        click(sheet, "CommandButton5");
        QVERIFY(!sheet->isVisible());
    });
    QCOMPARE(env.boxes.texts(), QStringList{});
    // The one receipt is JH-10; nothing of JH-9 may turn up with it.
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 1);
    // 10 + 2 = 12, from JH-10 alone; a raise left over from JH-9 would make it 14.
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), 12);
}

void TestBuyBook::headerEdit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sheetExit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("numberAfter");   // committed
    QTest::addColumn<int>("supplierAfter");
    // The number hint in K_JHJLB_JHBH. It moves when an accepted header is saved, and stays OLD-9
    // when the header was refused or the sheet abandoned.
    QTest::addColumn<QString>("lastAfter");
    QTest::newRow("own number kept") << "JH-10" << "CommandButton5" << "" << "JH-10" << 2 << "JH-10";
    // The header edit stores the number as typed, blanks included, unlike the new-receipt header,
    // which trims it.
    QTest::newRow("blanks kept") << " JH-11 " << "CommandButton5" << "" << " JH-11 " << 2 << " JH-11 ";
    // The save still goes through after a refused header, but the supplier chosen along with the
    // bad number must not slip in: it stays 1.
    QTest::newRow("other receipt's number") << "JH-20" << "CommandButton5" << "此进货编号已存在！" << "JH-10" << 1 << "OLD-9";
    QTest::newRow("empty") << "" << "CommandButton5" << "请输入进货单编号！" << "JH-10" << 1 << "OLD-9";
    QTest::newRow("abandoned by close") << "JH-12" << "CommandButton6" << "" << "JH-10" << 1 << "OLD-9";
}

// Opens receipt JH-10 from the query list, changes its number and supplier in the header edit,
// leaves the sheet as the row says, and checks what was committed.
void TestBuyBook::headerEdit()
{
    QFETCH(QString, typed);
    QFETCH(QString, sheetExit);
    QFETCH(QString, message);
    QFETCH(QString, numberAfter);
    QFETCH(int, supplierAfter);
    QFETCH(QString, lastAfter);
    Buy env;
    const qint64 id = env.addReceipt("JH-10", "2003-05-02", 1, 1, {{1, 4, 40000}});
    env.addReceipt("JH-20", "2003-05-03", 1, 1);
    inModal([&] { env.module->showJHDcx(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            grid(list)->setActiveRow(2);
            onModal([&](QDialog* sheet) {
                onModal([&](QDialog* edit) {
                    QCOMPARE(edit->objectName(), QStringLiteral("jhd_jhdxx"));
                    QCOMPARE(textOf(edit, "Text1"), QStringLiteral("JH-10"));
                    QCOMPARE(control<QComboBox>(edit, "Combo1")->currentText(), QStringLiteral("华北制药"));
                    QCOMPARE(control<QDateEdit>(edit, "DTPicker1")->date(), QDate(2003, 5, 2));
                    type(edit, "Text1", typed);
                    // The supplier changes from 1 to 2 in each row, so the stored value tells
                    // whether the header was taken as a whole or not at all.
                    chooseCombo(edit, "Combo1", "东方医药");
                    click(edit, "CommandButton1");
                    // An accepted header closes the edit window, a refused one keeps it open.
                    QCOMPARE(edit->isVisible(), !message.isEmpty());
                });
                click(sheet, "CommandButton3");
                if (message.isEmpty())
                    QCOMPARE(grid(sheet)->CellText(3, 3), QStringLiteral("东方医药"));
                click(sheet, sheetExit);
            });
            click(list, "command4");
        });
        click(query, "CommandButton1");
    });
    QCOMPARE(env.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(env.committed(QString("SELECT JHBH FROM K_JHJLB WHERE NBBH = %1").arg(id)).toString(), numberAfter);
    QCOMPARE(env.committed(QString("SELECT GHS_NBBH FROM K_JHJLB WHERE NBBH = %1").arg(id)).toInt(), supplierAfter);
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), lastAfter);
}

// Two desks save one number: the second desk has tested it before the first
// one's commit, and its own transaction begins only once the first has
// committed (the busy wait). The test inside the transaction refuses it.
void TestBuyBook::numberSavedMeanwhileIsRefused_data()
{
    QTest::addColumn<QString>("other");
    QTest::newRow("same number") << "JH-30";
    QTest::newRow("other case") << "jh-30";
}

void TestBuyBook::numberSavedMeanwhileIsRefused()
{
    QFETCH(QString, other);
    Buy env;
    auto desk2 = env.folder.open();
    // Holds the write lock for desk 2, so its insert below stays uncommitted and this desk cannot
    // begin to write until the lock is released.
    test::HeldWriteLock held(*desk2);
    desk2->execute("INSERT INTO K_JHJLB (JHBH, JHRQ, GHS_NBBH, YH_NBBH) VALUES (?, '2003-05-01', 1, 1)", {other});
    bool stayed = false;
    // Declared outside the handler so that it can be joined once the window has closed; the thread
    // uses `held`, which must outlive it.
    std::thread commit;
    inModal([&] { env.module->showJHDzj(); }, [&](QDialog* first) {
        type(first, "Text1", "JH-30");
        // The other desk commits while this one waits for the data file.
        commit = std::thread([&] {
            // The pause lets the click get past its first test of the number, which cannot see the
            // uncommitted row, and start waiting for the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held.commit();
        });
        // The number is refused in the header window, so the receipt sheet must not open.
        expectNoModal([&] { click(first, "CommandButton1"); });
        stayed = first->isVisible();
    });
    // Destroying a std::thread that is still joinable ends the program. The test for joinable()
    // covers a handler that failed before the thread was started.
    if (commit.joinable())
        commit.join();
    QVERIFY(stayed);
    QCOMPARE(env.boxes.texts(), QStringList{"进货单编号重复！请重新输入！"});
    QCOMPARE(env.db->transactionDepth(), 0);
    // The one receipt is desk 2's; this desk's attempt has left no row.
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 1);
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("OLD-9"));
}

// The data file itself holds one receipt per number, whichever connection
// writes, in any case of letters.
void TestBuyBook::dataFileRefusesASecondNumber()
{
    Buy env;
    auto desk2 = env.folder.open();
    const qint64 mine = env.addReceipt("JH-40", "2003-05-01", 1, 1);
    const qint64 theirs = env.addReceipt("JH-41", "2003-05-01", 1, 1);
    // Written straight through the second connection, past the windows and their tests, so the
    // refusal comes from the database.
    for (const char* number : {"JH-40", "jh-40"})
        QVERIFY2(!desk2->tryExecute("INSERT INTO K_JHJLB (JHBH, GHS_NBBH, YH_NBBH) VALUES (?, 1, 1)", {QString(number)}),
                 number);
    QVERIFY(!desk2->tryExecute("UPDATE K_JHJLB SET JHBH = 'JH-40' WHERE NBBH = ?", {theirs}));
    // Giving a receipt the number it already has is no repeat: a row does not collide with itself.
    QVERIFY(desk2->tryExecute("UPDATE K_JHJLB SET JHBH = 'JH-40' WHERE NBBH = ?", {mine}));
    // Both refused inserts have left nothing behind; the two receipts written at the start remain.
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJLB").toInt(), 2);
}

// A failure after the header is written (here: a check of the data file
// after the window's row, which bears a period) leaves neither the header nor
// an open transaction behind.
void TestBuyBook::failureAfterTheHeaderLeavesNothing()
{
    Buy env;
    // The condition limits the failure to rows that have NF set. The window's row has it, while
    // desk 2's insert further down leaves NF out and so passes.
    test::refuseWrites(*env.db, "stuck", "AFTER", "INSERT", "K_JHJLB", "stuck", "NEW.NF IS NOT NULL");
    bool stayed = false;
    inModal([&] { env.module->showJHDzj(); }, [&](QDialog* first) {
        type(first, "Text1", "JH-50");
        expectNoModal([&] { click(first, "CommandButton1"); });
        stayed = first->isVisible();
        // Checked while the header window is still open: a transaction held there would block
        // other desks for as long as the clerk hesitates.
        QCOMPARE(env.db->transactionDepth(), 0);
    });
    QVERIFY(stayed);
    QCOMPARE(env.boxes.texts(), QStringList{test::databaseFailed("stuck")});
    QCOMPARE(env.count("K_JHJLB"), 0);
    QCOMPARE(env.db->transactionDepth(), 0);
    // No lock is left on the data file: another desk writes at once.
    auto desk2 = env.folder.open();
    // Without any waiting time, a lock left behind makes the insert below fail at once instead of
    // being hidden by a wait.
    test::setBusyTimeout(*desk2, 0);
    QVERIFY(desk2->tryExecute("INSERT INTO K_JHJLB (JHBH, GHS_NBBH, YH_NBBH) VALUES ('JH-50', 1, 1)"));
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB_JHBH").toString(), QStringLiteral("OLD-9"));
}

// A receipt sheet whose template cannot be loaded names it once, though the
// sheet is built again after every line; its lines are written all the same
// and the receipt is kept as usual.
void TestBuyBook::receiptWithoutItsTemplate()
{
    Buy env;
    // The second line of the spoilt template asks for 2000000000 rows, and the message is expected
    // to name that line.
    env.folder.spoilTemplate("进货单.vts", "# 进货单\nsheet rows=2000000000\n");
    bool checked = false;
    withNewReceipt(*env.module, "JH-20", [&](QDialog* sheet) {
        SheetGrid* g = grid(sheet);
        QVERIFY2(reportsUnloadableTemplate(env.boxes, "进货单.vts", "第 2 行"), qPrintable(env.boxes.texts().join('\n')));
        addLine(sheet, "amx", 0, "3", "2.5");
        addLine(sheet, "vc", 0, "2", "1.25");
        // Opening the sheet and adding two lines have built it several times by now, yet the
        // template was reported once.
        QCOMPARE(env.boxes.shown().size(), 1);
        // The rows are counted as with the template: four above the lines, two lines and the
        // totals.
        QCOMPARE(g->RowCount(), 7);
        QCOMPARE(g->CellText(5, 2), QStringLiteral("阿莫西林胶囊"));
        QCOMPARE(g->CellText(7, 2), QStringLiteral("共2种药品"));
        // 3 × 2.5 + 2 × 1.25 = 7.5 + 2.5 = 10 yuan.
        QCOMPARE(g->CellMoney(7, 6), *Money::parse("10"));
        click(sheet, "CommandButton5");
        QVERIFY(!sheet->isVisible());
        checked = true;
    });
    QVERIFY(checked);
    // Saving must not report the template again either.
    QCOMPARE(env.boxes.shown().size(), 1);
    QCOMPARE(env.committed("SELECT count(*) FROM K_JHJL_YPZLB").toInt(), 2);
    QCOMPARE(env.committed("SELECT JHBH FROM K_JHJLB").toString(), QStringLiteral("JH-20"));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestBuyBook)
#include "test_buybook.moc"
