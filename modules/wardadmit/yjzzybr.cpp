/*
 * Shows the settled inpatients whose names match the text typed in a query dialog. The dialog runs
 * the list modally, and the list reads the name back from the dialog at each fill. The fill takes
 * the shared plan and adds columns 10 to 17 and the sums of the money columns.
 */
#include "yjzzybr.h"

#include "callmodule.h"
#include "inpatient.h"
#include "listsupport.h"
#include "module1.h"
#include "progresspanel.h"
#include "refusal.h"
#include "sheetgrid.h"

#include <QPushButton>

namespace his::wardadmit {

yjzzybr::yjzzybr(const yjzzybrcx& query, QWidget* parent)
    : InpatientList(QStringLiteral("已结账住院病人"), parent), m_query(query)
{
    setObjectName(QStringLiteral("yjzzybr"));
    QPushButton* show = addButton(QStringLiteral("显示处方"), QStringLiteral("Command4"), QStringLiteral("显示该病人的所有处方"));
    QPushButton* print = addButton(QStringLiteral("打印预览"), QStringLiteral("Command5"));
    QPushButton* close = addButton(QStringLiteral("关闭"), QStringLiteral("Command6"));
    placeButtons({show, print, close});
    Picture1->cancelButton()->setObjectName(QStringLiteral("Command8"));
    // The button does nothing while the sheet is being filled.
    connect(show, &QPushButton::clicked, this, [this] { if (!filling()) prescriptions(); });
    connect(print, &QPushButton::clicked, this, &ResultSheet::printClicked);
    connect(close, &QPushButton::clicked, this, &ResultSheet::closeClicked);
}

void yjzzybr::AddToF1Book1()
{
    guarded(this, [&] {
        db::Database& db = state().database();
        SheetFillPlan plan = inpatientFill(QStringLiteral("已结账病人列表.vts"), true, m_query.nameText());
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
            writePatientColumns(s, row, q);
            s.setCellText(row, 10, dateText(q.text(QStringLiteral("CYRQ"))));
            s.setCellText(row, 11, dateTimeText(q.text(QStringLiteral("JZSJ"))));
            // Kept in variables because column 15 divides received by charged. Both raw values
            // carry the same scale, which cancels out: 150 received of 200 charged gives 0.75.
            const Money charged = inpatient::sumOfFY(q);
            const Money received = q.money(QStringLiteral("SJZJE"));
            s.setCellMoney(row, 12, inpatient::sumOfYJJE(q));
            s.setCellMoney(row, 13, charged);
            s.setCellMoney(row, 14, received);
            // Without a charge there is no share to show.
            if (!charged.isZero())
                s.setCellNumber(row, 15, double(received.raw()) / double(charged.raw()));
            s.setCellText(row, 16, q.text(QStringLiteral("YHM")));
            s.setCellText(row, 17, inpatient::yhm(q));
        };
        // Column 15 is left out, since adding up shares of different patients gives no meaningful
        // total.
        plan.totals = inpatientTotals({12, 13, 14});
        runFill(db, plan);
    });
}

void yjzzybr::prescriptions()
{
    showWardOrders([](modules::IWardOrders& m, qint32 inpatient) { m.showBRSYCF_YJZ(inpatient); });
}

// The plan is filled by position: object name, title, confirm button, cancel button, close icon,
// right. Two swapped strings would still compile.
yjzzybrcx::yjzzybrcx(QWidget* owner)
    : NameQuery({QStringLiteral("yjzzybrcx"), QStringLiteral("已结账病人查询"), QStringLiteral("CommandButton1"),
                 QStringLiteral("CommandButton2"), true, Right::QuerySettled},
                owner)
{
}

void yjzzybrcx::showList()
{
    // The list holds a reference to this dialog; exec() returns only when the list is closed, so
    // the dialog outlives it.
    yjzzybr list(*this, this);
    list.exec();
}

}  // namespace his::wardadmit
