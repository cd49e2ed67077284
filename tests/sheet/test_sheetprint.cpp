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

QTEST_MAIN(TestSheetPrint)
#include "test_sheetprint.moc"
