#pragma once

// The interface of the PrintPreview component (components/PrintPreview),
// here where the list sheets may include it: previews and prints the sheet that
// a print button hands it. Created by its class identity through the registry
// (library libPrintPreview.so beside the programs); callers normally use
// his::printSheet (common/listsheet/printsheet.h), the print button's whole
// handler.

#include "componentids.h"
#include "registry.h"

namespace his {

class SheetGrid;

class IPrintPreview : public IComponent {
public:
    static constexpr const char* ClassId = classid::PrintPreview;
    ~IPrintPreview() override = default;
    // Shows a modal preview of `sheet` as it is on the screen (shading and
    // totals row included), paginated with its heading rows repeated on every
    // page, from which it can be printed to a printer or a PDF file. Returns
    // when the preview closes. The sheet is not changed.
    virtual void ShowPreview(SheetGrid& sheet) = 0;
};

}  // namespace his
