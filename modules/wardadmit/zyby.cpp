/*
 * Shows the register of inpatients and turns its buttons and right-click entries into actions on
 * the selected patient. Both routes end in the same handlers, so a change to one handler changes
 * the button and the menu entry together. A handler takes the key of the selected row, then opens
 * a child window over the list. Discharge and settlement hand the patient over through the shared
 * CurrentBY_NBBH, while the deposit dialog is given the list itself. The name dialog at the end
 * opens the list and supplies the text it filters by.
 */
#include "zyby.h"

#include "callmodule.h"
#include "inpatient.h"
#include "listsupport.h"
#include "module1.h"
#include "progresspanel.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "yjyj.h"
#include "zybrcy.h"
#include "zybrjz.h"

#include <QCursor>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace his::wardadmit {

// The query dialog is kept by reference and its name text is read again at each fill, so it must
// outlive this list.
zyby::zyby(const zybycx& query, QWidget* parent)
    : InpatientList(QStringLiteral("住院病人"), parent), m_query(query)
{
    setObjectName(QStringLiteral("zyby"));
    QPushButton* add = addButton(QStringLiteral("住院登记"), QStringLiteral("Command1"), QStringLiteral("新增住院病人"));
    QPushButton* edit = addButton(QStringLiteral("修改登记信息"), QStringLiteral("Command7"),
                                  QStringLiteral("修改该住院病人的住院登记信息信息"));
    QPushButton* deposit = addButton(QStringLiteral("预交押金"), QStringLiteral("Command2"),
                                     QStringLiteral("选中要预交押金的病人后进行该操作"));
    QPushButton* discharge = addButton(QStringLiteral("病人出院"), QStringLiteral("Command10"),
                                       QStringLiteral("选中要出院的病人，进行出院操作"));
    QPushButton* settle = addButton(QStringLiteral("病人结账"), QStringLiteral("Command9"),
                                    QStringLiteral("选中已经出院的病人，进行结账操作"));
    QPushButton* newCf = addButton(QStringLiteral("增加处方"), QStringLiteral("Command3"), QStringLiteral("增加该病人的处方"));
    QPushButton* allCf = addButton(QStringLiteral("显示处方"), QStringLiteral("Command4"), QStringLiteral("显示该病人的所有处方"));
    QPushButton* print = addButton(QStringLiteral("打印预览"), QStringLiteral("Command5"));
    QPushButton* close = addButton(QStringLiteral("关闭"), QStringLiteral("Command6"));
    placeButtons({add, edit, deposit, discharge, settle, newCf, allCf, print, close});
    // The panel already owns its cancel button, so it only gets a name here: Command8, the one
    // number the nine buttons above leave free.
    Picture1->cancelButton()->setObjectName(QStringLiteral("Command8"));

    connect(add, &QPushButton::clicked, this, &ResultSheet::addClicked);
    connect(edit, &QPushButton::clicked, this, &ResultSheet::changeClicked);
    connect(print, &QPushButton::clicked, this, &ResultSheet::printClicked);
    connect(close, &QPushButton::clicked, this, &ResultSheet::closeClicked);
    // Makes a slot from a member function without parameters: it does nothing while a fill is
    // running, and otherwise runs the function inside guarded. The inner lambda copies this and f,
    // so it stays valid after the constructor has returned and act itself is gone.
    auto act = [this](void (zyby::*f)()) {
        return [this, f] {
            if (!filling())
                guarded(this, [&] { (this->*f)(); });
        };
    };
    connect(deposit, &QPushButton::clicked, this, act(&zyby::deposit));
    connect(discharge, &QPushButton::clicked, this, act(&zyby::discharge));
    connect(settle, &QPushButton::clicked, this, act(&zyby::settle));
    // wardOrders takes an argument and so does not fit act; the test for a running fill is written
    // out instead.
    connect(newCf, &QPushButton::clicked, this, [this] { if (!filling()) wardOrders(false); });
    connect(allCf, &QPushButton::clicked, this, [this] { if (!filling()) wardOrders(true); });

    m_file = new QMenu(QStringLiteral("file"), this);
    m_file->setObjectName(QStringLiteral("file"));
    // fn is auto because each entry passes a different closure type.
    auto item = [this](const QString& caption, const QString& name, auto fn) {
        QAction* a = m_file->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
    };
    item(QStringLiteral("增加处方"), QStringLiteral("mnuNewCF"), [this] { if (!filling()) wardOrders(false); });
    item(QStringLiteral("修改登记信息"), QStringLiteral("mnuEdit"), [this] { changeClicked(); });
    item(QStringLiteral("预交押金"), QStringLiteral("mnuDeposit"), act(&zyby::deposit));
    item(QStringLiteral("病人出院"), QStringLiteral("mnuDischarge"), act(&zyby::discharge));
    item(QStringLiteral("病人结账"), QStringLiteral("mnuSettle"), act(&zyby::settle));
    item(QStringLiteral("显示该病人的所有处方"), QStringLiteral("mnuAllCF"), [this] { if (!filling()) wardOrders(true); });
    // The clicked row and column are ignored: the entries act on the record that selectedRecord
    // finds, not on the cell under the mouse.
    connect(F1Book1, &SheetGrid::CellRightClicked, this, [this](int, int) {
        if (!filling())
            m_file->popup(QCursor::pos());
    });
}

// inpatientFill supplies the plan, and this list then sets its own row writer and totals. The row
// writer leaves the leading columns to writePatientColumns and fills 10 to 16 itself.
void zyby::AddToF1Book1()
{
    guarded(this, [&] {
        db::Database& db = state().database();
        SheetFillPlan plan = inpatientFill(QStringLiteral("病人列表.vts"), false, m_query.nameText());
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
            writePatientColumns(s, row, q);
            const bool discharged = q.integer(QStringLiteral("SFCY")) != 0;
            // The date is written only when SFCY is set, so the cell stays blank for a patient
            // still on the ward, whatever CYRQ holds.
            s.setCellText(row, 10, discharged ? dateText(q.text(QStringLiteral("CYRQ"))) : QString());
            s.setCellMoney(row, 11, inpatient::sumOfYJJE(q));
            s.setCellMoney(row, 12, inpatient::sumOfFY(q));
            s.setCellText(row, 13, discharged ? QStringLiteral("是") : QStringLiteral("否"));
            s.setCellText(row, 14, q.integer(QStringLiteral("SFJZ")) != 0 ? QStringLiteral("是") : QStringLiteral("否"));
            s.setCellText(row, 15, q.text(QStringLiteral("YHM")));
            s.setCellText(row, 16, inpatient::yhm(q));
        };
        // These are the two money columns written above; if a column moves there, its number must
        // change here too.
        plan.totals = inpatientTotals({11, 12});
        runFill(db, plan);
    });
}

void zyby::onAdd()
{
    afterChild([this] { NewZYDJ(this); });
}

void zyby::changeRecord(qint32 key)
{
    afterChild([this, key] { EditZYDJ(key, this); });
}

void zyby::deposit()
{
    // The key only proves that a patient is selected; the dialog receives the whole list and not
    // this number.
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    yjyj dialog(*this);
    if (dialog.load())
        execChild(dialog);
}

void zyby::discharge()
{
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    CurrentBY_NBBH() = key;
    zybrcy window(this);
    if (window.load())
        execChild(window);
}

void zyby::settle()
{
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    // Must be set before load: the settlement window tests the discharge of CurrentBY_NBBH there,
    // and reads it again when it builds the sheet and when it settles. A false load has already
    // told the clerk why, so the window is just not shown.
    CurrentBY_NBBH() = key;
    zybrjz window(this);
    if (window.load())
        execChild(window);
}

void zyby::wardOrders(bool all)
{
    // The callback is handed the patient's number by showWardOrders. With all set it opens the
    // list of his prescriptions, otherwise the entry of a new one.
    showWardOrders([all](modules::IWardOrders& m, qint32 inpatient) {
        if (all)
            m.showBRSYCF(inpatient);
        else
            m.showCFzj(inpatient);
    });
}

zybycx::zybycx(QWidget* owner)
    : NameQuery({QStringLiteral("zybycx"), QStringLiteral("住院病员查询"), QStringLiteral("Command1"),
                 QStringLiteral("Command2"), false, Right::QueryInpatients},
                owner)
{
}

void zybycx::showList()
{
    // The list can safely refer to this dialog because exec returns only after the list is closed,
    // and the list is destroyed before this method ends.
    zyby list(*this, this);
    list.exec();
}

}  // namespace his::wardadmit
