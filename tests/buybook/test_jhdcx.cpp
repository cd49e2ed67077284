// The receipt query and its list: the conditions, the rows with their totals,
// opening a receipt by its creator, deleting with the stock taken back, and
// a new receipt from the list.
#include "buysupport.h"
#include "receipt.h"
#include "suite.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

using namespace his;
using namespace his::test;

// Drives the receipt query dialog and the list it opens through their controls, against data
// rebuilt for each test with four receipts. A Row holds one condition; setRow enters it, and
// withList opens the query, fills the rows, shows the list and hands it to the test's body. The
// bodies read the grid or open, delete and add receipts, and the tests then compare grid contents,
// message boxes, stock and transaction depth. A handler for a modal window is registered before
// the click that opens it. The frame test stays on the query dialog and scans its picture for
// blue.
struct Row {
    QString field;      // the caption in Combo1
    QString op;         // the operator in Combo3
    QString value;      // typed text, supplier name or ISO date
    QString join;       // "和" or "或" in front of the row
};
// QTest::addColumn and QFETCH carry QList<Row> as a meta-type, so Row must be declared one, and at
// global scope.
Q_DECLARE_METATYPE(Row)

namespace {

// The value goes to a control chosen by the field: Combo4 for a supplier, DTPicker1 for the date,
// Text1 for the rest, including the empty field 空.
void setRow(QDialog* q, int i, const Row& r)
{
    chooseCombo(q, QString("Combo1_%1").arg(i), r.field);
    if (!r.op.isEmpty())
        chooseCombo(q, QString("Combo3_%1").arg(i), r.op);
    // The joining combos are numbered one behind the rows: the word in front of row 1 is in
    // Combo2_0. Row 0 has nothing before it, so its join is ignored.
    if (i > 0 && !r.join.isEmpty())
        chooseCombo(q, QString("Combo2_%1").arg(i - 1), r.join);
    if (r.field == "供货商")
        chooseCombo(q, QString("Combo4_%1").arg(i), r.value);
    else if (r.field == "进货日期")
        control<QDateEdit>(q, QString("DTPicker1_%1").arg(i))->setDate(QDate::fromString(r.value, Qt::ISODate));
    else
        type(q, QString("Text1_%1").arg(i), r.value);
}

// Opens the query, sets its rows, shows the list and runs `body` on it.
void withList(Buy& env, const QList<Row>& rows, std::function<void(QDialog*)> body)
{
    inModal([&] { env.module->showJHDcx(); }, [&](QDialog* q) {
        for (int i = 0; i < rows.size(); ++i)
            setRow(q, i, rows[i]);
        // Registered before the click, because the list runs modally inside that click.
        onModal(body);
        click(q, "CommandButton1");
    });
}

// Row 1 is the heading and the last row the totals, so both are left out: a RowCount of 6 gives
// rows 2 to 5, and a RowCount of 2 gives an empty result.
QStringList receiptNumbers(SheetGrid* g)
{
    QStringList out;
    for (int r = 2; r < g->RowCount(); ++r)
        out << g->CellText(r, 2);
    return out;
}

// Whether a pixel is the pure blue of a drawn frame (the background's own
// colours, its edge included, are far from it).
bool frameBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 90 && qGreen(c) < 90; }

// Whether a line of `picture` from `from` stepping by `step` for `count`
// pixels meets the frame's blue.
bool meetsBlue(const QImage& picture, QPoint from, QPoint step, int count)
{
    // Points off the picture are skipped, and a count of zero or less gives false.
    for (int i = 0; i < count; ++i, from += step)
        if (picture.rect().contains(from) && frameBlue(picture.pixel(from)))
            return true;
    return false;
}

}  // namespace

class TestJhdcx : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void conditions_data();
    void conditions();
    void listRowsAndTotals();
    void emptyList();
    void creatorCheck_data();
    void creatorCheck();
    void aReceiptDeletedAtAnotherDeskIsTold_data();
    void aReceiptDeletedAtAnotherDeskIsTold();
    void deletion_data();
    void deletion();
    void newReceiptFromList();
    void failedDeletionChangesNothing();
    void aBlueFrameAroundTheRows();

private:
    std::unique_ptr<Buy> env;
};

// QTest runs this before each test function and each data row, so changes made by one case do not
// reach the next. Internal numbers follow the order of insertion: A-1 is 1, B'2 is 2, A-3 is 3,
// 12X is 4. By date the list runs B'2, A-1, 12X, A-3. After the date come supplier and creator; a
// line gives drug, quantity and amount in raw money units.
void TestJhdcx::init()
{
    env = std::make_unique<Buy>();
    env->addReceipt("A-1", "2003-05-03", 1, 1, {{1, 2, 25000}, {2, 1, 10000}});
    env->addReceipt("B'2", "2003-05-01", 2, 3, {{2, 5, 50000}});
    env->addReceipt("A-3", "2003-05-07", 2, 1);
    env->addReceipt("12X", "2003-05-03", 1, 3, {{3, 1, 1}});
}

void TestJhdcx::cleanup()
{
    // Open modal windows are dealt with while the module and database they work on still exist.
    his::test::finishModals();
    env.reset();
}

void TestJhdcx::conditions_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QStringList>("numbers");   // in date order
    const QStringList all{"B'2", "A-1", "12X", "A-3"};
    QTest::newRow("empty value: every receipt") << QList<Row>{{"进货单编号", "等于", "", ""}} << all;
    QTest::newRow("equals") << QList<Row>{{"进货单编号", "等于", "a-1", ""}} << QStringList{"A-1"};
    QTest::newRow("begins with") << QList<Row>{{"进货单编号", "好像", "A", ""}} << QStringList{"A-1", "A-3"};
    QTest::newRow("begins with 12") << QList<Row>{{"进货单编号", "好像", "12", ""}} << QStringList{"12X"};
    QTest::newRow("quote is data") << QList<Row>{{"进货单编号", "等于", "B'2", ""}} << QStringList{"B'2"};
    // If the quote ended the text, '1'='1' would hold for every receipt and all four would be
    // listed.
    QTest::newRow("quote cannot end the text")
        << QList<Row>{{"进货单编号", "等于", "x' or '1'='1", ""}} << QStringList{};
    QTest::newRow("number at least") << QList<Row>{{"内部编号", "大于等于", "3", ""}} << QStringList{"12X", "A-3"};
    // A value that is not a number drops its condition. Reading just the leading 3 would leave
    // only 12X, whose internal number is 4.
    QTest::newRow("number not a number") << QList<Row>{{"内部编号", "大于", "3; drop", ""}} << all;
    QTest::newRow("date") << QList<Row>{{"进货日期", "等于", "2003-05-03", ""}} << QStringList{"A-1", "12X"};
    QTest::newRow("date after") << QList<Row>{{"进货日期", "大于", "2003-05-03", ""}} << QStringList{"A-3"};
    QTest::newRow("supplier") << QList<Row>{{"供货商", "", "东方医药", ""}} << QStringList{"B'2", "A-3"};
    // The empty row adds no condition. If it counted as true, 或 would list all four receipts.
    QTest::newRow("empty row 0, then a supplier joined by or")
        << QList<Row>{{"空", "", "", ""}, {"供货商", "", "东方医药", "或"}} << QStringList{"B'2", "A-3"};
    // Grouped as (supplier 和 date) 或 number: the first two rows give A-1 and 12X, the third adds
    // A-3. Grouping 或 first would lose A-3, whose supplier is 东方医药.
    QTest::newRow("and before or")
        << QList<Row>{{"供货商", "", "华北制药", ""}, {"进货日期", "等于", "2003-05-03", "和"},
                      {"进货单编号", "等于", "A-3", "或"}}
        << QStringList{"A-1", "12X", "A-3"};
    QTest::newRow("creator") << QList<Row>{{"操作员", "等于", "王五", ""}} << QStringList{"B'2", "12X"};
}

void TestJhdcx::conditions()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QStringList, numbers);
    QStringList seen;
    // The numbers are copied out and compared afterwards, since a failing QCOMPARE inside the
    // lambda would leave only the lambda, not the test.
    withList(*env, rows, [&](QDialog* list) { seen = receiptNumbers(grid(list)); });
    QCOMPARE(seen, numbers);
    QCOMPARE(env->boxes.texts(), QStringList{});
}

void TestJhdcx::listRowsAndTotals()
{
    withList(*env, {}, [&](QDialog* list) {
        QCOMPARE(list->objectName(), QStringLiteral("jhdcx_xs"));
        QCOMPARE(list->windowTitle(), QStringLiteral("进货单查询_显示"));
        SheetGrid* g = grid(list);
        QCOMPARE(g->RowCount(), 6);
        // two lines, one row.
        QCOMPARE(g->CellNumber(3, 1), 1.0);
        QCOMPARE(g->CellText(3, 2), QStringLiteral("A-1"));
        QCOMPARE(g->CellText(3, 3), QStringLiteral("2003年05月03日"));
        QCOMPARE(g->CellText(3, 4), QStringLiteral("华北制药"));
        // 25000 + 10000 from the two lines; the first line's quantity of 2 does not multiply its
        // amount.
        QCOMPARE(g->CellMoney(3, 5), Money::fromRaw(35000));
        QCOMPARE(g->CellText(3, 6), QStringLiteral("超级用户"));
        QCOMPARE(g->CellText(2, 6), QStringLiteral("王五"));
        // A receipt without lines: amount 0.
        QCOMPARE(g->CellText(5, 2), QStringLiteral("A-3"));
        QCOMPARE(g->CellNumber(5, 5), 0.0);
        QCOMPARE(g->CellText(6, 2), QStringLiteral("共4张进货单"));
        QCOMPARE(g->CellText(6, 4), QStringLiteral("金额合计："));
        QCOMPARE(g->CellFormula(6, 5), QStringLiteral("SUM(E2:E5)"));
        // 35000 + 50000 + 1, with nothing from A-3.
        QCOMPARE(g->CellMoney(6, 5), Money::fromRaw(85001));
    });
}

void TestJhdcx::emptyList()
{
    withList(*env, {{"进货单编号", "等于", "none", ""}}, [&](QDialog* list) {
        SheetGrid* g = grid(list);
        // Heading and totals only. With no receipt rows there is no range to sum, so the totals
        // row holds a plain 0 instead of a formula.
        QCOMPARE(g->RowCount(), 2);
        QCOMPARE(g->CellText(2, 2), QStringLiteral("共0张进货单"));
        QCOMPARE(g->CellText(2, 4), QStringLiteral("金额合计："));
        QCOMPARE(g->CellNumber(2, 5), 0.0);
        QVERIFY(g->CellFormula(2, 5).isEmpty());
    });
}

void TestJhdcx::creatorCheck_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("row");        // B'2 in row 2 was made by user 3, A-1 in row 3 by user 1
    QTest::addColumn<bool>("opens");
    QTest::newRow("creator") << 3 << 2 << true;
    QTest::newRow("super user on another's") << 1 << 2 << true;
    QTest::newRow("another user") << 3 << 3 << false;
    QTest::newRow("totals row") << 1 << 6 << false;
    QTest::newRow("heading row") << 1 << 1 << false;
}

void TestJhdcx::creatorCheck()
{
    QFETCH(int, user);
    QFETCH(int, row);
    QFETCH(bool, opens);
    env->module->setDB(*env->db, 1, user);
    bool opened = false;
    withList(*env, {}, [&](QDialog* list) {
        grid(list)->setActiveRow(row);
        if (opens) {
            onModal([&](QDialog* sheet) { opened = sheet->objectName() == "jhd"; });
            click(list, "command4");
        } else {
            expectNoModal([&] { click(list, "command4"); });
        }
    });
    QCOMPARE(opened, opens);
    // Only rows 2 to 5 hold receipts, so only they can bring the refusal. On the heading or the
    // totals row the click passes without a message.
    const bool refused = !opens && row > 1 && row < 6;
    QCOMPARE(env->boxes.texts(), refused ? QStringList{"该用户无权修改此张进货单！"} : QStringList{});
    QCOMPARE(env->db->transactionDepth(), 0);
}

void TestJhdcx::aReceiptDeletedAtAnotherDeskIsTold_data()
{
    QTest::addColumn<int>("user");
    QTest::newRow("its creator") << 3;
    QTest::newRow("the super user") << 1;
}

// B'2 is deleted at another desk while the list shows it: 修改(E) tells the
// clerk so, opens no sheet, and the list no longer shows it.
void TestJhdcx::aReceiptDeletedAtAnotherDeskIsTold()
{
    QFETCH(int, user);
    env->module->setDB(*env->db, 1, user);
    QStringList before, after;
    withList(*env, {}, [&](QDialog* list) {
        before = receiptNumbers(grid(list));
        QCOMPARE(grid(list)->CellText(2, 2), QStringLiteral("B'2"));
        const qint64 id = qint64(grid(list)->CellNumber(2, 1));
        // Deletes through a separately opened database, so the list's grid still shows B'2 when
        // the button is clicked.
        QCOMPARE(receipt::deleteReceipt(*env->folder.open(), id), receipt::Deletion::Deleted);
        grid(list)->setActiveRow(2);
        expectNoModal([&] { click(list, "command4"); });
        // Read while the list is still open: the click itself has to refresh the grid.
        after = receiptNumbers(grid(list));
    });
    QCOMPARE(before, (QStringList{"B'2", "A-1", "12X", "A-3"}));
    QCOMPARE(env->boxes.texts(), QStringList{"该进货单已被另一个工作台删除！"});
    QCOMPARE(after, (QStringList{"A-1", "12X", "A-3"}));
    QCOMPARE(env->db->transactionDepth(), 0);
}

void TestJhdcx::deletion_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("row");
    QTest::addColumn<double>("stock2");     // of drug 2 before (101 after the receipts)
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("numbersAfter");
    QTest::addColumn<double>("stock1After");  // 12 before
    QTest::addColumn<double>("stock2After");
    const QStringList all{"B'2", "A-1", "12X", "A-3"};
    // A-1 brought in 2 of drug 1 and 1 of drug 2, so 12 - 2 = 10 and 106 - 1 = 105 remain.
    QTest::newRow("deleted with stock taken back")
        << 1 << 3 << 106.0 << QStringList{"确实要删除此进货单！"} << QStringList{"B'2", "12X", "A-3"} << 10.0 << 105.0;
    // Drug 1 has enough stock, but the 1 of drug 2 exceeds the 0 left. The deletion is all or
    // nothing, so drug 1 stays at 12 too.
    QTest::newRow("one drug's stock fell below")
        << 1 << 3 << 0.0
        << QStringList{"确实要删除此进货单！", "该张进货单中某类药品的进货数量大于现在的库存数，不能删除该张进货单！"}
        << all << 12.0 << 0.0;
    QTest::newRow("receipt without lines") << 1 << 5 << 106.0 << QStringList{"确实要删除此进货单！"}
                                           << QStringList{"B'2", "A-1", "12X"} << 12.0 << 106.0;
    // The right is tested before the question is asked, so the refusal is the sole message.
    QTest::newRow("without the right") << 2 << 3 << 106.0 << QStringList{"该用户无此权限！"} << all << 12.0 << 106.0;
    QTest::newRow("totals row") << 1 << 6 << 106.0 << QStringList{} << all << 12.0 << 106.0;
}

void TestJhdcx::deletion()
{
    QFETCH(int, user);
    QFETCH(int, row);
    QFETCH(double, stock2);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, numbersAfter);
    QFETCH(double, stock1After);
    QFETCH(double, stock2After);
    env->db->execute("UPDATE K_KCB SET YPSL = ? WHERE YPZL_NBBH = 2", {stock2});
    QStringList after;
    withList(*env, {}, [&](QDialog* list) {
        // The right is tested under the list's own user.
        env->module->setDB(*env->db, 1, user);
        grid(list)->setActiveRow(row);
        // Queued ahead of the click, which asks the question before it returns.
        env->boxes.answerNext(ui::Answer::Yes);
        click(list, "Command5");
        after = receiptNumbers(grid(list));
    });
    QCOMPARE(env->boxes.texts(), messages);
    QCOMPARE(after, numbersAfter);
    QCOMPARE(env->stock(1), stock1After);
    QCOMPARE(env->stock(2), stock2After);
    QCOMPARE(env->db->transactionDepth(), 0);
    // No line may outlive its receipt. The argument is the table name together with its WHERE
    // clause.
    QCOMPARE(env->count("K_JHJL_YPZLB WHERE JHJL_NBBH NOT IN (SELECT NBBH FROM K_JHJLB)"), 0);
}

void TestJhdcx::newReceiptFromList()
{
    QStringList after;
    withList(*env, {}, [&](QDialog* list) {
        // Two windows deep: Command6 opens the first dialog, and its CommandButton1 opens the
        // sheet. Each handler is in place before its click, and the list is read again once both
        // are done.
        onModal([&](QDialog* first) {
            QCOMPARE(first->objectName(), QStringLiteral("jhd_jhdxx_first"));
            type(first, "Text1", "N-1");
            onModal([&](QDialog* sheet) {
                addLine(sheet, "vc", 0, "2", "0.5");
                click(sheet, "CommandButton5");
            });
            click(first, "CommandButton1");
        });
        click(list, "Command6");
        after = receiptNumbers(grid(list));
    });
    QVERIFY(after.contains("N-1"));
    QCOMPARE(env->committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 3").toLongLong(), 8);
}

void TestJhdcx::failedDeletionChangesNothing()
{
    // The header's delete fails after the stock was lowered and the lines deleted.
    refuseWrites(*env->db, "keep", "BEFORE", "DELETE", "K_JHJLB", "kept");
    QStringList after;
    withList(*env, {}, [&](QDialog* list) {
        grid(list)->setActiveRow(3);
        env->boxes.answerNext(ui::Answer::Yes);
        click(list, "Command5");
        after = receiptNumbers(grid(list));
    });
    QCOMPARE(env->boxes.texts(), (QStringList{"确实要删除此进货单！", test::databaseFailed("kept")}));
    QCOMPARE(env->boxes.shown().last().title, QStringLiteral("错误"));
    QCOMPARE(after.size(), 4);
    // Deleting A-1 would have left 10 and 105; the old values show that the lowered stock was
    // rolled back with the rest.
    QCOMPARE(env->stock(1), 12.0);
    QCOMPARE(env->stock(2), 106.0);
    // Two lines of A-1, one of B'2 and one of 12X.
    QCOMPARE(env->count("K_JHJL_YPZLB"), 4);
    QCOMPARE(env->db->transactionDepth(), 0);
}

QTEST_MAIN(TestJhdcx)
#include "test_jhdcx.moc"

// The dialog shows its six rows inside a blue rounded frame drawn on its
// background: the blue lies between the rows and each edge of the window.
void TestJhdcx::aBlueFrameAroundTheRows()
{
    QStringList sides;
    inModal([&] { env->module->showJHDcx(); }, [&](QDialog* q) {
        QRect rows;
        for (QWidget* c : q->findChildren<QWidget*>()) {
            const QString name = c->objectName();
            // Only direct children count, since geometry() is relative to the parent and must
            // match coordinates in the picture of q.
            if (c->isVisible() && c->parentWidget() == q
                && (name.startsWith("Combo1_") || name.startsWith("Combo2_") || name.startsWith("Combo3_")
                    || name.startsWith("Text1_")))
                rows |= c->geometry();
        }
        QVERIFY(!rows.isEmpty());
        const QImage shot = q->grab().toImage();
        // Inside the background's own edge (its outer few pixels).
        const int edge = 4;
        const int midX = rows.center().x(), midY = rows.center().y();
        // Each scan starts one pixel outside the rows, at their middle, and walks outward. With
        // rows.left() at 20, this one covers x = 19 down to 4.
        if (meetsBlue(shot, QPoint(rows.left() - 1, midY), QPoint(-1, 0), rows.left() - edge))
            sides << "left";
        if (meetsBlue(shot, QPoint(rows.right() + 1, midY), QPoint(1, 0), shot.width() - rows.right() - edge))
            sides << "right";
        if (meetsBlue(shot, QPoint(midX, rows.top() - 1), QPoint(0, -1), rows.top() - edge))
            sides << "top";
        // Downward the scan ends at the top of this button, so blue found only below it does not
        // count.
        const QWidget* find = control<QWidget>(q, "CommandButton1");
        if (meetsBlue(shot, QPoint(midX, rows.bottom() + 1), QPoint(0, 1), find->geometry().top() - rows.bottom()))
            sides << "bottom";
        click(q, "CommandButton2");
    });
    QCOMPARE(sides, (QStringList{"left", "right", "top", "bottom"}));
}
