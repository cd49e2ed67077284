#pragma once

#include "borderlessdialog.h"

class QLineEdit;

namespace his::wardadmit {

class InpatientList;

// 预交押金: one deposit payment of the patient selected in the register; a
// negative amount pays back out of the deposit.
class yjyj : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit yjyj(InpatientList& owner);
    // The rights test (function 16); false when refused.
    bool load();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ok();
    InpatientList& m_register;
    QLineEdit* m_amount;
};

}  // namespace his::wardadmit
