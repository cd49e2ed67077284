/*
 * Supplies what the inpatient lists share: the query plan for the rows, the writer of the common
 * columns, the totals plan and a base dialog that asks for a name. A derived dialog shows its list
 * from showList(), and that list can read the text back through nameText() and pass it to
 * inpatientFill(). The plan only describes the work; the list adds its own row writer and totals
 * before running it.
 */
#include "listsupport.h"

#include "callmodule.h"
#include "condition.h"
#include "inpatient.h"
#include "module1.h"
#include "pictures.h"
#include "refusal.h"
#include "sheetgrid.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::wardadmit {

SheetFillPlan inpatientFill(const QString& templateName, bool settled, const QString& name)
{
    // Only these two fixed texts go into the SQL; the typed name is bound to the one placeholder.
    // The C++ literal '\\' reaches the database as a single backslash, after which a % or _ in the
    // pattern counts as a plain character.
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

// Fills columns 2 to 9 and leaves column 1 alone, so a list's own columns start at 10.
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

NameQuery::NameQuery(const NameQueryPlan& plan, QWidget* owner) : BorderlessDialog(owner), m_right(plan.right)
{
    setObjectName(plan.objectName);
    setWindowTitle(plan.title);
    if (!owner)
        setWindowFlag(Qt::Tool);
    // The size is fixed first because the background is made for size() and the centring at the
    // end uses rect(). At 96 dpi, 15 twips make a pixel, so 4200 by 1800 is 280 by 120 pixels.
    setFixedSize(ui::twipsSize(4200, 1800));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    if (plan.closeIcon) {
        setCloseIcon(true);
        connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);
    }
    auto* label = new QLabel(QStringLiteral("病人姓名："), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
    label->setGeometry(ui::twipsRect(240, 560, 1100, 300));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(ui::twipsRect(1340, 560, 2500, 300));
    QPushButton* ok = ui::makeButton(QStringLiteral("确定(S)"), this, plan.okName);
    ok->setGeometry(ui::twipsRect(840, 1150, 1200, 435));
    // Enter in the name box confirms.
    ok->setDefault(true);
    QPushButton* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, plan.cancelName);
    cancel->setGeometry(ui::twipsRect(2340, 1150, 1200, 435));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The local button pointer hides the method of the same name, hence the explicit this->.
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool NameQuery::load()
{
    // Starts as refused, so a rights test that does not run to its end also returns false.
    bool admitted = false;
    guarded(nullptr, [&] { admitted = requireRight(nullptr, state(), m_right); });
    return admitted;
}

QString NameQuery::nameText() const { return vb::Trim(m_name->text()); }

// The trimmed name is put back so the box shows what is searched for. An empty name is not refused
// here. accept() comes after showList(), so a list run modally there stays in front of the open
// dialog, which closes once the list has.
void NameQuery::ok()
{
    m_name->setText(vb::Trim(m_name->text()));
    showList();
    accept();
}

}  // namespace his::wardadmit
