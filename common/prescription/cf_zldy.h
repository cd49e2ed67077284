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
    // The header cells; a variant writes its own.
    virtual void AddToCFXX();
    SheetGrid* sheet() const { return m_grid; }

protected:
    void showEvent(QShowEvent* e) override;
    // The template and the words after the hospital's name in A1.
    virtual QString templateName() const { return QStringLiteral("处方_整理打印.vts"); }
    virtual QString titleSuffix() const { return QStringLiteral("处方"); }

    cf& m_cf;

private:
    SheetGrid* m_grid = nullptr;
};

}  // namespace his::prescription
