// Stock and moving average unit cost per drug, recomputed month by month
// from the opening period, through the condition window and the sheet.
#include "statsupport.h"

#include "progresspanel.h"
#include "resultsheet.h"
#include "sheetgrid.h"
#include "suite.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>

#include <cmath>

using namespace his;
using namespace statstest;

namespace {

// Holds a fresh database with one supplier and a user without rights, and offers helpers to write
// a drug's history and open the sheet over it. Costs and amounts are passed as whole
// ten-thousandths: 20000 is 2.0000. The period set here is a default that tests may replace before
// they call show().
struct Env : Data {
    std::unique_ptr<modules::IStockStats> module = create<modules::IStockStats>();
    qint64 supplier = db->insert("K_GHSB", {{"PYM", "GHS"}, {"MC", "供货商"}});
    Env()
    {
        module->setDB(*db, 1, user(1, {}));  // no right is needed
        setOpening(2003, 5);
        setPeriod(2003, 5, 12);
    }
    // Writes the stock and unit cost the walk starts from. A drug without such a row starts from 0
    // at cost 0, as the "no opening row" case shows.
    void opening(qint64 drug, int qty, qint64 costRaw)
    {
        db->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, ?, ?)", {drug, qty, costRaw});
    }
    // Each call makes a receipt with a single line, so several purchases in a month are several
    // receipts. JHRQ stays the same whatever the month; the tests place a purchase by NF and YF
    // alone. amountRaw is the total of the line, not a unit price.
    void purchase(qint64 drug, int nf, int yf, int qty, qint64 amountRaw)
    {
        const qint64 h = db->insert("K_JHJLB", {{"JHBH", QStringLiteral("J%1").arg(qrand())}, {"JHRQ", "2003-05-01"},
                                               {"GHS_NBBH", supplier}, {"NF", nf}, {"YF", yf}, {"RF", 1}, {"YH_NBBH", 1}});
        db->insert("K_JHJL_YPZLB", {{"JHJL_NBBH", h}, {"YPZL_NBBH", drug}, {"JHSL", qty}, {"JHJE", amountRaw}});
    }
    void issue(qint64 drug, int nf, int yf, int qty) { line(prescription(nf, yf, 1), drug, qty); }
    // A plain counter, not a random number: it gives each receipt a different JHBH. Being static,
    // it runs on across all Env objects of the program.
    static int qrand()
    {
        static int n = 0;
        return ++n;
    }

    // Types the prefix, starts the statistics and hands the open sheet to `sheet`, then closes it.
    // The sheet pointer is valid only inside that callback, so results must be copied out.
    void show(const QString& prefix, std::function<void(ResultSheet*)> sheet)
    {
        inModal([&] { module->showKCTJ(); }, [=](QDialog* w) {
            QCOMPARE(w->objectName(), QStringLiteral("kctj_tjtj"));
            QCOMPARE(w->windowTitle(), QStringLiteral("库存统计[统计条件]"));
            control<QLineEdit>(w, "Text1")->setText(prefix);
            // Registered before CommandButton1 is clicked, since that click opens the sheet.
            onModal([=](QDialog* l) {
                auto* s = qobject_cast<ResultSheet*>(l);
                // qobject_cast gives null for a dialog of another class; the check stops the
                // handler before the pointer is used.
                QVERIFY(s);
                QCOMPARE(s->objectName(), QStringLiteral("kctj_xs"));
                QCOMPARE(s->windowTitle(), QStringLiteral("库存统计"));
                sheet(s);
                click(s, "Command2");
            });
            click(w, "CommandButton1");
            QVERIFY(!w->isVisible());
        });
    }
};

// Drug number, quantity and unit cost (four decimals) of each drug row.
QStringList stock(ResultSheet* s)
{
    QStringList out;
    SheetGrid* g = s->F1Book1;
    // Row 1 is the heading and the last row the totals, so the drugs lie in rows 2 to RowCount() -
    // 1. With no drug found the loop does not run and the list is empty.
    for (int r = 2; r < g->RowCount(); ++r)
        out << QStringLiteral("%1 %2 %3").arg(g->CellNumber(r, 1)).arg(g->CellNumber(r, 7)).arg(g->CellMoney(r, 8).toString(4));
    return out;
}

// The stock the fill shows from its reads of every line at once, and the
// stock of the per-drug statements month by month, after a refill.
void stockTwice(Env& e, const QString& typed, QStringList& grouped, QStringList& rowByRow)
{
    e.show(typed, [&](ResultSheet* s) {
        grouped = stock(s);
        // setProperty() returns true only for a property the class declares. Were the name to
        // change, Qt would just add a dynamic property, the refill would use the grouped reads
        // again and the comparison would prove nothing.
        QVERIFY(s->setProperty("rowByRow", true));
        s->refill();
        rowByRow = stock(s);
    });
}

}  // namespace

// Lets the history functions travel through a QTest column and QFETCH. It stands outside the
// anonymous namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(std::function<void(Env&, qint64)>)

class TestStockStats : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void movingAverage_data()
    {
        QTest::addColumn<QList<int>>("periods");  // opening year, month, current year, month
        QTest::addColumn<std::function<void(Env&, qint64)>>("history");
        QTest::addColumn<QString>("expected");    // quantity and unit cost
        using H = std::function<void(Env&, qint64)>;
        // The lambda is wrapped in H because the value must have exactly the column's type. The
        // figures: (100 × 2 + 120) / 150 = 2.1333, and 150 - 30 leaves 120. Issues lower the stock
        // after the month's cost is found.
        QTest::newRow("one month") << QList<int>{2003, 5, 2003, 5} << H([](Env& e, qint64 d) {
            e.opening(d, 100, 20000);
            e.purchase(d, 2003, 5, 50, 1200000);
            e.issue(d, 2003, 5, 30);
        }) << "120 2.1333";
        QTest::newRow("a month without purchase") << QList<int>{2003, 5, 2003, 6} << H([](Env& e, qint64 d) {
            e.opening(d, 100, 20000);
            e.purchase(d, 2003, 5, 50, 1200000);
            e.issue(d, 2003, 5, 30);
            e.issue(d, 2003, 6, 20);
        }) << "100 2.1333";
        // 1.0000 / 32 is 0.03125, which a double holds exactly. A true tie goes to the even last
        // digit, 0.0312 and not 0.0313.
        QTest::newRow("a half to the even neighbour") << QList<int>{2003, 5, 2003, 5} << H([](Env& e, qint64 d) {
            e.purchase(d, 2003, 5, 32, 10000);
        }) << "32 0.0312";
        // May ends with 0 in stock at cost 1. June buys nothing, so its divisor is 0 and the cost
        // falls to 0 instead of staying at 1.
        QTest::newRow("stock ends at 0, then no purchase") << QList<int>{2003, 5, 2003, 6} << H([](Env& e, qint64 d) {
            e.opening(d, 10, 10000);
            e.issue(d, 2003, 5, 10);
        }) << "0 0.0000";
        // -10 from May plus 10 bought in June gives a divisor of 0, so the cost is 0 although
        // 5.0000 was paid.
        QTest::newRow("negative stock meets its purchase") << QList<int>{2003, 5, 2003, 6} << H([](Env& e, qint64 d) {
            e.issue(d, 2003, 5, 10);
            e.purchase(d, 2003, 6, 10, 50000);
        }) << "0 0.0000";
        QTest::newRow("negative stock then more bought") << QList<int>{2003, 5, 2003, 6} << H([](Env& e, qint64 d) {
            e.issue(d, 2003, 5, 10);
            e.purchase(d, 2003, 6, 30, 90000);  // (9 + -10 × 0) / 20
        }) << "20 0.4500";
        QTest::newRow("over the year end, other months left out")
            << QList<int>{2003, 11, 2004, 2} << H([](Env& e, qint64 d) {
                   e.purchase(d, 2003, 10, 1000, 10000000);  // before the opening month
                   e.purchase(d, 2003, 11, 10, 100000);      // 10 @ 1
                   e.purchase(d, 2003, 12, 10, 300000);      // 20 @ 2
                   e.issue(d, 2004, 1, 5);                   // 15 @ 2
                   e.purchase(d, 2004, 2, 5, 200000);        // (20 + 15 × 2) / 20 = 2.5
                   e.issue(d, 2004, 3, 7);                   // after the current month
               }) << "20 2.5000";
        // The quotient in double precision: 8.8945 / 2 lies a little above
        // the tie 4.44725, so it rounds up; the exact quotient would give 4.4472.
        QTest::newRow("a tie of the exact quotient") << QList<int>{2003, 5, 2003, 5} << H([](Env& e, qint64 d) {
            e.opening(d, 1, 12345);
            e.purchase(d, 2003, 5, 1, 76600);
        }) << "2 4.4473";
        QTest::newRow("the rounded cost carries into the next months")
            << QList<int>{2003, 5, 2003, 7} << H([](Env& e, qint64 d) {
                   e.opening(d, 1, 12345);
                   e.purchase(d, 2003, 5, 1, 76600);  // 2 @ 4.4473
                   e.issue(d, 2003, 6, 1);            // 1 @ (1 × 4.4473) / 1
                   e.purchase(d, 2003, 7, 1, 10001);  // (1.0001 + 4.4473) / 2 = 2.7237 (2.7236 from 4.4472)
               }) << "2 2.7237";
        QTest::newRow("several receipts and issues in one month")
            << QList<int>{2003, 5, 2003, 5} << H([](Env& e, qint64 d) {
                   e.opening(d, 10, 10000);           // 10 @ 1
                   e.purchase(d, 2003, 5, 5, 75000);
                   e.issue(d, 2003, 5, 3);
                   e.purchase(d, 2003, 5, 5, 85100);  // 10 bought for 16.01
                   e.issue(d, 2003, 5, 4);
                   e.issue(d, 2003, 4, 50);           // before the opening month
               }) << "13 1.3005";                     // (16.01 + 10) / 20 = 1.3005, 20 - 7
        QTest::newRow("no opening row") << QList<int>{2003, 5, 2003, 6} << H([](Env& e, qint64 d) {
            e.purchase(d, 2003, 5, 3, 100000);  // 10 / 3 = 3.3333
            e.issue(d, 2003, 6, 1);
        }) << "2 3.3333";
        QTest::newRow("negative stock keeps its cost, then a purchase")
            << QList<int>{2003, 5, 2003, 7} << H([](Env& e, qint64 d) {
                   e.opening(d, 5, 20000);
                   e.issue(d, 2003, 5, 15);            // -10 @ 2
                   e.purchase(d, 2003, 7, 20, 500000); // (50 + -10 × 2) / 10 = 3
               }) << "10 3.0000";
        // The purchase is not enough to set a cost here: -6 + 6 is 0. The issue of 2 in the same
        // month still counts and leaves -2.
        QTest::newRow("stock plus purchases 0 in a month with a purchase")
            << QList<int>{2003, 5, 2003, 6} << H([](Env& e, qint64 d) {
                   e.opening(d, 4, 30000);
                   e.issue(d, 2003, 5, 10);             // -6 @ 3
                   e.purchase(d, 2003, 6, 6, 120000);   // divisor 0: the cost becomes 0
                   e.issue(d, 2003, 6, 2);
               }) << "-2 0.0000";
        // With opening year 0 only the current month is walked, from the opening stock: (4 × 3 +
        // 5) / 8 = 2.125. Had April's purchase counted too, the result would be 12 at 1.8333.
        QTest::newRow("opening period not set") << QList<int>{0, 1, 2003, 5} << H([](Env& e, qint64 d) {
            e.opening(d, 4, 30000);
            e.purchase(d, 2003, 4, 4, 50000);
            e.purchase(d, 2003, 5, 4, 50000);
        }) << "8 2.1250";
    }
    void movingAverage()
    {
        QFETCH(QList<int>, periods);
        QFETCH(std::function<void(Env&, qint64)>, history);
        QFETCH(QString, expected);
        Env e;
        e.setOpening(periods[0], periods[1]);
        e.setPeriod(periods[2], periods[3], 12);
        const qint64 d = e.drug("阿莫西林", "AMXL", 999);  // the running stock plays no part
        history(e, d);
        QStringList shown;
        QString value;
        // The prefix is the drug's whole code, so the single drug stands in row 2. Its results are
        // copied out because the sheet is closed when show() returns.
        e.show("AMXL", [&](ResultSheet* s) {
            shown = stock(s);
            value = QString::number(s->F1Book1->CellNumber(2, 9), 'f', 4);
            // Columns G and H are 7 and 8, the quantity and the unit cost that stock() reads.
            QCOMPARE(s->F1Book1->CellFormula(2, 9), QStringLiteral("PRODUCT(G2,H2)"));
        });
        QCOMPARE(shown, QStringList{QStringLiteral("%1 %2").arg(d).arg(expected)});
        const QStringList parts = expected.split(' ');
        // The value must follow from the rounded cost on show: 120 × 2.1333 = 255.9960, not the
        // 256 of the unrounded quotient.
        QCOMPARE(value, QString::number(parts[0].toDouble() * parts[1].toDouble(), 'f', 4));
    }

    // The fill reads each source once, grouped per drug and month; the
    // per-drug statements, month by month, must give the same figures.
    void groupedReadsGiveTheRowByRowFigures_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("drugRows");
        // Seven drugs are written and one is deleted, which leaves six. Of these AMXL, AMB and AZM
        // match the typed small "a".
        QTest::newRow("every drug") << "" << 6;
        QTest::newRow("a prefix") << "a" << 3;
    }
    void groupedReadsGiveTheRowByRowFigures()
    {
        QFETCH(QString, typed);
        QFETCH(int, drugRows);
        Env e;
        e.setOpening(2003, 11);
        e.setPeriod(2004, 3, 12);
        QList<qint64> drugs;
        for (const char* pym : {"AMXL", "BLG", "AGONE", "AMB", "CB", "AZM", "DS"})
            drugs << e.drug(QStringLiteral("药") + QLatin1String(pym), QLatin1String(pym));
        // The fixed seed gives the same history on each run and for both data rows, so a mismatch
        // can be repeated.
        QRandomGenerator random(20031101);
        db::Transaction writing(*e.db);  // one commit for the whole history
        for (qint64 d : drugs) {
            // The opening stock may be negative, down to -5; the upper bounds of bounded() are
            // excluded, so it ends at 39.
            if (d != drugs[1])  // one drug without an opening row
                e.opening(d, random.bounded(-5, 40), random.bounded(0, 50000));
            if (d == drugs[4])  // and one without any line
                continue;
            // k counts months as year × 12 + month - 1, so the year end needs no special case:
            // 2003 × 12 + 8 gives month 8 + 1 = 9. The range reaches two months past each end of
            // the period, to put in lines that must be left out.
            for (int k = 2003 * 12 + 8; k <= 2004 * 12 + 4; ++k) {  // 2003-09 to 2004-05
                const int nf = k / 12, yf = k % 12 + 1;
                for (int n = random.bounded(3); n > 0; --n)
                    e.purchase(d, nf, yf, random.bounded(1, 30), random.bounded(1, 900000));
                for (int n = random.bounded(4); n > 0; --n)
                    e.issue(d, nf, yf, random.bounded(1, 25));
            }
        }
        e.purchase(drugs[0], 2003, 13, 7, 70000);  // no month of the walk
        // A drug removed after its lines: the reads pass over its rows.
        e.db->execute("DELETE FROM K_YPZLB WHERE NBBH = ?", {drugs[2]});
        writing.commit();
        QStringList grouped, rowByRow;
        stockTwice(e, typed, grouped, rowByRow);
        // The count is checked first, because two empty lists would also be equal.
        QCOMPARE(grouped.size(), drugRows);
        QCOMPARE(grouped, rowByRow);
    }

    // The lines of a drug come from the data file in the order they were
    // written, not that of their months: a month's lines apart, the months
    // backwards, the drugs' lines between each other's.
    void linesInAnyOrder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");  // quantity and unit cost, by drug
        // Drug b ends at 5 @ 1: its January purchase meets a stock of 0, so the earlier cost of
        // 1.5 no longer weighs in.
        QTest::newRow("every drug") << "" << QStringList{"23 2.2421", "5 1.0000"};
        QTest::newRow("a prefix") << "am" << QStringList{"23 2.2421"};
    }
    void linesInAnyOrder()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        Env e;
        e.setOpening(2003, 11);
        e.setPeriod(2004, 2, 12);
        const qint64 a = e.drug("阿莫西林", "AMXL"), b = e.drug("板蓝根", "BLG");
        e.opening(a, 10, 10000);                 // 10 @ 1
        e.issue(a, 2004, 2, 3);
        e.purchase(b, 2004, 1, 5, 50000);
        e.purchase(a, 2003, 12, 10, 300000);
        e.issue(a, 2003, 11, 2);                 // 2003-11: 7 @ 1
        e.issue(b, 2003, 12, 2);
        e.purchase(a, 2004, 1, 4, 200000);
        e.issue(a, 2003, 12, 5);
        e.purchase(b, 2003, 11, 2, 30000);       // b: 2 @ 1.5, 0 @ 1.5, 5 @ 1, 5 @ 1
        e.issue(a, 2003, 11, 1);
        e.purchase(a, 2003, 12, 10, 100000);     // 2003-12: (40 + 7) / 27 = 1.7407, 22 left
        e.issue(a, 2004, 3, 9);                  // after the current month
        // 2004-01: (20 + 22 × 1.7407) / 26 = 2.2421, 26; 2004-02: 23 @ 2.2421
        QStringList grouped, rowByRow;
        stockTwice(e, typed, grouped, rowByRow);
        const QList<qint64> drugs{a, b};
        QStringList want;
        // Expected entry i belongs to drug i, so the sheet has to list a before b. Under the
        // prefix only a remains.
        for (int i = 0; i < expected.size(); ++i)
            want << QStringLiteral("%1 %2").arg(drugs[i]).arg(expected[i]);
        QCOMPARE(grouped, want);
        // Both ways are held against figures worked out by hand, since agreeing with each other
        // would not show an error they share.
        QCOMPARE(rowByRow, want);
    }

    void prefixAndTotals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("drugs");
        QTest::addColumn<QString>("total");
        // The blanks around the prefix are dropped and case is ignored, so AMXL and amb match: 20
        // + 5 = 25. The numbers 1 to 3 are those of the drugs in the order the test adds them.
        QTest::newRow("prefix with blanks") << "  am " << QList<int>{1, 3} << "共2种药品 SUM(I2:I3) 25";
        QTest::newRow("every drug") << "" << QList<int>{1, 2, 3} << "共3种药品 SUM(I2:I4) 26";
        // Without drug rows the total cell has no formula, which leaves two blanks in a row in the
        // joined text.
        QTest::newRow("no drug") << "ZZ" << QList<int>{} << "共0种药品  0";
        // No code contains a percent sign, so nothing matches; taken as a pattern, it would find
        // both codes that begin with A.
        QTest::newRow("wildcards are letters") << "A%" << QList<int>{} << "共0种药品  0";
    }
    void prefixAndTotals()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, drugs);
        QFETCH(QString, total);
        Env e;
        const qint64 a = e.drug("阿莫西林", "AMXL"), b = e.drug("板蓝根", "BLG"), c = e.drug("氨苄", "amb");
        e.opening(a, 10, 20000);   // 20
        e.opening(b, 1, 10000);    // 1
        e.opening(c, 5, 10000);    // 5
        QList<int> shown;
        QString totals, label, trimmed;
        int barMaximum = 0;
        QColor shade;
        // Spelled out instead of calling show(), because the inner handler also reads the
        // condition window's own field after the click.
        inModal([&] { e.module->showKCTJ(); }, [&](QDialog* w) {
            control<QLineEdit>(w, "Text1")->setText(typed);
            onModal([&](QDialog* l) {
                auto* s = qobject_cast<ResultSheet*>(l);
                SheetGrid* g = s->F1Book1;
                for (int r = 2; r < g->RowCount(); ++r)
                    shown << int(g->CellNumber(r, 1));
                // The last row holds the totals, whether or not any drug stands above it.
                const int r = g->RowCount();
                totals = g->CellText(r, 2) + " " + g->CellFormula(r, 9) + " " + QString::number(g->CellNumber(r, 9));
                label = g->CellText(r, 8);
                shade = g->CellShading(r, 9);
                barMaximum = s->Picture1->progressBar()->maximum();
                trimmed = control<QLineEdit>(w, "Text1")->text();
                click(s, "Command2");
            });
            click(w, "CommandButton1");
        });
        QCOMPARE(shown, drugs);
        QCOMPARE(totals, total);
        QCOMPARE(label, QStringLiteral("库存金额合计："));
        QCOMPARE(shade, QColor(0, 128, 192));
        QCOMPARE(barMaximum, 4);  // every drug counts, whatever the prefix
        QCOMPARE(trimmed, typed.trimmed());
    }

    // A drug's row is shown whole: an approval number of the usual form, an
    // eight-character name and its code, a four-figure price, a five-figure
    // stock, a unit cost of four decimals and a seven-figure value, none of
    // them cut off by the column after it.
    void aDrugsRowFitsItsColumns()
    {
        Env e;
        const qint64 d = e.drug("复方氨酚烷胺胶囊", "FFAFWAJN");
        // XSJG is in ten-thousandths too, so this is a price of 1234.5. The stock of 99999 at
        // 12.3456 comes to about 1234547.65, the seven-figure value.
        e.db->execute("UPDATE K_YPZLB SET PZWH = '国药准字H20003263', XSJG = 12345000 WHERE NBBH = ?", {d});
        e.opening(d, 99999, 123456);
        QStringList cut;
        e.show(QString(), [&](ResultSheet* s) {
            SheetGrid* g = s->F1Book1;
            // Heading, one drug and totals make three rows; an empty prefix selects every drug.
            QCOMPARE(g->RowCount(), 3);
            QCOMPARE(g->CellText(2, 4), QStringLiteral("国药准字H20003263"));
            const QFontMetricsF metrics(g->sheetFont());
            for (int c = 1; c <= 9; ++c) {
                const QString text = g->CellText(2, c);
                // The cell's margins and grid line take 8 px.
                const int needed = int(std::ceil(metrics.horizontalAdvance(text))) + 8;
                // The sheet counts its columns from 1, the view from 0.
                const int has = g->view()->columnWidth(c - 1);
                // Columns that are too narrow are collected and not failed one by one, so a single
                // run names all of them with their widths.
                if (needed > has)
                    cut << QStringLiteral("column %1 \"%2\" needs %3 px, has %4").arg(c).arg(text).arg(needed).arg(has);
            }
        });
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    void cancelKeepsTheRowsWritten()
    {
        Env e;
        for (int i = 0; i < 5; ++i)
            e.drug(QStringLiteral("药%1").arg(i), QStringLiteral("Y%1").arg(i));
        QStringList before, after;
        e.show("Y", [&](ResultSheet* s) {
            // Heading, five drugs and totals.
            QCOMPARE(s->F1Book1->RowCount(), 7);
            // With no time to a slice the hook gets its turn between single rows. It waits for a
            // count of exactly 2, which a longer slice could pass over.
            s->fill().setTimeSlice(0);
            s->fill().setSliceHook([s](int written) {
                if (written == 2)
                    s->Picture1->cancelButton()->click();
            });
            s->refill();
            // Heading, the two drugs written before the cancel, and totals that count just those
            // two.
            QCOMPARE(s->F1Book1->RowCount(), 4);
            QCOMPARE(s->F1Book1->CellText(4, 2), QStringLiteral("共2种药品"));
            QVERIFY(s->Picture1->isHidden());
            // After a cancel the sheet must be usable again: the progress panel is gone and the
            // window can be closed.
            QVERIFY(s->button(ResultSheet::Button::Close)->isEnabled());
            // The hook is taken off first, or it would press cancel again at the second row of the
            // next refill.
            s->fill().setSliceHook({});
            s->refill();  // a refill after a cancel starts again from the first drug
            QCOMPARE(s->F1Book1->RowCount(), 7);
        });
    }
};

// Gives this test class its own main() and so a program separate from the period-closing tests.
QTEST_MAIN(TestStockStats)
#include "test_stockstats.moc"
