#pragma once

#include "cfxxform.h"

namespace his::prescription {

// 对话框标题: a new prescription. 确定(A) begins the editing transaction,
// adds the patient and the prescription stamped with the current accounting
// period, and shows the prescription sheet; the transaction is committed
// only by the sheet's save button. The dialog closes after the sheet.
class cf_cfxx_first : public cfxxForm {
    Q_OBJECT
public:
    explicit cf_cfxx_first(CfState& state, QWidget* owner = nullptr);
    // The rights test (function 11) and the fill; false when refused.
    bool load();

    qint64 AddToBYB(qint16 age);
    // Adds the prescription under the number taken for it.
    qint64 AddToCF(qint64 NBBH, qint64 BY_NBBH);

protected:
    void doctorsFilled(bool any) override;
    void CommandButton1_Click();
};

}  // namespace his::prescription
