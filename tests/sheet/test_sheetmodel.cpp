// The sheet model without widgets: cells, numbers, formulas and their
// recomputation, cheap appends, templates, and Qt's model contract.

#include "sheetmodel.h"
#include "sheettemplate.h"
#include "suite.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <charconv>

using his::Decimal;
using his::Money;
using his::SheetModel;

// Checks cell values, formulas, templates and the Decimal arithmetic against written-out results.
// Slots ending in _data fill a table of named rows; Qt Test then runs the slot of the same name
// without that ending once per row, and QFETCH picks the values by column name. Tests that need a
// sheet build their own SheetModel, so no sheet state passes from one to another and their order
// is free. Sheet calls such as number() count rows and columns from 1, while Qt's index() counts
// from 0, so sheet row 52 is index row 51.
class TestSheetModel : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void numbersFromCells_data();
    void numbersFromCells();
    void formulas_data();
    void formulas();
    void formulasRecompute();
    void formulaCycleAndErrors();
    void numberFormats_data();
    void numberFormats();
    void typedText();
    void appendsArePublishedInOneSignal();
    void lowerRowCountDiscardsRows();
    void modelTester();
    void columnNames();
    void templateParses();
    void templateRejectsNonsense();
    void templateDiscardsEarlierRows();
    void templateTellsItsColumnsOnce();
    void decimalReading_data();
    void decimalReading();
    void decimalArithmetic_data();
    void decimalArithmetic();
    void decimalConversions();
    void exactFormulas_data();
    void exactFormulas();
    void doubleReadsBack();
};

void TestSheetModel::numbersFromCells_data()
{
    // The values streamed into each row below must follow the order and the exact types of these
    // columns, and the QFETCH lines must name the same types.
    QTest::addColumn<int>("kind");  // 0 text, 1 number, 2 nothing
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("isNumber");
    QTest::newRow("number") << 1 << "" << 12.5 << true;
    QTest::newRow("text") << 0 << "共5张处方" << 0.0 << false;
    // Blanks around a number are tolerated in a cell, although Decimal::parse by itself refuses "
    // 1".
    QTest::newRow("numeric text") << 0 << " 33.5 " << 33.5 << true;
    QTest::newRow("signed text") << 0 << "-2" << -2.0 << true;
    // Text that is not a plain decimal counts as 0 and is reported as no number, so an exponent or
    // a thousands comma turns the whole cell into text.
    QTest::newRow("exponent is text") << 0 << "1e3" << 0.0 << false;
    QTest::newRow("thousands is text") << 0 << "1,000" << 0.0 << false;
    QTest::newRow("empty") << 2 << "" << 0.0 << false;
}

void TestSheetModel::numbersFromCells()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(bool, isNumber);
    SheetModel m;
    // The sheet is never sized first: a write at row 2, column 3 has to make its own room. Kind 2
    // writes nothing, so the same reads then meet a cell that was never set.
    if (kind == 0) m.setText(2, 3, text);
    if (kind == 1) m.setNumber(2, 3, number);
    QCOMPARE(m.number(2, 3), number);
    QCOMPARE(m.isNumber(2, 3), isNumber);
    QCOMPARE(m.number(9, 9), 0.0);  // beyond the sheet
}

void TestSheetModel::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("value");
    // A1..B3 hold 1 2 / 3 4 / 5 "x"
    QTest::newRow("sum block") << "SUM(A1:B2)" << 10.0;
    // 2 + 4, with the "x" in B3 adding nothing and raising no error.
    QTest::newRow("sum column with text") << "SUM(B1:B3)" << 6.0;
    // The corners of a range may come in either order: 5 + 3 + 1.
    QTest::newRow("sum reversed range") << "SUM(A3:A1)" << 9.0;
    QTest::newRow("product of cells") << "PRODUCT(A2,B2)" << 12.0;
    QTest::newRow("product of range") << "PRODUCT(A1:A3)" << 15.0;
    QTest::newRow("multiply") << "B2*A2" << 12.0;
    QTest::newRow("subtract") << "A3-B2" << 1.0;
    QTest::newRow("sum halved") << "SUM(A1:A3)/2" << 4.5;
    QTest::newRow("precedence") << "A1+B1*A2" << 7.0;
    QTest::newRow("parentheses") << "(A1+B1)*A2" << 9.0;
    // The minus binds to A1 alone: -1 + 3 is 2, where negating the whole sum would give -4.
    QTest::newRow("unary minus") << "-A1+3" << 2.0;
    QTest::newRow("lower case and blanks") << " sum( a1 : a2 ) " << 4.0;
    QTest::newRow("absolute refs") << "$A$1+$B1" << 3.0;
    // Within a formula a zero divisor yields 0 and no error, since formulas() also demands that
    // formulaError() be false. Plain Decimal division by zero gives #ERR instead.
    QTest::newRow("division by zero") << "A1/(A1-A1)" << 0.0;
    QTest::newRow("text counts 0") << "B3+1" << 1.0;
    // Column F lies outside the filled cells, and a range without any numbers sums to 0.
    QTest::newRow("sum of nothing") << "SUM(F1:F9)" << 0.0;
    QTest::newRow("beyond the rows") << "SUM(A1:A100)" << 9.0;
    // PRODUCT(B1:B2) is 2 * 4 = 8, so the sum is 1 + 3 + 8 = 12, and doubled 24. A range and a
    // nested call can stand side by side as arguments.
    QTest::newRow("nested") << "SUM(A1:A2,PRODUCT(B1:B2))*2" << 24.0;
    QTest::newRow("constant") << "0.5*4" << 2.0;
}

void TestSheetModel::formulas()
{
    QFETCH(QString, formula);
    QFETCH(double, value);
    SheetModel m;
    m.setNumber(1, 1, 1);
    m.setNumber(1, 2, 2);
    m.setNumber(2, 1, 3);
    m.setNumber(2, 2, 4);
    m.setNumber(3, 1, 5);
    m.setText(3, 2, QStringLiteral("x"));
    // D4 lies outside every range used in the table, even A1:A100 and F1:F9, so no row can make
    // the formula refer to itself.
    m.setFormula(4, 4, formula);
    QCOMPARE(m.number(4, 4), value);
    QVERIFY(!m.formulaError(4, 4));
    // Only the outer blanks are dropped from the stored formula; its case and inner blanks stay as
    // they were given.
    QCOMPARE(m.formula(4, 4), formula.trimmed());
    QCOMPARE(m.kind(4, 4), SheetModel::Kind::Formula);
}

void TestSheetModel::formulasRecompute()
{
    SheetModel m;
    m.setRows(4);
    m.setCols(5);
    m.setNumber(2, 5, 10);
    m.setNumber(3, 5, 2.5);
    // No call asks for a recomputation anywhere in this test: reading a formula cell after a write
    // to one of its inputs must already give the new value.
    m.setFormula(4, 5, QStringLiteral("SUM(E2:E3)"));
    QCOMPARE(m.text(4, 5), QStringLiteral("12.5"));
    m.setNumber(3, 5, 5);
    QCOMPARE(m.number(4, 5), 15.0);
    // A number replaced by text counts as 0 from then on, which leaves 0 + 5.
    m.setText(2, 5, QStringLiteral("abc"));
    QCOMPARE(m.number(4, 5), 5.0);
    // A formula over formulas (the subtotals inside a halved grand total).
    m.setRows(8);
    m.setNumber(5, 5, 1);
    m.setFormula(6, 5, QStringLiteral("SUM(E5:E5)"));
    m.setFormula(7, 5, QStringLiteral("SUM(E2:E6)/2"));
    QCOMPARE(m.number(7, 5), 6.0);  // (5 + 5 + 1 + 1) / 2
    // E5 reaches E7 twice, directly and through the subtotal in E6, and both paths must be
    // refreshed: (0 + 5 + 5 + 3 + 3) / 2 = 8. A stale E6 would give 7.
    m.setNumber(5, 5, 3);
    QCOMPARE(m.number(7, 5), 8.0);
    // Row formulas like the stock statistics: PRODUCT per row, SUM over them.
    m.setNumber(2, 1, 2);
    m.setNumber(2, 2, 3);
    m.setFormula(2, 3, QStringLiteral("PRODUCT(A2,B2)"));
    m.setFormula(3, 3, QStringLiteral("A2*B2+1"));
    // C2 is 2 * 3 = 6 and C3 is 2 * 3 + 1 = 7, together 13. Once B2 becomes 4 they are 8 and 9,
    // together 17. The sum stops at C7 so that C8 does not include itself.
    m.setFormula(8, 3, QStringLiteral("SUM(C2:C7)"));
    QCOMPARE(m.number(8, 3), 13.0);
    m.setNumber(2, 2, 4);
    QCOMPARE(m.number(8, 3), 17.0);
    QCOMPARE(m.text(8, 3), QStringLiteral("17"));
}

void TestSheetModel::formulaCycleAndErrors()
{
    SheetModel m;
    // A cell that refers to itself is the shortest cycle. It must end in an error state, with 0 as
    // its number and #ERR as its text, not in endless recursion.
    m.setFormula(1, 1, QStringLiteral("A1+1"));
    QVERIFY(m.formulaError(1, 1));
    QCOMPARE(m.number(1, 1), 0.0);
    QCOMPARE(m.text(1, 1), QStringLiteral("#ERR"));
    // The closing parenthesis is left out on purpose; the next formula is well formed but names an
    // unknown function.
    m.setFormula(2, 1, QStringLiteral("SUM(A1:A1"));
    QVERIFY(m.formulaError(2, 1));
    m.setFormula(3, 1, QStringLiteral("FOO(A1)"));
    QVERIFY(m.formulaError(3, 1));
    // Two formulas that refer to each other.
    m.setFormula(1, 2, QStringLiteral("B2"));
    // The cycle closes only with this second formula: when B1 was set, B2 was still empty.
    m.setFormula(2, 2, QStringLiteral("B1*2"));
    QVERIFY(m.formulaError(2, 2));
    // Replaced by a good one, the error goes.
    m.setFormula(1, 1, QStringLiteral("2+2"));
    QCOMPARE(m.number(1, 1), 4.0);
    QVERIFY(!m.formulaError(1, 1));
}

void TestSheetModel::numberFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("general int") << 33.0 << "general" << "33";
    QTest::newRow("general fraction") << 33.5 << "" << "33.5";
    QTest::newRow("general money") << 0.1234 << "general" << "0.1234";
    // As a double this sum is 0.30000000000000004; the general format must not show that tail.
    QTest::newRow("general sum error") << 0.1 + 0.2 << "general" << "0.3";
    // The sign of a negative zero is dropped, so a total that cancels out is not shown as "-0".
    QTest::newRow("general negative zero") << -0.0 << "general" << "0";
    QTest::newRow("fixed 2") << 3.0 << "0.00" << "3.00";
    QTest::newRow("fixed 0") << 2.4 << "0" << "2";
    QTest::newRow("fixed 0 up") << 3.5 << "0" << "4";
    QTest::newRow("thousands") << 1234567.5 << "#,##0.00" << "1,234,567.50";
    QTest::newRow("negative fixed") << -1.005 << "0.0" << "-1.0";
}

void TestSheetModel::numberFormats()
{
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, shown);
    SheetModel m;
    // displayOf() takes the value and the format as arguments, so an empty model is enough and no
    // cell is involved.
    QCOMPARE(m.displayOf(value, format), shown);
}

void TestSheetModel::typedText()
{
    SheetModel m;
    m.setTyped(1, 1, QStringLiteral("12.5"));
    QCOMPARE(m.kind(1, 1), SheetModel::Kind::Number);
    // In typed text a leading "=" marks a formula, whereas setFormula() is given the formula
    // without it.
    m.setTyped(1, 2, QStringLiteral("=A1*2"));
    QCOMPARE(m.number(1, 2), 25.0);
    m.setTyped(1, 3, QStringLiteral("十二"));
    QCOMPARE(m.kind(1, 3), SheetModel::Kind::Text);
    // Typing nothing empties a cell that held text: its kind goes back to Empty and does not stay
    // Text with no characters.
    m.setTyped(1, 3, QString());
    QCOMPARE(m.kind(1, 3), SheetModel::Kind::Empty);
}

void TestSheetModel::appendsArePublishedInOneSignal()
{
    SheetModel m;
    m.setCols(8);
    // A spy records only what is emitted while it exists, so both are set up before the first row
    // is added.
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    for (int r = 1; r <= 1000; ++r) {
        m.setRows(r);
        for (int c = 1; c <= 8; ++c)
            m.setNumber(r, c, r * 10 + c);
    }
    // rows() counts what has been written, rowCount() what views have been told. Between the two
    // the cells can already be read through the sheet's own calls, as the next checks show.
    QCOMPARE(m.rows(), 1000);
    QCOMPARE(m.rowCount(), 0);  // not yet told to views
    QCOMPARE(m.number(1000, 8), 10008.0);
    // The pending rows are published from the event loop, so the test has to let it run once.
    QCoreApplication::processEvents();
    QCOMPARE(m.rowCount(), 1000);
    QCOMPARE(inserted.count(), 1);
    // The 8000 writes all went to rows no view knew of yet. Views read those cells when the rows
    // arrive, so a dataChanged for them would be wasted.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m.data(m.index(999, 7)).toString(), QStringLiteral("10008"));
    // A write to a published row is told at once.
    m.setText(1, 1, QStringLiteral("a"));
    // The spy has counted the signal without another turn of the event loop, unlike the appended
    // rows above.
    QCOMPARE(changed.count(), 1);
}

void TestSheetModel::lowerRowCountDiscardsRows()
{
    SheetModel m;
    m.setRows(5);
    m.setNumber(5, 2, 7);
    // publish() tells the views at once, without waiting for the event loop, so the shrinking
    // below starts from rows they already know.
    m.publish();
    m.setRows(2);
    QCOMPARE(m.rowCount(), 2);
    // Growing again must bring back empty rows. If the cut had only lowered a count, the 7 written
    // to row 5 would reappear here.
    m.setRows(5);
    QCOMPARE(m.number(5, 2), 0.0);
    QCOMPARE(m.kind(5, 2), SheetModel::Kind::Empty);
}

void TestSheetModel::modelTester()
{
    SheetModel m;
    // The tester listens to the model's signals and checks the model at each of them, reporting a
    // breach as a test failure. It has to be attached before the changes below, and the model is
    // declared first so that it outlives the tester.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setCols(4);
    for (int r = 1; r <= 50; ++r) {
        m.setRows(r + 1);
        m.setNumber(r + 1, 1, r);
        m.setText(r + 1, 2, QStringLiteral("名称%1").arg(r));
        // Running the loop at every tenth row makes the tester see five separate insertions, not
        // one.
        if (r % 10 == 0) QCoreApplication::processEvents();
    }
    // Row 52 does not exist yet; writing the formula adds it. Rows 2 to 51 hold 1 to 50, whose sum
    // is 50 * 51 / 2 = 1275.
    m.setFormula(52, 1, QStringLiteral("SUM(A2:A51)"));
    QCoreApplication::processEvents();
    QCOMPARE(m.rowCount(), 52);
    QCOMPARE(m.number(52, 1), 1275.0);
    his::SheetStyle s;
    // The set mask names the fields of the style that are given, here the background and bold
    // filled in below.
    s.set = his::SheetStyle::Bg | his::SheetStyle::Bold;
    s.bg = qRgb(255, 255, 192);
    s.bold = true;
    m.applyRowStyle(52, s);
    QCOMPARE(m.data(m.index(51, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 192));
    QVERIFY(m.data(m.index(51, 0), Qt::FontRole).value<QFont>().bold());
    // With the tester still attached, the model loses rows, gains columns, loses columns and is
    // cleared, so each kind of structural change is checked for consistent signals.
    m.setRows(10);
    m.setCols(6);
    m.setCols(3);
    m.clear();
    QCOMPARE(m.rowCount(), 0);
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable));
}

void TestSheetModel::columnNames()
{
    QCOMPARE(SheetModel::columnName(1), QStringLiteral("A"));
    QCOMPARE(SheetModel::columnName(26), QStringLiteral("Z"));
    QCOMPARE(SheetModel::columnName(27), QStringLiteral("AA"));
    // Letters count as digits from 1 to 26 with no zero: AB is 1 * 26 + 2 = 28. Lower case is
    // accepted, and a name that is no column gives 0, which cannot be mistaken for one because
    // columns start at 1.
    QCOMPARE(SheetModel::columnNumber(QStringLiteral("AB")), 28);
    QCOMPARE(SheetModel::columnNumber(QStringLiteral("k")), 11);
    QCOMPARE(SheetModel::columnNumber(QStringLiteral("1")), 0);
}

void TestSheetModel::templateParses()
{
    SheetModel m;
    QString why;
    // SHEET_TEMPLATES must be a string literal, because it is joined to the file name at compile
    // time.
    QVERIFY2(his::readSheetTemplate(m, QStringLiteral(SHEET_TEMPLATES "/多行标题.vts"), &why), qPrintable(why));
    QCOMPARE(m.rows(), 3);
    QCOMPARE(m.cols(), 5);
    QCOMPARE(m.headingRows, 3);
    QCOMPARE(m.printTitle, QStringLiteral("测试打印"));
    QCOMPARE(m.text(1, 1), QStringLiteral("测试医院 门诊处方"));
    QCOMPARE(m.text(3, 5), QStringLiteral("金额"));
    // A span is given as columns by rows and belongs to its top left cell. A cell covered by it,
    // such as row 1, column 3, answers 0 by 0.
    QCOMPARE(m.spanAt(1, 1), QSize(5, 1));
    QCOMPARE(m.spanAt(1, 3), QSize(0, 0));
    QCOMPARE(m.spanAt(2, 2), QSize(2, 1));
    QCOMPARE(m.columnWidthTwips(2), 2600);
    QCOMPARE(m.rowHeightTwips(1), 600);
    QVERIFY(m.cellStyle(3, 2).bold);
    // Row 5 lies below the three rows of the template and has a number format all the same, so
    // data rows filled in later are shown with it: 2 appears as 2.00.
    QCOMPARE(m.cellStyle(5, 5).numberFormat, QStringLiteral("0.00"));
    m.setNumber(5, 5, 2);
    QCOMPARE(m.text(5, 5), QStringLiteral("2.00"));

    // Parsing into the same model replaces the earlier template. The sheet line gives only columns
    // here, so the two rows come from the cells named. In the template text a quote inside a
    // string is written with a backslash, which C++ needs escaped once more.
    QVERIFY(his::parseSheetTemplate(m, QStringLiteral(
        "sheet cols=3\ncell B2 number=4.5\ncell C2 formula=\"B2*2\"\ncell A2 text=\"a \\\"q\\\"\"\n"), &why));
    QCOMPARE(m.rows(), 2);
    QCOMPARE(m.number(2, 3), 9.0);
    QCOMPARE(m.text(2, 1), QStringLiteral("a \"q\""));
}

void TestSheetModel::templateRejectsNonsense()
{
    SheetModel m;
    QString why;
    QVERIFY(!his::parseSheetTemplate(m, QStringLiteral("sheet rows=1\nbogus A1\n"), &why));
    // The message names the offending line, counted from 1.
    QVERIFY(why.contains(QStringLiteral("第 2 行")));
    // The first line was valid and asked for one row; a failed parse must not leave that row
    // behind.
    QCOMPARE(m.rows(), 0);
    QVERIFY(!his::parseSheetTemplate(m, QStringLiteral("col A width=x\n"), &why));
    QVERIFY(!his::parseSheetTemplate(m, QStringLiteral("cell A1 \"open\n"), &why));
    QVERIFY(!his::readSheetTemplate(m, QStringLiteral("/nonexistent/x.vts"), &why));
}

void TestSheetModel::templateDiscardsEarlierRows()
{
    SheetModel m;
    QVERIFY(his::readSheetTemplate(m, QStringLiteral(SHEET_TEMPLATES "/通用列表.vts")));
    m.setRows(10);
    m.setNumber(10, 2, 5);
    // Writing to row 11 goes one past the ten rows set above, so the reload has both a set row and
    // a row added by a write to discard.
    m.setFormula(11, 3, QStringLiteral("SUM(C2:C10)"));
    QVERIFY(his::readSheetTemplate(m, QStringLiteral(SHEET_TEMPLATES "/通用列表.vts")));
    QCOMPARE(m.rows(), 1);
    QCOMPARE(m.number(10, 2), 0.0);
    // A cell without a formula returns an empty string; Qt compares a null and an empty QString as
    // equal.
    QCOMPARE(m.formula(11, 3), QString());
    QCOMPARE(m.text(1, 2), QStringLiteral("名称"));
}

// A template that gives its columns tells the views of them in one go,
// not of each as its width or first cell comes (each would lay the views
// out again); what it ends with is the same.
void TestSheetModel::templateTellsItsColumnsOnce()
{
    SheetModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy columns(&m, &QAbstractItemModel::columnsInserted);
    QSignalSpy rows(&m, &QAbstractItemModel::rowsInserted);
    QVERIFY(his::readSheetTemplate(m, QStringLiteral(SHEET_TEMPLATES "/多行标题.vts")));
    QCOMPARE(columns.count(), 1);
    // The signal's arguments are parent, first and last, so positions 1 and 2 say that columns 0
    // to 4 arrived together.
    QCOMPARE(columns.at(0).at(1).toInt(), 0);
    QCOMPARE(columns.at(0).at(2).toInt(), 4);
    QCOMPARE(rows.count(), 1);
    QCOMPARE(m.columnCount(), 5);
    // Already 3 without running the event loop: reading a template publishes its rows itself.
    QCOMPARE(m.rowCount(), 3);
    // Columns named beyond those given still come, after them.
    columns.clear();
    QString why;
    // The sheet line gives three columns, yet the cell names E, the fifth. The given count is a
    // start and not a limit, so five columns result.
    QVERIFY2(his::parseSheetTemplate(m, QStringLiteral("sheet cols=3\ncol A:B width=900\ncell E2 \"x\"\n"), &why),
             qPrintable(why));
    QCOMPARE(columns.count(), 2);
    QCOMPARE(m.columnCount(), 5);
    QCOMPARE(m.rows(), 2);
    QCOMPARE(m.text(2, 5), QStringLiteral("x"));
    QCOMPARE(m.columnWidthTwips(2), 900);
}

void TestSheetModel::decimalReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exponent");
    QTest::addColumn<QString>("shown");  // empty: not a number
    QTest::newRow("whole") << "12" << false << "12";
    QTest::newRow("money") << "-0.0001" << false << "-0.0001";
    QTest::newRow("plus sign") << "+33.50" << false << "33.5";
    QTest::newRow("point first") << ".5" << false << "0.5";
    QTest::newRow("point last") << "5." << false << "5";
    QTest::newRow("leading zeros") << "000.010" << false << "0.01";
    QTest::newRow("ten decimals") << "0.0000000001" << false << "0.0000000001";
    // Ten decimals are kept. Counted in units of the last one, this is 0.5 and goes to the even 0;
    // the next row is 0.51 and goes to 1, and the one after is 1.5 and goes to the even 2.
    QTest::newRow("eleventh decimal, half to even") << "0.00000000005" << false << "0";
    QTest::newRow("eleventh decimal, above half") << "0.000000000051" << false << "0.0000000001";
    QTest::newRow("odd tenth, half up") << "0.00000000015" << false << "0.0000000002";
    QTest::newRow("the largest") << "1000000000000000000" << false << "1000000000000000000";
    // The limit is 10^18 itself, which is still accepted; one unit of the last decimal more is
    // refused.
    QTest::newRow("beyond the largest") << "1000000000000000000.0000000001" << false << "";
    QTest::newRow("exponent") << "1.5e3" << true << "1500";
    QTest::newRow("negative exponent") << "25E-4" << true << "0.0025";
    QTest::newRow("exponent not asked") << "1e3" << false << "";
    QTest::newRow("exponent cut short") << "1e" << true << "";
    QTest::newRow("exponent too large") << "1e19" << true << "";
    // An exponent this large is harmless on a zero, so the range has to be judged by the value and
    // not by the exponent alone.
    QTest::newRow("zero with a huge exponent") << "0e999999" << true << "0";
    QTest::newRow("two points") << "1.2.3" << false << "";
    QTest::newRow("sign alone") << "-" << false << "";
    QTest::newRow("point alone") << "." << false << "";
    QTest::newRow("blank") << " 1" << false << "";
    QTest::newRow("thousands") << "1,000" << false << "";
}

void TestSheetModel::decimalReading()
{
    QFETCH(QString, text);
    QFETCH(bool, exponent);
    QFETCH(QString, shown);
    const auto d = Decimal::parse(text, exponent);
    // An empty expectation means the text must be refused, and only an accepted text has a value
    // to compare.
    QCOMPARE(d.has_value(), !shown.isEmpty());
    if (d) QCOMPARE(d->toString(), shown);
}

void TestSheetModel::decimalArithmetic_data()
{
    QTest::addColumn<QString>("a");
    // The operator r stands for rounding; b then holds the number of decimals, where a negative
    // one rounds to tens, hundreds and so on.
    QTest::addColumn<QChar>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("result");
    QTest::newRow("sum") << "0.1" << QChar(u'+') << "0.2" << "0.3";
    QTest::newRow("difference") << "0.35" << QChar(u'-') << "1" << "-0.65";
    QTest::newRow("money times quantity") << "12.3456" << QChar(u'*') << "7" << "86.4192";
    QTest::newRow("money times money") << "0.0001" << QChar(u'*') << "0.0001" << "0.00000001";
    // The exact product is 0.00000000005, half a unit of the last decimal. Arithmetic rounds
    // halves away from zero, giving 1 unit, while parse() takes the same number to the even 0.
    QTest::newRow("product rounded") << "0.00001" << QChar(u'*') << "0.000005" << "0.0000000001";
    QTest::newRow("negative product") << "-2.5" << QChar(u'*') << "4" << "-10";
    QTest::newRow("large product") << "999999999" << QChar(u'*') << "999999999" << "999999998000000001";
    // 10^9 * (10^9 + 1) is 10^18 + 10^9, beyond the largest value, so the result is the error
    // value and not a wrapped number.
    QTest::newRow("product beyond") << "1000000000" << QChar(u'*') << "1000000001" << "#ERR";
    QTest::newRow("sum beyond") << "1000000000000000000" << QChar(u'+') << "0.0000000001" << "#ERR";
    QTest::newRow("third") << "1" << QChar(u'/') << "3" << "0.3333333333";
    QTest::newRow("two thirds rounded") << "-2" << QChar(u'/') << "3" << "-0.6666666667";
    QTest::newRow("unit price") << "255812.01" << QChar(u'/') << "1000" << "255.81201";
    QTest::newRow("tiny divisor") << "1" << QChar(u'/') << "0.0000000001" << "10000000000";
    // 10^11 / 10^-7 is exactly 10^18, the largest value allowed; the next row divides by a tenth
    // of that and goes beyond.
    QTest::newRow("quotient at the top") << "100000000000" << QChar(u'/') << "0.0000001" << "1000000000000000000";
    QTest::newRow("quotient beyond") << "100000000000" << QChar(u'/') << "0.00000001" << "#ERR";
    QTest::newRow("by zero") << "1" << QChar(u'/') << "0" << "#ERR";
    QTest::newRow("round half away") << "2.5" << QChar(u'r') << "0" << "3";
    QTest::newRow("round negative half away") << "-0.125" << QChar(u'r') << "2" << "-0.13";
    // 12.5 hundreds become 13; rounding halves to even would give 1200.
    QTest::newRow("round to hundreds") << "1250" << QChar(u'r') << "-2" << "1300";
    QTest::newRow("round far left") << "999999999999999999" << QChar(u'r') << "-40" << "0";
    // 0.96 of 10^18 rounds up to 10^18, just within the range.
    QTest::newRow("round to the top") << "960000000000000000" << QChar(u'r') << "-18" << "1000000000000000000";
    // Asking for more decimals than the ten kept changes nothing.
    QTest::newRow("round far right") << "0.1234567891" << QChar(u'r') << "300" << "0.1234567891";
}

void TestSheetModel::decimalArithmetic()
{
    QFETCH(QString, a);
    QFETCH(QChar, op);
    QFETCH(QString, b);
    QFETCH(QString, result);
    // Both texts are dereferenced unchecked, so each row must hold numbers that parse() accepts,
    // including the count of decimals used for rounding.
    const Decimal x = *Decimal::parse(a), y = *Decimal::parse(b);
    Decimal r;
    switch (op.unicode()) {
    case u'+': r = x + y; break;
    case u'-': r = x - y; break;
    case u'*': r = x * y; break;
    case u'/': r = x / y; break;
    default: r = x.rounded(b.toInt()); break;
    }
    QCOMPARE(r.toString(), result);
    // The error passes on.
    QVERIFY(!(r + Decimal::invalid()).isValid() && !(Decimal::invalid() * x).isValid());
}

void TestSheetModel::decimalConversions()
{
    // A double is taken as the shortest decimal that reads back as it.
    QCOMPARE(Decimal::fromDouble(0.1).toString(), QStringLiteral("0.1"));
    QCOMPARE(Decimal::fromDouble(0.1 + 0.2).toString(), QStringLiteral("0.3"));
    QCOMPARE(Decimal::fromDouble(1234567.89).toString(), QStringLiteral("1234567.89"));
    // The shortest text of this double has sixteen decimals and is cut to ten by rounding.
    QCOMPARE(Decimal::fromDouble(1.0 / 3).toString(), QStringLiteral("0.3333333333"));
    QCOMPARE(Decimal::fromDouble(-0.0).toString(), QStringLiteral("0"));
    QCOMPARE(Decimal::fromDouble(1e-12).toString(), QStringLiteral("0"));
    QVERIFY(!Decimal::fromDouble(1e300).isValid());
    QVERIFY(!Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).isValid());
    QVERIFY(!Decimal::fromDouble(-std::numeric_limits<double>::infinity()).isValid());
    // Whole numbers read as their shortest decimal text does.
    for (double whole : {0.0, 1.0, -1.0, 7.0, 1234567.0, -98765432.0, 1e15, 4503599627370497.0, 9007199254740991.0,
                         -9007199254740991.0, 9007199254740992.0, 18014398509481988.0, 1e18, 9.99e17, -1e18, 1e19}) {
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, whole);
        // to_chars() writes no terminating zero, so the length comes from the returned pointer. It
        // may choose the exponent form, 1e+15 for example, hence the true.
        const auto viaText = Decimal::parse(QString::fromLatin1(buf, int(res.ptr - buf)), true);
        const Decimal d = Decimal::fromDouble(whole);
        QCOMPARE(d.isValid(), viaText.has_value() && viaText->isValid());
        if (d.isValid())
            QCOMPARE(d.toString(), viaText->toString());
    }
    QCOMPARE(Decimal::fromDouble(2003.0).toString(), QStringLiteral("2003"));
    QCOMPARE(Decimal::fromDouble(9007199254740991.0).toString(), QStringLiteral("9007199254740991"));
    // And back.
    QCOMPARE(Decimal::parse(u"0.1")->toDouble(), 0.1);
    QCOMPARE(Decimal::parse(u"255812.01")->toDouble(), 255812.01);
    QCOMPARE(Decimal::fromInt(-7).toDouble(), -7.0);
    // Money both ways: exact one way, halves to even the other.
    QCOMPARE(Decimal::fromMoney(Money::fromRaw(-1)).toString(), QStringLiteral("-0.0001"));
    // Money counts in steps of 0.0001, as the raw -1 above shows, so its largest amount,
    // 922337203685477.5807, fits within ten decimals and comes back unchanged.
    QCOMPARE(Decimal::fromMoney(Money::fromRaw(INT64_MAX)).toMoney(), Money::fromRaw(INT64_MAX));
    // Half a step goes to the even 0, while the 1.5 steps of the next line go to the even 2.
    QCOMPARE(Decimal::parse(u"0.00005")->toMoney(), Money::fromRaw(0));
    QCOMPARE(Decimal::parse(u"0.00015")->toMoney(), Money::fromRaw(2));
    QCOMPARE(Decimal::parse(u"-0.000151")->toMoney(), Money::fromRaw(-2));
    // 10^15 is more than Money can hold, so the conversion stops at its largest amount and does
    // not overflow.
    QCOMPARE(Decimal::parse(u"1000000000000000")->toMoney(), Money::fromRaw(INT64_MAX));
    QCOMPARE(Decimal::invalid().toMoney(), Money());
    // Fixed decimals and thousands, halves away from zero.
    QCOMPARE(Decimal::parse(u"2.5")->toString(0), QStringLiteral("3"));
    // The value rounds to zero, and the sign goes with it.
    QCOMPARE(Decimal::parse(u"-0.004")->toString(2), QStringLiteral("0.00"));
    QCOMPARE(Decimal::parse(u"-1234567.125")->toString(2, true), QStringLiteral("-1,234,567.13"));
    // Rounding carries into a new digit before the thousands are grouped; grouping first would
    // miss the comma.
    QCOMPARE(Decimal::parse(u"999.995")->toString(2, true), QStringLiteral("1,000.00"));
    QCOMPARE(Decimal::invalid().toString(), QStringLiteral("#ERR"));
}

// Money in cells and formulas: sums, products and quotients exact to the
// last decimal, shown with the fewest decimals needed.
void TestSheetModel::exactFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");
    // A1:A4 hold 0.1 0.2 -0.3 255812.01; B1 holds "0.35" as a text
    QTest::newRow("sum to zero") << "SUM(A1:A3)" << "0";
    QTest::newRow("sum of money") << "SUM(A1:A4)+B1" << "255812.36";
    QTest::newRow("product") << "PRODUCT(A4,3)" << "767436.03";
    QTest::newRow("quantity times price") << "A4*0.0001" << "25.581201";
    QTest::newRow("halved total") << "SUM(A1:A4)/2" << "127906.005";
    QTest::newRow("average") << "AVERAGE(A1:A3)" << "0";
    // -0.3 + 0.2: MAX stops at A3 and so does not see the large amount in A4.
    QTest::newRow("min and max") << "MIN(A1:A4)+MAX(A1:A3)" << "-0.1";
    QTest::newRow("round") << "ROUND(A4/3,2)" << "85270.67";
    QTest::newRow("abs") << "ABS(A3)*10" << "3";
    // Four numbers in column A and the numeric text in B1; the empty cells of the range are not
    // counted.
    QTest::newRow("count") << "COUNT(A1:B9)" << "5";
}

void TestSheetModel::exactFormulas()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    SheetModel m;
    m.setNumber(1, 1, 0.1);
    // One cell is set as a Decimal and the others as doubles, so the sums mix both ways of
    // writing.
    m.setDecimal(2, 1, *Decimal::parse(u"0.2"));
    m.setNumber(3, 1, -0.3);
    m.setNumber(4, 1, 255812.01);
    m.setText(1, 2, QStringLiteral("0.35"));
    m.setFormula(9, 9, formula);
    QCOMPARE(m.text(9, 9), shown);
    QCOMPARE(m.decimal(9, 9), *Decimal::parse(shown));
}

// A double written is read back as it was (a share like 1/3), while the
// sheet shows and sums its ten-decimal value.
void TestSheetModel::doubleReadsBack()
{
    SheetModel m;
    m.setNumber(1, 1, 1.0 / 3.0);
    m.setNumber(2, 1, 0.1);
    m.setFormula(3, 1, QStringLiteral("SUM(A1:A2)*3"));
    // QCOMPARE allows doubles to differ by about one part in 10^12. The ten-decimal value is off
    // by one part in 10^10, so this check would still fail if the cell returned that one.
    QCOMPARE(m.number(1, 1), 1.0 / 3.0);
    QCOMPARE(m.text(1, 1), QStringLiteral("0.3333333333"));
    QCOMPARE(m.decimal(1, 1), *Decimal::parse(u"0.3333333333"));
    // (0.3333333333 + 0.1) * 3 is 1.2999999999. Summing the stored double instead would show 1.3.
    QCOMPARE(m.text(3, 1), QStringLiteral("1.2999999999"));
    // Written again by any other way, the cell forgets the double.
    m.setDecimal(1, 1, *Decimal::parse(u"0.25"));
    QCOMPARE(m.number(1, 1), 0.25);
    // The double is written afresh before each of the other ways of writing, so every one of them
    // has something to forget; a leftover would read back as 0.666...
    m.setNumber(1, 1, 2.0 / 3.0);
    m.setText(1, 1, QStringLiteral("7"));
    QCOMPARE(m.number(1, 1), 7.0);
    m.setNumber(1, 1, 2.0 / 3.0);
    m.setTyped(1, 1, QStringLiteral("0.5"));
    QCOMPARE(m.number(1, 1), 0.5);
}

// Supplies main() with the application object that processEvents() relies on, then runs the slots.
// The moc file is included below because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(TestSheetModel)
#include "test_sheetmodel.moc"
