#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// The system's pictures, painted from their captions at start instead of
// being shipped as bitmaps.
namespace his::ui::pictures {

QPixmap closePicture(const QSize& size);
// The soft background of the dialogs.
QPixmap dialogBackground(const QSize& size);
// The dialogs' background with a blue rounded frame drawn around `frame`
// (pixels), which groups the controls inside it.
QPixmap framedBackground(const QSize& size, const QRect& frame);
// A menu button: the caption on a rounded plate; the lit state glows.
QPixmap menuButton(const QString& caption, const QSize& size, bool lit);
// The banner across the top of a desk's menu: the system's title and the desk's name.
QPixmap banner(const QString& systemTitle, const QString& deskName, const QSize& size);
// The background below the banner.
QPixmap menuBackground(const QSize& size);
// The one column of menuBackground of that height, which each of its rows
// repeats across the picture (a 1-pixel-wide picture).
QImage menuBackgroundColumn(int height);
// A small emblem (the lock screen's picture).
QPixmap emblem(const QSize& size);

}  // namespace his::ui::pictures
