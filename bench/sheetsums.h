#pragma once

// What a window's sheet shows, added up, for the benchmarks to hold against
// their bare reads.

#include "decimal.h"
#include "sheetgrid.h"

namespace his::bench {

// The exact sum of the numbers a column holds as values (its totals are
// formulas), over every row of the sheet.
inline Decimal valuesOfColumn(const SheetGrid& g, int column)
{
    Decimal sum;
    for (int r = 0; r <= g.RowCount(); ++r)
        if (g.CellIsNumber(r, column) && g.CellFormula(r, column).isEmpty())
            sum = sum + g.CellDecimal(r, column);
    return sum;
}

}  // namespace his::bench
