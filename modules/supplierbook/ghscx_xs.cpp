/*
 * Shows the suppliers that meet the query window's condition and lets the user add, change and
 * delete them. Each fill asks m_query again for the condition, so that window must outlive this
 * one. A change hands the supplier's number to GhsDialog through currentGHS(), and the deletion is
 * left to receipt::deleteSupplier, which can refuse it.
 */
#include "ghscx_xs.h"

#include "callmodule.h"
#include "ghscx.h"
#include "ghsdialog.h"
#include "messagebox.h"
#include "module1.h"
#include "receipt.h"
#include "refusal.h"
#include "sheetgrid.h"

namespace his::supplierbook {

namespace {
ResultSheet::Setup setup()
{
    ResultSheet::Setup s;
    s.caption = QStringLiteral("供货商查询_显示");
    s.defaultButton = ResultSheet::Button::Change;
    s.cancelCaption = QStringLiteral("取消");
    s.progressBar = false;
    return s;
}

// Columns 2 to 10 of a supplier's row.
const char* const kColumns[] = {"PYM", "MC", "FZRXM", "DH", "CZ", "SJ", "YZBM", "DZ", "SM"};
}  // namespace

ghscx_xs::ghscx_xs(const ghscx& query, QWidget* parent) : ResultSheet(setup(), parent), m_query(query)
{
    setObjectName(QStringLiteral("ghscx_xs"));
}

void ghscx_xs::fillSheet()
{
    guarded(this, [&] {
        const SearchCondition condition = m_query.MakeSearchString();
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("供货商查询.vts");
        plan.sql = QStringLiteral("SELECT * FROM K_GHSB");
        if (!condition.where.isEmpty())
            plan.sql += QStringLiteral(" WHERE ") + condition.where;
        plan.sql += QStringLiteral(" ORDER BY NBBH");
        plan.params = condition.params;
        plan.writeRow = [](SheetGrid& sheet, int row, const db::Query& record) {
            // kColumns starts at sheet column 2: PYM (i = 0) goes to column 2, MC to 3 and SM (i =
            // 8) to 10. onDelete reads the name from column 3, so a new order here must be
            // followed there.
            for (int i = 0; i < int(std::size(kColumns)); ++i)
                sheet.setCellText(row, i + 2, record.text(QString::fromLatin1(kColumns[i])));
        };
        plan.totals = TotalsPlan::coloured(QStringLiteral("个进货单位"), 2, 10);
        runFill(state().database(), plan);
    });
}

void ghscx_xs::onAdd()
{
    GhsDialog ghszj(GhsDialog::Mode::Add, this);
    if (ghszj.load())
        execChild(ghszj);
}

void ghscx_xs::changeRecord(qint32 key)
{
    // Must come before load(), which takes the supplier's number from here and not from an
    // argument.
    currentGHS() = key;
    GhsDialog ghsxg(GhsDialog::Mode::Change, this);
    // load() is false for a missing supplier but also for a refused right; the list is refilled in
    // both cases.
    if (ghsxg.load())
        execChild(ghsxg);
    else
        refill();  // a supplier gone meanwhile leaves the list
}

void ghscx_xs::onDelete()
{
    guarded(this, [&] {
        // The right is tested before the selection, so a user without it is never asked to confirm
        // anything.
        if (!requireRight(this, state(), kSystem, Right::DeleteSupplier))
            return;
        qint32 key = 0;
        if (!selectedRecord(&key))
            return;
        // Column 3 holds MC, the second entry of kColumns; it only serves the question, while the
        // deletion goes by key.
        const QString name = F1Book1->CellText(F1Book1->ActiveRow(), 3);
        if (!ui::askYesNo(this, QStringLiteral("确实要删除供货商 ") + name, QStringLiteral("提示"), ui::Icon::None, true))
            return;
        // The supplier is locked before the test: a receipt being written
        // at another desk with him is saved first and keeps him.
        const bool inUse = receipt::deleteSupplier(state().database(), key) == receipt::SupplierDeletion::InReceipts;
        // Nothing was deleted, so the sheet stays as it is; with any other result it is filled
        // anew.
        if (inUse) {
            ui::error(this, QStringLiteral("存在该供货商的进货记录，\r\n请先删除该供货商的进货记录，再进行此操作！"));
            return;
        }
        refill();
    });
}

}  // namespace his::supplierbook
