#pragma once

#include <QRect>

class QWidget;

namespace his::ui {

// Sizes in twips: 15 twips a pixel at 96 dpi, scaled by the screen's logical dpi.
int twips(int tw);
QRect twipsRect(int left, int top, int width, int height);
QSize twipsSize(int width, int height);
// A point size as the original fonts were given (宋体 15.75 pt and so on).
double pointSize(double pt);

}  // namespace his::ui
