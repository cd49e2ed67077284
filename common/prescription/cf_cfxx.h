#pragma once

#include "cfxxform.h"

namespace his::prescription {

// 处方_处方信息: corrects the open prescription's patient (name, sex, age),
// date, department and doctor inside the sheet's transaction. The period is
// shown and never changed, nor the payment, the lines or the stock.
class cf_cfxx : public cfxxForm {
    Q_OBJECT
public:
    explicit cf_cfxx(CfState& state, QWidget* owner);
    // Fills the fields from the prescription; false when it cannot be read.
    bool load();

protected:
    void examCFXX();
    // The header and its patient; nothing written unless Done.
    HeaderChange UpdateCF(qint16 age);
};

}  // namespace his::prescription
