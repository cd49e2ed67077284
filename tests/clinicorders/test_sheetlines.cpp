// The prescription sheet's line grids across its refreshes (after every
// line and after each dialog it opens): a refresh that reads the same lines
// leaves the grids as they are, one that reads other lines changes the rows
// from the first line that differs, and either way the grids show what a
// fill of a fresh grid shows.
#include "clinicsupport.h"

#include "sheetfill.h"
#include "sheetmodel.h"
#include "suite.h"

#include <QLabel>
#include <QSignalSpy>

#include <algorithm>

using namespace his;
using namespace his::test;

namespace {

SheetGrid* grid(QWidget* w, const QString& name) { return control<SheetGrid>(w, name); }

// What a grid's model tells its view from now on: the first row (from 0)
// that a reset, a removal, an insertion or a change of cells touched, or
// -1 when none did. A change of every cell of the sheet at once is the
// formulas' values shown anew after any cell changed: counted only when
// `formulas` says so.
class ModelWatch {
public:
    enum class Formulas { Counted, NotCounted };
    explicit ModelWatch(SheetGrid* g, Formulas formulas = Formulas::Counted)
    {
        QCoreApplication::processEvents();  // what is already queued is not watched
        QAbstractItemModel* m = g->model();
        QObject::connect(m, &QAbstractItemModel::modelReset, &m_context, [this] { touch(0); });
        QObject::connect(m, &QAbstractItemModel::layoutChanged, &m_context, [this] { touch(0); });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int) { touch(first); });
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int) { touch(first); });
        QObject::connect(m, &QAbstractItemModel::dataChanged, &m_context,
                         [this, m, formulas](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             const bool everyCell = topLeft == m->index(0, 0)
                                 && bottomRight == m->index(m->rowCount() - 1, m->columnCount() - 1);
                             if (!everyCell || formulas == Formulas::Counted)
                                 touch(topLeft.row());
                         });
    }
    int firstTouched()
    {
        QCoreApplication::processEvents();
        return m_first;
    }

private:
    void touch(int row) { m_first = m_first < 0 ? row : std::min(m_first, row); }
    QObject m_context;
    int m_first = -1;
};

// The shading of each row from row 2: "" for none, "totals" for the totals
// rows' shade, else the colour's name.
QStringList rowShades(SheetGrid* g)
{
    QStringList out;
    for (int r = 2; r <= g->RowCount(); ++r) {
        const QColor c = g->CellShading(r, 2);
        out << (!c.isValid() ? QString() : c == plainTotalsShade() ? QStringLiteral("totals") : c.name());
    }
    return out;
}

// A click on a cell of the row, once the sheet shows what was written.
void clickRow(SheetGrid* g, int row)
{
    QCoreApplication::processEvents();
    clickIndex(g->view(), g->model()->index(row - 1, 1));
}

}  // namespace

class TestSheetLines : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void aRefreshOfTheSameLinesLeavesTheGrids();
    void theHeaderLooksAsItsColouredCaptionsDo();
    void aLineDialogClosingAfterItsLineReadsTheSheetNoMore_data();
    void aLineDialogClosingAfterItsLineReadsTheSheetNoMore();
    void aLineDialogClosedWithoutALineShowsAnotherDesksChange_data();
    void aLineDialogClosedWithoutALineShowsAnotherDesksChange();
    void otherLinesChangeTheRowsFromTheFirstThatDiffers_data();
    void otherLinesChangeTheRowsFromTheFirstThatDiffers();
    void thePaymentWindowOpensOnOneRead();
    void aRefreshReadsTheSheetOnce_data();
    void aRefreshReadsTheSheetOnce();
};

// The drug dialog and the fee dialog closed without a line: the sheet
// refreshes and reads the same lines. Nothing of either grid is reset or
// written again, and the totals row is the active one, as after any fill
// (减少药品 then asks nothing).
void TestSheetLines::aRefreshOfTheSameLinesLeavesTheGrids()
{
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        SheetGrid* drugs = grid(sheet, "F1Book1");
        SheetGrid* fees = grid(sheet, "F1Book2");
        // A new sheet: the totals rows alone.
        QCOMPARE(sheetRows(drugs, 5), QStringList{"||总金额||0"});
        QCOMPARE(sheetRows(fees, 3), QStringList{"|总金额|0"});
        drugLine(sheet, "amx", 0, "4");
        drugLine(sheet, "gm", 0, "7");
        feeLine(sheet, "挂号费", "1.5");
        const QStringList drugRows = sheetRows(drugs, 5), feeRows = sheetRows(fees, 3);
        QCOMPARE(drugRows, (QStringList{"1|阿莫西林胶囊|4|片|49.4", "2|感冒素片|7|片|23.3331", "||总金额||72.7331"}));
        clickRow(drugs, 2);
        clickRow(fees, 2);
        QCOMPARE(drugs->ActiveRow(), 2);
        ModelWatch drugWatch(drugs), feeWatch(fees);

        onModal([](QDialog* w) { click(w, "CommandButton2"); });
        click(sheet, "Command6");
        onModal([](QDialog* w) { click(w, "CommandButton2"); });
        click(sheet, "Command8");

        QCOMPARE(drugWatch.firstTouched(), -1);
        QCOMPARE(feeWatch.firstTouched(), -1);
        QCOMPARE(sheetRows(drugs, 5), drugRows);
        QCOMPARE(sheetRows(fees, 3), feeRows);
        QCOMPARE(rowShades(drugs), (QStringList{"", "", "totals"}));
        for (SheetGrid* g : {drugs, fees}) {
            QCOMPARE(g->ActiveRow(), g->RowCount());
            QCOMPARE(g->ActiveCol(), 1);
            QCOMPARE(g->view()->currentIndex(), g->model()->index(g->RowCount() - 1, 0));
        }
        click(sheet, "Command7");
        QVERIFY(env.boxes.texts().isEmpty());
        QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥72.7331"));
        QCOMPARE(headerValue(sheet, "YSJE"), QStringLiteral("74.2331"));
    });
}

// The sheet's header captions and values in blue and its subtotals in red
// look, pixel for pixel, as labels coloured by a style sheet do.
void TestSheetLines::theHeaderLooksAsItsColouredCaptionsDo()
{
    Clinic env;
    QStringList differ;
    int compared = 0;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "4");
        QStringList names{"YPXJ", "JFXJ"};
        for (const char* key : {"CFBH", "KJQ", "RQ", "BYXM", "BYXB", "BYNL", "YSJE", "KSMC", "YSXM", "SKZT", "SFJE"})
            names << QString::fromLatin1(key) << QStringLiteral("Caption_") + QString::fromLatin1(key);
        for (const QString& name : names) {
            auto* label = control<QLabel>(sheet, name);
            const bool red = name == "YPXJ" || name == "JFXJ";
            QWidget parent;
            parent.setFont(sheet->font());
            parent.resize(label->size());
            QLabel styled(label->text(), &parent);
            styled.setFont(label->font());
            styled.setAlignment(label->alignment());
            styled.setStyleSheet(red ? QStringLiteral("color: red;") : QStringLiteral("color: blue;"));
            styled.setGeometry(label->rect());
            parent.show();
            QVERIFY(QTest::qWaitForWindowExposed(&parent));
            ++compared;
            if (styled.grab().toImage() != label->grab().toImage())
                differ << name;
        }
    });
    QVERIFY(env.boxes.texts().isEmpty());
    QCOMPARE(compared, 2 * 11 + 2);
    QCOMPARE(differ, QStringList{});
}

void TestSheetLines::aLineDialogClosingAfterItsLineReadsTheSheetNoMore_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("增加药品") << "Command6" << "cfzj_zjyp";
    QTest::newRow("增加收费") << "Command8" << "mzjfd_zjjf";
}

// A line dialog refreshes the sheet after each line it adds; closed then,
// it reads nothing more: the sheet already shows the line, its subtotal
// and the amount due.
void TestSheetLines::aLineDialogClosingAfterItsLineReadsTheSheetNoMore()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    Clinic env;
    qint64 afterLine = -1, afterClose = -2;
    QString shownInside, shownAfter;
    withSheet(env, [&](QDialog* sheet) {
        inModal([&] { click(sheet, button); }, [&](QDialog* w) {
            if (button == "Command6") {
                addDrugLine(w, "amx", 0, "4");
            } else {
                chooseCombo(w, "Combo1", QStringLiteral("挂号费"));
                type(w, "Text1", "1.5");
                click(w, "CommandButton1");
            }
            shownInside = headerValue(sheet, "YSJE");
            afterLine = env.db->statementsStarted();
            click(w, "CommandButton2");
        }, dialog);
        afterClose = env.db->statementsStarted();
        shownAfter = headerValue(sheet, "YSJE");
        const bool drug = button == "Command6";
        const QStringList rows = drug ? QStringList{"1|阿莫西林胶囊|4|片|49.4", "||总金额||49.4"}
                                      : QStringList{"1|挂号费|1.5", "|总金额|1.5"};
        QCOMPARE(sheetRows(grid(sheet, drug ? "F1Book1" : "F1Book2"), drug ? 5 : 3), rows);
    });
    QVERIFY(env.boxes.texts().isEmpty());
    QCOMPARE(shownInside, button == "Command6" ? QStringLiteral("49.4") : QStringLiteral("1.5"));
    QCOMPARE(shownAfter, shownInside);
    QCOMPARE(afterClose, afterLine);
}

// 收款(P) reads the prescription once: whether it is there, what its lines
// come to and how it is paid, which the payment window then shows; paid in
// cash and opened again, it shows the amount received.
void TestSheetLines::thePaymentWindowOpensOnOneRead()
{
    Clinic env;
    QList<qint64> reads;
    QStringList shown;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "4");
        for (const QString& handed : {QStringLiteral("50"), QString()}) {
            const qint64 before = env.db->statementsStarted();
            inModal([&] { click(sheet, "Command2"); }, [&](QDialog* w) {
                reads << env.db->statementsStarted() - before;
                shown << QStringLiteral("%1 %2 %3 %4").arg(textOf(w, "Text1"), textOf(w, "Text2"), textOf(w, "Text3"),
                                                           textOf(w, "Text4"));
                if (!handed.isEmpty()) {
                    type(w, "Text3", handed);
                    click(w, "CommandButton1");
                }
            }, "sk");
        }
    });
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
    QCOMPARE(reads, (QList<qint64>{1, 1}));
    QCOMPARE(shown, (QStringList{"49.4 49.4 49.4 0", "49.4 49.4 49.4 0"}));
}

void TestSheetLines::aLineDialogClosedWithoutALineShowsAnotherDesksChange_data()
{
    aLineDialogClosingAfterItsLineReadsTheSheetNoMore_data();
}

// A line dialog closed without adding a line is followed by a refresh, as
// before: what another desk changed while it was open (here the
// department's name; the doctor is held by the open prescription) shows as
// it closes.
void TestSheetLines::aLineDialogClosedWithoutALineShowsAnotherDesksChange()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    if (!onServer())
        QSKIP("a data file is held by the open sheet: no other desk writes meanwhile");
    Clinic env;
    QString before, after;
    withSheet(env, [&](QDialog* sheet) {
        before = headerValue(sheet, "KSMC");
        inModal([&] { click(sheet, button); }, [&](QDialog* w) {
            env.folder.open()->execute("UPDATE M_KSXXB SET KSMC = '内一科' WHERE NBBH = 1");
            click(w, "CommandButton2");
        }, dialog);
        after = headerValue(sheet, "KSMC");
    });
    QVERIFY(env.boxes.texts().isEmpty());
    QCOMPARE(before, QStringLiteral("内科"));
    QCOMPARE(after, QStringLiteral("内一科"));
}

void TestSheetLines::otherLinesChangeTheRowsFromTheFirstThatDiffers_data()
{
    QTest::addColumn<int>("removed");  // the row whose line is removed, 0: a line is added
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("shades");
    QTest::addColumn<int>("firstTouched");  // from 0: row 1 is the heading
    QTest::newRow("a line added")
        << 0 << QStringList{"1|阿莫西林胶囊|4|片|49.4", "2|感冒素片|7|片|23.3331", "3|维生素C片|1|片|0", "||总金额||72.7331"}
        << QStringList{"", "", "", "totals"} << 3;
    QTest::newRow("the first line removed")
        << 2 << QStringList{"2|感冒素片|7|片|23.3331", "||总金额||23.3331"} << QStringList{"", "totals"} << 1;
    QTest::newRow("the last line removed")
        << 3 << QStringList{"1|阿莫西林胶囊|4|片|49.4", "||总金额||49.4"} << QStringList{"", "totals"} << 2;
}

void TestSheetLines::otherLinesChangeTheRowsFromTheFirstThatDiffers()
{
    QFETCH(int, removed);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, shades);
    QFETCH(int, firstTouched);
    Clinic env;
    withSheet(env, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "4");
        drugLine(sheet, "gm", 0, "7");
        SheetGrid* drugs = grid(sheet, "F1Book1");
        ModelWatch watch(drugs, ModelWatch::Formulas::NotCounted);
        if (removed == 0) {
            env.boxes.answerNext(ui::Answer::Yes);  // 金额为零！是否继续？
            drugLine(sheet, "vc", 0, "1");
        } else {
            clickRow(drugs, removed);
            env.boxes.answerNext(ui::Answer::Yes);
            click(sheet, "Command7");
        }
        QCOMPARE(watch.firstTouched(), firstTouched);
        QCOMPARE(sheetRows(drugs, 5), rows);
        QCOMPARE(rowShades(drugs), shades);
        QCOMPARE(drugs->ActiveRow(), drugs->RowCount());
        // The subtotal above the grid is the totals row's sum.
        QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥") + rows.last().section('|', 4));
    });
}

void TestSheetLines::aRefreshReadsTheSheetOnce_data()
{
    QTest::addColumn<QStringList>("drugs");  // codes of the drug lines added first, 4 of each
    QTest::addColumn<bool>("fee");           // a fee line of 1.5 added after them
    QTest::addColumn<QStringList>("drugRows");
    QTest::addColumn<QStringList>("feeRows");
    QTest::addColumn<QString>("due");
    QTest::newRow("no line") << QStringList{} << false << QStringList{"||总金额||0"} << QStringList{"|总金额|0"}
                             << "0";
    QTest::newRow("a drug line") << QStringList{"amx"} << false
                                 << QStringList{"1|阿莫西林胶囊|4|片|49.4", "||总金额||49.4"}
                                 << QStringList{"|总金额|0"} << "49.4";
    QTest::newRow("a fee line") << QStringList{} << true << QStringList{"||总金额||0"}
                                << QStringList{"1|挂号费|1.5", "|总金额|1.5"} << "1.5";
    QTest::newRow("both kinds")
        << QStringList{"amx", "gm"} << true
        << QStringList{"1|阿莫西林胶囊|4|片|49.4", "2|感冒素片|4|片|13.3332", "||总金额||62.7332"}
        << QStringList{"1|挂号费|1.5", "|总金额|1.5"} << "64.2332";
}

// The sheet's refresh reads its header and both kinds of line in one
// statement, whatever lines it has; here the refresh that follows the fee
// dialog closed without a line. Both grids, the subtotals and the amount
// due show what the lines hold, and the header what the prescription holds.
void TestSheetLines::aRefreshReadsTheSheetOnce()
{
    QFETCH(QStringList, drugs);
    QFETCH(bool, fee);
    QFETCH(QStringList, drugRows);
    QFETCH(QStringList, feeRows);
    QFETCH(QString, due);
    Clinic env;
    qint64 refresh = -1;
    withSheet(env, [&](QDialog* sheet) {
        for (const QString& code : drugs)
            drugLine(sheet, code, 0, "4");
        if (fee)
            feeLine(sheet, "挂号费", "1.5");
        qint64 before = 0;
        inModal([&] { click(sheet, "Command8"); }, [&](QDialog* w) {
            before = env.db->statementsStarted();
            click(w, "CommandButton2");
        }, "mzjfd_zjjf");
        refresh = env.db->statementsStarted() - before;
        QCOMPARE(sheetRows(grid(sheet, "F1Book1"), 5), drugRows);
        QCOMPARE(sheetRows(grid(sheet, "F1Book2"), 3), feeRows);
        QCOMPARE(headerValue(sheet, "YPXJ"), QStringLiteral("￥") + drugRows.last().section('|', 4));
        QCOMPARE(headerValue(sheet, "JFXJ"), QStringLiteral("￥") + feeRows.last().section('|', 2));
        QCOMPARE(headerValue(sheet, "YSJE"), due);
        QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("张三"));
        QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("未收"));
    });
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
    QCOMPARE(refresh, 1);
}

QTEST_MAIN(TestSheetLines)
#include "test_sheetlines.moc"
