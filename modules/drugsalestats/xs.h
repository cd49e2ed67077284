#pragma once

#include "resultsheet.h"

namespace his::drugsalestats {

class ypxstj;

// 药品销售统计: the drugs sold in the period chosen in the dialog beneath,
// one row per drug with the quantity sold, the current stock and the unit.
class xs : public ResultSheet {
    Q_OBJECT
    Q_PROPERTY(int timeSlice READ timeSlice WRITE setTimeSlice)
public:
    xs(ypxstj& choice, QWidget* parent = nullptr);

    void CommandButtonEnabled(bool b) { CommandEnabled(b); }
    // How often pending events run during a fill, in milliseconds (50).
    int timeSlice() const { return m_sliceMs; }
    void setTimeSlice(int ms) { m_sliceMs = ms; }

protected:
    void fillSheet() override;
    void onPrint() override;

private:
    // Steps 3 to 7 of the fill: the panel, the grouped rows, the buttons.
    void writeRows();

    ypxstj& m_choice;
    bool m_zd = false;
    int m_sliceMs = 50;
};

}  // namespace his::drugsalestats
