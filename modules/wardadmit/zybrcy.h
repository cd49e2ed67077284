#pragma once

#include "borderlessdialog.h"

class QDateEdit;
class QLabel;

namespace his::wardadmit {

// 住院病人出院: the current inpatient's admission data and the discharge
// date; 出院(S) marks him discharged and offers to settle at once.
class zybrcy : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit zybrcy(QWidget* owner);
    // The opening checks: not yet discharged, then right 12; false when refused.
    bool load();

    void AddToForm();
    // False when he was discharged already: nothing is written then.
    bool UpdateBYB();

private:
    void discharge();
    QList<QLabel*> m_values;
    QDateEdit* m_date;
};

}  // namespace his::wardadmit
