#include "cfgrids.h"

#include "printsheet.h"
#include "sheetfill.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <functional>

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

// The lines of one prescription in a grid from `templateName`, below its
// header row: per record of `sql` a row with the line's NBBH in A, the rest
// written by `writeRow`, which returns the line's amount for `sumCol`; then
// the totals row (closeWithTotals). Returns the exact sum of the amounts.
Money fillLineGrid(SheetGrid& grid, db::Database& db, const QString& templateName, const QString& sql,
                   qint64 CF_NBBH, int labelCol, int sumCol,
                   const std::function<Money(int row, const db::Query& line)>& writeRow)
{
    Money total;
    loadSheetTemplate(grid, templateName);
    grid.setRowCount(2);
    db::Query q = db.query(sql, {CF_NBBH});
    while (q.next()) {
        grid.setRowCount(grid.RowCount() + 1);
        const int r = grid.RowCount() - 1;
        grid.setActiveRow(r);
        grid.setCellNumber(r, 1, double(q.integer(QStringLiteral("NBBH"))));
        const Money amount = writeRow(r, q);
        grid.setCellMoney(r, sumCol, amount);
        total += amount;
    }
    closeWithTotals(grid, labelCol, sumCol);
    return total;
}

QLabel* paneCaption(QWidget* parent, const QString& text, const QString& name, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont f = ui::systemFont(10.5);
    f.setUnderline(true);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setGeometry(ui::twipsRect(315, top, 2000, 300));
    return label;
}

}  // namespace

Money fillDrugGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH)
{
    return fillLineGrid(grid, db, QStringLiteral("处方_药品列表.vts"),
                        QStringLiteral("SELECT NBBH, YPMC, YPSL, MC, YPJE FROM M_CF_YPZLB_CX "
                                       "WHERE CF_NBBH = ? ORDER BY NBBH"),
                        CF_NBBH, 3, 5, [&](int r, const db::Query& q) {
                            grid.setCellText(r, 2, q.text(QStringLiteral("YPMC")));
                            grid.setCellNumber(r, 3, double(q.integer(QStringLiteral("YPSL"))));
                            grid.setCellText(r, 4, q.text(QStringLiteral("MC")));
                            return q.money(QStringLiteral("YPJE"));
                        });
}

Money fillFeeGrid(SheetGrid& grid, db::Database& db, qint64 CF_NBBH)
{
    return fillLineGrid(grid, db, QStringLiteral("处方_非处方交费项目列表.vts"),
                        QStringLiteral("SELECT NBBH, JFMC, JE FROM M_CF_JFXMB_CX WHERE CF_NBBH = ? ORDER BY NBBH"),
                        CF_NBBH, 2, 3, [&](int r, const db::Query& q) {
                            grid.setCellText(r, 2, q.text(QStringLiteral("JFMC")));
                            return q.money(QStringLiteral("JE"));
                        });
}

LinePanes addLinePanes(QWidget* parent, int top)
{
    auto* shape = new QFrame(parent);
    shape->setObjectName(QStringLiteral("Shape1"));
    shape->setStyleSheet(QStringLiteral("#Shape1 { border: 1px solid blue; border-radius: 8px; }"));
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
