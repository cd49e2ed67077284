/*
 * Runs the inpatient prescription query, shows its result as a list and carries out changes to the
 * listed prescriptions. The query window opens the list modally; the list takes the search
 * condition back from it and fills the sheet from one SQL text, a row writer and a totals plan.
 * The writer fetches fields by name, so a column it needs must also be in the select. Changing and
 * deleting go through free functions whose bool tells the list whether to fill itself again.
 */
#include "zycfcx.h"

#include "callmodule.h"
#include "cfmodule.h"
#include "listtext.h"
#include "inpatient.h"
#include "messagebox.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "zybr.h"

#include <QDate>

#include <optional>

namespace his::wardorders {

namespace {

search::SearchBuilder::Setup inpatientSetup()
{
    // Starts from the outpatient setup and replaces just the two table names, so a change to the
    // rest of that setup reaches this query too.
    search::SearchBuilder::Setup s = prescription::cfcx::outpatientSetup();
    s.fieldTable = QStringLiteral("sys_zycfcx");
    s.columnTable = QStringLiteral("sys_cfcx");
    return s;
}

}  // namespace

// `where` goes in as text directly after the alias v, while its values travel separately as the
// plan's parameters. The charged total is joined on the inpatient, so several prescriptions of one
// patient carry the same figure.
QString inpatientPrescriptions(const QString& where)
{
    // The columns the rows show, no more: a year's rows are held in memory.
    static const QStringList shown = {"NBBH", "BY_NBBH", "BYXM", "SZBF", "RQ", "NF", "YF", "RF", "KSMC", "YSXM",
                                      "SJZJE", "YHM"};
    return QStringLiteral("SELECT ") + prescription::viewColumns(QStringLiteral("v"), shown) + QStringLiteral(", ") +
           prescription::cfzjeColumns(QStringLiteral("v.NBBH")) +
           QStringLiteral(", ") + inpatient::sumOfFYColumns(QStringLiteral("v.BY_NBBH")) +
           QStringLiteral(" FROM M_CF_CX AS v ") + where + QStringLiteral(" ORDER BY NBBH");
}

void writeInpatientRow(SheetGrid& sheet, int row, const db::Query& r)
{
    const qint64 patient = r.integer(QStringLiteral("BY_NBBH"));
    // The first ten characters are the ISO date, as in 2024-03-05; a time after them would make
    // the parse fail.
    const QDate date = QDate::fromString(r.text(QStringLiteral("RQ")).left(10), Qt::ISODate);
    sheet.setCellText(row, 2, QString::number(patient));
    sheet.setCellText(row, 3, r.text(QStringLiteral("BYXM")));
    sheet.setCellText(row, 4, r.text(QStringLiteral("SZBF")));
    sheet.setCellText(row, 5, chineseDateText(date));
    sheet.setCellText(row, 6, prescription::periodText(r.integer(QStringLiteral("NF")), r.integer(QStringLiteral("YF")),
                                                       r.integer(QStringLiteral("RF"))));
    sheet.setCellText(row, 7, r.text(QStringLiteral("KSMC")));
    sheet.setCellText(row, 8, r.text(QStringLiteral("YSXM")));
    const Money total = prescription::cfzje(r);
    const Money received = r.money(QStringLiteral("SJZJE"));
    const Money charged = inpatient::sumOfFY(r);
    sheet.setCellMoney(row, 9, total);
    // Nothing charged would mean a division by zero, so the share is then shown as 0.
    sheet.setCellNumber(row, 10, charged.isZero() ? 0.0 : double(received.raw()) / double(charged.raw()));
    // Computed from the three amounts and not from the share in column 10, which is a
    // floating-point number. A total of 30 with 50 received of 200 charged shows a share of 0.25
    // and a part of 7.50.
    sheet.setCellMoney(row, 11, receivedPart(total, received, charged));
    sheet.setCellText(row, 12, r.text(QStringLiteral("YHM")));
}

TotalsPlan inpatientTotals()
{
    TotalsPlan totals = TotalsPlan::plain(QStringLiteral("张处方"));
    totals.labelColumn = 8;
    totals.label = QStringLiteral("合计：");
    // Column 10 is left out because adding up ratios of different patients means nothing.
    totals.sumColumns = {9, 11};
    return totals;
}

bool openIfCreator(QWidget* window, WardState& state, qint64 CF_NBBH)
{
    qint64 creator = 0;
    bool there = false;
    // A failed lookup returns false, so the list stays as it is.
    if (!guarded(window, [&] {
            db::Query q = state.db().query(QStringLiteral("SELECT YH_NBBH FROM M_CF WHERE NBBH = ?"), {CF_NBBH});
            there = q.next();
            if (there)
                creator = q.integer(0);
        }))
        return false;
    if (!there) {
        // Deleted at another desk since the list was filled.
        ui::error(window, QStringLiteral("该处方已被另一个工作台删除！"));
        // True although nothing was opened: the list still shows the deleted row and has to be
        // filled again.
        return true;
    }
    // User number 1 passes whoever the creator is.
    if (creator != state.user() && state.user() != 1) {
        ui::error(window, QStringLiteral("该用户无权修改此张处方！只有创建该张处方的操作员或超级用户才能进行此操作！"));
        return false;
    }
    // The result is true however the sheet was closed, since it may have changed what the row
    // shows.
    showCFinTrans(CF_NBBH, window);
    return true;
}

bool deletePrescription(QWidget* window, WardState& state, qint64 CF_NBBH)
{
    ui::Message ask;
    ask.text = QStringLiteral("确实要删除此处方！");
    ask.title = QStringLiteral("提示");
    ask.buttons = ui::Buttons::OkCancel;
    // Cancel is preselected, so confirming without reading does not delete.
    ask.defaultAnswer = ui::Answer::Cancel;
    if (ui::message(window, ask) != ui::Answer::Ok)
        return false;
    prescription::Hold hold = prescription::Hold::Held;
    std::optional<stock::ShortStock> shortStock;
    if (!guarded(window, [&] {
            // Caught inside the guarded call so that short stock gets its own message below; the
            // copy in `shortStock` carries it out of the lambda.
            try {
                hold = prescription::deletePrescription(state.db(), CF_NBBH, true);
            } catch (const stock::ShortStock& e) {
                shortStock = e;
            }
        }))
        return false;
    if (shortStock) {
        ui::error(window, shortStock->message());
        return false;
    }
    // Settled since the list was filled: his account takes no more changes.
    if (hold == prescription::Hold::Settled) {
        ui::error(window, QStringLiteral("拥有该处方的病人已结账！不能删除！"), QStringLiteral("提示！"));
        return false;
    }
    return true;
}

// ---- 处方查询 ----

zycfcx::zycfcx(WardState& state, QWidget* owner) : cfcx(state.cf, inpatientSetup(), owner), m_ward(state) {}

bool zycfcx::admitted() { return requireRight(parentWidget(), m_ward.module(), Right::QueryWardPrescriptions); }

void zycfcx::showResult()
{
    {
        // The inner block destroys the list before accept() closes the query window, which is the
        // list's parent and the source of its condition.
        zycfcx_xs list(*this, this);
        list.exec();
    }
    accept();
}

// ---- 处方查询_显示 ----

zycfcx_xs::zycfcx_xs(zycfcx& query, QWidget* parent) : cfcx_xs(query, parent), m_ward(query.ward()) {}

void zycfcx_xs::fillSheet()
{
    // Lowered while the rows are being replaced and raised again below even when the fill did not
    // succeed, as the result of guarded is not looked at.
    m_ready = false;
    guarded(this, [&] {
        db::Database& db = m_ward.db();
        // Built anew at each fill, so filling again after a change applies the query window's
        // condition to the current data.
        const search::SearchCondition condition = m_query.MakeSearchString();
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("住院处方查询.vts");
        plan.sql = inpatientPrescriptions(condition.where);
        plan.params = condition.params;
        plan.progressMaximum = SheetFillPlan::RowsRead;
        plan.writeRow = [](SheetGrid& sheet, int row, const db::Query& r) { writeInpatientRow(sheet, row, r); };
        plan.totals = inpatientTotals();
        runFill(db, plan);
    });
    m_ready = true;
}

void zycfcx_xs::onAdd()
{
    afterChild([this] {
        // A choice in the picker leads on through showCFzjOfBY to the new prescription's sheet,
        // all before exec() returns.
        zybr picker(m_ward, this);
        if (picker.load())
            picker.exec();
    });
}

void zycfcx_xs::changeRecord(qint32 key)
{
    if (openIfCreator(this, m_ward, key))
        refillWithPanes(key);
}

void zycfcx_xs::onDelete()
{
    if (!requireRight(this, m_ward.module(), Right::DeleteWardPrescription))
        return;
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    bool settled = false;
    // Looked up before the confirmation, so the clerk is not asked about a deletion already ruled
    // out. A settlement can still come in while the question is open, which is why
    // deletePrescription reports Settled as well.
    if (!guarded(this, [&] { settled = GetCF_SFJZ(m_ward.db(), key); }))
        return;
    if (settled) {
        ui::error(this, QStringLiteral("拥有该处方的病人已结账！不能删除！"), QStringLiteral("提示！"));
        return;
    }
    if (deletePrescription(this, m_ward, key))
        refillWithPanes(key);
}

}  // namespace his::wardorders
