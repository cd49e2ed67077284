/*
 * Lays a sheet out for paper, cuts its rows into pages and paints them. Measuring is done in sheet
 * pixels, the unit of the grid's column widths and row heights, and one factor turns these into
 * device pixels when drawing. paintSheet gets the page list from paginateSheet and hands it to
 * paintSheetPage page by page. Both work the layout out anew, so sheet, page size and dpi must not
 * change in between, or the page breaks no longer fit what is drawn.
 */
#include "sheetprint.h"

#include "sheetgrid.h"
#include "sheetmodel.h"

#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace his {

namespace {

// Sheet pixels are taken to be of this density; without a primary screen, 96 keeps the divisions
// by it defined.
double screenDpi()
{
    if (auto* s = QGuiApplication::primaryScreen()) return s->logicalDotsPerInch();
    return 96.0;
}

// The scale from sheet pixels to device pixels, and the sizes of the parts
// of a page in sheet pixels.
struct Layout {
    double scale = 1;        // sheet px -> device px
    double width = 0;        // sheet width, sheet px
    double titleHeight = 0;  // sheet px
    double headHeight = 0;
    double footHeight = 0;
    double bodyHeight = 0;   // room for body rows on a page, sheet px
    int headRows = 0;
};

// Shrinks to the page width but never enlarges. With dpi 1200 on a 96 dpi screen k0 is 12.5; a
// sheet 1000 px wide would need 12500 device px, so on a page of 9600 the fit is 0.768 and the
// scale 9.6.
Layout layoutOf(const SheetGrid& sheet, const QSizeF& page, double dpi)
{
    Layout l;
    for (int c = 1; c <= sheet.ColCount(); ++c) l.width += sheet.ColumnWidth(c);
    const double k0 = dpi / screenDpi();
    const double fit = l.width > 0 ? std::min(1.0, page.width() / (l.width * k0)) : 1.0;
    l.scale = k0 * fit;
    l.headRows = std::clamp(sheet.HeadingRows(), 0, sheet.RowCount());
    for (int r = 1; r <= l.headRows; ++r) l.headHeight += sheet.RowHeight(r);
    const double line = QFontMetricsF(sheet.sheetFont()).height();
    l.titleHeight = sheet.printTitle().isEmpty() ? 0 : line * 2.2;
    l.footHeight = line * 1.8;
    // The page height goes back to sheet pixels first, as the other heights are in that unit. The
    // result can be zero or negative when the headings fill the page; paginate still puts a row on
    // each page then.
    l.bodyHeight = page.height() / l.scale - l.titleHeight - l.headHeight - l.footHeight;
    return l;
}

// Fills pages greedily with the rows after the headings. With one heading row, a body height of
// 100 and three body rows of 40, rows 2 and 3 use 80 and row 4 would make 120, so the pages are
// {2, 3} and {4, 4}.
QList<SheetPage> paginate(const SheetGrid& sheet, const Layout& l)
{
    QList<SheetPage> pages;
    const int rows = sheet.RowCount();
    int r = l.headRows + 1;
    // Only headings, or nothing at all: one page whose lastRow is below its firstRow, such as {2,
    // 1}, which paintSheetPage takes as having no body.
    if (r > rows) {
        pages.append({r, r - 1});
        return pages;
    }
    while (r <= rows) {
        SheetPage p{r, r - 1};
        double used = 0;
        while (r <= rows) {
            const double h = sheet.RowHeight(r);
            // A row taller than the page still goes on a page of its own.
            if (used + h > l.bodyHeight && p.lastRow >= p.firstRow) break;
            used += h;
            p.lastRow = r++;
        }
        pages.append(p);
    }
    return pages;
}

// A font sized in pixels needs the whole scale. One sized in points already grows with the dpi of
// the device, so only the shrinking to the page width is applied. The lower bound of 1 is there
// because Qt rejects sizes of zero or less.
QFont scaledFont(QFont f, double fit, double scale)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
    else
        f.setPointSizeF(std::max(1.0, f.pointSizeF() * fit));
    return f;
}

// Keeps references to the sheet, painter and layout, so all three must outlive it.
class PagePainter {
public:
    PagePainter(const SheetGrid& s, QPainter& p, const Layout& l, double fit)
        : sheet(s), m(*s.model()), painter(p), lay(l), fit(fit)
    {
        // Left edges indexed by the 1-based column, plus the right edge of the last one. Widths
        // 50, 0 and 30 give x[1] = 0, x[2] = 50, x[3] = 50 and x[4] = 80, so x[c + 1] is the right
        // edge of column c.
        x.resize(size_t(sheet.ColCount()) + 2, 0);
        double at = 0;
        for (int c = 1; c <= sheet.ColCount(); ++c) {
            x[size_t(c)] = at;
            at += sheet.ColumnWidth(c);
        }
        x[size_t(sheet.ColCount()) + 1] = at;
        gridPen = QPen(QColor(96, 96, 96), std::max(1.0, lay.scale * 0.75));
    }

    // Rows first..last from the top y (sheet px); returns the y below them.
    // Shading and grid lines first, then the texts, so that a left-aligned
    // text runs on into the empty cells to its right as on the screen.
    double rows(int first, int last, double y)
    {
        std::vector<double> top;
        double at = y;
        for (int r = first; r <= last; ++r) {
            top.push_back(at);
            at += sheet.RowHeight(r);
        }
        top.push_back(at);
        for (int pass = 0; pass < 2; ++pass) {
            for (int r = first; r <= last; ++r) {
                for (int c = 1; c <= sheet.ColCount(); ++c) {
                    if (sheet.ColumnWidth(c) <= 0) continue;
                    QSize span = sheet.span(r, c);
                    if (span.isEmpty()) continue;  // covered by a merged block
                    // A span is cut at the last row painted here, since `top` holds edges for
                    // first..last and one more only.
                    const int lastR = std::min(last, r + span.height() - 1);
                    int lastC = std::min(sheet.ColCount(), c + span.width() - 1);
                    const double h = top[size_t(lastR - first) + 1] - top[size_t(r - first)];
                    if (pass == 0) {
                        paintBackground(r, c, dev(QRectF(x[size_t(c)], top[size_t(r - first)],
                                                         x[size_t(lastC) + 1] - x[size_t(c)], h)));
                        continue;
                    }
                    const QRectF own(x[size_t(c)], top[size_t(r - first)], x[size_t(lastC) + 1] - x[size_t(c)], h);
                    QRectF room = own;
                    // The lines between the cells a text may run on into.
                    QList<double> lines;
                    // Only an unmerged text runs on, up to the first cell that is filled or part
                    // of a merge. Numbers and formulas keep to their own cell.
                    if (span == QSize(1, 1) && m.kind(r, c) == SheetModel::Kind::Text) {
                        while (lastC < sheet.ColCount() && m.kind(r, lastC + 1) == SheetModel::Kind::Empty
                               && sheet.span(r, lastC + 1) == QSize(1, 1)) {
                            ++lastC;
                            // A hidden column shares its left edge with the next column, so its
                            // line is left out and not listed twice.
                            if (sheet.ColumnWidth(lastC) > 0)
                                lines << x[size_t(lastC)] * lay.scale;
                        }
                        room.setRight(x[size_t(lastC) + 1]);
                    }
                    paintText(r, c, dev(own), dev(room), lines);
                }
            }
        }
        return at;
    }

    QRectF dev(const QRectF& r) const
    {
        return {r.x() * lay.scale, r.y() * lay.scale, r.width() * lay.scale, r.height() * lay.scale};
    }

    void paintBackground(int r, int c, const QRectF& rect)
    {
        const QColor bg = sheet.CellShading(r, c);
        if (bg.isValid()) painter.fillRect(rect, bg);
        if (sheet.showGridLines()) {
            painter.setPen(gridPen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
        }
    }

    // The text of a cell in its own rectangle, or for a left-aligned text in
    // `room`, its cell and the empty cells after it; the grid `lines` of the
    // room that such a text crosses are taken away under it first.
    void paintText(int r, int c, const QRectF& own, const QRectF& room, const QList<double>& lines)
    {
        const QString text = sheet.CellText(r, c);
        if (text.isEmpty()) return;
        const QModelIndex i = m.index(r - 1, c - 1);
        const QVariant fontV = m.data(i, Qt::FontRole);
        painter.setFont(scaledFont(fontV.isValid() ? fontV.value<QFont>() : sheet.sheetFont(), fit, lay.scale));
        const QVariant fg = m.data(i, Qt::ForegroundRole);
        painter.setPen(fg.isValid() ? fg.value<QColor>() : QColor(Qt::black));
        int align = m.data(i, Qt::TextAlignmentRole).toInt();
        if (!align) align = int(Qt::AlignLeft | Qt::AlignVCenter);
        const double pad = 3 * lay.scale;
        // Centred and right-aligned texts stay in their own cell even when there is room beside
        // it.
        const QRectF rect = (align & Qt::AlignLeft) ? room : own;
        if ((align & Qt::AlignLeft) && !lines.isEmpty() && sheet.showGridLines()) {
            // The lines come from left to right, so the first one at or beyond the end of the text
            // ends the loop, and lines the text does not reach stay.
            const double end = rect.left() + pad + QFontMetricsF(painter.font()).horizontalAdvance(text);
            const double w = gridPen.widthF();
            for (double line : lines) {
                if (line >= end)
                    break;
                const QColor bg = sheet.CellShading(r, c);
                // The line taken away with its ends, and the lines above and
                // below the row drawn again across the gap.
                painter.fillRect(QRectF(line - w, own.top(), 2 * w, own.height() + w / 2),
                                 bg.isValid() ? bg : QColor(Qt::white));
                // The text's pen is set already and drawText below relies on it, so the grid pen
                // is used only inside save and restore.
                painter.save();
                painter.setPen(gridPen);
                painter.drawLine(QPointF(line - 2 * w, own.top()), QPointF(line + 2 * w, own.top()));
                painter.drawLine(QPointF(line - 2 * w, own.bottom()), QPointF(line + 2 * w, own.bottom()));
                painter.restore();
            }
        }
        painter.drawText(rect.adjusted(pad, 0, -pad, 0), align | Qt::TextSingleLine, text);
    }

    const SheetGrid& sheet;
    SheetModel& m;
    QPainter& painter;
    const Layout& lay;
    double fit;
    std::vector<double> x;
    QPen gridPen;
};

}  // namespace

QList<SheetPage> paginateSheet(const SheetGrid& sheet, const QSizeF& pageSize, double dpi)
{
    sheet.fitColumnsToText();
    return paginate(sheet, layoutOf(sheet, pageSize, dpi));
}

void paintSheetPage(const SheetGrid& sheet, QPainter& painter, const QSizeF& page, double dpi,
                    const QList<SheetPage>& pages, int n)
{
    // QAbstractTableModel::index gives an invalid index for rows beyond rowCount(), the published
    // count; rows not yet published would lose their font, colour and alignment in paintText.
    sheet.model()->publish();
    // Has to come before layoutOf, which reads the column widths.
    sheet.fitColumnsToText();
    const Layout lay = layoutOf(sheet, page, dpi);
    // Takes the screen-to-device factor out of the scale again, leaving the shrink factor: 9.6 /
    // 12.5 = 0.768.
    const double fit = lay.scale / (dpi / screenDpi());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    PagePainter pp(sheet, painter, lay, fit);
    const QFont base = sheet.sheetFont();
    double y = 0;
    if (lay.titleHeight > 0) {
        QFont tf = scaledFont(base, fit, lay.scale);
        tf.setPointSizeF(tf.pointSizeF() * 1.4);
        tf.setBold(true);
        painter.setFont(tf);
        painter.setPen(Qt::black);
        painter.drawText(pp.dev(QRectF(0, 0, lay.width, lay.titleHeight)), Qt::AlignCenter, sheet.printTitle());
        y = lay.titleHeight;
    }
    if (lay.headRows > 0) y = pp.rows(1, lay.headRows, y);
    // With `n` outside the list the title, headings and footer are still painted, without body
    // rows.
    if (n >= 0 && n < pages.size()) {
        const SheetPage& p = pages[n];
        if (p.lastRow >= p.firstRow) pp.rows(p.firstRow, p.lastRow, y);
    }
    painter.setFont(scaledFont(base, fit, lay.scale));
    painter.setPen(Qt::black);
    // Measured up from the bottom of the page in device pixels, so the footer stays in place on a
    // page with few rows.
    const QRectF foot(0, page.height() - lay.footHeight * lay.scale, page.width(), lay.footHeight * lay.scale);
    painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("第 %1 页 共 %2 页").arg(n + 1).arg(pages.size()));
}

int paintSheet(const SheetGrid& sheet, QPagedPaintDevice& device)
{
    sheet.model()->publish();
    const double dpi = device.logicalDpiY();
    const QSizeF page(device.width(), device.height());
    const QList<SheetPage> pages = paginateSheet(sheet, page, dpi);
    QPainter painter(&device);
    for (int n = 0; n < int(pages.size()); ++n) {
        // The painter starts on the device's first page, so a new one is begun only between pages.
        if (n > 0) device.newPage();
        paintSheetPage(sheet, painter, page, dpi, pages, n);
    }
    painter.end();
    return int(pages.size());
}

}  // namespace his
