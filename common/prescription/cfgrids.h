#pragma once

#include "db.h"

namespace his {
class SheetGrid;
}

// The drug grid and the fee grid of one prescription: the sheet's two grids
// and the panes of the prescription lists.
namespace his::prescription {

// From "处方_药品列表.vts": per line A number, B drug, C quantity, D unit,
// E amount; then the shaded totals row, "总金额" in C and the sum in E.
// Both return the exact sum of the amounts written.
Money fillDrugGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH);
// From "处方_非处方交费项目列表.vts": per line A number, B fee item, C
// amount; then the shaded totals row, "总金额" in B and the sum in C.
Money fillFeeGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH);

}  // namespace his::prescription
