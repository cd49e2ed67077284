/*
 * Describes the outpatient fee items as data, from the table and columns to the texts, rights and
 * sizes, and hands that description to the shared reference list, which does the work. A change to
 * these windows therefore starts in the pattern.
 */
#include "class1.h"

#include "referencelist.h"

namespace his::feebook {

const reference::ReferencePattern& pattern()
{
    using Kind = reference::BoxPlan::Kind;
    // Filled once, at the first call; later calls return a reference to the same object, so it
    // stays valid after showList returns.
    static const reference::ReferencePattern p = [] {
        reference::ReferencePattern p;
        p.table = QStringLiteral("M_MZJFXMB");
        p.nameColumn = QStringLiteral("JFMC");
        p.columns = {QStringLiteral("NBBH"), QStringLiteral("PYM"), QStringLiteral("JFMC")};
        p.listName = QStringLiteral("mzjfxm");
        p.listCaption = QStringLiteral("非处方(门诊交费)项目");
        p.addName = QStringLiteral("mzjfxmzj");
        p.addCaption = QStringLiteral("非处方(门诊交费)项目增加");
        p.changeName = QStringLiteral("mzjfxmxg");
        p.changeCaption = QStringLiteral("非处方(门诊交费)项目修改");
        p.templateName = QStringLiteral("门诊交费项目.vts");
        p.boxes = {{QStringLiteral("拼音码："), QStringLiteral("PYM"), Kind::Code},
                   {QStringLiteral("交费项目名称："), QStringLiteral("JFMC"), Kind::Name}};
        p.rightEdit = Right::EditFeeItem;
        p.rightDelete = Right::DeleteFeeItem;
        // The question mark stands for the item's NBBH. A row found means that a prescription
        // still uses the item, and the text beside the query says so.
        p.inUse = {{QStringLiteral("SELECT 1 FROM M_CF_JFXMB WHERE MZJFXM_NBBH = ?"),
                    QStringLiteral("此交费项目已存在于某处方中！\r\n如有必要，请先删除存在此项目的处方，再进行此操作。")}};
        p.emptyName = QStringLiteral("交费项目名称不能为空！");
        // %1 marks the place of the name that is already taken.
        p.nameTaken = QStringLiteral("已存在交费项目名称为%1的交费项目！\r\n请重新输入交费项目名称");
        p.refillAfterChange = true;
        p.labelColor = QColor(0, 0, 255);
        p.listWidth = 9400;
        p.listHeight = 5400;
        p.dialogWidth = 5400;
        p.dialogHeight = 2450;
        return p;
    }();
    return p;
}

void Class1::showMZJFXM() { showList(pattern()); }

}  // namespace his::feebook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IFeeBook::ClassId) == 0)
        return new his::feebook::Class1;
    return nullptr;
}
