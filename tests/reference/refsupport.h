#pragma once

#include "sheetdriver.h"
#include "testsupport.h"

#include <QTableView>
#include <QtTest>

namespace his::test {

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
