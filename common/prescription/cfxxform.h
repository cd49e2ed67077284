#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace his::prescription {

// The fields of a prescription's header, shared by the new-prescription
// dialog and the details dialog: patient name Text1, sex Option1_0 "男" /
// Option1_1 "女", age Text2, the period Text3 (read-only), the date
// DTPicker1, department Combo1 and doctor Combo2 of that department, and the
// buttons CommandButton1 "确定(A)" and CommandButton2 "取消(ESC)".
class cfxxForm : public ui::BorderlessDialog {
    Q_OBJECT
public:
    cfxxForm(CfState& state, const QString& objectName, const QString& caption, int heightTwips,
             QWidget* owner);

protected:
    // A form without the patient's name, sex and age (a prescription of a
    // patient on record): hides them and moves the other fields up.
    void withoutPatient();

    // Fills the department list and selects `department` (when it is
    // missing: the first entry, or none unless `firstWhenMissing`), then the
    // doctor list with `doctor` preselected.
    void AddToCombo1(qint64 department, qint64 doctor, bool firstWhenMissing = true);
    // A new prescription's fields: the period in force shown, and the lists
    // filled with the first department and its first doctor chosen, as
    // AddToCombo1(0, 0) fills them, all in one read (one statement sees
    // them as of one moment). Without the period's row it throws and fills
    // nothing.
    void showNew();
    // Shows the recorded prescription read in `q` (NF, YF, RF, RQ, KSXX_NBBH,
    // YSXX_NBBH): its period, its date, and its department and doctor chosen
    // in the lists (none when the department is gone).
    void showRecorded(const db::Query& q);
    // Refills the doctor list of the chosen department.
    void AddToCombo2(qint64 doctor);
    // Called after every refill of the doctor list (the dialogs enable or
    // disable 确定(A) by it).
    virtual void doctorsFilled(bool any) { Q_UNUSED(any); }

    // Trims name and age back into their boxes and runs the checks in order;
    // the age when they pass, nullopt after a refusal.
    std::optional<qint16> examPatient();
    // The doctor check; false after "该科室没有医生！".
    bool examDoctor();
    // The doctor chosen was deleted at another desk: says so and fills the
    // lists again, the department kept where it is still there.
    void tellDoctorGone();

    bool isMale() const;
    qint64 chosenDepartment() const;
    qint64 chosenDoctor() const;
    QString chosenDate() const;  // ISO date

    CfState& m_state;
    QLineEdit* m_name = nullptr;
    QRadioButton* m_male = nullptr;
    QRadioButton* m_female = nullptr;
    QLineEdit* m_age = nullptr;
    QLineEdit* m_period = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_departments = nullptr;
    QComboBox* m_doctors = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace his::prescription
