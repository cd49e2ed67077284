#include "cfgrids.h"

#include "sheetfill.h"
#include "sheetgrid.h"

namespace his::prescription {

namespace {

void closeWithTotals(SheetGrid& grid, int labelCol, int sumCol)
{
    const int r = grid.RowCount();
    grid.setActiveRow(r);
    grid.FillSelection(1, plainTotalsShade(), Qt::black);
    grid.setCellText(r, labelCol, QStringLiteral("总金额"));
    const QString col = QString(QChar('A' + sumCol - 1));
    if (r > 2)
        grid.setCellFormula(r, sumCol, QStringLiteral("SUM(") + col + QStringLiteral("2:") + col + QString::number(r - 1) + QLatin1Char(')'));
    else
        grid.setCellNumber(r, sumCol, 0);
}

}  // namespace

Money fillDrugGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH)
{
    Money total;
    grid.LoadTemplate(sheetTemplatePath(QStringLiteral("处方_药品列表.vts")));
    grid.setRowCount(2);
    db::Query q = db.query(QStringLiteral("SELECT NBBH, YPMC, YPSL, MC, YPJE FROM M_CF_YPZLB_CX "
                                          "WHERE CF_NBBH = ? ORDER BY NBBH"),
                           {CF_NBBH});
    while (q.next()) {
        grid.setRowCount(grid.RowCount() + 1);
        const int r = grid.RowCount() - 1;
        grid.setActiveRow(r);
        grid.setCellNumber(r, 1, double(q.integer(QStringLiteral("NBBH"))));
        grid.setCellText(r, 2, q.text(QStringLiteral("YPMC")));
        grid.setCellNumber(r, 3, double(q.integer(QStringLiteral("YPSL"))));
        grid.setCellText(r, 4, q.text(QStringLiteral("MC")));
        const Money amount = q.money(QStringLiteral("YPJE"));
        grid.setCellMoney(r, 5, amount);
        total += amount;
    }
    closeWithTotals(grid, 3, 5);
    return total;
}

Money fillFeeGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH)
{
    Money total;
    grid.LoadTemplate(sheetTemplatePath(QStringLiteral("处方_非处方交费项目列表.vts")));
    grid.setRowCount(2);
    db::Query q = db.query(QStringLiteral("SELECT NBBH, JFMC, JE FROM M_CF_JFXMB_CX WHERE CF_NBBH = ? ORDER BY NBBH"),
                           {CF_NBBH});
    while (q.next()) {
        grid.setRowCount(grid.RowCount() + 1);
        const int r = grid.RowCount() - 1;
        grid.setActiveRow(r);
        grid.setCellNumber(r, 1, double(q.integer(QStringLiteral("NBBH"))));
        grid.setCellText(r, 2, q.text(QStringLiteral("JFMC")));
        const Money amount = q.money(QStringLiteral("JE"));
        grid.setCellMoney(r, 3, amount);
        total += amount;
    }
    closeWithTotals(grid, 2, 3);
    return total;
}

}  // namespace his::prescription
