#pragma once

#include "money.h"

#include <QString>

#include <optional>

// The conversions the system's rules are written in, one helper each.
namespace his::vb {

// Removes only the space U+0020 at both ends.
QString Trim(const QString& s);
QString LTrim(const QString& s);
QString RTrim(const QString& s);

// An optional sign, digits with at most one decimal point, surrounding spaces.
bool IsNumeric(const QString& s);

// Whole numbers, halves rounded to even; nullopt when the text is not numeric
// or out of range.
std::optional<qint32> CLng(const QString& s);
std::optional<qint16> CInt(const QString& s);
qint64 roundHalfEven(double v);

// Money rounded to 4 decimals, halves to even.
std::optional<Money> CCur(const QString& s);

}  // namespace his::vb
