/*
 * Paints the program's backgrounds, buttons and emblem in code, at the pixel size asked for. The
 * close picture and the dialog background are kept in QPixmapCache under keys made from their
 * size, while the others are painted at each call. The vertical backgrounds share one route: a
 * gradient is painted into a column one pixel wide, then spread across the rows. The framed
 * background starts from the cached dialog background and adds its frame to a copy.
 */
#include "pictures.h"

#include "widgets.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>

#include <algorithm>

namespace his::ui::pictures {

namespace {
const QColor kBlue(0x1f, 0x4e, 0x9c);
const QColor kPale(0xe8, 0xf0, 0xfb);

// One column `height` pixels high shading from `top` to `bottom`.
QImage gradientColumn(int height, const QColor& top, const QColor& bottom)
{
    QImage column(1, height, QImage::Format_RGB32);
    QPainter p(&column);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(column.rect(), g);
    p.end();
    return column;
}

// Shared by menuBackground() and menuBackgroundColumn(), so that the column matches the full
// picture row by row at the same height.
const QColor kMenuTop(0xf7, 0xfa, 0xff);
const QColor kMenuBottom(0xd7, 0xe5, 0xf7);

// A picture of `size` shading from `top` to `bottom`. The gradient is
// painted down one column and every row filled with that column's colour:
// the same pixels as the gradient painted over the whole picture, at a
// small part of its cost on the menu's large background.
QPixmap verticalGradient(const QSize& size, const QColor& top, const QColor& bottom)
{
    const QImage column = gradientColumn(size.height(), top, bottom);
    QImage rows(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 stores one 32-bit QRgb per pixel, which is what lets both scan lines be
        // handled as QRgb arrays; another format would break these casts.
        const QRgb colour = reinterpret_cast<const QRgb*>(column.constScanLine(y))[0];
        auto* line = reinterpret_cast<QRgb*>(rows.scanLine(y));
        std::fill(line, line + size.width(), colour);
    }
    return QPixmap::fromImage(std::move(rows));
}
}  // namespace

// The cross is scaled from the width alone. At 20 by 20 the margin is 6 and the pen 2.5 wide, so
// the strokes run between 6 and 14 both ways; at 10 wide, 10 / 8 = 1.25 is raised to 1.5 to keep
// the cross visible.
QPixmap closePicture(const QSize& size)
{
    // Painted once per size, as the dialogs' background: every dialog shows it.
    const QString key = QStringLiteral("his-close-picture-%1x%2").arg(size.width()).arg(size.height());
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by a pixel so that the outline, which is centred on the rectangle's edge, is not cut
    // off by the picture's border.
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    p.setBrush(QColor(0xc0, 0x39, 0x2b));
    p.setPen(QPen(Qt::white, 1));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QPen(Qt::white, qMax(1.5, size.width() / 8.0), Qt::SolidLine, Qt::RoundCap));
    const qreal m = size.width() * 0.3;
    p.drawLine(QPointF(m, m), QPointF(size.width() - m, size.height() - m));
    p.drawLine(QPointF(size.width() - m, m), QPointF(m, size.height() - m));
    p.end();
    // The cache may drop a picture at any time to make room; the next call then misses and paints
    // it again.
    QPixmapCache::insert(key, pm);
    return pm;
}

// The size is raised to at least 1 by 1 before the key is made, so 0 by 300 is painted and cached
// as 1 by 300 and no null picture arises.
QPixmap dialogBackground(const QSize& size)
{
    // Painted once per size: every dialog of a size has the same picture,
    // and a dialog opened again need not paint its gradient again.
    const QSize at = size.expandedTo(QSize(1, 1));
    const QString key = QStringLiteral("his-dialog-background-%1x%2").arg(at.width()).arg(at.height());
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = verticalGradient(at, QColor(0xf4, 0xf8, 0xfe), QColor(0xc9, 0xda, 0xf2));
    QPainter p(&pm);
    p.setPen(QPen(kBlue, 2));
    // A pen 2 wide centred on a rectangle inset by 1 covers just the two outermost pixels on each
    // side.
    p.drawRect(QRectF(pm.rect()).adjusted(1, 1, -1, -1));
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

// The pixmap shares its data with the cached one until the painter opens on it, which detaches it;
// the frame therefore never shows up in other dialogs of that size. The frame is given in the
// picture's own pixels.
QPixmap framedBackground(const QSize& size, const QRect& frame)
{
    QPixmap pm = dialogBackground(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawRoundedRect(QRectF(frame), 10, 10);
    p.end();
    return pm;
}

// Being lit changes only the colours; shape, font and caption position stay the same, so swapping
// the two pictures moves nothing. The corner radius is a quarter of the height, 10 for a button 40
// high.
QPixmap menuButton(const QString& caption, const QSize& size, bool lit)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(0, 0, 0, size.height());
    if (lit) {
        g.setColorAt(0, QColor(0xff, 0xf3, 0xc4));
        g.setColorAt(1, QColor(0xf5, 0xb9, 0x42));
    } else {
        g.setColorAt(0, QColor(0xfd, 0xfe, 0xff));
        g.setColorAt(1, QColor(0xb8, 0xcf, 0xee));
    }
    p.setBrush(g);
    p.setPen(QPen(lit ? QColor(0xc2, 0x7c, 0x0e) : kBlue, 1.5));
    p.drawRoundedRect(r, size.height() / 4.0, size.height() / 4.0);
    QFont f = systemFont(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(lit ? QColor(0x7a, 0x1f, 0x00) : kBlue.darker(130));
    p.drawText(r, Qt::AlignCenter, caption);
    return pm;
}

// A third of the height serves as the margin at both ends. At 900 by 60 the title starts at x =
// 20, and the desk name is right-aligned in a box from 450 to 880, which leaves 20 on the right.
QPixmap banner(const QString& systemTitle, const QString& deskName, const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, kBlue.darker(120));
    g.setColorAt(1, QColor(0x4a, 0x8f, 0xe7));
    p.fillRect(pm.rect(), g);
    QFont title = systemFont(24);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    const QRect left(size.height() / 3, 0, size.width() / 2, size.height());
    p.drawText(left, Qt::AlignVCenter | Qt::AlignLeft, systemTitle);
    QFont desk = systemFont(20);
    desk.setBold(true);
    p.setFont(desk);
    p.setPen(QColor(0xff, 0xf3, 0xc4));
    const QRect right(size.width() / 2, 0, size.width() / 2 - size.height() / 3, size.height());
    p.drawText(right, Qt::AlignVCenter | Qt::AlignRight, deskName);
    return pm;
}

QPixmap menuBackground(const QSize& size)
{
    return verticalGradient(size.expandedTo(QSize(1, 1)), kMenuTop, kMenuBottom);
}

// A caller can get the menu's shading at some height without building the full picture; a height
// of zero or less gives a single pixel.
QImage menuBackgroundColumn(int height) { return gradientColumn(qMax(1, height), kMenuTop, kMenuBottom); }

// The gradient's radius and the cross follow the width. At 60 by 60 each bar is 10 thick and 40
// long: the upright covers x 25 to 35 and y 10 to 50, and the crossbar the same with x and y
// exchanged. Both bars have one opaque colour, so their overlap does not show.
QPixmap emblem(const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() / 2.0);
    g.setColorAt(0, QColor(0xff, 0xff, 0xff));
    g.setColorAt(1, kBlue);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(pm.rect()).adjusted(2, 2, -2, -2));
    p.setBrush(QColor(0xc0, 0x39, 0x2b));
    const qreal w = size.width() / 6.0;
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    p.drawRect(QRectF(c.x() - w / 2, c.y() - 2 * w, w, 4 * w));
    p.drawRect(QRectF(c.x() - 2 * w, c.y() - w / 2, 4 * w, w));
    return pm;
}

}  // namespace his::ui::pictures
