#pragma once

// The clerk's mouse on a sheet grid: clicks on a cell where it is drawn.
// For tests that link the sheet library.

#include "driver.h"
#include "sheetgrid.h"

#include <QEvent>
#include <QTableView>

namespace his::test {

inline QModelIndex cellIndex(const SheetGrid* grid, int row, int col)
{
    return grid->view()->model()->index(row - 1, col - 1);
}

// The centre of cell (row, col) in the grid's viewport, scrolled into sight.
inline QPoint cellCentre(SheetGrid* grid, int row, int col)
{
    return itemCentre(grid->view(), cellIndex(grid, row, col));
}

// A left click on a cell (or a double click, `twice`).
inline void clickCell(SheetGrid* grid, int row, int col, bool twice = false)
{
    QVERIFY(grid);
    if (twice)
        doubleClickIndex(grid->view(), cellIndex(grid, row, col));
    else
        clickIndex(grid->view(), cellIndex(grid, row, col));
}

inline void doubleClickCell(SheetGrid* grid, int row, int col) { clickCell(grid, row, col, true); }

inline void rightClickCell(SheetGrid* grid, int row, int col)
{
    QVERIFY(grid);
    clickIndex(grid->view(), cellIndex(grid, row, col), Qt::RightButton);
}

// Counts the times a sheet is painted on the screen (paint events of its
// view's viewport) from its making on.
class SheetPaints : public QObject {
public:
    explicit SheetPaints(SheetGrid* grid) { grid->view()->viewport()->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

}  // namespace his::test
