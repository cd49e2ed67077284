/*
 * Describes the department book as data: pattern() fills one ReferencePattern with the table,
 * columns, texts, rights and deletion tests, and showKSXX hands it to the shared showList, so
 * there is no window code here. The exported function makes a Class1 for the department book's
 * class id and returns null for any other.
 */
#include "class1.h"

#include "referencelist.h"

namespace his::deptbook {

const reference::ReferencePattern& pattern()
{
    using Kind = reference::BoxPlan::Kind;
    // The lambda runs once, at the first call; later calls return the same constant object.
    static const reference::ReferencePattern p = [] {
        reference::ReferencePattern p;
        p.table = QStringLiteral("M_KSXXB");
        p.nameColumn = QStringLiteral("KSMC");
        p.columns = {QStringLiteral("NBBH"), QStringLiteral("PYM"), QStringLiteral("KSMC"), QStringLiteral("FZR")};
        p.listName = QStringLiteral("ksxx");
        p.listCaption = QStringLiteral("科室信息");
        p.addName = QStringLiteral("kszj");
        p.addCaption = QStringLiteral("增加科室");
        p.changeName = QStringLiteral("ksxg");
        p.changeCaption = QStringLiteral("修改科室信息");
        p.templateName = QStringLiteral("科室信息.vts");
        // Each box pairs a label with its column and kind. NBBH is among the columns but has no
        // box, so the dialogs offer no way to type it.
        p.boxes = {{QStringLiteral("拼音码："), QStringLiteral("PYM"), Kind::Code},
                   {QStringLiteral("科室名称："), QStringLiteral("KSMC"), Kind::Name},
                   {QStringLiteral("负责人："), QStringLiteral("FZR"), Kind::Free}};
        p.rightEdit = Right::EditDept;
        p.rightDelete = Right::DeleteDept;
        // Each query looks for a row that still refers to the department and comes with its own
        // refusal: doctors first, then in-patients.
        p.inUse = {{QStringLiteral("SELECT 1 FROM M_YSXXB WHERE M_KSXXB_NBBH = ?"),
                    QStringLiteral("此科室已有医生存在！\r\n请先删除此科室的医生信息再进行此操作")},
                   {QStringLiteral("SELECT 1 FROM M_BYB WHERE SSKS_NBBH = ?"),
                    QStringLiteral("此科室已有住院病人存在！\r\n请先删除此科室的住院病人再进行此操作")}};
        p.confirmDelete = QStringLiteral("是否删除此科室！");
        p.emptyName = QStringLiteral("科室名称不能为空！");
        p.nameTaken = QStringLiteral("已存在科室名称为%1的科室!\r\n请重新输入科室名称");
        p.cancelBeforeSave = true;
        p.changeStartsAtLastBox = true;
        p.listWidth = 8400;
        p.listHeight = 5400;
        p.dialogWidth = 5200;
        p.dialogHeight = 2900;
        return p;
    }();
    return p;
}

void Class1::showKSXX() { showList(pattern()); }

}  // namespace his::deptbook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDeptBook::ClassId) == 0)
        return new his::deptbook::Class1;
    return nullptr;
}
