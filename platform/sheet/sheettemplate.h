#pragma once

#include <QString>

namespace his {

class SheetModel;

// Bounds of a template, well above any real one: a row or column beyond
// them, or merges covering more cells together, make the template
// unreadable (instead of a sheet too large to hold).
inline constexpr int MaxTemplateRows = 65536;
inline constexpr int MaxTemplateCols = 256;
inline constexpr int MaxTemplateMergedCells = 65536;

// Reads a template of our own format (described in sheetgrid.h) into `model`,
// which is cleared first. False with the reason in *error when the file cannot
// be read or a line cannot be understood or goes beyond the bounds (the model
// is then left empty); the reason names the file and the line.
bool readSheetTemplate(SheetModel& model, const QString& path, QString* error = nullptr);
// The same from the text of a template.
bool parseSheetTemplate(SheetModel& model, const QString& text, QString* error = nullptr);

}  // namespace his
