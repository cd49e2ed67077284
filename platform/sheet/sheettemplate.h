#pragma once

#include <QString>

namespace his {

class SheetModel;

// Reads a template of our own format (described in sheetgrid.h) into `model`,
// which is cleared first. False with the reason in *error when the file cannot
// be read or a line cannot be understood (the model is then left empty).
bool readSheetTemplate(SheetModel& model, const QString& path, QString* error = nullptr);
// The same from the text of a template.
bool parseSheetTemplate(SheetModel& model, const QString& text, QString* error = nullptr);

}  // namespace his
