#pragma once

#include "jhdxxform.h"
#include "receipt.h"

namespace his::buybook {

// 进货单信息: a new purchase receipt. 确定(A) begins the receipt's
// transaction, adds the header stamped with the current accounting period,
// stores the last receipt number and shows the receipt sheet inside it; the
// sheet's 保存(S) with at least one line commits it, every other way out
// rolls the whole receipt back. The dialog closes after the sheet.
class jhd_jhdxx_first : public jhdxxForm {
    Q_OBJECT
public:
    explicit jhd_jhdxx_first(BuyState& state, QWidget* owner = nullptr);
    // The rights test (function 31) and the fill; false when refused.
    bool load();

    // Adds the new header with the number typed; false when another receipt
    // has that number or the supplier chosen is gone (what refused it: see
    // m_added).
    bool AddToJHD(qint64 NBBH);

protected:
    void okClicked() override;

private:
    receipt::Added m_added = receipt::Added::Done;
};

}  // namespace his::buybook
