/*
 * Runs the prescription search dialog: the field code picked in a condition row decides that row's
 * editor and pick list, and restriction() adds the patient kind and accounting period to the
 * condition. The department last selected is kept in m_department, on which the doctor list and
 * the doctor condition both depend. load() resets that memory and sets the dates and period.
 * showResult() opens the list, which reads the condition back from this object.
 */
#include "cfcx.h"

#include "callmodule.h"
#include "cfcx_xs.h"
#include "clock.h"
#include "period.h"
#include "periodchoice.h"
#include "refusal.h"
#include "twips.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

namespace his::prescription {

using search::FieldKind;

namespace {

}  // namespace

search::SearchBuilder::Setup cfcx::outpatientSetup()
{
    search::SearchBuilder::Setup s;
    s.objectName = QStringLiteral("cfcx");
    s.caption = QStringLiteral("处方查询");
    s.fieldTable = QStringLiteral("sys_cfcx");
    s.fieldOrder = QStringLiteral("BH");
    s.view = QStringLiteral("M_CF_CX");
    s.dates = true;
    s.rowsTop = 1080;
    return s;
}

namespace {

// An index into Combo1, counted from 0, and not a field code, although code 3 is the department
// too. If the field order changes, this number must follow.
constexpr int kDepartmentEntry = 3;  // the department field's place in the field lists

}  // namespace

cfcx::cfcx(CfState& state, QWidget* owner) : cfcx(state, outpatientSetup(), owner) {}

cfcx::cfcx(CfState& state, const search::SearchBuilder::Setup& setup, QWidget* owner)
    : SearchBuilder(state.db(), setup, owner), m_state(state)
{
    m_period = PeriodChoice::withSpinBoxes(
        this, {{QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")},
               240, 700, 420, 650, 300,
               2400, 1500, 420, 300});
    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setStyleSheet(QStringLiteral("color: blue;"));
    m_label4->setGeometry(ui::twipsRect(240, 760, 5000, 300));

    // The handler also runs on changes made by the program. clear() reports index -1, which is
    // ignored, so m_department outlives an emptied list.
    for (int i = 0; i < kRows; ++i) {
        connect(Combo4(i), &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (index >= 0 && Combo1(i)->currentIndex() == kDepartmentEntry)
                m_department = Combo4(i)->currentData().toLongLong();
        });
    }
}

bool cfcx::load()
{
    // Reset before the base loads, so that a department the Combo4 handlers pick up during that
    // load is kept.
    m_department = 0;
    if (!SearchBuilder::load())
        return false;
    return guarded(parentWidget(), [&] {
        db::Database& db = m_state.db();
        for (int i = 0; i < kRows; ++i)
            if (DTPicker1(i))
                DTPicker1(i)->setDate(clock::today());
        // The period comes from the database and can differ from the dates set above; 2024, 5 and
        // 3 give 当前会计期为2024年度5月份3日.
        const period::Period now = period::read(db);
        const int nf = now.nf, yf = now.yf, rf = now.rf;
        m_period->setCurrent(nf, yf, rf, false);
        m_label4->setText(QStringLiteral("当前会计期为%1年度%2月份%3日").arg(nf).arg(yf).arg(rf));
        m_period->optionClicked();
    });
}

// The pick list codes 3, 4, 7 and 9 must match the cases of fillPickList(), whose default leaves
// the combo empty.
FieldKind cfcx::editorKind(qint64 code) const
{
    switch (code) {
    case 0: return FieldKind::None;
    case 2: return FieldKind::Date;
    case 3:
    case 4:
    case 7:
    case 9: return FieldKind::PickList;
    case 5:
    case 6: return FieldKind::Number;
    case 8: return FieldKind::Money;  // an amount typed in yuan
    default: return FieldKind::Text;
    }
}

FieldKind cfcx::conditionKind(qint64 code, const QString& caption) const
{
    // A doctor row without a remembered department yields no condition.
    if (code == 4 && m_department == 0)
        return FieldKind::None;
    return SearchBuilder::conditionKind(code, caption);
}

void cfcx::fillPickList(int i, qint64 code, QComboBox*)
{
    switch (code) {
    case 3: AddToCombo4_KSXX(i); break;
    case 4: AddToCombo4_YSXX(i); break;
    case 7: AddToCombo4_SKFS(i); break;
    case 9: AddToCombo4_YHXX(i); break;
    default: Combo4(i)->clear(); break;
    }
}

void cfcx::AddToCombo4_KSXX(int i)
{
    QComboBox* list = Combo4(i);
    list->clear();
    db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, KSMC FROM M_KSXXB ORDER BY NBBH"));
    while (q.next())
        list->addItem(q.text(QStringLiteral("KSMC")), q.integer(QStringLiteral("NBBH")));
    // Making the first entry current fires the Combo4 handler, so filling a department row already
    // sets m_department.
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

void cfcx::AddToCombo4_YSXX(int i)
{
    // The list holds the doctors of the remembered department only: without
    // one it holds none, whatever the row's field showed before.
    QComboBox* list = Combo4(i);
    list->clear();
    if (m_department == 0)
        return;
    db::Query q = m_state.db().query(
        QStringLiteral("SELECT NBBH, YSXM FROM M_YSXXB WHERE M_KSXXB_NBBH = ? ORDER BY NBBH"), {m_department});
    while (q.next())
        list->addItem(q.text(QStringLiteral("YSXM")), q.integer(QStringLiteral("NBBH")));
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

// cfcx_xs relies on the same numbers: it shows 1 as 已收 and other values as 欠费.
void cfcx::AddToCombo4_SKFS(int i)
{
    QComboBox* list = Combo4(i);
    list->clear();
    list->addItem(QStringLiteral("现金"), 1);
    list->addItem(QStringLiteral("欠费"), 2);
    list->setCurrentIndex(0);
}

void cfcx::AddToCombo4_YHXX(int i)
{
    QComboBox* list = Combo4(i);
    list->clear();
    db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, YHM FROM sys_YHB ORDER BY NBBH"));
    while (q.next())
        list->addItem(q.text(QStringLiteral("YHM")), q.integer(QStringLiteral("NBBH")));
    // Adding the first user made entry 0 current; this moves to m_state.user(), or to no entry
    // when findData() returns -1.
    list->setCurrentIndex(list->findData(qint64(m_state.user())));
}

bool cfcx::admitted() { return requireRight(parentWidget(), *m_state.module, Right::QueryPrescriptions); }

void cfcx::showResult()
{
    {
        // The list holds a reference to this query, so the block destroys it before accept()
        // closes the dialog.
        cfcx_xs list(*this, this);
        list.exec();
    }
    accept();
}

// With SFZY() 0 the text begins "SFZY = 0 and "; the number is written into the text and takes no
// entry in params.
QString cfcx::restriction(db::Params& params)
{
    return QStringLiteral("SFZY = %1 and ").arg(SFZY()) + m_period->condition(params, QStringLiteral(" and "));
}

void cfcx::showNothing() { m_period->showNothing(); }
void cfcx::showN() { m_period->showN(); }
void cfcx::showY() { m_period->showY(); }
void cfcx::showR() { m_period->showR(); }

}  // namespace his::prescription
