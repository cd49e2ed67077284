/*
 * Sets up the receipt search on top of SearchBuilder: its table, view, field kinds and supplier
 * list. load() runs the base class's load before it sets the date boxes. showResult() opens a list
 * that reads the condition back from this dialog, which must therefore outlive it.
 */
#include "jhdcx.h"

#include "callmodule.h"
#include "clock.h"
#include "jhdcx_xs.h"
#include "refusal.h"

#include <QComboBox>
#include <QDateEdit>

namespace his::buybook {

using search::FieldKind;

namespace {

search::SearchBuilder::Setup querySetup()
{
    search::SearchBuilder::Setup s;
    s.objectName = QStringLiteral("jhdcx");
    s.caption = QStringLiteral("进货单查询");
    s.fieldTable = QStringLiteral("sys_jhdcx");
    s.fieldOrder = QStringLiteral("BH");
    s.view = QStringLiteral("K_JHJLB_CX");
    s.dates = true;
    s.framed = true;
    return s;
}

}  // namespace

jhdcx::jhdcx(BuyState& state, QWidget* owner) : SearchBuilder(state.db(), querySetup(), owner), m_state(state) {}

bool jhdcx::load()
{
    if (!SearchBuilder::load())
        return false;
    // A row without a date box gives null and is passed over.
    for (int i = 0; i < kRows; ++i)
        if (DTPicker1(i))
            DTPicker1(i)->setDate(clock::today());
    return true;
}

FieldKind jhdcx::editorKind(qint64 code) const
{
    switch (code) {
    case 0: return FieldKind::None;
    case 2:
    case 3:
    case 4: return FieldKind::Number;
    case 5: return FieldKind::Date;
    case 7: return FieldKind::PickList;
    default: return FieldKind::Text;
    }
}

FieldKind jhdcx::conditionKind(qint64 code, const QString& caption) const
{
    // Code 4 offers the comparisons of a number but tests "等于" as a text.
    if (code == 4)
        return FieldKind::Text;
    return SearchBuilder::conditionKind(code, caption);
}

// Code 7 must match editorKind, which gives a pick list to that code alone. Other codes empty the
// list, so no suppliers stay behind.
void jhdcx::fillPickList(int i, qint64 code, QComboBox*)
{
    if (code == 7)
        AddToCombo4_GHS(i);
    else
        Combo4(i)->clear();
}

void jhdcx::AddToCombo4_GHS(int i)
{
    QComboBox* list = Combo4(i);
    list->clear();
    db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, MC FROM K_GHSB ORDER BY NBBH"));
    while (q.next())
        list->addItem(q.text(QStringLiteral("MC")), q.integer(QStringLiteral("NBBH")));
    // Preselects the first supplier, or nothing when the table is empty.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

bool jhdcx::admitted() { return requireRight(parentWidget(), m_state.module, Right::QueryReceipts); }

void jhdcx::showResult()
{
    {
        // The inner block destroys the list before accept() ends the dialog it refers to.
        jhdcx_xs list(*this, this);
        list.exec();
    }
    accept();
}

}  // namespace his::buybook
