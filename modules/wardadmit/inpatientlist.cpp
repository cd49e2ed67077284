/*
 * Keeps a deposit sheet in step with the inpatient selected in the list above it. A moved
 * selection and a finished refill both lead to AddToF1Book2, which fills the lower sheet and
 * records the inpatient in m_shownKey; the next refill uses that number to find his row again.
 * Buttons made with addButton are switched together, and showWardOrders opens another library's
 * window for the selected inpatient.
 */
#include "inpatientlist.h"

#include "callmodule.h"
#include "module1.h"
#include "progresspanel.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace his::wardadmit {

namespace {

// Both lists close by their 关闭 alone, not by Esc.
ResultSheet::Setup setup(const QString& caption)
{
    ResultSheet::Setup s;
    s.caption = caption;
    s.buttons = {};
    s.closeOnEsc = false;
    s.resizeSheet = false;
    return s;
}

// In twips; layoutSheets() converts them to pixels.
constexpr int kListTop = 630;
constexpr int kListHeight = 5400;
constexpr int kDepositHeight = 2400;

}  // namespace

InpatientList::InpatientList(const QString& caption, QWidget* parent) : ResultSheet(setup(caption), parent)
{
    m_label = new QLabel(QStringLiteral("预交押金记录："), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    QFont f = ui::systemFont(10.5);
    f.setBold(true);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: blue;"));
    F1Book2 = new SheetGrid(this);
    F1Book2->setObjectName(QStringLiteral("F1Book2"));
    fill().setCommandEnabled([this](bool on) { CommandButtonEnabled(on); });
    connect(F1Book1, &SheetGrid::SelectionChanged, this, [this] { selectionMoved(); });
    // A refill brings other rows: the selection stays on the inpatient whose
    // deposits showed while he is still listed (after a deposit his new
    // total shows); the deposits follow the row selected then, none when it
    // is no patient's.
    connect(&fill(), &SheetFill::finished, this, [this] {
        for (int row = 2; m_shownKey != 0 && row < F1Book1->RowCount(); ++row) {
            // Column 1 is read as a floating-point number and rounded before comparing, so
            // 41.9999999 still matches 42. The search starts at row 2, and a shown key of 0 skips
            // it.
            if (qint64(std::nearbyint(F1Book1->CellNumber(row, 1))) == m_shownKey) {
                F1Book1->setActiveRow(row);
                break;
            }
        }
        qint32 key = 0;
        if (!selectedRecord(&key))
            key = 0;
        // Read again even if the same inpatient stays selected, since a new deposit may be the
        // reason for the refill.
        guarded(this, [&] { AddToF1Book2(key); });
    });
    layoutSheets();
}

QPushButton* InpatientList::addButton(const QString& caption, const QString& name, const QString& tip)
{
    QPushButton* b = ui::makeButton(caption, this, name);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    m_own.append(b);
    return b;
}

void InpatientList::placeButtons(const QList<QPushButton*>& order)
{
    // Each button is 1455 twips wide with a gap of 60, so the left edges fall at 120, 1635, 3150
    // and so on.
    int x = 120;
    for (QPushButton* b : order) {
        b->setGeometry(ui::twipsRect(x, 120, 1455, 375));
        x += 1455 + 60;
    }
}

void InpatientList::CommandButtonEnabled(bool enabled)
{
    for (QPushButton* b : std::as_const(m_own))
        b->setEnabled(enabled);
}

void InpatientList::selectionMoved()
{
    // Selection changes before the list is ready are ignored; the finished handler then loads the
    // deposits for the row selected at the end.
    if (!listReady())
        return;
    qint32 key = 0;
    if (!selectedRecord(&key))
        key = 0;
    guarded(this, [&] { AddToF1Book2(key); });
}

void InpatientList::AddToF1Book2(qint64 valueOfBY_NBBH)
{
    // Recorded before the fill, so the next refill looks for this inpatient even if reading his
    // deposits fails.
    m_shownKey = valueOfBY_NBBH;
    SheetFill deposits(*F1Book2);
    SheetFillPlan plan;
    plan.templateName = QStringLiteral("预交押金记录.vts");
    plan.sql = QStringLiteral("SELECT * FROM M_BY_YJB_CX WHERE BY_NBBH = ? ORDER BY NBBH");
    plan.params = {valueOfBY_NBBH};
    plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
        // Payments are numbered from their row: row 2 gives 第1次, row 4 第3次. The count therefore
        // follows the query's ORDER BY NBBH.
        s.setCellText(row, 2, QStringLiteral("第%1次").arg(row - 1));
        s.setCellMoney(row, 3, q.money(QStringLiteral("BCYJJE")));
        s.setCellText(row, 4, dateTimeText(q.text(QStringLiteral("SJ"))));
        s.setCellText(row, 5, q.text(QStringLiteral("YHM")));
    };
    TotalsPlan totals = TotalsPlan::plain(QString());
    // The label goes under the payment numbers and the sum under the amounts in column 3.
    totals.labelColumn = 2;
    totals.label = QStringLiteral("合计：");
    totals.sumColumns = {3};
    plan.totals = totals;
    deposits.run(state().database(), plan);
}

// In twips the list runs from 630 to 6030, the label starts at 6090 and the deposit sheet runs
// from 6420 to 8820. Only the widths follow the window.
void InpatientList::layoutSheets()
{
    const int top = ui::twips(kListTop);
    F1Book1->setGeometry(0, top, width(), ui::twips(kListHeight));
    const int labelTop = top + ui::twips(kListHeight) + ui::twips(60);
    m_label->setGeometry(ui::twips(120), labelTop, ui::twips(3000), ui::twips(300));
    F1Book2->setGeometry(0, labelTop + ui::twips(330), width(), ui::twips(kDepositHeight));
    Picture1->centre();
}

void InpatientList::showWardOrders(const std::function<void(modules::IWardOrders&, qint32 inpatient)>& show)
{
    // The number is taken before the other window opens, so the call keeps to this inpatient
    // whatever happens to the list meanwhile.
    qint32 key = 0;
    if (!selectedRecord(&key))
        return;
    afterChild([&] {
        callModule<modules::IWardOrders>(this, [&](modules::IWardOrders& m) {
            m.setDB(state().database(), 3, state().yhnbbh);
            show(m, key);
        });
    });
}

void InpatientList::resizeEvent(QResizeEvent* e)
{
    // The base class goes first, so that the positions set by layoutSheets() are the ones that
    // stand.
    ResultSheet::resizeEvent(e);
    layoutSheets();
}

}  // namespace his::wardadmit
