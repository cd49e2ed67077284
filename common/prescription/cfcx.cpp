#include "cfcx.h"

#include "callmodule.h"
#include "cfcx_xs.h"
#include "clock.h"
#include "period.h"
#include "refusal.h"
#include "twips.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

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

constexpr int kDepartmentEntry = 3;  // the department field's place in the field lists

}  // namespace

cfcx::cfcx(CfState& state, QWidget* owner) : cfcx(state, outpatientSetup(), owner) {}

cfcx::cfcx(CfState& state, const search::SearchBuilder::Setup& setup, QWidget* owner)
    : SearchBuilder(state.db(), setup, owner), m_state(state)
{
    auto* group = new QButtonGroup(this);
    const char* options[] = {"年", "月", "日"};
    const char* labels[] = {"年度", "月", "日"};
    const int ranges[3][2] = {{2000, 2050}, {1, 12}, {-31, 31}};
    for (int k = 0; k < 3; ++k) {
        m_options[k] = new QRadioButton(QString::fromUtf8(options[k]), this);
        m_options[k]->setObjectName(QStringLiteral("OptionButton1_%1").arg(k));
        m_options[k]->setGeometry(ui::twipsRect(240 + k * 700, 420, 650, 300));
        group->addButton(m_options[k]);
        connect(m_options[k], &QRadioButton::clicked, this, [this] { applyPeriodOption(); });
        m_spinners[k] = new QSpinBox(this);
        m_spinners[k]->setObjectName(QStringLiteral("UpDown%1").arg(k + 1));
        m_spinners[k]->setRange(ranges[k][0], ranges[k][1]);
        m_spinners[k]->setSingleStep(1);
        m_spinners[k]->setGeometry(ui::twipsRect(2400 + k * 1500, 420, 900, 300));
        m_spinLabels[k] = new QLabel(QString::fromUtf8(labels[k]), this);
        m_spinLabels[k]->setGeometry(ui::twipsRect(3320 + k * 1500, 420, 500, 300));
    }
    m_options[1]->setChecked(true);
    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setStyleSheet(QStringLiteral("color: blue;"));
    m_label4->setGeometry(ui::twipsRect(240, 760, 5000, 300));

    for (int i = 0; i < kRows; ++i) {
        connect(Combo4(i), &QComboBox::currentIndexChanged, this, [this, i](int index) {
            if (index >= 0 && Combo1(i)->currentIndex() == kDepartmentEntry)
                m_department = Combo4(i)->currentData().toLongLong();
        });
    }
}

bool cfcx::load()
{
    m_department = 0;
    if (!SearchBuilder::load())
        return false;
    return guarded(parentWidget(), [&] {
        db::Database& db = m_state.db();
        for (int i = 0; i < kRows; ++i)
            if (DTPicker1(i))
                DTPicker1(i)->setDate(clock::today());
        const int nf = period::GetNF(db), yf = period::GetYF(db), rf = period::GetRF(db);
        m_spinners[0]->setValue(nf);
        m_spinners[1]->setValue(yf);
        m_spinners[2]->setValue(rf);
        m_label4->setText(QStringLiteral("当前会计期为%1年度%2月份%3日").arg(nf).arg(yf).arg(rf));
        applyPeriodOption();
    });
}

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
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

void cfcx::AddToCombo4_YSXX(int i)
{
    if (m_department == 0)
        return;
    QComboBox* list = Combo4(i);
    list->clear();
    db::Query q = m_state.db().query(
        QStringLiteral("SELECT NBBH, YSXM FROM M_YSXXB WHERE M_KSXXB_NBBH = ? ORDER BY NBBH"), {m_department});
    while (q.next())
        list->addItem(q.text(QStringLiteral("YSXM")), q.integer(QStringLiteral("NBBH")));
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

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
    list->setCurrentIndex(list->findData(qint64(m_state.user())));
}

bool cfcx::admitted() { return requireRight(parentWidget(), *m_state.module, 12); }

void cfcx::showResult()
{
    {
        cfcx_xs list(*this, this);
        list.exec();
    }
    accept();
}

QString cfcx::restriction(db::Params& params)
{
    QString text = QStringLiteral("SFZY = %1 and NF = ?").arg(SFZY());
    params << m_spinners[0]->value();
    if (m_options[1]->isChecked() || m_options[2]->isChecked()) {
        text += QStringLiteral(" and YF = ?");
        params << m_spinners[1]->value();
    }
    if (m_options[2]->isChecked()) {
        text += QStringLiteral(" and RF = ?");
        params << m_spinners[2]->value();
    }
    return text;
}

void cfcx::showNothing()
{
    for (int k = 0; k < 3; ++k) {
        m_spinners[k]->hide();
        m_spinLabels[k]->hide();
    }
}

void cfcx::showN()
{
    showNothing();
    m_spinners[0]->show();
    m_spinLabels[0]->show();
}

void cfcx::showY()
{
    showN();
    m_spinners[1]->show();
    m_spinLabels[1]->show();
}

void cfcx::showR()
{
    showY();
    m_spinners[2]->show();
    m_spinLabels[2]->show();
}

void cfcx::applyPeriodOption()
{
    if (m_options[0]->isChecked())
        showN();
    else if (m_options[1]->isChecked())
        showY();
    else if (m_options[2]->isChecked())
        showR();
}

}  // namespace his::prescription
