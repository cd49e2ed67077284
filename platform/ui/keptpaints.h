#pragma once

#include <QByteArray>

#include <functional>

class QPainter;
class QWidget;

namespace his::ui {

// Makes a widget paint its look from kept pictures where it paints the same
// again: a scroll bar (and a scroll area's two), a group box's frame and
// title, a text box's frame (not its text; a box given a style sheet after
// this, what the sheet leaves to the style). Each picture is the widget's
// pixels as the application's style painted them, kept for everything they
// follow from: the complete style option (state, palette, size, a scroll
// bar's range and position), the painter's font and pen, and the pixels the
// widget was painted over in its place in the window (its window's
// background and what its parents painted there; nothing for a scroll bar,
// which paints every pixel of its own), so that a dialog shown again, or
// another with the same widgets in the same places, copies them instead of
// painting them anew. Only a widget painted straight and opaque into its
// window's pixels, whole (or a scroll bar in part), is painted from a
// picture; any other paint is the style's own.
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
