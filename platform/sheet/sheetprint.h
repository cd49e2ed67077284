#pragma once

// Painting a sheet onto pages: the sheet as shown (texts, numbers, formula
// values, shading, fonts, merged cells, grid lines, hidden columns left out),
// scaled down to the page width when it is wider, cut into pages by rows with
// the heading rows (SheetGrid::HeadingRows, from the template's `repeat`)
// repeated at the top of every page, the template's print title above them
// and "第 n 页 共 m 页" below. The PrintPreview component paints through this;
// tests render it to a PDF with QPdfWriter, without any dialog.

#include <QList>
#include <QSizeF>

class QPagedPaintDevice;
class QPainter;

namespace his {

class SheetGrid;

struct SheetPage {
    int firstRow = 0;  // the first body row on the page (after the headings)
    int lastRow = -1;  // its last body row; lastRow < firstRow: no body rows
};

// The pages of the sheet on a paint area of `pageSize` device pixels at
// `dpi` dots per inch. Always at least one page (headings only, when the
// sheet has no further rows).
QList<SheetPage> paginateSheet(const SheetGrid& sheet, const QSizeF& pageSize, double dpi);

// Paints page `index` of `pages` (from paginateSheet with the same size and
// dpi) with `painter`, whose device has `dpi` dots per inch and a paint area
// of `pageSize` device pixels.
void paintSheetPage(const SheetGrid& sheet, QPainter& painter, const QSizeF& pageSize, double dpi,
                    const QList<SheetPage>& pages, int index);

// Paints every page onto `device` (a QPrinter or QPdfWriter, whose page
// layout the caller set) and returns the number of pages.
int paintSheet(const SheetGrid& sheet, QPagedPaintDevice& device);

}  // namespace his
