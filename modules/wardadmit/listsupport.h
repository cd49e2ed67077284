#pragma once

#include "borderlessdialog.h"
#include "db.h"
#include "rights.h"
#include "sheetfill.h"

class QLineEdit;

namespace his {
class SheetGrid;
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

// The name dialog in front of an inpatient list: "病人姓名：" (Label1), the
// name Text1, "确定(S)" (the default button: Enter in the name box confirms)
// and "取消(ESC)" under the names the plan gives. It opens when its right is
// granted; 确定(S) trims the name and shows the list (showList), then closes.
struct NameQueryPlan {
    QString objectName;
    QString title;
    QString okName;
    QString cancelName;
    bool closeIcon = false;
    Right right{};
};

class NameQuery : public ui::BorderlessDialog {
    Q_OBJECT
public:
    NameQuery(const NameQueryPlan& plan, QWidget* owner);
    // The rights test; false when refused.
    bool load();
    // The name typed, without its surrounding blanks.
    QString nameText() const;

protected:
    virtual void showList() = 0;

private:
    void ok();
    Right m_right;
    QLineEdit* m_name;
};

}  // namespace his::wardadmit
