#include "xs.h"

#include "callmodule.h"
#include "module1.h"
#include "printsheet.h"
#include "sheetgrid.h"
#include "ypxstj.h"

namespace his::drugsalestats {

namespace {
ResultSheet::Setup setup()
{
    ResultSheet::Setup s;
    s.caption = QStringLiteral("药品销售统计");
    s.buttons = {
        {ResultSheet::Button::Print, QStringLiteral("打印(预览)(&P)")},
        {ResultSheet::Button::Close, QStringLiteral("关闭(&ESC)")},
    };
    s.defaultButton = ResultSheet::Button::Print;
    s.cancelCaption = QStringLiteral("取消");
    return s;
}
}  // namespace

xs::xs(ypxstj& choice, QWidget* parent) : ResultSheet(setup(), parent), m_choice(choice)
{
    setObjectName(QStringLiteral("xs"));
}

void xs::fillSheet()
{
    guarded(this, [&] {
        db::Database& db = state().database();
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("药品销售明细表.vts");
        plan.startRowCount = 3;
        plan.sql = m_choice.GetCXstring(plan.params);
        plan.keyField = QStringLiteral("YPZL_NBBH");
        plan.progressMaximum =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM (") + plan.sql + QStringLiteral(")"), plan.params).toInt() + 1;
        const QString title = m_choice.title();
        plan.afterTemplate = [title](SheetGrid& s) { s.setCellText(1, 2, title); };
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& r) {
            s.setCellText(row, 2, r.text(QStringLiteral("YPMC")));
            s.setCellNumber(row, 3, double(r.integer(QStringLiteral("SumOfYPSL"))));
            s.setCellNumber(row, 4, double(r.integer(QStringLiteral("K_KCB.YPSL"))));
            s.setCellText(row, 5, r.text(QStringLiteral("MC")));
        };
        runFill(db, plan);
        // The totals row counts the drug rows; there is no sum.
        const int row = F1Book1->RowCount();
        F1Book1->setActiveRow(row);
        F1Book1->FillSelection(1, plainTotalsShade(), QColor(0, 0, 0));
        F1Book1->setCellText(row, 2, QStringLiteral("共统计") + QString::number(row - 3) + QStringLiteral("种药品"));
        F1Book1->Refresh();
    });
}

void xs::onPrint()
{
    // Back from the preview the sheet is filled afresh.
    afterChild([this] { printSheet(this, *F1Book1); });
}

}  // namespace his::drugsalestats
