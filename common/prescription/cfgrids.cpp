#include "cfgrids.h"

#include "printsheet.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <optional>
#include <utility>
#include <vector>

namespace his::prescription {

namespace {

void shadeActiveRow(SheetGrid& g) { g.FillSelection(1, plainTotalsShade(), Qt::black); }

void closeWithTotals(SheetGrid& grid, int labelCol, int sumCol)
{
    const int r = grid.RowCount();
    grid.setActiveRow(r);
    shadeActiveRow(grid);
    grid.setCellText(r, labelCol, QStringLiteral("总金额"));
    const QString col = QString(QChar('A' + sumCol - 1));
    if (r > 2)
        grid.setCellFormula(r, sumCol, QStringLiteral("SUM(") + col + QStringLiteral("2:") + col + QString::number(r - 1) + QLatin1Char(')'));
    else
        grid.setCellNumber(r, sumCol, 0);
}

// One line as its row shows it: the line's NBBH in A, the cells between
// (a text, or a whole number), the amount in the sum column.
struct GridLine {
    qint64 number = 0;
    std::vector<std::pair<int, QVariant>> cells;
    Money amount;
    bool operator==(const GridLine&) const = default;
};

// What a line grid was last filled with: its template (loaded once for the
// grid's life) and the lines it shows. A refresh that reads the same lines
// leaves the grid as it is; one that reads others rewrites the rows from the
// first line that differs. Only the fills below write into a line grid.
class KeptLines : public QObject {
public:
    static constexpr char Name[] = "his_keptLines";
    explicit KeptLines(SheetGrid& grid, const QString& templateName) : QObject(&grid), templateName(templateName)
    {
        setObjectName(QLatin1String(Name));
    }
    static KeptLines* of(SheetGrid& grid)
    {
        return static_cast<KeptLines*>(grid.findChild<QObject*>(QLatin1String(Name), Qt::FindDirectChildrenOnly));
    }
    QString templateName;
    std::optional<std::vector<GridLine>> lines;  // none before the first fill
};

// The grid holding `templateName` from its first fill on, with its kept
// lines; nullptr while the template cannot be loaded (it is tried again,
// and the lines written all the same, at each fill).
KeptLines* keptTemplate(SheetGrid& grid, const QString& templateName)
{
    KeptLines* kept = KeptLines::of(grid);
    if (kept && kept->templateName == templateName)
        return kept;
    delete kept;
    if (!loadSheetTemplate(grid, templateName))
        return nullptr;
    return new KeptLines(grid, templateName);
}

void writeLine(SheetGrid& grid, int r, const GridLine& line, int sumCol)
{
    grid.setActiveRow(r);
    grid.setCellNumber(r, 1, double(line.number));
    for (const auto& [col, value] : line.cells) {
        if (value.typeId() == QMetaType::QString)
            grid.setCellText(r, col, value.toString());
        else
            grid.setCellNumber(r, col, double(value.toLongLong()));
    }
    grid.setCellMoney(r, sumCol, line.amount);
}

// How a grid shows one kind of line: its template, and the columns of the
// totals row's caption and sum.
struct LineKind {
    QString templateName;
    int labelCol = 0;
    int sumCol = 0;
};
const LineKind kDrugLines{QStringLiteral("处方_药品列表.vts"), 3, 5};
const LineKind kFeeLines{QStringLiteral("处方_非处方交费项目列表.vts"), 2, 3};

// A drug line from NBBH, YPMC, YPSL, MC, YPJE; a fee line from NBBH,
// JFMC, JE (or the drug line's columns, where one read gives both).
GridLine drugLine(const db::Query& q)
{
    GridLine line;
    line.number = q.integer(QStringLiteral("NBBH"));
    line.cells = {{2, q.text(QStringLiteral("YPMC"))},
                  {3, q.integer(QStringLiteral("YPSL"))},
                  {4, q.text(QStringLiteral("MC"))}};
    line.amount = q.money(QStringLiteral("YPJE"));
    return line;
}

GridLine feeLine(const db::Query& q, const QString& name, const QString& amount)
{
    GridLine line;
    line.number = q.integer(QStringLiteral("NBBH"));
    line.cells = {{2, q.text(name)}};
    line.amount = q.money(amount);
    return line;
}

// The lines of one prescription in a grid, below its header row: per line
// a row with its NBBH in A and its cells and amount; then the totals row
// (closeWithTotals). The rows that already show the same lines stay as they
// are. Returns the exact sum of the amounts.
Money showLines(SheetGrid& grid, const LineKind& kind, std::vector<GridLine> lines)
{
    Money total;
    for (const GridLine& line : lines)
        total += line.amount;
    KeptLines* kept = keptTemplate(grid, kind.templateName);
    size_t same = 0;
    if (kept && kept->lines) {
        const std::vector<GridLine>& shown = *kept->lines;
        while (same < lines.size() && same < shown.size() && lines[same] == shown[same])
            ++same;
        if (same == lines.size() && same == shown.size()) {
            // As a fill leaves it: the totals row active, no block chosen.
            grid.setActiveCell(grid.RowCount(), 1);
            return total;
        }
    }
    // Row 1 is the heading, row 2 the first line; one row more for the totals.
    grid.setRowCount(int(same) + 1);
    grid.setRowCount(int(same) + 2);
    grid.setActiveCell(int(same) + 1, 1);
    for (size_t i = same; i < lines.size(); ++i) {
        grid.setRowCount(grid.RowCount() + 1);
        writeLine(grid, grid.RowCount() - 1, lines[i], kind.sumCol);
    }
    closeWithTotals(grid, kind.labelCol, kind.sumCol);
    if (kept)
        kept->lines = std::move(lines);
    return total;
}

QLabel* paneCaption(QWidget* parent, const QString& text, const QString& name, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont f = ui::systemFont(10.5);
    f.setUnderline(true);
    label->setFont(f);
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(blue);
    label->setGeometry(ui::twipsRect(315, top, 2000, 300));
    return label;
}

// The panes' frame: a blue line of 1 pixel with corners rounded to 8. Its
// corners and sides are copied from a small frame drawn once by the style
// sheet "border: 1px solid blue; border-radius: 8px" on the background of
// the window, so that a window does not pay for a style sheet of its own.
class PaneFrame : public QFrame {
public:
    explicit PaneFrame(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage& s = sample(palette().color(QPalette::Window), devicePixelRatio());
        const qreal r = s.devicePixelRatio();
        const int c = kCorner, w = width(), h = height();
        const int n = int(s.width() / r);  // the sample's side
        QPainter p(this);
        auto copy = [&](int x, int y, int cw, int ch, int sx, int sy, int sw, int sh) {
            if (cw > 0 && ch > 0)
                p.drawImage(QRectF(x, y, cw, ch), s, QRectF(sx * r, sy * r, sw * r, sh * r));
        };
        const int cw = std::min(c, w / 2), ch = std::min(c, h / 2);
        copy(0, 0, cw, ch, 0, 0, cw, ch);
        copy(w - cw, 0, cw, ch, n - cw, 0, cw, ch);
        copy(0, h - ch, cw, ch, 0, n - ch, cw, ch);
        copy(w - cw, h - ch, cw, ch, n - cw, n - ch, cw, ch);
        // The sides, one column or row of the sample's laid along them.
        copy(cw, 0, w - 2 * cw, ch, c, 0, 1, ch);
        copy(cw, h - ch, w - 2 * cw, ch, c, n - ch, 1, ch);
        copy(0, ch, cw, h - 2 * ch, 0, c, cw, 1);
        copy(w - cw, ch, cw, h - 2 * ch, n - cw, c, cw, 1);
    }

private:
    static constexpr int kCorner = 10;  // beyond the radius and the line

    static const QImage& sample(const QColor& background, qreal ratio)
    {
        static QImage drawn;
        static QColor on;
        if (drawn.isNull() || on != background || drawn.devicePixelRatio() != ratio) {
            QFrame f;
            f.setObjectName(QStringLiteral("Shape1"));
            f.setStyleSheet(QStringLiteral("#Shape1 { border: 1px solid blue; border-radius: 8px; }"));
            const int n = 2 * kCorner + 4;
            f.resize(n, n);
            QImage image(QSize(n, n) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(background);
            f.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            drawn = image;
            on = background;
        }
        return drawn;
    }
};

}  // namespace

Money fillDrugGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH)
{
    std::vector<GridLine> lines;
    db::Query q = db.query(QStringLiteral("SELECT NBBH, YPMC, YPSL, MC, YPJE FROM M_CF_YPZLB_CX "
                                          "WHERE CF_NBBH = ? ORDER BY NBBH"),
                           {CF_NBBH});
    while (q.next())
        lines.push_back(drugLine(q));
    return showLines(grid, kDrugLines, std::move(lines));
}

int rowOfPrescription(const SheetGrid& list, qint64 CF_NBBH)
{
    for (int r = 2; r < list.RowCount(); ++r)
        if (qint64(list.CellNumber(r, 1)) == CF_NBBH)
            return r;
    return 0;
}

Money fillFeeGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH)
{
    std::vector<GridLine> lines;
    db::Query q = db.query(QStringLiteral("SELECT NBBH, JFMC, JE FROM M_CF_JFXMB_CX WHERE CF_NBBH = ? ORDER BY NBBH"),
                           {CF_NBBH});
    while (q.next())
        lines.push_back(feeLine(q, QStringLiteral("JFMC"), QStringLiteral("JE")));
    return showLines(grid, kFeeLines, std::move(lines));
}

// A drug line (KIND 0) or a fee line (KIND 1, its item and amount in the
// drug line's YPMC and YPJE), or none (KIND empty: the header's row of a
// prescription without lines).
QString lineGridsColumns()
{
    return QStringLiteral("l.KIND AS KIND, l.NBBH AS NBBH, l.YPMC AS YPMC, l.YPSL AS YPSL, l.MC AS MC, l.YPJE AS YPJE");
}

QString lineGridsJoin()
{
    return QStringLiteral("LEFT JOIN (SELECT 0 AS KIND, NBBH, YPMC, YPSL, MC, YPJE FROM M_CF_YPZLB_CX WHERE CF_NBBH = ? "
                          "UNION ALL SELECT 1, NBBH, JFMC, 0, '', JE FROM M_CF_JFXMB_CX WHERE CF_NBBH = ?) AS l "
                          "ON 1 = 1");
}

QString lineGridsOrder() { return QStringLiteral("ORDER BY l.KIND, l.NBBH"); }

LineTotals fillLineGrids(SheetGrid& drugs, SheetGrid& fees, db::Query& rows)
{
    std::vector<GridLine> drugLines, feeLines;
    do {
        const QVariant kind = rows.value(QStringLiteral("KIND"));
        if (kind.isNull())
            continue;
        if (kind.toLongLong() == 0)
            drugLines.push_back(drugLine(rows));
        else
            feeLines.push_back(feeLine(rows, QStringLiteral("YPMC"), QStringLiteral("YPJE")));
    } while (rows.next());
    LineTotals totals;
    totals.drugs = showLines(drugs, kDrugLines, std::move(drugLines));
    totals.fees = showLines(fees, kFeeLines, std::move(feeLines));
    return totals;
}

LinePanes addLinePanes(QWidget* parent, int top)
{
    auto* shape = new PaneFrame(parent);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setGeometry(ui::twipsRect(105, top, 11670, 4110));
    shape->lower();
    LinePanes panes;
    paneCaption(parent, QStringLiteral("药品"), QStringLiteral("Label13"), top + 75);
    panes.drugs = new SheetGrid(parent);
    panes.drugs->setObjectName(QStringLiteral("F1Book2"));
    panes.drugs->setGeometry(ui::twipsRect(315, top + 375, 11265, 1695));
    paneCaption(parent, QStringLiteral("其他收费项目"), QStringLiteral("Label14"), top + 2115);
    panes.fees = new SheetGrid(parent);
    panes.fees->setObjectName(QStringLiteral("F1Book3"));
    panes.fees->setGeometry(ui::twipsRect(315, top + 2415, 11265, 1575));
    return panes;
}

SheetGrid* addPrintableSheet(QDialog* dialog, int sheetWidth)
{
    auto* print = ui::makeButton(QStringLiteral("打印(预览)(P)"), dialog, QStringLiteral("CommandButton1"));
    print->setGeometry(ui::twipsRect(120, 400, 1500, 435));
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), dialog, QStringLiteral("CommandButton2"));
    close->setGeometry(ui::twipsRect(1740, 400, 1500, 435));
    auto* grid = new SheetGrid(dialog);
    grid->setObjectName(QStringLiteral("F1Book1"));
    grid->setGeometry(ui::twipsRect(120, 1000, sheetWidth, 4605));
    QObject::connect(print, &QPushButton::clicked, dialog, [dialog, grid] { printSheet(dialog, *grid); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    return grid;
}

void writePrintableLines(SheetGrid& g, db::Database& db, const QString& drugSql, const QString& feeSql,
                         const db::Params& params, const QString& feeSubtotal)
{
    {
        db::Query q = db.query(drugSql, params);
        while (q.next()) {
            g.setRowCount(g.RowCount() + 1);
            const int r = g.RowCount() - 1;
            g.setActiveRow(r);
            const qint64 quantity = q.integer(QStringLiteral("YPSL"));
            g.setCellText(r, 1, q.text(QStringLiteral("YPMC")));
            g.setCellText(r, 2, q.text(QStringLiteral("MC")));
            g.setCellNumber(r, 4, double(quantity));
            g.setCellMoney(r, 5, q.money(QStringLiteral("YPJE")));
            if (quantity != 0)
                g.setCellFormula(r, 3, QStringLiteral("E%1/D%1").arg(r));
            else
                g.setCellNumber(r, 3, 0);
        }
    }
    const int d = g.RowCount();
    g.setActiveRow(d);
    shadeActiveRow(g);
    g.setCellText(d, 3, QStringLiteral("药品小计："));
    g.setCellFormula(d, 5, QStringLiteral("SUM(E2:E%1)").arg(d - 1));

    g.setRowCount(g.RowCount() + 1);
    {
        db::Query q = db.query(feeSql, params);
        while (q.next()) {
            g.setRowCount(g.RowCount() + 1);
            const int r = g.RowCount() - 1;
            g.setActiveRow(r);
            g.setCellText(r, 1, q.text(QStringLiteral("JFMC")));
            g.setCellMoney(r, 5, q.money(QStringLiteral("JE")));
        }
    }
    const int f = g.RowCount();
    g.setActiveRow(f);
    shadeActiveRow(g);
    g.setCellText(f, 3, feeSubtotal);
    if (f > d + 1)
        g.setCellFormula(f, 5, QStringLiteral("SUM(E%1:E%2)").arg(d + 1).arg(f - 1));
    else
        g.setCellNumber(f, 5, 0);

    g.setRowCount(g.RowCount() + 1);
    const int t = g.RowCount();
    g.setActiveRow(t);
    shadeActiveRow(g);
    g.setCellText(t, 3, QStringLiteral("总计："));
    g.setCellFormula(t, 5, QStringLiteral("SUM(E2:E%1)/2").arg(f));
}

}  // namespace his::prescription
