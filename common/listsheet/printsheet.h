#pragma once

class QWidget;

namespace his {

class SheetGrid;

// The whole handler of a print button: creates a fresh
// PrintPreview object through the registry, hands it the sheet as shown,
// releases it. When the component cannot be created, says so by name
// (his::reportUncreatable) and returns false.
bool printSheet(QWidget* parent, SheetGrid& sheet);

}  // namespace his
