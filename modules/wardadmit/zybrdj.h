#pragma once

#include "borderlessdialog.h"
#include "cfmodule.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace his::wardadmit {

// 住院病人登记: the registration of the current inpatient, shown inside the
// admission transaction. 保存(S) writes the row and commits before the form
// closes; a failed write or commit keeps the form open with its input.
class zybrdj : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit zybrdj(prescription::CfState& state, QWidget* owner = nullptr);
    // The rights test (function 11) and the load; false when refused.
    bool load();

    void AddToCombo2();
    void AddToForm();
    bool examHFX();
    bool UpdateBYB();

private:
    void save();

    prescription::CfState& m_state;
    QLineEdit* m_number;
    QLineEdit* m_name;
    QLineEdit* m_age;
    QLineEdit* m_address;
    QLineEdit* m_contact;
    QLineEdit* m_ward;
    QComboBox* m_sex;
    QComboBox* m_department;
    QDateEdit* m_date;
    QPushButton* m_save;
    QPushButton* m_cancel;
    // The inpatient was settled at another desk while the form stood open:
    // nothing of it is saved and the form closes.
    bool m_settled = false;
};

}  // namespace his::wardadmit
