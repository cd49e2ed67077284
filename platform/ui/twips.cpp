/*
 * Converts twips to whole pixels, asking the primary screen for its dpi on each call.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace his::ui {

namespace {
double dpiScale()
{
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInch() / 96.0;
    return 1.0;
}
}  // namespace

// At 96 dpi 100 twips are 6.67 pixels, rounded to 7; at 144 dpi they are 10.
int twips(int tw) { return int(std::lround(tw / 15.0 * dpiScale())); }

QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}

QSize twipsSize(int width, int height) { return {twips(width), twips(height)}; }

double pointSize(double pt) { return pt; }

}  // namespace his::ui
