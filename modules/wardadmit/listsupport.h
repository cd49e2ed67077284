#pragma once

#include "db.h"
#include "sheetfill.h"

class QLineEdit;
class QPushButton;

namespace his {
class SheetGrid;
}

namespace his::ui {
class BorderlessDialog;
}

namespace his::wardadmit {

// The fill of an inpatient list from M_BYB_CX: the patients settled or not
// (SFJZ) whose name begins with `name`, by number, into `templateName`;
// the caller adds the row writer and the totals. Each row also holds its
// patient's totals and settling user (inpatient::sumOfYJJE, sumOfFY, yhm).
SheetFillPlan inpatientFill(const QString& templateName, bool settled, const QString& name);
// The columns both inpatient lists begin with: B name, C sex, D age,
// E address, F contact, G ward, H department, I admission date.
void writePatientColumns(SheetGrid& s, int row, const db::Query& q);
// "共" n "个住院病人", "合计：" in J and the sums of `sumColumns`.
TotalsPlan inpatientTotals(const QList<int>& sumColumns);

// The name dialog's controls: "病人姓名：" (Label1), the name Text1, and
// "确定(S)" and "取消(ESC)" under their object names; cancel rejects.
struct NameControls {
    QLineEdit* name = nullptr;
    QPushButton* ok = nullptr;
};
NameControls addNameControls(ui::BorderlessDialog& dialog, const QString& okName, const QString& cancelName);

}  // namespace his::wardadmit
