#pragma once

#include "sheetgrid.h"
#include "driver.h"
#include "testsupport.h"

#include <QTableView>
#include <QtTest>

namespace his::test {

// A mouse click (or double click) on a cell, as the clerk does it.
inline void clickCell(SheetGrid* grid, int row, int col, bool twice = false)
{
    QTableView* view = grid->view();
    view->scrollTo(view->model()->index(row - 1, col - 1));
    const QRect r = view->visualRect(view->model()->index(row - 1, col - 1));
    QVERIFY2(r.isValid(), "the cell is not on screen");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// The texts of a sheet's rows from row 2, columns 1..cols, joined by "|".
inline QStringList sheetRows(const SheetGrid* grid, int cols)
{
    QStringList out;
    for (int r = 2; r <= grid->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= cols; ++c)
            cells << grid->CellText(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace his::test
