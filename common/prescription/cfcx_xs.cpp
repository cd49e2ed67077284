/*
 * Shows the prescriptions found by a cfcx query and keeps two panes in step with the selected row.
 * Each fill asks the query for its condition again, and m_ready together with filling() keeps
 * selection changes from reading pane lines while rows are being written. Editing and deleting end
 * in refillWithPanes(), which finds the prescription again by its number, since its row may have
 * moved or gone. The number in column 1 links the list to the panes.
 */
#include "cfcx_xs.h"

#include "callmodule.h"
#include "cf.h"
#include "cf_cfxx_first.h"
#include "cfcx.h"
#include "cfgrids.h"
#include "listtext.h"
#include "messagebox.h"
#include "modaltransaction.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QDate>
#include <QFrame>
#include <QPushButton>

#include <optional>

namespace his::prescription {

namespace {

ResultSheet::Setup setup()
{
    ResultSheet::Setup s;
    s.caption = QStringLiteral("处方查询_显示");
    s.buttons = {
        {ResultSheet::Button::Change, QStringLiteral("修改处方(&E)")},
        {ResultSheet::Button::Delete, QStringLiteral("删除处方(&R)")},
        {ResultSheet::Button::Add, QStringLiteral("增加处方(&A)")},
        {ResultSheet::Button::Print, QStringLiteral("打印(预览)(&P)")},
        {ResultSheet::Button::Close, QStringLiteral("关闭(&ESC)")},
    };
    s.popupMenu = true;
    // resizeEvent() below sets the sheet's width itself.
    s.resizeSheet = false;
    return s;
}

}  // namespace

cfcx_xs::cfcx_xs(cfcx& query, QWidget* parent)
    : ResultSheet(setup(), parent), m_query(query), m_state(query.state())
{
    setObjectName(QStringLiteral("cfcx_xs"));
    const int widths[] = {1380, 1380, 1380, 1380, 1380};
    // The step is 1365 twips, and the place at 4200 stays free between 增加处方 and 打印. Buttons 1380
    // wide thus overlap their neighbours by 15.
    const int lefts[] = {105, 1470, 2835, 5565, 6930};
    const Button order[] = {Button::Change, Button::Delete, Button::Add, Button::Print, Button::Close};
    for (int k = 0; k < 5; ++k)
        if (QPushButton* b = button(order[k]))
            b->setGeometry(ui::twipsRect(lefts[k], 105, widths[k], 435));
    F1Book1->setGeometry(ui::twipsRect(105, 630, 11685, 3315));
    const LinePanes panes = addLinePanes(this, 4095);
    F1Book2 = panes.drugs;
    F1Book3 = panes.fees;
    connect(F1Book1, &SheetGrid::SelectionChanged, this, [this] { selectionChanged(); });
}

void cfcx_xs::resizeEvent(QResizeEvent* e)
{
    ResultSheet::resizeEvent(e);
    // Never narrower than drawn; wider as the window is.
    const int margin = ui::twips(105);
    // At 15 twips to the pixel the margin is 7 and the least width 779; a window 1000 wide gives
    // 1000 - 14 = 986.
    const int wide = std::max(ui::twips(11685), width() - 2 * margin);
    F1Book1->setGeometry(margin, F1Book1->y(), wide, F1Book1->height());
    if (auto* shape = findChild<QFrame*>(QStringLiteral("Shape1")))
        shape->setGeometry(margin, shape->y(), wide, shape->height());
    const int paneMargin = ui::twips(315);
    for (SheetGrid* pane : {F1Book2, F1Book3}) {
        // The panes are null until the constructor has made them. In the same example their margin
        // is 21 and their width 986 - 28 = 958, which leaves 21 on the right as well.
        if (pane)
            pane->setGeometry(paneMargin, pane->y(), wide - 2 * (paneMargin - margin), pane->height());
    }
}

void cfcx_xs::fillSheet()
{
    // Holds selectionChanged() back, as writing rows also moves the selection.
    m_ready = false;
    guarded(this, [&] {
        db::Database& db = m_state.db();
        const search::SearchCondition condition = m_query.MakeSearchString();
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("处方查询.vts");
        // Each row's total comes with the row; the columns the rows show,
        // no more: a year's rows are held in memory.
        static const QStringList shown = {"NBBH", "BYXM", "BYXB", "BYNL", "RQ", "NF", "YF", "RF", "KSMC", "YSXM",
                                          "SFJE", "SKFS", "YHM"};
        // The parameters are those of the condition alone, so the column lists must not bring
        // marks of their own.
        plan.sql = QStringLiteral("SELECT ") + viewColumns(QStringLiteral("v"), shown) + QStringLiteral(", ") +
                   cfzjeColumns(QStringLiteral("v.NBBH")) +
                   QStringLiteral(" FROM M_CF_CX AS v ") + condition.where + QStringLiteral(" ORDER BY NBBH");
        plan.params = condition.params;
        plan.progressMaximum = SheetFillPlan::RowsRead;
        // Writes columns 2 to 12; the prescription's number, which selectionChanged() and
        // rowOfPrescription() read, belongs in column 1.
        plan.writeRow = [](SheetGrid& sheet, int row, const db::Query& r) {
            const QDate date = QDate::fromString(r.text(QStringLiteral("RQ")).left(10), Qt::ISODate);
            sheet.setCellText(row, 2, r.text(QStringLiteral("BYXM")));
            sheet.setCellText(row, 3, r.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男") : QStringLiteral("女"));
            sheet.setCellText(row, 4, r.text(QStringLiteral("BYNL")));
            sheet.setCellText(row, 5, chineseDateText(date));
            sheet.setCellText(row, 6, periodText(r.integer(QStringLiteral("NF")), r.integer(QStringLiteral("YF")),
                                                 r.integer(QStringLiteral("RF"))));
            sheet.setCellText(row, 7, r.text(QStringLiteral("KSMC")));
            sheet.setCellText(row, 8, r.text(QStringLiteral("YSXM")));
            sheet.setCellMoney(row, 9, cfzje(r));
            sheet.setCellMoney(row, 10, r.money(QStringLiteral("SFJE")));
            if (r.integer(QStringLiteral("SKFS")) == 1) {
                sheet.setCellText(row, 11, QStringLiteral("已收"));
            } else {
                sheet.SelectRange(row, 11, row, 11);
                // The cell's format is read first and only its colour changed, so that the rest of
                // the format stays.
                SheetFormat red = sheet.ReadFormat();
                red.FontColor = QColor(255, 0, 0);
                sheet.ApplyFormat(red);
                sheet.setCellText(row, 11, QStringLiteral("欠费"));
            }
            sheet.setCellText(row, 12, r.text(QStringLiteral("YHM")));
        };
        TotalsPlan totals = TotalsPlan::plain(QStringLiteral("张处方"));
        totals.labelColumn = 8;
        totals.label = QStringLiteral("合计：");
        // These are the columns writeRow fills with the prescription's total and SFJE; they must
        // move together.
        totals.sumColumns = {9, 10};
        plan.totals = totals;
        runFill(db, plan);
    });
    // Stands outside the guarded block, so the panes follow the selection again even when
    // guarded() returns false.
    m_ready = true;
}

void cfcx_xs::selectionChanged()
{
    if (!m_ready || filling())
        return;
    const qint64 number = qint64(F1Book1->CellNumber(F1Book1->ActiveRow(), 1));
    AddToF1Book2(number);
    AddToF1Book3(number);
}

// A number without lines, such as 0, leaves the heading and a totals row of 0.
void cfcx_xs::AddToF1Book2(qint64 CF_NBBH)
{
    guarded(this, [&] { fillDrugGrid(*F1Book2, m_state.db(), CF_NBBH); });
}

void cfcx_xs::AddToF1Book3(qint64 CF_NBBH)
{
    guarded(this, [&] { fillFeeGrid(*F1Book3, m_state.db(), CF_NBBH); });
}

qint64 cfcx_xs::GetCF_YH_NBBH(qint64 CF_NBBH)
{
    return m_state.db().scalar(QStringLiteral("SELECT YH_NBBH FROM M_CF WHERE NBBH = ?"), {CF_NBBH}).toLongLong();
}

void cfcx_xs::changeRecord(qint32 key)
{
    // No key is passed to the sheet below; m_state carries the number to it.
    m_state.CFnbbh = key;
    qint64 creator = 0;
    bool there = true;
    // Both reads share one ReadTransaction, which ends before a message or the editing sheet
    // opens. The existence test is judged first, because a creator means nothing for a deleted
    // prescription.
    if (!guarded(this, [&] {
            db::ReadTransaction read(m_state.db());
            there = prescriptionExists(m_state.db(), key);
            creator = GetCF_YH_NBBH(key);
        }))
        return;
    if (!there) {
        // Deleted at another desk since the list was filled.
        ui::error(this, QStringLiteral("该处方已被另一个工作台删除！"));
        refill();
        return;
    }
    if (creator != m_state.user() && m_state.user() != 1) {
        ui::error(this, QStringLiteral("该用户无权修改此张处方！只有创建该张处方的操作员或超级用户才能进行此操作！"));
        return;
    }
    guarded(this, [&] {
        // Declared before the sheet and so destroyed after it; the refill below runs once the
        // transaction object is gone.
        ModalTransaction transaction(m_state);
        cf sheet(m_state, this);
        if (sheet.load())
            sheet.exec();
    });
    refillWithPanes(key);
}

void cfcx_xs::refillWithPanes(qint64 key)
{
    refill();
    if (filling())
        return;
    const int row = rowOfPrescription(*F1Book1, key);
    if (row > 0)
        F1Book1->setActiveRow(row);
    // Called directly, because the lines may have changed while the active row did not. If the
    // prescription is no longer listed, row is 0 and both panes are emptied.
    AddToF1Book2(row > 0 ? key : 0);
    AddToF1Book3(row > 0 ? key : 0);
}

void cfcx_xs::onAdd()
{
    // Unlike changeRecord(), this opens no ModalTransaction of its own around the dialog.
    afterChild([this] {
        cf_cfxx_first dialog(m_state);
        if (dialog.load())
            dialog.exec();
    });
}

void cfcx_xs::onDelete()
{
    if (!requireRight(this, *m_state.module, Right::DeletePrescription))
        return;
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    ui::Message ask;
    ask.text = QStringLiteral("确实要删除此处方！");
    ask.title = QStringLiteral("提示");
    ask.buttons = ui::Buttons::OkCancel;
    // Cancel is the default answer, so a stray Enter does not delete.
    ask.defaultAnswer = ui::Answer::Cancel;
    if (ui::message(this, ask) != ui::Answer::Ok)
        return;
    // A prescription another desk deleted meanwhile is gone all the same.
    std::optional<stock::ShortStock> shortStock;
    guarded(this, [&] {
        // ShortStock is caught inside the guarded block and copied out, so that its own message is
        // shown here and the unchanged list is not refilled.
        try {
            deletePrescription(m_state.db(), key, false);
        } catch (const stock::ShortStock& e) {
            shortStock = e;
        }
    });
    if (shortStock) {
        ui::error(this, shortStock->message());
        return;
    }
    // Also reached when guarded() failed for another reason; the refill then shows whether the
    // prescription still exists.
    refillWithPanes(key);
}

}  // namespace his::prescription
