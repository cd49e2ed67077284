#pragma once

#include "borderlessdialog.h"

namespace his {
class SheetGrid;
}

namespace his::prescription {

class cf;

// 处方_整理打印: the open prescription laid out as one printable sheet under
// the hospital's name: the sheet's header, the drug lines with unit prices,
// the fee lines, both subtotals and the total. Writes nothing.
class cf_zldy : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit cf_zldy(cf& sheet);
    // Rebuilds the printable sheet from its template.
    void Form_Activate();
    void AddToCFXX();
    SheetGrid* sheet() const { return m_grid; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    cf& m_cf;
    SheetGrid* m_grid = nullptr;
};

}  // namespace his::prescription
