#pragma once

#include "resultsheet.h"

namespace his::drugsalestats {

class ypxstj;

// 药品销售统计: the drugs sold in the period chosen in the dialog beneath,
// one row per drug with the quantity sold, the current stock and the unit.
class xs : public ResultSheet {
    Q_OBJECT
public:
    xs(ypxstj& choice, QWidget* parent = nullptr);

    void CommandButtonEnabled(bool b) { CommandEnabled(b); }

protected:
    void fillSheet() override;
    void onPrint() override;

private:
    ypxstj& m_choice;
};

}  // namespace his::drugsalestats
