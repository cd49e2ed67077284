#pragma once

#include "db.h"

class QDialog;
class QWidget;

namespace his {
class SheetGrid;
}

// The drug grid and the fee grid of one prescription: the sheet's two grids
// and the panes of the prescription lists.
namespace his::prescription {

// From "处方_药品列表.vts": per line A number, B drug, C quantity, D unit,
// E amount; then the shaded totals row, "总金额" in C and the sum in E.
// Both return the exact sum of the amounts written. A template that cannot
// be loaded is reported (loadSheetTemplate) and the lines are written all
// the same, so that the sum still holds.
Money fillDrugGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH);
// From "处方_非处方交费项目列表.vts": per line A number, B fee item, C
// amount; then the shaded totals row, "总金额" in B and the sum in C.
Money fillFeeGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH);
// The row of a prescription list (its numbers in column A, rows 2 up to the
// totals row) that holds prescription `CF_NBBH`; 0 when it is not listed.
int rowOfPrescription(const SheetGrid& list, qint64 CF_NBBH);
// Both, from the sheet's refresh, with the sums of each. The refresh reads
// its header and both kinds of line in one statement: lineGridsColumns() in
// its select list, lineGridsJoin() after the joins of its header row (two
// marks, both the prescription's number) and lineGridsOrder() at its end
// give a row per line, the drug lines first, each kind in the order of its
// numbers, or a single row without a line. fillLineGrids takes such a read
// on its first row and reads it to its end.
struct LineTotals {
    Money drugs;
    Money fees;
};
QString lineGridsColumns();
QString lineGridsJoin();
QString lineGridsOrder();
LineTotals fillLineGrids(SheetGrid& drugs, SheetGrid& fees, db::Query& rows);

// The framed panes below a prescription list, from `top` (twips) down: the
// frame Shape1, "药品" (Label13) over the drug grid F1Book2, "其他收费项目"
// (Label14) over the fee grid F1Book3.
struct LinePanes {
    SheetGrid* drugs = nullptr;
    SheetGrid* fees = nullptr;
};
LinePanes addLinePanes(QWidget* parent, int top);

// The body of a dialog that shows a printable sheet: CommandButton1
// "打印(预览)(P)", which prints the sheet, CommandButton2 "关闭(ESC)", which
// closes the dialog, and below them the sheet F1Book1, `sheetWidth` twips
// wide. Returns the sheet.
SheetGrid* addPrintableSheet(QDialog* dialog, int sheetWidth);

// The lines of a printable prescription sheet, below its header rows: per
// drug line of `drugSql` (YPMC, MC, YPSL, YPJE) A drug, B unit, C unit
// price, D quantity, E amount, then the shaded "药品小计：" row; a blank row;
// per fee line of `feeSql` (JFMC, JE) A item, E amount, then the shaded
// `feeSubtotal` row; last the shaded "总计：" row. Both queries take
// `params`. The first line goes into the sheet's last row.
void writePrintableLines(SheetGrid& g, db::Database& db, const QString& drugSql, const QString& feeSql,
                         const db::Params& params,
                         const QString& feeSubtotal = QStringLiteral("其他收费项目小计："));

}  // namespace his::prescription
