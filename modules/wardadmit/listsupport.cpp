#include "listsupport.h"

#include "borderlessdialog.h"
#include "condition.h"
#include "inpatient.h"
#include "module1.h"
#include "sheetgrid.h"
#include "twips.h"
#include "widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::wardadmit {

SheetFillPlan inpatientFill(const QString& templateName, bool settled, const QString& name)
{
    const QString where = settled ? QStringLiteral(" WHERE SFJZ = 1 AND BYXM LIKE ? ESCAPE '\\'")
                                  : QStringLiteral(" WHERE SFJZ = 0 AND BYXM LIKE ? ESCAPE '\\'");
    const db::Params params{db::prefixPattern(name)};
    SheetFillPlan plan;
    plan.templateName = templateName;
    // Each row's deposit and charged totals and its settling user come with
    // the row, read by index for that patient alone.
    plan.sql = QStringLiteral("SELECT v.*, ") + inpatient::sumOfYJJEColumns(QStringLiteral("v.NBBH")) +
               QStringLiteral(", ") + inpatient::sumOfFYColumns(QStringLiteral("v.NBBH")) + QStringLiteral(", ") +
               inpatient::yhmColumns(QStringLiteral("v.JZYH_NBBH")) + QStringLiteral(" FROM M_BYB_CX AS v") + where +
               QStringLiteral(" ORDER BY NBBH");
    plan.params = params;
    plan.progressMaximum = SheetFillPlan::RowsRead;
    return plan;
}

void writePatientColumns(SheetGrid& s, int row, const db::Query& q)
{
    s.setCellText(row, 2, q.text(QStringLiteral("BYXM")));
    s.setCellText(row, 3, q.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男") : QStringLiteral("女"));
    s.setCellText(row, 4, q.text(QStringLiteral("BYNL")));
    s.setCellText(row, 5, q.text(QStringLiteral("JTZZ")));
    s.setCellText(row, 6, q.text(QStringLiteral("LXFS")));
    s.setCellText(row, 7, q.text(QStringLiteral("SZBF")));
    s.setCellText(row, 8, q.text(QStringLiteral("KSMC")));
    s.setCellText(row, 9, dateText(q.text(QStringLiteral("ZYRQ"))));
}

TotalsPlan inpatientTotals(const QList<int>& sumColumns)
{
    TotalsPlan totals = TotalsPlan::plain(QStringLiteral("个住院病人"));
    totals.labelColumn = 10;
    totals.label = QStringLiteral("合计：");
    totals.sumColumns = sumColumns;
    return totals;
}

NameControls addNameControls(ui::BorderlessDialog& dialog, const QString& okName, const QString& cancelName)
{
    auto* label = new QLabel(QStringLiteral("病人姓名："), &dialog);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    label->setGeometry(ui::twipsRect(240, 560, 1100, 300));
    NameControls c;
    c.name = new QLineEdit(&dialog);
    c.name->setObjectName(QStringLiteral("Text1"));
    c.name->setGeometry(ui::twipsRect(1340, 560, 2500, 300));
    c.ok = ui::makeButton(QStringLiteral("确定(S)"), &dialog, okName);
    c.ok->setGeometry(ui::twipsRect(840, 1150, 1200, 435));
    // Enter in the name box confirms.
    c.ok->setDefault(true);
    QPushButton* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), &dialog, cancelName);
    cancel->setGeometry(ui::twipsRect(2340, 1150, 1200, 435));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return c;
}

}  // namespace his::wardadmit
