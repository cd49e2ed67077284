// Printing a sheet: pages rendered to a PDF without any dialog, the heading
// rows on every page, and the PrintPreview component created through the
// registry by the print button's handler.

#include "driver.h"
#include "printpreview.h"
#include "printsheet.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "sheetprint.h"
#include "suite.h"
#include "testsupport.h"

#include <QBuffer>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>

using namespace his;

namespace {

const QString kList = QStringLiteral(SHEET_TEMPLATES "/通用列表.vts");

void fillList(SheetGrid& g, int n)
{
    QVERIFY(g.LoadTemplate(kList));
    g.setRowCount(2);
    for (int i = 1; i <= n; ++i) {
        g.setRowCount(g.RowCount() + 1);
        const int r = g.RowCount() - 1;
        g.setCellNumber(r, 1, i);
        g.setCellText(r, 2, QStringLiteral("行%1").arg(i));
        g.setCellNumber(r, 3, i);
        g.setCellNumber(r, 4, 2);
    }
    const int r = g.RowCount();
    g.setActiveRow(r);
    g.FillSelection(1, QColor(255, 255, 192), Qt::black);
    g.setCellText(r, 2, QStringLiteral("共%1种药品").arg(n));
    if (n > 0) g.setCellFormula(r, 4, QStringLiteral("SUM(D2:D%1)").arg(r - 1));
    else g.setCellNumber(r, 4, 0);
}

// The pages of a PDF: its "/Type /Page" objects (not "/Type /Pages").
int pdfPages(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s])"));
    return int(QString::fromLatin1(pdf).count(page));
}

QByteArray renderPdf(const SheetGrid& g, int* painted)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buf);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    *painted = paintSheet(g, pdf);
    buf.close();
    return out;
}

// A paint device that records the texts drawn on it.
class TextEngine : public QPaintEngine {
public:
    TextEngine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem& t) override { texts << t.text(); }
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    Type type() const override { return User; }
    QStringList texts;
};

class TextDevice : public QPaintDevice {
public:
    TextDevice(QSize size, int dpi) : m_size(size), m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return int(m_size.width() * 25.4 / m_dpi);
        case PdmHeightMM: return int(m_size.height() * 25.4 / m_dpi);
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpi;
};

// The texts of each page, joined (a text may come in several items).
QList<QString> pageTexts(const SheetGrid& g, QSize page, int dpi)
{
    const QList<SheetPage> pages = paginateSheet(g, QSizeF(page), dpi);
    QList<QString> out;
    for (int n = 0; n < int(pages.size()); ++n) {
        TextDevice dev(page, dpi);
        QPainter p(&dev);
        paintSheetPage(g, p, QSizeF(page), dpi, pages, n);
        p.end();
        out << dev.engine.texts.join(QString());
    }
    return out;
}

// The texts drawn on the last printed page.
QStringList lastPageTexts(const SheetGrid& g, QSize page, int dpi)
{
    const QList<SheetPage> pages = paginateSheet(g, QSizeF(page), dpi);
    TextDevice dev(page, dpi);
    QPainter p(&dev);
    paintSheetPage(g, p, QSizeF(page), dpi, pages, int(pages.size()) - 1);
    p.end();
    return dev.engine.texts;
}

// Money amounts whose sums drift in binary floating point.
Money amount(int pattern, int i)
{
    static const qint64 cycle[] = {199900, -700, 3500, -125000, 100};
    switch (pattern) {
    case 0: return Money::fromRaw(100);      // 0.01
    case 1: return Money::fromRaw(1000);     // 0.1
    case 2: return Money::fromRaw(3500);     // 0.35
    case 3: return Money::fromRaw(cycle[i % 5]);
    case 4: {                                // cents from -200.00 to 1799.99
        quint32 x = 12345;
        for (int k = 0; k <= i % 9973; ++k) x = x * 1103515245u + 12345u;
        return Money::fromRaw((qint64((x >> 8) % 200000) - 20000) * 100);
    }
    default: return Money::fromRaw(i % 3 ? 999999999 : -3);  // 99999.9999 and -0.0003
    }
}

}  // namespace

class TestSheetPrint : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void uncreatablePreviewIsReported();
    void emptyListIsOnePage();
    void longListHasSeveralPages();
    void headingsOnEveryPage();
    void pagesCoverEveryRowOnce();
    void previewThroughTheRegistry();
    void printButtonHandler();
    void exactTotals_data();
    void exactTotals();
    void printoutsShowEveryFieldWhole_data();
    void printoutsShowEveryFieldWhole();
    void aTextRunningOnHidesTheGridLinesItCrosses_data();
    void aTextRunningOnHidesTheGridLinesItCrosses();
};

void TestSheetPrint::uncreatablePreviewIsReported()
{
    // Runs first, before the component is loaded from the bin folder.
    QTemporaryDir empty;
    const bool wasSet = qEnvironmentVariableIsSet("HIS_MODULE_PATH");
    const QByteArray old = qgetenv("HIS_MODULE_PATH");
    qputenv("HIS_MODULE_PATH", empty.path().toLocal8Bit());
    test::MessageRecorder messages;
    SheetGrid g;
    fillList(g, 1);
    QVERIFY(!printSheet(nullptr, g));
    if (wasSet) qputenv("HIS_MODULE_PATH", old);
    else qunsetenv("HIS_MODULE_PATH");
    QCOMPARE(messages.shown().size(), 1);
    QVERIFY(messages.texts().first().contains(QStringLiteral("PrintPreview")));
}

void TestSheetPrint::emptyListIsOnePage()
{
    SheetGrid g;
    fillList(g, 0);
    int painted = 0;
    const QByteArray pdf = renderPdf(g, &painted);
    QCOMPARE(painted, 1);
    QCOMPARE(pdfPages(pdf), 1);
    const QList<QString> texts = pageTexts(g, QSize(2000, 2800), 300);
    QCOMPARE(texts.size(), 1);
    QVERIFY(texts[0].contains(QStringLiteral("名称")));
    QVERIFY(texts[0].contains(QStringLiteral("共0种药品")));
    QVERIFY(texts[0].contains(QStringLiteral("0.00")));
}

void TestSheetPrint::longListHasSeveralPages()
{
    SheetGrid g;
    fillList(g, 400);
    int painted = 0;
    const QByteArray pdf = renderPdf(g, &painted);
    QVERIFY2(painted >= 5, qPrintable(QString::number(painted)));
    QCOMPARE(pdfPages(pdf), painted);
    // Smaller rows on a larger page give fewer pages.
    g.setHeadingRows(1);
    QVERIFY(paginateSheet(g, QSizeF(2480, 7000), 300).size() < painted);
}

void TestSheetPrint::headingsOnEveryPage()
{
    SheetGrid g;
    fillList(g, 120);
    const QList<QString> texts = pageTexts(g, QSize(2000, 2800), 300);
    QVERIFY(texts.size() >= 2);
    for (int n = 0; n < texts.size(); ++n) {
        QVERIFY2(texts[n].contains(QStringLiteral("名称")), qPrintable(QString::number(n)));
        QVERIFY(texts[n].contains(QStringLiteral("第 %1 页 共 %2 页").arg(n + 1).arg(texts.size())));
        QVERIFY(!texts[n].contains(QStringLiteral("编号")));  // the hidden key column
    }
    QVERIFY(texts.first().contains(QStringLiteral("行1")));
    QVERIFY(texts.last().contains(QStringLiteral("共120种药品")));
    QVERIFY(texts.last().contains(QStringLiteral("240.00")));  // the formula's value
    QVERIFY(!texts.first().contains(QStringLiteral("共120种药品")));
}

void TestSheetPrint::pagesCoverEveryRowOnce()
{
    SheetGrid g;
    fillList(g, 333);
    const QList<SheetPage> pages = paginateSheet(g, QSizeF(2000, 2800), 300);
    int next = 2;
    for (const SheetPage& p : pages) {
        QCOMPARE(p.firstRow, next);
        QVERIFY(p.lastRow >= p.firstRow);
        next = p.lastRow + 1;
    }
    QCOMPARE(next, g.RowCount() + 1);
}

void TestSheetPrint::previewThroughTheRegistry()
{
    test::ProgramFolder pf;  // the modules from the bin folder
    SheetGrid g;
    fillList(g, 60);
    QString why;
    std::unique_ptr<IPrintPreview> preview =
        registry::create<IPrintPreview>(QString::fromLatin1(IPrintPreview::ClassId), &why);
    QVERIFY2(preview, qPrintable(why));
    bool sawDialog = false;
    test::inModal([&] { preview->ShowPreview(g); }, [&](QWidget* modal) {
        sawDialog = qobject_cast<QPrintPreviewDialog*>(modal) != nullptr;
        static_cast<QDialog*>(modal)->reject();
    });
    QVERIFY(sawDialog);
    QCOMPARE(g.RowCount(), 62);  // the sheet is left as it was
    QCOMPARE(g.ActiveRow(), 62);
}

void TestSheetPrint::printButtonHandler()
{
    test::ProgramFolder pf;
    test::MessageRecorder messages;
    SheetGrid g;
    fillList(g, 3);
    int shown = 0;
    test::onModal([&](QWidget* modal) {
        ++shown;
        static_cast<QDialog*>(modal)->reject();
    });
    QVERIFY(printSheet(nullptr, g));
    QCOMPARE(shown, 1);
    QVERIFY(messages.shown().isEmpty());
}

void TestSheetPrint::exactTotals_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("rows");
    QTest::newRow("0.01 x 10000") << 0 << 10000;
    QTest::newRow("0.1 x 10000") << 1 << 10000;
    QTest::newRow("0.35 x 10000") << 2 << 10000;
    QTest::newRow("negative amounts among others") << 3 << 10000;
    QTest::newRow("prescription amounts") << 4 << 10000;
    QTest::newRow("four decimals, large and negative") << 5 << 10000;
    QTest::newRow("one row") << 2 << 1;
}

// The prescription list's money columns and its totals row: the totals of
// 10,000 amounts are exact on the screen and on the printed page.
void TestSheetPrint::exactTotals()
{
    QFETCH(int, pattern);
    QFETCH(int, rows);
    SheetGrid g;
    QVERIFY(g.LoadTemplate(QStringLiteral(SYSTEM_TEMPLATES "/处方查询.vts")));
    g.setRowCount(2);
    Money total, received;
    for (int i = 0; i < rows; ++i) {
        g.setRowCount(g.RowCount() + 1);
        const int r = g.RowCount() - 1;
        const Money a = amount(pattern, i);
        g.setCellNumber(r, 1, i + 1);
        g.setCellMoney(r, 9, a);
        g.setCellMoney(r, 10, -a);
        total += a;
        received -= a;
    }
    TotalsPlan plan = TotalsPlan::plain(QStringLiteral("张处方"));
    plan.labelColumn = 8;
    plan.label = QStringLiteral("合计：");
    plan.sumColumns = {9, 10};
    writeTotalsRow(g, plan);
    const int t = g.RowCount();

    // On the screen: what the grid's view shows in the totals row.
    g.resize(900, 500);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QCoreApplication::processEvents();
    QAbstractItemModel* shown = g.view()->model();
    QCOMPARE(shown->rowCount(), t);
    QCOMPARE(shown->index(t - 1, 8).data().toString(), total.toString());
    QCOMPARE(shown->index(t - 1, 9).data().toString(), received.toString());
    QCOMPARE(shown->index(2, 8).data().toString(), amount(pattern, 1).toString());
    QCOMPARE(g.CellMoney(t, 9), total);
    QCOMPARE(g.CellMoney(t, 10), received);

    // On paper: the last page, as the print preview paints it.
    const QStringList page = lastPageTexts(g, QSize(3300, 2400), 300);
    QVERIFY(page.join(QString()).contains(QStringLiteral("共%1张处方合计：").arg(rows)));
    QVERIFY2(page.contains(total.toString()), qPrintable(total.toString()));
    QVERIFY2(page.contains(received.toString()), qPrintable(received.toString()));
}

// A name of n characters, each position telling which it is, so that a cut
// one never reads as the whole.
QString longName(int n, const QString& last)
{
    static const QString cycle = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    QString s;
    for (int i = 0; i < n - 1; ++i) s += cycle.at(i % cycle.size());
    return s + last;
}

// What a printout holds: cells of texts (a value "M:" written as money).
using Cells = QList<QPair<QString, QString>>;

void TestSheetPrint::printoutsShowEveryFieldWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("firstLine");  // the first line row
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<QStringList>("expected");  // what the paper shows besides the texts
    // The longest values the data allows: the hospital's name 50 characters,
    // patients' names 50, drug names 100, the departments' and doctors'
    // names (not limited when typed) 50, a unit 20, money at either end of
    // its range, a row's number the largest 64-bit one as text and the
    // largest Long as a number.
    const QString hospital = longName(50, QStringLiteral("院"));
    const QString patient = longName(50, QStringLiteral("患"));
    const QString drug = longName(100, QStringLiteral("药"));
    const QString department = longName(50, QStringLiteral("科"));
    const QString doctor = longName(50, QStringLiteral("医"));
    const QString unit = longName(20, QStringLiteral("盒"));
    const QString top = QStringLiteral("M:922337203685477.5807"), bottom = QStringLiteral("M:-922337203685477.5807");
    const QString number = QStringLiteral("9223372036854775807");
    const QString quantity = QStringLiteral("N:2147483647");
    auto lines = [&](int first) {
        return Cells{{QStringLiteral("A%1").arg(first), drug},
                     {QStringLiteral("B%1").arg(first), unit},
                     {QStringLiteral("C%1").arg(first), top},
                     {QStringLiteral("D%1").arg(first), quantity},
                     {QStringLiteral("E%1").arg(first), bottom},
                     {QStringLiteral("A%1").arg(first + 1), QStringLiteral("挂号费")},
                     {QStringLiteral("C%1").arg(first + 1), QStringLiteral("M:16.05")},
                     {QStringLiteral("D%1").arg(first + 1), QStringLiteral("N:1")},
                     {QStringLiteral("E%1").arg(first + 1), QStringLiteral("M:65")}};
    };
    const QStringList fixed{QStringLiteral("16.05"), QStringLiteral("65.00")};
    QTest::newRow("outpatient prescription")
        << QStringLiteral("处方_整理打印.vts") << 8
        << (Cells{{"A1", hospital + QStringLiteral("处方")}, {"B2", number}, {"D2", QStringLiteral("2024年12月-31日")},
                  {"B3", patient}, {"D3", QStringLiteral("男")}, {"B4", QStringLiteral("120")},
                  {"D4", QStringLiteral("已收款")}, {"B5", department}, {"D5", top}, {"B6", doctor}, {"D6", bottom}}
            + lines(8))
        << fixed;
    QTest::newRow("inpatient prescription")
        << QStringLiteral("住院处方_整理打印.vts") << 8
        << (Cells{{"A1", hospital + QStringLiteral("住院处方")}, {"B2", number}, {"D2", QStringLiteral("2024年12月31日")},
                  {"B3", number}, {"D3", patient}, {"B4", QStringLiteral("120")}, {"D4", QStringLiteral("女")},
                  {"B5", department}, {"B6", doctor}, {"D6", bottom}}
            + lines(8))
        << fixed;
    QTest::newRow("combined list")
        << QStringLiteral("住院处方_合并打印.vts") << 8
        << (Cells{{"A1", hospital + QStringLiteral("费用清单")}, {"B2", number},
                  {"D2", QStringLiteral("2024年12月31日 23:59")}, {"B3", patient}, {"D3", QStringLiteral("男")},
                  {"B4", QStringLiteral("120")}, {"D4", top}, {"B5", department}, {"D5", bottom}}
            + lines(8))
        << fixed;
    QTest::newRow("settlement")
        << QStringLiteral("住院处方_结账.vts") << 8
        << (Cells{{"A1", hospital + QStringLiteral("住院费用结账清单")}, {"B2", number},
                  {"D2", QStringLiteral("2024年12月31日 23:59")}, {"B3", patient}, {"D3", bottom},
                  {"B4", QStringLiteral("男")}, {"D4", top}, {"B5", QStringLiteral("120")}, {"D5", top},
                  {"B6", department}}
            + lines(8))
        << (fixed + QStringList{QStringLiteral("1.00")});
    QTest::newRow("purchase receipt")
        << QStringLiteral("进货单.vts") << 5
        << Cells{{"B1", hospital + QStringLiteral("进货单")}, {"C2", longName(50, QStringLiteral("号"))},
                 {"E2", QStringLiteral("2024年12月31日")}, {"C3", longName(50, QStringLiteral("商"))},
                 {"A5", QStringLiteral("N:2147483647")}, {"B5", drug}, {"C5", unit}, {"D5", quantity},
                 {"E5", top}, {"F5", bottom}, {"B6", QStringLiteral("挂号费")}, {"E6", QStringLiteral("M:16.05")},
                 {"F6", QStringLiteral("M:65")}}
        << fixed;
}

// Every field of every printout shows whole on paper at the longest value
// the data allows, money with its decimals fixed, under the sheet's own
// heading alone: the PDF printed from the sheet, read back as text.
void TestSheetPrint::printoutsShowEveryFieldWhole()
{
    QFETCH(QString, name);
    QFETCH(int, firstLine);
    QFETCH(Cells, cells);
    QFETCH(QStringList, expected);
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (reader.isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    SheetGrid g;
    g.resize(1000, 700);
    QVERIFY2(g.LoadTemplate(QStringLiteral(SYSTEM_TEMPLATES "/") + name), qPrintable(g.errorString()));
    g.setRowCount(firstLine + 2);
    QStringList shown;
    for (const auto& [at, value] : cells) {
        static const QRegularExpression ref(QStringLiteral("^([A-Z])([0-9]+)$"));
        const auto m = ref.match(at);
        QVERIFY(m.hasMatch());
        const int row = m.captured(2).toInt(), col = m.captured(1).at(0).unicode() - 'A' + 1;
        if (value.startsWith(QStringLiteral("M:"))) {
            const std::optional<Money> amount = Money::parse(value.mid(2));
            QVERIFY(amount);
            g.setCellMoney(row, col, *amount);
            if (value.contains(u'.')) shown << value.mid(2);
        } else if (value.startsWith(QStringLiteral("N:"))) {
            const std::optional<Decimal> n = Decimal::parse(value.mid(2));
            QVERIFY(n);
            g.setCellDecimal(row, col, *n);
            shown << value.mid(2);
        } else {
            g.setCellText(row, col, value);
            shown << value;
        }
    }
    shown += expected;
    QCoreApplication::processEvents();
    QVERIFY(g.printTitle().isEmpty());
    // On the screen too a header value beside a caption shows whole.
    for (int r = 2; r < firstLine - 1; ++r)
        for (int c = 2; c < g.ColCount(); ++c)
            if (!g.CellText(r, c).isEmpty() && !g.CellText(r, c + 1).isEmpty())
                QVERIFY2(g.ColumnWidth(c) >= QFontMetrics(g.sheetFont()).horizontalAdvance(g.CellText(r, c)),
                         qPrintable(g.CellText(r, c)));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printout.pdf"));
    {
        QPdfWriter pdf(file);
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        QCOMPARE(paintSheet(g, pdf), 1);
    }
    QProcess p;
    p.start(reader, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    // The fonts' own mapping may read an ideograph back as its radical's
    // compatibility form: compared in the compatibility form.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    QString flat = text;
    flat.remove(QRegularExpression(QStringLiteral("\\s")));
    for (const QString& v : shown) {
        QString whole = v.normalized(QString::NormalizationForm_KC);
        whole.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(flat.contains(whole), qPrintable(QStringLiteral("%1 not whole on paper:\n%2").arg(v, text)));
    }
    // Nothing above the sheet's own heading.
    const QString heading = cells.first().second.normalized(QString::NormalizationForm_KC);
    const QString first = text.trimmed().section(u'\n', 0, 0).remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(heading.startsWith(first) && !first.isEmpty(), qPrintable(first));
}

// On paper as on the screen, a left-aligned text running on into the empty
// cells to its right hides the grid lines it crosses: its row prints as a
// row whose first cell is as wide as the cells it runs on into. A text
// short of the line, or a next cell not empty, leaves the lines.
void TestSheetPrint::aTextRunningOnHidesTheGridLinesItCrosses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("asOneCell");
    const QString title = QStringLiteral("2025年12月31日内科收入明细表");
    QTest::newRow("runs on") << title << QString() << true;
    QTest::newRow("shaded") << title << QString() << true;
    QTest::newRow("within its cell") << QStringLiteral("甲") << QString() << false;
    QTest::newRow("next cell not empty") << title << QStringLiteral("乙") << false;
}

void TestSheetPrint::aTextRunningOnHidesTheGridLinesItCrosses()
{
    QFETCH(QString, text);
    QFETCH(QString, next);
    QFETCH(bool, asOneCell);
    auto printed = [&](bool cut) {
        SheetGrid g;
        g.resize(600, 200);
        g.setColCount(5);
        g.setRowCount(1);
        g.setCellText(1, 1, text);
        g.setCellText(1, 2, cut ? next : QString());
        g.setCellText(1, 5, QStringLiteral("丁"));
        if (QByteArray(QTest::currentDataTag()) == "shaded") {
            g.setActiveCell(1, 1);
            g.FillSelection(1, QColor(255, 255, 192), Qt::black);
        }
        for (int c = 1; c <= 5; ++c)
            g.setColumnWidth(c, cut || c == 1 || c >= 4 ? 70 : 0);
        if (!cut)
            g.setColumnWidth(1, 3 * 70);
        const QSizeF page(800, 400);
        const QList<SheetPage> pages = paginateSheet(g, page, 96);
        QImage image(page.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintSheetPage(g, p, page, 96, pages, 0);
        p.end();
        return image;
    };
    const QImage cut = printed(true);
    const QImage whole = printed(false);
    QCOMPARE(cut == whole, asOneCell);
}

QTEST_MAIN(TestSheetPrint)
#include "test_sheetprint.moc"
