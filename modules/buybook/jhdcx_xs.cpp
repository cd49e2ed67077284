/*
 * Lists the receipts that match the query and lets the user change, add or delete one. fillSheet()
 * takes the condition from m_query and hands a complete plan to runFill. Changing and deleting
 * store the chosen key in m_state.CurrentJHJL_NBBH and fill the list again afterwards. The query
 * dialog and its state are held by reference and must outlive this window.
 */
#include "jhdcx_xs.h"

#include "callmodule.h"
#include "jhd.h"
#include "jhd_jhdxx_first.h"
#include "jhdcx.h"
#include "messagebox.h"
#include "period.h"
#include "receipt.h"
#include "refusal.h"
#include "sheetgrid.h"

#include <QDate>

namespace his::buybook {

namespace {

ResultSheet::Setup setup()
{
    ResultSheet::Setup s;
    s.caption = QStringLiteral("进货单查询_显示");
    s.buttons = ResultSheet::Setup::changeFirst();
    s.cancelCaption = QStringLiteral("取消");
    return s;
}

}  // namespace

jhdcx_xs::jhdcx_xs(jhdcx& query, QWidget* parent)
    : ResultSheet(setup(), parent), m_query(query), m_state(query.state())
{
    setObjectName(QStringLiteral("jhdcx_xs"));
}

void jhdcx_xs::fillSheet()
{
    guarded(this, [&] {
        db::Database& db = m_state.db();
        const search::SearchCondition condition = m_query.MakeSearchString();
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("进货单查询.vts");
        // Grouping by all six selected columns folds equal rows of the view into one. NBBH settles
        // the order of receipts with the same date.
        plan.sql = QStringLiteral("SELECT NBBH, JHBH, JHRQ, GHS_NBBH, MC, YH_NBBH FROM K_JHJLB_CX ") + condition.where
            + QStringLiteral(" GROUP BY NBBH, JHBH, JHRQ, GHS_NBBH, MC, YH_NBBH ORDER BY JHRQ, NBBH");
        plan.params = condition.params;
        // The extra one keeps the maximum above zero: 12 counted rows give 13, none gives 1.
        plan.progressMaximum = search::GetRecordCount(db, QStringLiteral("K_JHJLB_CX"), condition) + 1;
        plan.writeRow = [&db](SheetGrid& sheet, int row, const db::Query& r) {
            // The first ten characters are the date without any time: 2024-03-05 is shown as
            // 2024年03月05日.
            const QDate date = QDate::fromString(r.text(QStringLiteral("JHRQ")).left(10), Qt::ISODate);
            sheet.setCellText(row, 2, r.text(QStringLiteral("JHBH")));
            sheet.setCellText(row, 3, date.toString(QStringLiteral("yyyy年MM月dd日")));
            sheet.setCellText(row, 4, r.text(QStringLiteral("MC")));
            sheet.setCellMoney(row, 5, GetJHD_JE(db, r.integer(QStringLiteral("NBBH"))));
            sheet.setCellText(row, 6, period::GetYHM(db, r.integer(QStringLiteral("YH_NBBH"))));
        };
        TotalsPlan totals = TotalsPlan::coloured(QStringLiteral("张进货单"), 2, 5);
        totals.labelColumn = 4;
        totals.label = QStringLiteral("金额合计：");
        // Must stay the column writeRow fills with the receipt's amount.
        totals.sumColumns = {5};
        plan.totals = totals;
        runFill(db, plan);
    });
}

bool jhdcx_xs::ExistReceipt(qint64 NBBH)
{
    return m_state.db().exists(QStringLiteral("SELECT 1 FROM K_JHJLB WHERE NBBH = ?"), {NBBH});
}

qint64 jhdcx_xs::GetJHD_YH_NBBH(qint64 NBBH)
{
    return m_state.db().scalar(QStringLiteral("SELECT YH_NBBH FROM K_JHJLB WHERE NBBH = ?"), {NBBH}).toLongLong();
}

void jhdcx_xs::changeRecord(qint32 key)
{
    m_state.CurrentJHJL_NBBH = key;
    qint64 creator = 0;
    bool there = true;
    if (!guarded(this, [&] {
            // Both reads share one transaction, so the receipt and its creator are seen in the
            // same state.
            db::ReadTransaction read(m_state.db());
            there = ExistReceipt(key);
            creator = GetJHD_YH_NBBH(key);
        }))
        return;
    if (!there) {
        // Deleted at another desk since the list was filled.
        ui::error(this, QStringLiteral("该进货单已被另一个工作台删除！"));
        refill();
        return;
    }
    // A receipt may be changed by its creator and by user 1: user 5 is refused on a receipt of
    // user 3.
    if (creator != m_state.user() && m_state.user() != 1) {
        ui::error(this, QStringLiteral("该用户无权修改此张进货单！"));
        return;
    }
    {
        // No new header's transaction surrounds the sheet on this road, unlike in jhd_jhdxx_first,
        // so none may be left noted here.
        m_state.outer = nullptr;
        jhd sheet(m_state, this);
        if (sheet.load())
            sheet.exec();
    }
    // The block above has destroyed the sheet and its transaction, so the list is read after their
    // end.
    refill();
}

void jhdcx_xs::onAdd()
{
    afterChild([this] {
        // The rights test is made in the dialog's load(), so there is none here.
        jhd_jhdxx_first dialog(m_state, this);
        if (dialog.load())
            dialog.exec();
    });
}

void jhdcx_xs::onDelete()
{
    if (!requireRight(this, m_state.module, Right::WriteReceipt))
        return;
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    if (!ui::askYesNo(this, QStringLiteral("确实要删除此进货单！"), QStringLiteral("提示"), ui::Icon::None, true))
        return;
    m_state.CurrentJHJL_NBBH = key;
    receipt::Deletion outcome = receipt::Deletion::Deleted;
    guarded(this, [&] { outcome = receipt::deleteReceipt(m_state.db(), key); });
    // A refusal for short stock leaves the list as it is. The other outcomes, a failed call
    // included, fill it again.
    if (outcome == receipt::Deletion::ShortStock) {
        ui::error(this, QStringLiteral("该张进货单中某类药品的进货数量大于现在的库存数，不能删除该张进货单！"));
        return;
    }
    refill();
}

}  // namespace his::buybook
