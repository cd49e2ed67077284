/*
 * Builds and fills the small dialog on which a prescription's patient, date, department and doctor
 * are entered. A new prescription is filled by showNew, a stored one by showRecorded, and
 * withoutPatient turns the dialog into a shorter one that leaves the patient out. The doctor list
 * depends on the chosen department, so each refill of departments is followed by a refill or
 * clearing of doctors, and doctorsFilled is then told whether there is one to choose. The exam
 * methods check the input and report a refusal themselves, while the chosen methods hand out the
 * selection as database numbers. Nothing is written to the database here.
 */
#include "cfxxform.h"

#include "callmodule.h"
#include "datebox.h"
#include "messagebox.h"
#include "pictures.h"
#include "twips.h"
#include "vb.h"
#include "widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <optional>

namespace his::prescription {

namespace {

// Shows the message, then puts the focus on the widget to correct. Selecting the text lets the
// next keystroke replace it; it works for line edits only, since the cast gives null for a combo
// box.
void refuse(QWidget* parent, const QString& text, QWidget* focus, bool select)
{
    ui::error(parent, text);
    focus->setFocus();
    if (auto* box = qobject_cast<QLineEdit*>(focus); box && select)
        box->selectAll();
}

}  // namespace

// Rows are 315 twips apart from 525 downwards, labels and fields alike, which withoutPatient
// relies on when it closes the gap. The size is set before the background because the picture is
// made for size().
cfxxForm::cfxxForm(CfState& state, const QString& objectName, const QString& caption, int heightTwips,
                   QWidget* owner)
    : BorderlessDialog(owner), m_state(state)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setFixedSize(ui::twipsSize(3570, heightTwips));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    const char* captions[] = {"病员名称：", "病员性别：", "病员年龄：", "所属会计期：", "当前日期：", "科室名称：", "医生姓名："};
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        // These names, Label1 to Label7, are how withoutPatient finds the labels again, as no
        // member keeps them.
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(ui::twipsRect(0, 525 + i * 315, 1240, 315));
    }
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(ui::twipsRect(1260, 525, 2115, 300));
    m_male = new QRadioButton(QStringLiteral("男"), this);
    m_male->setObjectName(QStringLiteral("Option1_0"));
    m_male->setGeometry(ui::twipsRect(1260, 840, 600, 300));
    m_female = new QRadioButton(QStringLiteral("女"), this);
    m_female->setObjectName(QStringLiteral("Option1_1"));
    m_female->setGeometry(ui::twipsRect(1995, 840, 600, 300));
    auto* sex = new QButtonGroup(this);
    sex->addButton(m_male);
    sex->addButton(m_female);
    m_male->setChecked(true);
    m_age = new QLineEdit(QStringLiteral("0"), this);
    m_age->setObjectName(QStringLiteral("Text2"));
    m_age->setGeometry(ui::twipsRect(1260, 1155, 855, 300));
    m_period = new QLineEdit(this);
    m_period->setObjectName(QStringLiteral("Text3"));
    m_period->setEnabled(false);
    // The box is disabled, so its text colour is set explicitly instead of being left to the
    // greyed disabled palette.
    m_period->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffe1; color: black; }"));
    m_period->setGeometry(ui::twipsRect(1260, 1470, 2115, 300));
    m_date = new ui::DateBox(this);
    m_date->setObjectName(QStringLiteral("DTPicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setGeometry(ui::twipsRect(1260, 1785, 2115, 300));
    m_departments = new QComboBox(this);
    m_departments->setObjectName(QStringLiteral("Combo1"));
    m_departments->setGeometry(ui::twipsRect(1260, 2100, 2115, 300));
    m_doctors = new QComboBox(this);
    m_doctors->setObjectName(QStringLiteral("Combo2"));
    m_doctors->setGeometry(ui::twipsRect(1260, 2415, 2115, 300));

    // Buttons hang from the bottom edge: 435 is their height and 180 the gap below, so a height of
    // 3600 puts them at 2985.
    const int buttonsTop = heightTwips - 435 - 180;
    m_ok = ui::makeButton(QStringLiteral("确定(A)"), this, QStringLiteral("CommandButton1"));
    m_ok->setGeometry(ui::twipsRect(525, buttonsTop, 1170, 435));
    m_cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    m_cancel->setGeometry(ui::twipsRect(1995, buttonsTop, 1170, 435));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A department picked by the user brings no doctor with it, hence the 0, which normally
    // selects the first doctor of the new list.
    connect(m_departments, &QComboBox::currentIndexChanged, this, [this] { AddToCombo2(0); });
}

// Call it once at most: every call moves the remaining widgets up and shortens the form by three
// more rows. The period row, for instance, goes from 1470 to 525 twips, where the name was. The
// patient widgets are only hidden, so their values stay as they were and examPatient would still
// test them.
void cfxxForm::withoutPatient()
{
    const int rows = 3, step = ui::twips(315);
    for (int i = 1; i <= rows; ++i)
        if (auto* label = findChild<QLabel*>(QStringLiteral("Label%1").arg(i)))
            label->hide();
    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_male), static_cast<QWidget*>(m_female),
                       static_cast<QWidget*>(m_age)})
        w->hide();
    for (int i = rows + 1; i <= 7; ++i)
        if (auto* label = findChild<QLabel*>(QStringLiteral("Label%1").arg(i)))
            label->move(label->x(), label->y() - rows * step);
    for (QWidget* w : {static_cast<QWidget*>(m_period), static_cast<QWidget*>(m_date),
                       static_cast<QWidget*>(m_departments), static_cast<QWidget*>(m_doctors),
                       static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_cancel)})
        w->move(w->x(), w->y() - rows * step);
    setFixedSize(width(), height() - rows * step);
    setBackground(ui::pictures::dialogBackground(size()));
}

// Refills the departments, selects the given one and passes the doctor on to AddToCombo2. When the
// department is not listed, firstWhenMissing decides between the first entry and no choice.
void cfxxForm::AddToCombo1(qint64 department, qint64 doctor, bool firstWhenMissing)
{
    {
        // Without the blocker, clear, addItem and setCurrentIndex would fire the department
        // handler, running extra doctor queries with doctor 0.
        const QSignalBlocker block(m_departments);
        m_departments->clear();
        db::Query q = m_state.db().query(QStringLiteral("SELECT NBBH, KSMC FROM M_KSXXB ORDER BY NBBH"));
        while (q.next())
            m_departments->addItem(q.text(QStringLiteral("KSMC")), q.integer(QStringLiteral("NBBH")));
        const int at = m_departments->findData(department);
        m_departments->setCurrentIndex(at >= 0 || !firstWhenMissing ? at : 0);
    }
    // Handled here because AddToCombo2 returns early on an empty department list and would leave
    // old doctors standing.
    if (m_departments->currentIndex() < 0) {
        m_doctors->clear();
        doctorsFilled(false);
        return;
    }
    AddToCombo2(doctor);
}

// Reads the period, the departments and the first department's doctors in one statement. KIND
// tells the rows apart, and column A holds the year in the period row but the record number in the
// others.
void cfxxForm::showNew()
{
    const QString sql = QStringLiteral(
        "SELECT 0 AS KIND, NF AS A, YF AS B, RF AS C, NULL AS NAME FROM (SELECT NF, YF, RF FROM sys_NYB LIMIT 1) AS p "
        "UNION ALL SELECT 1, NBBH, 0, 0, KSMC FROM M_KSXXB "
        "UNION ALL SELECT 2, NBBH, 0, 0, YSXM FROM M_YSXXB WHERE M_KSXXB_NBBH = (SELECT min(NBBH) FROM M_KSXXB) "
        "ORDER BY KIND, A");
    db::Query q = m_state.db().query(sql);
    std::optional<QString> period;
    QList<QPair<QString, qint64>> departments, doctors;
    while (q.next()) {
        const qint64 kind = q.integer(QStringLiteral("KIND"));
        const qint64 a = q.integer(QStringLiteral("A"));
        // A row of 0, 2003, 5, 3 becomes the period 2003年5月3日.
        if (kind == 0)
            period = periodText(a, q.integer(QStringLiteral("B")), q.integer(QStringLiteral("C")));
        else
            (kind == 1 ? departments : doctors).append({q.text(QStringLiteral("NAME")), a});
    }
    // Tested before any widget is touched, so the form keeps its contents when this throws.
    if (!period)
        throw db::DbError(QStringLiteral("period"), QStringLiteral("数据表 sys_NYB 没有记录"), sql);
    m_period->setText(*period);
    {
        const QSignalBlocker block(m_departments);
        m_departments->clear();
        for (const auto& [name, number] : departments)
            m_departments->addItem(name, number);
        // Index 0 is the department with the lowest number, the same one whose doctors the
        // statement picked by min(NBBH).
        m_departments->setCurrentIndex(departments.isEmpty() ? -1 : 0);
    }
    m_doctors->clear();
    if (departments.isEmpty()) {
        doctorsFilled(false);
        return;
    }
    for (const auto& [name, number] : doctors)
        m_doctors->addItem(name, number);
    if (m_doctors->count() > 0)
        m_doctors->setCurrentIndex(0);
    doctorsFilled(m_doctors->count() > 0);
}

// Expects the query to stand on a row already; it is not advanced here. The patient fields are
// left alone.
void cfxxForm::showRecorded(const db::Query& q)
{
    m_period->setText(periodText(q.integer(QStringLiteral("NF")), q.integer(QStringLiteral("YF")),
                                 q.integer(QStringLiteral("RF"))));
    // Only the first ten characters are parsed, so a time after the date, as in 2003-05-03
    // 00:00:00, does no harm.
    m_date->setDate(QDate::fromString(q.text(QStringLiteral("RQ")).left(10), Qt::ISODate));
    // A recorded department that is no longer listed stays unchosen, so the first one is not
    // silently put in its place.
    AddToCombo1(q.integer(QStringLiteral("KSXX_NBBH")), q.integer(QStringLiteral("YSXX_NBBH")), false);
}

// Lists the doctors of the chosen department and selects the given one.
void cfxxForm::AddToCombo2(qint64 doctor)
{
    if (m_departments->count() == 0)
        return;
    m_doctors->clear();
    if (m_departments->currentIndex() < 0) {
        // A department no longer listed: no doctors from an unchosen one.
        doctorsFilled(false);
        return;
    }
    db::Query q = m_state.db().query(
        QStringLiteral("SELECT NBBH, YSXM FROM M_YSXXB WHERE M_KSXXB_NBBH = ? ORDER BY NBBH"), {chosenDepartment()});
    while (q.next())
        m_doctors->addItem(q.text(QStringLiteral("YSXM")), q.integer(QStringLiteral("NBBH")));
    // findData gives -1 for a doctor not in this list, which qMax turns into 0, the first entry.
    if (m_doctors->count() > 0)
        m_doctors->setCurrentIndex(qMax(m_doctors->findData(doctor), 0));
    doctorsFilled(m_doctors->count() > 0);
}

// Returns the age once name and age pass, or nullopt after the first failure has been reported.
// The trimmed texts are written back to the boxes, so a name of blanks alone counts as empty.
std::optional<qint16> cfxxForm::examPatient()
{
    m_name->setText(vb::Trim(m_name->text()));
    m_age->setText(vb::Trim(m_age->text()));
    if (m_name->text().isEmpty()) {
        refuse(this, QStringLiteral("请输入病员姓名！"), m_name, true);
        return std::nullopt;
    }
    if (m_age->text().isEmpty()) {
        refuse(this, QStringLiteral("请输入病员年龄！"), m_age, true);
        return std::nullopt;
    }
    const std::optional<qint16> age = vb::CInt(m_age->text());
    if (!vb::IsNumeric(m_age->text()) || !age) {
        // An age beyond a 16-bit Integer counts as no number.
        refuse(this, QStringLiteral("病员年龄应为数字！"), m_age, true);
        return std::nullopt;
    }
    if (*age <= 0) {
        refuse(this, QStringLiteral("病员年龄应大于零！"), m_age, true);
        return std::nullopt;
    }
    return age;
}

// An empty doctor list also results when no department is chosen. The focus goes to the
// departments, since only another choice there can bring doctors.
bool cfxxForm::examDoctor()
{
    if (m_doctors->count() == 0) {
        refuse(this, QStringLiteral("该科室没有医生！"), m_departments, false);
        return false;
    }
    return true;
}

// For a doctor deleted at another desk after the lists were read. The lists are read again with
// the same department kept; if that is gone too, none is chosen and the doctor list is empty.
void cfxxForm::tellDoctorGone()
{
    ui::error(this, doctorGoneText());
    const qint64 department = chosenDepartment();
    guarded(this, [&] { AddToCombo1(department, 0, false); });
    m_doctors->setFocus();
}

bool cfxxForm::isMale() const { return m_male->isChecked(); }
// With nothing chosen, currentData is an invalid QVariant and the number comes out as 0;
// chosenDoctor behaves the same way.
qint64 cfxxForm::chosenDepartment() const { return m_departments->currentData().toLongLong(); }
qint64 cfxxForm::chosenDoctor() const { return m_doctors->currentData().toLongLong(); }
QString cfxxForm::chosenDate() const { return m_date->date().toString(Qt::ISODate); }

}  // namespace his::prescription
