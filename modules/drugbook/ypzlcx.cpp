/*
 * Sets up the shared query window for drugs. querySetup gives the base its field table and view,
 * and the overrides tell it which editor and which kind of condition a field gets. Pick lists are
 * filled with the drug categories, and the result sheet gets a reference to this window so that it
 * can ask for the condition.
 */
#include "ypzlcx.h"

#include "module1.h"
#include "refusal.h"
#include "ypzlcx_xs.h"

#include <QComboBox>

namespace his::drugbook {

using search::FieldKind;

namespace {
search::SearchBuilder::Setup querySetup()
{
    search::SearchBuilder::Setup s;
    s.objectName = QStringLiteral("ypzlcx");
    s.caption = QStringLiteral("药品种类查询");
    s.fieldTable = QStringLiteral("sys_ypzlcx");
    s.fieldOrder = QStringLiteral("BH");
    s.view = QStringLiteral("K_YPZLB_CX");
    return s;
}
}  // namespace

ypzlcx::ypzlcx(db::Database& db, QWidget* owner) : SearchBuilder(db, querySetup(), owner) {}

FieldKind ypzlcx::editorKind(qint64 code) const
{
    switch (code) {
    case 0:
        return FieldKind::None;
    case 4:
        return FieldKind::PickList;
    case 6:
        return FieldKind::Money;  // the sale price, typed in yuan
    case 7:
        return FieldKind::Number;
    default:
        return FieldKind::Text;
    }
}

FieldKind ypzlcx::conditionKind(qint64, const QString& caption) const
{
    // The caption alone decides here and the code is ignored, so a caption spelled differently
    // from those below is treated as text.
    if (caption == QStringLiteral("空"))
        return FieldKind::None;
    if (caption == QStringLiteral("药品类别"))
        return FieldKind::PickList;
    if (caption == QStringLiteral("销售价格"))
        return FieldKind::Money;
    if (caption == QStringLiteral("库存数量"))
        return FieldKind::Number;
    return FieldKind::Text;
}

void ypzlcx::AddToCombo4(int i)
{
    QComboBox* list = Combo4(i);
    list->clear();
    db::Query q = database().query(QStringLiteral("SELECT NBBH, MC FROM K_YPLBB ORDER BY NBBH"));
    while (q.next())
        list->addItem(q.text(QStringLiteral("MC")), q.integer(QStringLiteral("NBBH")));
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

void ypzlcx::fillPickList(int i, qint64, QComboBox*) { AddToCombo4(i); }

bool ypzlcx::admitted() { return requireRight(parentWidget(), state(), Right::QueryDrugs); }

void ypzlcx::showResult()
{
    // exec() returns when the sheet closes, so this window outlives the reference that the sheet
    // holds to it.
    ypzlcx_xs list(*this, this);
    list.exec();
}

}  // namespace his::drugbook
