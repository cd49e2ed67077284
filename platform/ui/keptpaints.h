#pragma once

#include <QByteArray>

#include <functional>

class QPainter;
class QWidget;

namespace his::ui {

// Makes a widget paint its look from kept pictures where it paints the same
// again: a scroll bar (and a scroll area's two), a group box's frame and
// title, a label's text, a text box's frame (not its text). A widget given a
// style sheet after this paints what the sheet leaves to the style so. Each picture is the widget's pixels as the
// application's style painted them, kept for everything they follow from:
// the complete style option (state, palette, size, a scroll bar's range and
// position), the painter's font and pen, and the pixels the widget was
// painted over (its window's background and what its parents painted
// there), so that a dialog shown again, or another dialog with the same
// widgets on the same background, copies them instead of painting them
// anew. Only a widget painted whole, straight and opaque into its window's
// pixels is painted from a picture; any other paint is the style's own.
void keepPaints(QWidget* widget);

// Paints a widget's own look through a kept picture: `paint` paints, with
// the painter it is given, what follows from `key` (which says all it
// follows from but the painter's state) and the pixels under the widget, or
// from `key` alone when `opaque` (`paint` covers every pixel of the widget,
// opaque). `painter` is a painter of the widget in its paint event. A
// picture kept for the same is copied instead; else `paint` paints onto the
// widget and what it painted is kept when it painted the whole widget, or,
// when `opaque`, paints the whole widget into the picture kept, copied onto
// the part painted now.
void paintKept(QPainter* painter, QByteArray key, bool opaque, const std::function<void(QPainter*)>& paint);

// How many pictures are kept now, for all widgets.
qsizetype keptPaintPictures();

}  // namespace his::ui
