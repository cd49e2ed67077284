// The sheet grid as the windows use it: templates, cells, the active cell
// before click events, selection and shading, editing with CellEditEnded,
// keys that pass to the window, and several grids on one window.

#include "sheetgrid.h"
#include "sheetmodel.h"
#include "sheetdriver.h"
#include "suite.h"

#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using his::SheetFormat;
using his::SheetGrid;

namespace {
// SHEET_TEMPLATES has to be a string literal, since it is joined with the file name by the
// compiler.
const QString kList = QStringLiteral(SHEET_TEMPLATES "/通用列表.vts");
const QString kTitled = QStringLiteral(SHEET_TEMPLATES "/多行标题.vts");

// A small filled list: heading, n data rows with key, name, quantity and
// amount, and a totals row.
void fillList(SheetGrid& g, int n)
{
    // A failing QVERIFY returns from this helper alone: the test is marked as failed, but its
    // caller goes on with whatever the grid holds.
    QVERIFY(g.LoadTemplate(kList));
    // Row 1 is the heading and row 2 the future totals row. Each pass below adds a row and fills
    // the last but one, so the last stays free: n items give n + 2 rows.
    g.setRowCount(2);
    for (int i = 1; i <= n; ++i) {
        g.setRowCount(g.RowCount() + 1);
        const int r = g.RowCount() - 1;
        g.setActiveRow(r);
        g.setCellNumber(r, 1, 100 + i);
        g.setCellText(r, 2, QStringLiteral("药品%1").arg(i));
        g.setCellNumber(r, 3, i);
        g.setCellNumber(r, 4, i * 1.5);
    }
    const int r = g.RowCount();
    // FillSelection shades the active row when no block is selected, so the totals row has to be
    // made active first.
    g.setActiveRow(r);
    g.FillSelection(1, QColor(255, 255, 192), Qt::black);
    g.setCellText(r, 2, QStringLiteral("共%1种药品").arg(n));
    // With three items r is 5 and the sum covers D2:D4, which is 1.5 + 3 + 4.5 = 9. Without items
    // the range would be D2:D1, so a plain 0 is written.
    if (n > 0)
        g.setCellFormula(r, 4, QStringLiteral("SUM(D2:D%1)").arg(r - 1));
    else
        g.setCellNumber(r, 4, 0);
}

// The open editor of the active cell.
QLineEdit* editorOf(SheetGrid& g)
{
    QTableView* v = g.view();
    // The grid counts rows and columns from 1, the model from 0. The result is null when no editor
    // is open on the active cell, which the read-only test relies on.
    return qobject_cast<QLineEdit*>(v->indexWidget(v->model()->index(g.ActiveRow() - 1, g.ActiveCol() - 1)));
}

}  // namespace

// The private slots are run by Qt Test, the _data ones ahead of their namesakes to fill the
// tables. Grid calls such as setCellText count rows and columns from 1, while the view and the
// model count from 0, so the same cell appears below with two pairs of numbers.
class TestSheetGrid : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void aTextRunningOnHidesTheGridLinesItCrosses_data();
    void aTextRunningOnHidesTheGridLinesItCrosses();
    void loadTemplate();
    void loadTemplateDiscardsEarlierRows();
    void missingTemplate();
    void cellsAndFormulas();
    void fillSelectionShadesActiveRowOrBlock();
    void readAndApplyFormat();
    void activeCellMovesBeforeClickEvents();
    void rightClickAndDoubleClick();
    void programmaticMovesEmitNothing();
    void editRaisesCellEditEndedBeforeStoring();
    void editCanBeRefusedOrAltered();
    void editEndsWithEnterAndEscDropsIt();
    void readOnlyWithoutEdit();
    void enterAndEscReachTheWindow();
    void tabLeavesTheGrid();
    void keysMoveOutOfAHiddenColumn_data();
    void keysMoveOutOfAHiddenColumn();
    void validateWhenFocusLeaves();
    void severalGridsAreIndependent();
    void templateLayoutReachesTheView();
    void anEmptyGridPaintsAsAnEmptyView_data();
    void anEmptyGridPaintsAsAnEmptyView();
    void theFirstContentMakesTheView_data();
    void theFirstContentMakesTheView();
    void anEmptyGridKeepsItsPlaceInTheTabOrder();
    void cellsPaintAsTheStylePaintsAViewsItems_data();
    void cellsPaintAsTheStylePaintsAViewsItems();
};

void TestSheetGrid::loadTemplate()
{
    SheetGrid g;
    QVERIFY2(g.LoadTemplate(kTitled), qPrintable(g.errorString()));
    QCOMPARE(g.RowCount(), 3);
    QCOMPARE(g.ColCount(), 5);
    QCOMPARE(g.HeadingRows(), 3);
    QCOMPARE(g.CellText(1, 1), QStringLiteral("测试医院 门诊处方"));
    // span() gives columns as the width and rows as the height: the title covers five columns of
    // one row.
    QCOMPARE(g.span(1, 1), QSize(5, 1));
    // After a load the active cell is the top left one.
    QCOMPARE(g.ActiveRow(), 1);
    QCOMPARE(g.ActiveCol(), 1);
}

void TestSheetGrid::loadTemplateDiscardsEarlierRows()
{
    SheetGrid g;
    fillList(g, 5);
    // Heading, five items and totals. The totals row 7 has a shading and a formula, which must
    // both be gone after the reload.
    QCOMPARE(g.RowCount(), 7);
    QVERIFY(g.CellShading(7, 2).isValid());
    QVERIFY(g.LoadTemplate(kList));
    QCOMPARE(g.RowCount(), 1);
    // Growing back to the old size brings the former rows into range again; they have to be blank,
    // not the old content uncovered.
    g.setRowCount(7);
    QCOMPARE(g.CellText(3, 2), QString());
    QCOMPARE(g.CellNumber(3, 1), 0.0);
    QCOMPARE(g.CellFormula(7, 4), QString());
    QVERIFY(!g.CellShading(7, 2).isValid());
    QCOMPARE(g.CellText(1, 2), QStringLiteral("名称"));
}

void TestSheetGrid::missingTemplate()
{
    SheetGrid g;
    fillList(g, 2);
    // The grid is filled beforehand, so this shows that a failed load also drops the earlier
    // content.
    QVERIFY(!g.LoadTemplate(QStringLiteral("/nonexistent/F1BOOK/无.vts")));
    QVERIFY(!g.errorString().isEmpty());
    QCOMPARE(g.RowCount(), 0);
}

void TestSheetGrid::cellsAndFormulas()
{
    SheetGrid g;
    fillList(g, 3);
    QCOMPARE(g.RowCount(), 5);
    QCOMPARE(g.CellFormula(5, 4), QStringLiteral("SUM(D2:D4)"));
    QCOMPARE(g.CellNumber(5, 4), 9.0);
    QCOMPARE(g.CellText(5, 4), QStringLiteral("9.00"));  // the column's format
    // A text counts as 0 even with a digit inside it.
    QCOMPARE(g.CellNumber(5, 2), 0.0);                   // "共3种药品"
    // The amount in row 3 goes from 3 to 10, so the formula must follow: 1.5 + 10 + 4.5 = 16.
    g.setCellNumber(3, 4, 10);
    QCOMPARE(g.CellNumber(5, 4), 16.0);
    g.setCellFormula(3, 5, QStringLiteral("C3*D3"));
    // Writing into column 5 has to be reflected in the column count.
    QCOMPARE(g.ColCount(), 5);
    // C3 is 2 and D3 is now 10. In row 4 the amount 4.5 less the quantity 3 gives 1.5.
    QCOMPARE(g.CellNumber(3, 5), 20.0);
    g.setCellFormula(4, 5, QStringLiteral("D4-C4"));
    QCOMPARE(g.CellNumber(4, 5), 1.5);
    // The totals row read back as the prescription sheet reads its subtotal.
    g.model()->publish();
    // data() is asked for row 5, column 4 by its zero-based index, and gives the formatted text
    // rather than the bare number.
    QCOMPARE(g.model()->data(g.model()->index(4, 3)).toString(), QStringLiteral("16.00"));
}

void TestSheetGrid::fillSelectionShadesActiveRowOrBlock()
{
    SheetGrid g;
    fillList(g, 2);
    // The plain totals row: the whole active row.
    for (int c = 1; c <= 4; ++c) QCOMPARE(g.CellShading(4, c), QColor(255, 255, 192));
    QVERIFY(!g.CellShading(3, 2).isValid());
    // The coloured form: a selected block only.
    g.setActiveRow(3);
    // The block has to be selected after setActiveRow, because moving the active cell drops a
    // selected block.
    g.SelectRange(3, 2, 3, 3);
    int r1, c1, r2, c2;
    QVERIFY(g.selectedBlock(&r1, &c1, &r2, &c2));
    QCOMPARE(QList<int>({r1, c1, r2, c2}), QList<int>({3, 2, 3, 3}));
    // With a block selected just its cells are shaded, so columns 1 and 4 of the same row have to
    // stay plain.
    g.FillSelection(1, QColor(0, 128, 192), Qt::black);
    QVERIFY(!g.CellShading(3, 1).isValid());
    QCOMPARE(g.CellShading(3, 2), QColor(0, 128, 192));
    QCOMPARE(g.CellShading(3, 3), QColor(0, 128, 192));
    QVERIFY(!g.CellShading(3, 4).isValid());
    // Moving the active cell drops the block.
    g.setActiveRow(2);
    QVERIFY(!g.selectedBlock(&r1, &c1, &r2, &c2));
    g.FillSelection(0, Qt::black, Qt::black);  // pattern 0 removes the shading
    QVERIFY(!g.CellShading(2, 2).isValid());
}

void TestSheetGrid::readAndApplyFormat()
{
    SheetGrid g;
    QVERIFY(g.LoadTemplate(kList));
    his::SheetFormat kept = g.ReadFormat();  // of the heading, as the supplier list keeps it
    QVERIFY(kept.FontBold);
    g.setRowCount(4);
    g.setActiveRow(4);
    // ApplyFormat works on the selected block, here columns 2 to 4 of row 4; column 1 is checked
    // below as the cell outside it.
    g.SelectRange(4, 2, 4, 4);
    g.FillSelection(1, QColor(0, 128, 192), Qt::black);
    kept.FontColor = QColor(255, 255, 255);
    kept.FontBold = true;
    kept.ProtectionLocked = true;
    g.ApplyFormat(kept);
    QCOMPARE(g.CellFormat(4, 3).FontColor, QColor(255, 255, 255));
    QVERIFY(g.CellFormat(4, 3).ProtectionLocked);
    QCOMPARE(g.CellShading(4, 3), QColor(0, 128, 192));  // the format leaves the shading
    QCOMPARE(g.CellFormat(4, 1).FontColor, QColor(Qt::black));
    // ReadFormat now finds the new colour, as the active cell lies in the block just formatted.
    QCOMPARE(g.ReadFormat().FontColor, QColor(255, 255, 255));
    // The red font of one cell of a row.
    g.setActiveCell(3, 4);
    g.SelectRange(3, 4, 3, 4);
    // The format is read from the cell first and one field is changed, so that its other settings
    // are written back as they were.
    his::SheetFormat red = g.ReadFormat();
    red.FontColor = QColor(255, 0, 0);
    g.ApplyFormat(red);
    g.setCellText(3, 4, QStringLiteral("欠费"));
    QCOMPARE(g.CellFormat(3, 4).FontColor, QColor(255, 0, 0));
    QCOMPARE(g.CellFormat(3, 3).FontColor, QColor(Qt::black));
    // The event loop runs before data() is read; the other tests that read data() call publish()
    // for this.
    QCoreApplication::processEvents();
    QCOMPARE(g.model()->data(g.model()->index(2, 3), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

void TestSheetGrid::activeCellMovesBeforeClickEvents()
{
    SheetGrid g;
    g.resize(500, 300);
    fillList(g, 3);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QList<QList<int>> seen;
    // Records the active cell as it is while the signal is being handled, next to the cell the
    // signal names. The two must agree, because a window's handler reads ActiveRow and ActiveCol.
    connect(&g, &SheetGrid::CellClicked, &g, [&](int row, int col) {
        seen.append({row, col, g.ActiveRow(), g.ActiveCol()});
    });
    // The spy is created after the grid is filled and shown, so it counts the user's moves alone.
    QSignalSpy selection(&g, &SheetGrid::SelectionChanged);
    his::test::clickCell(&g, 3, 2);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first(), QList<int>({3, 2, 3, 2}));
    QCOMPARE(selection.count(), 1);
    // A click on the same cell again: still a click, no selection change.
    his::test::clickCell(&g, 3, 2);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(selection.count(), 1);
    // The arrow keys move the active cell and say so.
    g.view()->setFocus();
    QTest::keyClick(g.view(), Qt::Key_Down);
    QCOMPARE(g.ActiveRow(), 4);
    QCOMPARE(selection.count(), 2);
}

void TestSheetGrid::rightClickAndDoubleClick()
{
    SheetGrid g;
    g.resize(500, 300);
    fillList(g, 3);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // Each handler overwrites its list, so it holds the last event, with the active row at that
    // moment as the third number.
    QList<int> right, twice;
    connect(&g, &SheetGrid::CellRightClicked, &g, [&](int row, int col) { right = {row, col, g.ActiveRow()}; });
    connect(&g, &SheetGrid::CellDoubleClicked, &g, [&](int row, int col) { twice = {row, col, g.ActiveRow()}; });
    // The right button has to move the active cell as well, since a context menu acts on it.
    his::test::rightClickCell(&g, 4, 3);
    QCOMPARE(right, QList<int>({4, 3, 4}));
    his::test::doubleClickCell(&g, 2, 2);
    QCOMPARE(twice, QList<int>({2, 2, 2}));
    QVERIFY(!g.isEditing());  // a double click opens nothing by itself
}

void TestSheetGrid::programmaticMovesEmitNothing()
{
    SheetGrid g;
    fillList(g, 3);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // Connected after filling and showing, so the count covers just the three calls below.
    QSignalSpy selection(&g, &SheetGrid::SelectionChanged);
    g.setActiveRow(3);
    g.SelectRange(2, 1, 3, 4);
    g.Refresh();
    // Gives a signal that was put off to the event loop the chance to arrive before the count is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(selection.count(), 0);
    // SelectRange has moved the current cell to the first row of the block, which is index 1 in
    // the view.
    QCOMPARE(g.view()->currentIndex().row(), 1);
    // Two rows by four columns are eight cells, the hidden first column included.
    QCOMPARE(g.view()->selectionModel()->selectedIndexes().size(), 8);
}

void TestSheetGrid::editRaisesCellEditEndedBeforeStoring()
{
    SheetGrid g;
    fillList(g, 3);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QStringList seen;
    // The text comes by reference and is not stored yet: the handler sees the new text in its
    // argument and the old one in the cell.
    connect(&g, &SheetGrid::CellEditEnded, &g, [&](QString& text, bool&) {
        // Still the former content, and the active cell on the edited one.
        seen << text << g.CellText(3, 3) << QString::number(g.ActiveRow()) << QString::number(g.ActiveCol());
    });
    g.setActiveCell(3, 3);
    g.BeginCellEdit(false, true, true);
    QVERIFY(g.isEditing());
    auto* editor = editorOf(g);
    QVERIFY(editor);
    // The editor opens with the text as shown, with the column's two decimals, not with the bare
    // number 2.
    QCOMPARE(editor->text(), QStringLiteral("2.00"));
    editor->setText(QStringLiteral("12.5"));
    g.FinishCellEdit();
    // In order: the typed text, the former cell text, and the active row and column during the
    // event.
    QCOMPARE(seen, QStringList({"12.5", "2.00", "3", "3"}));
    QVERIFY(!g.isEditing());
    QCOMPARE(g.CellNumber(3, 3), 12.5);
    // Typed text that reads as a number is stored as a number, so sums over the cell can use it.
    QVERIFY(g.CellIsNumber(3, 3));
    QCOMPARE(g.CellNumber(5, 4), 9.0);  // untouched sums
    // Column 3 holds 1, 12.5 and 3 in rows 2 to 4, which makes 16.5.
    g.setCellFormula(5, 3, QStringLiteral("SUM(C2:C4)"));
    QCOMPARE(g.CellNumber(5, 3), 16.5);
}

void TestSheetGrid::editCanBeRefusedOrAltered()
{
    SheetGrid g;
    fillList(g, 2);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    int mode = 0;  // 0 cancel flag, 1 AbortCellEdit, 2 alter
    int events = 0;
    // One handler covers the three ways to step in. Setting cancel or calling AbortCellEdit inside
    // the event keeps the old value, and assigning to text changes what is stored.
    connect(&g, &SheetGrid::CellEditEnded, &g, [&](QString& text, bool& cancel) {
        ++events;
        if (mode == 0) cancel = true;
        else if (mode == 1) g.AbortCellEdit();
        else text = QStringLiteral("99");
    });
    g.setActiveCell(2, 4);
    g.BeginCellEdit(false, true, true);
    editorOf(g)->setText(QStringLiteral("abc"));
    g.FinishCellEdit();
    // The refused text leaves the cell at 1.5, the amount of the first item.
    QCOMPARE(g.CellNumber(2, 4), 1.5);
    mode = 1;
    g.BeginCellEdit(false, true, true);
    editorOf(g)->setText(QStringLiteral("-1"));
    g.FinishCellEdit();
    QCOMPARE(g.CellNumber(2, 4), 1.5);
    mode = 2;
    g.BeginCellEdit(false, true, true);
    editorOf(g)->setText(QStringLiteral("5"));
    g.FinishCellEdit();
    // The handler's 99 is stored in place of the typed 5.
    QCOMPARE(g.CellNumber(2, 4), 99.0);
    // All three edits raised the event, the refused ones too.
    QCOMPARE(events, 3);
    // AbortCellEdit outside the event drops the typing without the event.
    g.BeginCellEdit(false, true, true);
    editorOf(g)->setText(QStringLiteral("7"));
    g.AbortCellEdit();
    QVERIFY(!g.isEditing());
    QCOMPARE(events, 3);
    QCOMPARE(g.CellNumber(2, 4), 99.0);
}

void TestSheetGrid::editEndsWithEnterAndEscDropsIt()
{
    SheetGrid g;
    fillList(g, 2);
    g.show();
    // The window has to be active, not just exposed, for the key presses to reach a focused
    // editor.
    QVERIFY(QTest::qWaitForWindowActive(&g));
    int ended = 0;
    connect(&g, &SheetGrid::CellEditEnded, &g, [&](QString&, bool&) { ++ended; });
    g.setActiveCell(2, 3);
    g.BeginCellEdit(false, true, true);
    auto* editor = editorOf(g);
    QVERIFY(editor);
    // Selects the former text so that the typed digits replace it and do not add to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("42"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Ending the edit may be finished in the event loop, so that runs before the result is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(ended, 1);
    QCOMPARE(g.CellNumber(2, 3), 42.0);
    QVERIFY(!g.isEditing());
    g.BeginCellEdit(false, true, true);
    // The first editor went with the first edit, so the pointer has to be fetched anew.
    editor = editorOf(g);
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("77"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(!g.isEditing());
    // Escape ends the edit without CellEditEnded, so the count stays at 1 and the cell keeps 42.
    QCOMPARE(ended, 1);
    QCOMPARE(g.CellNumber(2, 3), 42.0);
}

void TestSheetGrid::readOnlyWithoutEdit()
{
    SheetGrid g;
    fillList(g, 2);
    g.show();
    QVERIFY(QTest::qWaitForWindowActive(&g));
    g.setActiveCell(2, 2);
    g.view()->setFocus();
    // Typing, F2 and a double click are the usual triggers that open an editor in a Qt item view;
    // none of them may do so here, as editing starts with BeginCellEdit.
    QTest::keyClicks(g.view(), QStringLiteral("x"));
    QTest::keyClick(g.view(), Qt::Key_F2);
    his::test::doubleClickCell(&g, 2, 2);
    QVERIFY(!editorOf(g));
    QVERIFY(!g.isEditing());
    QCOMPARE(g.CellText(2, 2), QStringLiteral("药品1"));
    // The model refuses a write through setData as well, so a delegate could not change the cell
    // behind the grid.
    QVERIFY(!g.model()->setData(g.model()->index(1, 1), QStringLiteral("y")));
}

void TestSheetGrid::enterAndEscReachTheWindow()
{
    QDialog w;
    auto* lay = new QVBoxLayout(&w);
    auto* g = new SheetGrid(&w);
    auto* ok = new QPushButton(QStringLiteral("修改(&E)"), &w);
    // QDialog clicks its default button when Enter reaches the dialog, so a click counted below
    // proves that the grid let the key through.
    ok->setDefault(true);
    lay->addWidget(g);
    lay->addWidget(ok);
    fillList(*g, 2);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QSignalSpy rejected(&w, &QDialog::rejected);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    g->view()->setFocus();
    QVERIFY(g->view()->hasFocus());
    QTest::keyClick(g->view(), Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
    // With an edit open, Enter ends the edit and stays in the grid.
    g->setActiveCell(2, 3);
    g->BeginCellEdit(false, true, true);
    QTest::keyClick(editorOf(*g), Qt::Key_Return);
    QCoreApplication::processEvents();
    // Still 1: the Enter that ended the edit was used up by it and did not press the default
    // button.
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!g->isEditing());
    QVERIFY(w.isVisible());
    // With no edit open, Escape goes on to the dialog, which rejects itself.
    QTest::keyClick(g->view(), Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
}

void TestSheetGrid::tabLeavesTheGrid()
{
    QDialog w;
    auto* lay = new QVBoxLayout(&w);
    auto* before = new QPushButton(QStringLiteral("前"), &w);
    auto* g = new SheetGrid(&w);
    auto* after = new QPushButton(QStringLiteral("后"), &w);
    lay->addWidget(before);
    lay->addWidget(g);
    lay->addWidget(after);
    fillList(*g, 2);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    g->view()->setFocus();
    const int row = g->ActiveRow(), col = g->ActiveCol();
    // A QTableView by default uses Tab to go from cell to cell. Here it must leave the grid and
    // keep the active cell where it was.
    QTest::keyClick(g->view(), Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    QCOMPARE(g->ActiveRow(), row);
    QCOMPARE(g->ActiveCol(), col);
    g->view()->setFocus();
    QTest::keyClick(g->view(), Qt::Key_Backtab);
    QVERIFY(before->hasFocus());
}

// An active cell put in the hidden key column moves with the arrow keys as
// from the first column shown, and the move is the user's (SelectionChanged).
void TestSheetGrid::keysMoveOutOfAHiddenColumn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    // The start is row 3, column 1, taken as if it were column 2. Down and up therefore end in
    // column 2, right goes on to column 3, and left stops at column 2 because nothing visible lies
    // beyond it.
    QTest::newRow("down") << int(Qt::Key_Down) << 4 << 2;
    QTest::newRow("up") << int(Qt::Key_Up) << 2 << 2;
    QTest::newRow("right") << int(Qt::Key_Right) << 3 << 3;
    QTest::newRow("left") << int(Qt::Key_Left) << 3 << 2;
}

void TestSheetGrid::keysMoveOutOfAHiddenColumn()
{
    QFETCH(int, key);
    QFETCH(int, row);
    QFETCH(int, col);
    QDialog w;
    auto* lay = new QVBoxLayout(&w);
    auto* g = new SheetGrid(&w);
    lay->addWidget(g);
    fillList(*g, 4);
    // The test makes sense just while the template hides column 1.
    QCOMPARE(g->ColumnWidth(1), 0);
    g->setActiveCell(3, 1);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    g->view()->setFocus();
    int moved = 0;
    // Connected after the active cell is set and the window shown, so that the key press alone is
    // counted.
    connect(g, &SheetGrid::SelectionChanged, &w, [&] { ++moved; });
    QTest::keyClick(g->view(), Qt::Key(key));
    QCOMPARE(g->ActiveRow(), row);
    QCOMPARE(g->ActiveCol(), col);
    // The view's current index has to follow the active cell, or the next key would start from the
    // wrong place.
    QCOMPARE(g->view()->currentIndex(), g->model()->index(row - 1, col - 1));
    QCOMPARE(moved, 1);
}

void TestSheetGrid::validateWhenFocusLeaves()
{
    QDialog w;
    auto* lay = new QVBoxLayout(&w);
    auto* g = new SheetGrid(&w);
    auto* other = new QPushButton(QStringLiteral("按钮"), &w);
    lay->addWidget(g);
    lay->addWidget(other);
    fillList(*g, 2);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    int validates = 0, ends = 0;
    // The windows end an open edit from Validate, and the handler does the same. FinishCellEdit
    // raises CellEditEnded in turn.
    connect(g, &SheetGrid::Validate, g, [&] {
        ++validates;
        g->FinishCellEdit();
    });
    connect(g, &SheetGrid::CellEditEnded, g, [&](QString&, bool&) { ++ends; });
    g->setActiveCell(3, 4);
    g->BeginCellEdit(false, true, true);
    editorOf(*g)->setText(QStringLiteral("8"));
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // Validate may come more than once as the focus moves, but the edit must end exactly once.
    QVERIFY(validates >= 1);
    QCOMPARE(ends, 1);
    QCOMPARE(g->CellNumber(3, 4), 8.0);
}

void TestSheetGrid::severalGridsAreIndependent()
{
    QWidget w;
    auto* lay = new QVBoxLayout(&w);
    auto* a = new SheetGrid(&w);
    auto* b = new SheetGrid(&w);
    auto* c = new SheetGrid(&w);
    lay->addWidget(a);
    lay->addWidget(b);
    lay->addWidget(c);
    fillList(*a, 3);
    fillList(*b, 1);
    QVERIFY(c->LoadTemplate(kTitled));
    QCOMPARE(a->RowCount(), 5);
    QCOMPARE(b->RowCount(), 3);
    QCOMPARE(c->RowCount(), 3);
    // Each grid keeps its own active row, and reloading one below must not touch the rows of
    // another.
    a->setActiveRow(2);
    b->setActiveRow(3);
    QCOMPARE(a->ActiveRow(), 2);
    QCOMPARE(b->ActiveRow(), 3);
    QCOMPARE(a->CellNumber(5, 4), 9.0);
    QCOMPARE(b->CellNumber(3, 4), 1.5);
    QVERIFY(b->LoadTemplate(kList));
    QCOMPARE(a->RowCount(), 5);
}

void TestSheetGrid::templateLayoutReachesTheView()
{
    SheetGrid g;
    QVERIFY(g.LoadTemplate(kList));
    g.setRowCount(3);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // A width of 0 in the grid has to arrive as a hidden column in the view, whose column 0 is the
    // grid's column 1.
    QCOMPARE(g.ColumnWidth(1), 0);  // the key column is hidden
    QVERIFY(g.view()->isColumnHidden(0));
    QVERIFY(g.ColumnWidth(2) > g.ColumnWidth(3));
    QVERIFY(g.view()->horizontalHeader()->isHidden());
    // The heading row is higher than the rows added after the load.
    QVERIFY(g.RowHeight(1) > g.RowHeight(2));
    QCOMPARE(g.view()->rowHeight(0), g.RowHeight(1));
}

// A grid that has had nothing written into it makes no table view: it paints
// what an empty view paints, pixel for pixel.
void TestSheetGrid::anEmptyGridPaintsAsAnEmptyView_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QSize>("size");
    QTest::newRow("enabled") << true << QSize(300, 120);
    QTest::newRow("disabled") << false << QSize(300, 120);
    QTest::newRow("narrow") << true << QSize(6, 40);
}

void TestSheetGrid::anEmptyGridPaintsAsAnEmptyView()
{
    QFETCH(bool, enabled);
    QFETCH(QSize, size);
    QWidget w;
    w.resize(400, 200);
    // The window's focus goes to its first widget that takes it, which
    // needs a view.
    auto* first = new QPushButton(QStringLiteral("前"), &w);
    first->setGeometry(320, 10, 60, 30);
    auto* g = new SheetGrid(&w);
    g->setGeometry(QRect(QPoint(10, 10), size));
    g->setEnabled(enabled);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Looked up with findChild, because calling view() would itself create the view.
    QVERIFY(!g->findChild<QTableView*>());
    // The picture is taken of the whole window while the grid still paints itself, and compared
    // with one taken after view() has put a real table in its place.
    const QImage empty = w.grab().toImage();
    QVERIFY(g->view());
    QTest::qWait(20);  // the view laid out and shown
    QVERIFY(g->view()->isVisible());
    // The view has to fill the grid completely; an offset or a margin would shift the picture.
    QCOMPARE(g->view()->geometry(), QRect(QPoint(0, 0), size));
    QCOMPARE(w.grab().toImage(), empty);
}

// The first column, row or template makes the view, on the screen at once,
// with the active cell where the sheet had put it.
void TestSheetGrid::theFirstContentMakesTheView_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("a cell") << 0;
    QTest::newRow("rows and columns") << 1;
    QTest::newRow("a template") << 2;
}

void TestSheetGrid::theFirstContentMakesTheView()
{
    QFETCH(int, how);
    QWidget w;
    w.resize(400, 200);
    auto* first = new QPushButton(QStringLiteral("前"), &w);
    first->setGeometry(320, 10, 60, 30);
    auto* g = new SheetGrid(&w);
    g->setGeometry(10, 10, 300, 150);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage empty = w.grab().toImage();
    // The cell does not exist yet. The view made later has to take over this position, which is
    // checked as index (1, 1).
    g->setActiveCell(2, 2);
    switch (how) {
    case 0: g->setCellText(2, 2, QStringLiteral("甲")); break;
    case 1: g->setColCount(3); g->setRowCount(3); break;
    // fillList moves the active row while it writes, so the active cell is set again.
    case 2: fillList(*g, 1); g->setActiveCell(2, 2); break;
    }
    // findChild does not create a view, so finding one proves that the content did.
    auto* v = g->findChild<QTableView*>();
    QVERIFY(v);
    QTRY_VERIFY(v->isVisible());
    QTRY_VERIFY(v->currentIndex().isValid());
    QCOMPARE(v->currentIndex(), v->model()->index(1, 1));
    QCOMPARE(v->geometry(), QRect(0, 0, 300, 150));
    // Rows and columns alone hold no text, so for that case no change in the picture is demanded.
    if (how != 1) {
        QVERIFY(w.grab().toImage() != empty);
    }
}

// Tab and Shift+Tab pass through an empty grid where it stands, into its
// view (made then) and on; a click on it does the same.
void TestSheetGrid::anEmptyGridKeepsItsPlaceInTheTabOrder()
{
    QDialog w;
    w.resize(400, 300);
    auto* before = new QPushButton(QStringLiteral("前"), &w);
    before->setGeometry(10, 10, 80, 30);
    auto* g = new SheetGrid(&w);
    g->setGeometry(10, 50, 300, 150);
    auto* after = new QPushButton(QStringLiteral("后"), &w);
    after->setGeometry(10, 210, 80, 30);
    auto* last = new SheetGrid(&w);
    last->setGeometry(100, 210, 200, 60);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(!g->findChild<QTableView*>());
    // True when the focus is on the table view within the grid, not on the grid itself or on some
    // other child.
    auto inside = [](SheetGrid* grid) {
        QWidget* f = QApplication::focusWidget();
        return f && f != grid && grid->isAncestorOf(f) && qobject_cast<QTableView*>(f);
    };
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(inside(g));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Tab);
    QVERIFY(inside(last));
    // From the last widget Tab goes round to the first, and Shift+Tab below takes the same ring
    // backwards.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Backtab);
    QVERIFY(inside(last));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab);
    QVERIFY(inside(g));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(before->hasFocus());
    // A click on a grid still empty.
    auto* third = new SheetGrid(&w);
    third->setGeometry(320, 50, 60, 60);
    // A child added to a window already on the screen stays hidden until it is shown itself.
    third->show();
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(30, 30));
    QVERIFY(inside(third));
}

// The sheet's cells look as the style paints a plain view's items: a table
// view over the same model, laid out alike and sharing its selection, paints
// the same pixels (headings bold and shaded, texts left, numbers right, a
// text wider than its cell, colours and fonts of cells, a chosen block).
void TestSheetGrid::cellsPaintAsTheStylePaintsAViewsItems_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("block");
    QTest::newRow("plain") << true << false;
    QTest::newRow("a block chosen") << true << true;
    QTest::newRow("disabled") << false << false;
}

void TestSheetGrid::cellsPaintAsTheStylePaintsAViewsItems()
{
    QFETCH(bool, enabled);
    QFETCH(bool, block);
    QWidget w;
    w.resize(700, 300);
    // Takes the window's focus, so that the grid's view has none: a focus mark there would be
    // missing from the plain view. This is verified before the pictures are compared.
    auto* button = new QPushButton(QStringLiteral("前"), &w);
    button->setGeometry(600, 250, 60, 30);
    auto* g = new SheetGrid(&w);
    g->setGeometry(0, 0, 600, 160);
    fillList(*g, 4);
    g->setCellText(3, 2, QStringLiteral("很长很长很长很长很长很长很长很长的药品名称"));
    // A text in a number column, so that both kinds of content occur side by side.
    g->setCellText(4, 3, QStringLiteral("居中"));
    g->SelectRange(2, 2, 2, 2);
    // Read after the range is selected, so the changed format is based on that cell and not on the
    // heading.
    SheetFormat red = g->ReadFormat();
    red.FontColor = QColor(255, 0, 0);
    red.FontItalic = true;
    g->ApplyFormat(red);
    g->SelectRange(5, 2, 5, 3);
    SheetFormat underlined = g->ReadFormat();
    underlined.FontUnderline = true;
    underlined.FontBold = true;
    g->ApplyFormat(underlined);
    if (block)
        g->SelectRange(3, 2, 4, 4);
    else
        g->setActiveCell(2, 1);  // in the hidden key column
    QTableView* v = g->view();
    auto* plain = new QTableView(&w);
    plain->setGeometry(g->geometry());
    plain->setModel(g->model());
    // Has to follow setModel, which installs a selection model of its own; sharing the grid's
    // shows the same chosen block in both views.
    plain->setSelectionModel(v->selectionModel());
    plain->setFocusPolicy(Qt::NoFocus);
    plain->setFont(v->font());
    plain->setShowGrid(v->showGrid());
    // These settings have to match the way the grid paints its cells: one line to a cell, and long
    // text cut without an ellipsis.
    plain->setWordWrap(false);
    plain->setTextElideMode(Qt::ElideNone);
    plain->horizontalHeader()->hide();
    plain->verticalHeader()->hide();
    // A header otherwise enforces the style's minimum size and would widen the narrow sections
    // copied below.
    plain->horizontalHeader()->setMinimumSectionSize(0);
    plain->verticalHeader()->setMinimumSectionSize(1);
    w.setEnabled(enabled);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);
    // The sizes are copied after the window is shown and has settled, when the grid's view has its
    // final layout.
    for (int c = 0; c < g->model()->columnCount(); ++c) {
        plain->setColumnHidden(c, v->isColumnHidden(c));
        plain->setColumnWidth(c, v->columnWidth(c));
    }
    for (int r = 0; r < g->model()->rowCount(); ++r)
        plain->setRowHeight(r, v->rowHeight(r));
    QTest::qWait(20);
    QVERIFY(!v->hasFocus());
    // The viewports are grabbed one by one, so it does not matter that the two views lie on top of
    // each other, and frames are left out.
    QCOMPARE(v->viewport()->grab().toImage(), plain->viewport()->grab().toImage());
}

// A left-aligned text runs on into the empty cells to its right, and the
// grid lines it crosses are hidden under it, as on a sheet of one wide
// cell; where it ends, or where the next cell is not empty, the lines stay.
void TestSheetGrid::aTextRunningOnHidesTheGridLinesItCrosses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("next");   // the cell right of it, B1
    QTest::addColumn<QList<bool>>("hidden");  // the lines A|B and B|C hidden
    const QString title = QStringLiteral("2025年12月31日内科收入明细表");
    QTest::newRow("across one line") << QStringLiteral("内科收入明细表") << QString() << QList<bool>{true, false};
    QTest::newRow("across two lines") << title << QString() << QList<bool>{true, true};
    // The text ends before the first line, so nothing may be hidden.
    QTest::newRow("within its cell") << QStringLiteral("甲") << QString() << QList<bool>{false, false};
    // The text is too long for its cell but must be cut at B1, which has content of its own, so
    // both lines stay.
    QTest::newRow("next cell not empty") << title << QStringLiteral("乙") << QList<bool>{false, false};
    // The shading fills the row's cells, and the lines under the text have to give way to it as
    // they do to a plain background.
    QTest::newRow("shaded") << title << QString() << QList<bool>{true, true};
}

void TestSheetGrid::aTextRunningOnHidesTheGridLinesItCrosses()
{
    QFETCH(QString, text);
    QFETCH(QString, next);
    QFETCH(QList<bool>, hidden);
    const int width = 60;
    QWidget w;
    w.resize(640, 200);
    // The sheet under test, and one whose first cell is as wide as the
    // three cells it runs on into.
    SheetGrid* cut = new SheetGrid(&w);
    SheetGrid* whole = new SheetGrid(&w);
    cut->setGeometry(0, 0, 300, 100);
    whole->setGeometry(320, 0, 300, 100);
    for (SheetGrid* g : {cut, whole}) {
        g->setColCount(4);
        g->setRowCount(2);
        g->setCellText(1, 1, text);
        // The neighbour's text goes into the first sheet alone. In the pattern B1 stays empty, and
        // its column has no width.
        g->setCellText(1, 2, g == cut ? next : QString());
        g->setCellText(2, 1, QStringLiteral("丙"));
        // The shading depends on the name of the table row, so renaming that row means changing
        // this comparison too.
        if (QByteArray(QTest::currentDataTag()) == "shaded") {
            g->setActiveCell(1, 1);
            g->FillSelection(1, QColor(255, 255, 192), Qt::black);  // as a totals row
        }
        // Moves the active cell out of the first row, so that no highlight falls on the pixels
        // compared.
        g->setActiveCell(2, 4);
    }
    for (int c = 1; c <= 4; ++c)
        cut->setColumnWidth(c, width);
    // Column 1 takes 180 pixels and columns 2 and 3 none, so column 4 starts at the same place in
    // both sheets.
    whole->setColumnWidth(1, 3 * width);
    whole->setColumnWidth(2, 0);
    whole->setColumnWidth(3, 0);
    whole->setColumnWidth(4, width);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(20);
    const QImage a = cut->view()->viewport()->grab().toImage();
    const QImage b = whole->view()->viewport()->grab().toImage();
    const int rowHeight = cut->view()->rowHeight(0);
    const int second = cut->view()->rowViewportPosition(1);
    for (int line = 0; line < 2; ++line) {
        // The view draws the line on the last pixel of a column, so the lines are at x = 59 and x
        // = 119.
        const int x = (line + 1) * width - 1;
        // The line's colour is taken from the middle of row 2 at the same x, where the short text
        // in column 1 does not reach, so no colour has to be written down here.
        const QColor gridColor = a.pixelColor(x, second + rowHeight / 2);  // the line beside 丙 stays
        // The line's pixels inside the first row, its lower grid line left out.
        bool same = true;
        bool isLine = true;
        for (int y = 0; y < rowHeight - 1; ++y) {
            // Two questions are answered for each pixel: does it match the sheet without a line
            // there, and does it have the line's colour. Which answer counts depends on the table.
            same = same && a.pixelColor(x, y) == b.pixelColor(x, y);
            isLine = isLine && a.pixelColor(x, y) == gridColor;
        }
        // A hidden line must match the pattern in each pixel, text and background alike; a line
        // that stays must be unbroken over the height of the row.
        if (hidden[line])
            QVERIFY2(same, qPrintable(QStringLiteral("the line %1 shows under the text").arg(line)));
        else
            QVERIFY2(isLine, qPrintable(QStringLiteral("the line %1 is not drawn").arg(line)));
    }
}

// QTEST_MAIN supplies main() with the application object that the widgets above need before they
// are created.
QTEST_MAIN(TestSheetGrid)
#include "test_sheetgrid.moc"
