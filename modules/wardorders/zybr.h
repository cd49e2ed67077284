#pragma once

#include "borderlessdialog.h"
#include "module1.h"

namespace his {
class SheetGrid;
}

namespace his::wardorders {

// 住院病人: the admitted inpatients who are not settled, to choose the one
// for whom a new prescription is written. Right 21.
class zybr : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit zybr(WardState& state, QWidget* owner = nullptr);
    // The rights test and the fill; false when refused (the picker never shows).
    bool load();
    SheetGrid* sheet() const { return m_grid; }

private:
    void choose();

    WardState& m_state;
    SheetGrid* m_grid = nullptr;
};

}  // namespace his::wardorders
