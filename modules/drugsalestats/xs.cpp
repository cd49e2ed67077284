#include "xs.h"

#include "callmodule.h"
#include "module1.h"
#include "printsheet.h"
#include "sheetgrid.h"
#include "progresspanel.h"
#include "rowbyrow.h"
#include "ypxstj.h"

#include <vector>

namespace his::drugsalestats {

xs::xs(ypxstj& choice, QWidget* parent)
    : ResultSheet(ResultSheet::Setup::statistics(QStringLiteral("药品销售统计")), parent), m_choice(choice)
{
    setObjectName(QStringLiteral("xs"));
    connect(Picture1, &ProgressPanel::cancelClicked, this, [this] { m_zd = true; });
}

namespace {
// One row of the sheet: a drug with the quantity sold in the period.
struct Sold {
    qint64 drug;
    QString name;
    qint64 quantity;
    qint64 stock;
    QString unit;
};
}  // namespace

void xs::fillSheet()
{
    guarded(this, [&] {
        SheetGrid& s = *F1Book1;
        // 1, 2: the template and the title; without the template, as in
        // every list, the fill ends before the read.
        if (!loadSheetTemplate(s, QStringLiteral("药品销售明细表.vts")))
            return;
        s.setRowCount(3);
        s.setCellText(1, 2, m_choice.title());
        writeRows();
        // 8, 9: the totals row counts the drug rows; there is no sum.
        const int row = s.RowCount();
        s.setActiveRow(row);
        s.FillSelection(1, plainTotalsShade(), QColor(0, 0, 0));
        s.setCellText(row, 2, QStringLiteral("共统计") + QString::number(row - 3) + QStringLiteral("种药品"));
        s.Refresh();
    });
}

void xs::writeRows()
{
    db::Database& db = state().database();
    SheetGrid& s = *F1Book1;
    // 3, 4: the panel and the buttons; whatever ends the rows gives them back (7).
    const RowsUnderway<xs> underway(*this, m_zd);
    repaint();

    // 5: the grouped rows are read once, to their end, and counted as read:
    // one row per drug, a few thousand at most.
    std::vector<Sold> rows;
    {
        db::Params params;
        const QString sql = m_choice.GetCXstring(params);
        db::ReadTransaction reading(db);
        db::Query q = db.query(sql, params);
        while (q.next())
            rows.push_back({q.integer(QStringLiteral("YPZL_NBBH")), q.text(QStringLiteral("YPMC")),
                            q.integer(QStringLiteral("SumOfYPSL")), q.integer(QStringLiteral("K_KCB.YPSL")),
                            q.text(QStringLiteral("MC"))});
    }

    // 6: row by row until the last one or 取消.
    writeRowByRow(int(rows.size()), m_zd, Picture1->progressBar(), m_sliceMs, [&](int i) {
        s.setRowCount(s.RowCount() + 1);
        const int r = s.RowCount() - 1;
        s.setActiveRow(r);
        s.setCellNumber(r, 1, double(rows[i].drug));
        s.setCellText(r, 2, rows[i].name);
        s.setCellNumber(r, 3, double(rows[i].quantity));
        s.setCellNumber(r, 4, double(rows[i].stock));
        s.setCellText(r, 5, rows[i].unit);
    });
}

void xs::onPrint()
{
    // Back from the preview the sheet is filled afresh.
    afterChild([this] { printSheet(this, *F1Book1); });
}

}  // namespace his::drugsalestats
