/*
 * Shows the drugs that match the query window's condition in a result sheet and starts work on
 * them. fillSheet asks the query for its condition on each fill, so a refill after a deletion uses
 * the same path as the first display. Adding and changing go through YpzlDialog, while deletion
 * runs through stock::deleteDrug, which reports when receipts or prescriptions still hold the
 * drug.
 */
#include "ypzlcx_xs.h"

#include "callmodule.h"
#include "messagebox.h"
#include "module1.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "stock.h"
#include "ypzlcx.h"
#include "ypzldialog.h"

namespace his::drugbook {

namespace {
ResultSheet::Setup setup()
{
    ResultSheet::Setup s;
    s.caption = QStringLiteral("药品种类查询_显示");
    s.buttons = ResultSheet::Setup::changeFirst();
    s.cancelCaption = QStringLiteral("取消(&Q)");
    s.cancelIsDefault = true;
    return s;
}
}  // namespace

ypzlcx_xs::ypzlcx_xs(ypzlcx& query, QWidget* parent) : ResultSheet(setup(), parent), m_query(query)
{
    setObjectName(QStringLiteral("ypzlcx_xs"));
}

bool ypzlcx_xs::examInK_JHJLB(qint64 drug)
{
    return state().database().exists(QStringLiteral("SELECT 1 FROM K_JHJL_YPZLB WHERE YPZL_NBBH = ?"), {drug});
}

bool ypzlcx_xs::examInM_CF(qint64 drug)
{
    return state().database().exists(QStringLiteral("SELECT 1 FROM M_CF_YPZLB WHERE YPZL_NBBH = ?"), {drug});
}

void ypzlcx_xs::fillSheet()
{
    guarded(this, [&] {
        const search::SearchCondition condition = m_query.MakeSearchString();
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("药品种类查询.vts");
        plan.sql = QStringLiteral("SELECT * FROM K_YPZLB_CX");
        // The condition's text follows the view's name directly, so it has to bring its own WHERE;
        // an empty condition lists the whole view.
        if (!condition.isEmpty())
            plan.sql += QLatin1Char(' ') + condition.where;
        // The quotes make the dotted name one column of the view; unquoted it would be read as a
        // column NBBH of a table K_YPZLB.
        plan.sql += QStringLiteral(" ORDER BY \"K_YPZLB.NBBH\"");
        plan.params = condition.params;
        plan.keyField = QStringLiteral("K_YPZLB.NBBH");
        // Every drug, whatever the condition.
        plan.progressMaximum = GetRecordCount(QStringLiteral("K_YPZLB")) + 1;
        plan.writeRow = [](SheetGrid& sheet, int row, const db::Query& r) {
            sheet.setCellText(row, 2, r.text(QStringLiteral("YPMC")));
            sheet.setCellNumber(row, 3, double(r.integer(QStringLiteral("K_KCB.YPSL"))));
            sheet.setCellText(row, 4, r.text(QStringLiteral("K_ZSXSLDWB.MC")));
            sheet.setCellMoney(row, 5, r.money(QStringLiteral("XSJG")));
            sheet.setCellText(row, 6, r.text(QStringLiteral("K_YPLBB.MC")));
            sheet.setCellText(row, 7, r.text(QStringLiteral("PZWH")));
            sheet.setCellText(row, 8, r.text(QStringLiteral("SCDW")));
        };
        plan.totals = TotalsPlan::plain(QStringLiteral("种药品"));
        runFill(state().database(), plan);
    });
}

void ypzlcx_xs::onAdd()
{
    // When load() returns false the dialog must not be shown, so execChild is skipped.
    YpzlDialog ypzlzj(YpzlDialog::Mode::Add, this);
    if (ypzlzj.load())
        execChild(ypzlzj);
}

void ypzlcx_xs::changeRecord(qint32 key)
{
    // YpzlDialog::load() takes the drug's key from this shared value and not from an argument, so
    // it must be set first.
    CurrentYPZL_NBBH() = key;
    YpzlDialog ypzlxg(YpzlDialog::Mode::Change, this);
    if (ypzlxg.load())
        execChild(ypzlxg);
}

void ypzlcx_xs::onDelete()
{
    guarded(this, [&] {
        if (!requireRight(this, state(), Right::DeleteDrug))
            return;
        qint32 key = 0;
        if (!selectedRecord(&key))
            return;
        // Column 2 is where fillSheet writes YPMC; moving that column there means changing it here
        // too.
        const QString name = F1Book1->CellText(F1Book1->ActiveRow(), 2);
        ui::Message ask;
        ask.text = QStringLiteral("确实要删除药品名称为'") + name + QStringLiteral("'的药品");
        ask.title = QStringLiteral("提示");
        ask.buttons = ui::Buttons::OkCancel;
        ask.defaultAnswer = ui::Answer::Ok;
        if (ui::message(this, ask) != ui::Answer::Ok)
            return;
        CurrentYPZL_NBBH() = key;
        // Under the lock of the drug's row: a desk with an unsaved line of
        // it is waited for, and its saved line then refuses the deletion.
        QString refusal;
        switch (stock::deleteDrug(state().database(), key)) {
        case stock::DrugDeletion::InReceipts:
            refusal = QStringLiteral("存在该药品的进货记录，\r\n请先删除该药品的进货记录，再进行此操作！");
            break;
        case stock::DrugDeletion::InPrescriptions:
            refusal = QStringLiteral("存在该药品的处方，\r\n请先删除该药品的处方，再进行此操作！");
            break;
        // A drug that is already gone counts as deleted: no message appears, and the refill brings
        // the sheet up to date.
        case stock::DrugDeletion::Deleted:
        case stock::DrugDeletion::Gone:
            break;
        }
        if (!refusal.isEmpty()) {
            ui::error(this, refusal);
            return;
        }
        refill();
    });
}

}  // namespace his::drugbook
