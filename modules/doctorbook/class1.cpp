/*
 * Describes the doctor book as data for the shared showList, in the same way as the department
 * book, but with an owner plan that ties each doctor to a department. pattern() builds the
 * description once, showYSXX opens the list with it, and the exported function makes a Class1 only
 * for the doctor book's class id.
 */
#include "class1.h"

#include "referencelist.h"

namespace his::doctorbook {

const reference::ReferencePattern& pattern()
{
    using Kind = reference::BoxPlan::Kind;
    static const reference::ReferencePattern p = [] {
        reference::ReferencePattern p;
        p.table = QStringLiteral("M_YSXXB");
        p.nameColumn = QStringLiteral("YSXM");
        p.columns = {QStringLiteral("NBBH"), QStringLiteral("PYM"), QStringLiteral("YSXM")};
        p.listName = QStringLiteral("ysxx");
        p.listCaption = QStringLiteral("医生信息");
        p.addName = QStringLiteral("yszj");
        p.addCaption = QStringLiteral("增加医生");
        p.changeName = QStringLiteral("ysxg");
        p.changeCaption = QStringLiteral("修改医生信息");
        p.templateName = QStringLiteral("医生信息.vts");
        // The third box is of kind Owner: the department behind it is described by the owner plan
        // below, not by a column of its own here.
        p.boxes = {{QStringLiteral("拼音码："), QStringLiteral("PYM"), Kind::Code},
                   {QStringLiteral("医生姓名："), QStringLiteral("YSXM"), Kind::Name},
                   {QStringLiteral("所在科室："), QString(), Kind::Owner}};
        p.rightEdit = Right::EditDoctor;
        p.rightDelete = Right::DeleteDoctor;
        // A doctor with prescriptions is refused deletion, since M_CF rows point to the doctor
        // through YSXX_NBBH.
        p.inUse = {{QStringLiteral("SELECT 1 FROM M_CF WHERE YSXX_NBBH = ?"),
                    QStringLiteral("此医生已有处方的记录存在！\r\n请先删除此医生的所有处方再进行此操作！")}};
        p.confirmDelete = QStringLiteral("是否删除该医生！");
        p.emptyName = QStringLiteral("医生姓名不能为空！");
        p.nameTaken = QStringLiteral("已存在医生姓名为%1的医生!\r\n请重新输入医生姓名");
        // The link column M_KSXXB_NBBH of M_YSXXB points to a department in M_KSXXB. The
        // department book's deletion test reads the same column, so a rename has to be made in
        // both places.
        reference::OwnerPlan owner;
        owner.table = QStringLiteral("M_KSXXB");
        owner.nameColumn = QStringLiteral("KSMC");
        owner.linkColumn = QStringLiteral("M_KSXXB_NBBH");
        owner.templateName = QStringLiteral("科室信息.vts");
        owner.columns = {QStringLiteral("NBBH"), QStringLiteral("PYM"), QStringLiteral("KSMC"), QStringLiteral("FZR")};
        owner.sheetLabel = QStringLiteral("所在科室：");
        owner.listLabel = QStringLiteral("医生名称：");
        owner.allRows = QStringLiteral("所有科室");
        owner.gone = QStringLiteral("该科室已被另一个工作台删除！");
        // Assigned after the plan is filled; a field set on `owner` below this line would not
        // reach the pattern.
        p.owner = owner;
        p.listWidth = 12600;
        p.listHeight = 6000;
        p.dialogWidth = 5200;
        p.dialogHeight = 2900;
        return p;
    }();
    return p;
}

void Class1::showYSXX() { showList(pattern()); }

}  // namespace his::doctorbook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDoctorBook::ClassId) == 0)
        return new his::doctorbook::Class1;
    return nullptr;
}
