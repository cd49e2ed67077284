#pragma once

#include "borderlessdialog.h"
#include "money.h"

namespace his {
class SheetGrid;
}

namespace his::wardadmit {

// 住院病人结账: the settlement statement of the current inpatient; the clerk
// types the amount received into D5 and 结账(S) settles him.
class zybrjz : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit zybrjz(QWidget* owner);
    // The opening checks: discharged, then right 13; then the sheet is
    // built. False when refused.
    bool load();

    SheetGrid* F1Book1 = nullptr;

    // False when the sheet's template cannot be loaded (told to the clerk).
    bool build();
    void AddToCFXX();

protected:
    // The keys on the sheet: F2, Enter or a digit on D5 opens it for typing;
    // Enter in the edit ends it and goes no further.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void editEnded(QString& text, bool& cancel);
    // Ends a pending edit with its tests; false when the typed amount was refused.
    bool finishEdit();
    void settle();

    Money m_due;                // the amount due shown in D4
    bool m_editRefused = false; // set by a refused amount while finishEdit runs
};

}  // namespace his::wardadmit
