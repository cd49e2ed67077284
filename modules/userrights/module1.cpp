/*
 * Holds the library's shared state and the number of the edited user, and supplies the look of the
 * rights tree. makeRightsTree gives a tree without items; whoever fills it takes the icons from
 * treePicture.
 */
#include "module1.h"

#include "widgets.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTreeWidget>

namespace his::userrights {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

// Returned by reference, so callers set the user through it as well as read it; 0 until then.
qint32& EditedUser()
{
    static qint32 user = 0;
    return user;
}

namespace {
QPixmap paintPicture(int index)
{
    QPixmap pm(32, 32);
    // A new pixmap's content is undefined, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 1: {  // a person: head and shoulders
        p.setPen(QPen(QColor(0x1f, 0x4e, 0x9c), 1.5));
        p.setBrush(QColor(0x6f, 0x9c, 0xde));
        p.drawEllipse(QRectF(10, 3, 12, 12));
        QPainterPath body;
        body.moveTo(4, 30);
        // Both control points lie at y = 17, so the shoulders rise to 30 - 0.75 × 13 = 20.25,
        // below the head, which ends at y = 15.
        body.cubicTo(4, 17, 28, 17, 28, 30);
        body.closeSubpath();
        p.drawPath(body);
        break;
    }
    case 2: {  // a system: a folder
        p.setPen(QPen(QColor(0x9a, 0x6b, 0x00), 1.5));
        p.setBrush(QColor(0xf5, 0xc8, 0x42));
        QPainterPath folder;
        folder.moveTo(2, 8);
        folder.lineTo(12, 8);
        folder.lineTo(15, 11);
        folder.lineTo(30, 11);
        folder.lineTo(30, 28);
        folder.lineTo(2, 28);
        folder.closeSubpath();
        p.drawPath(folder);
        break;
    }
    // Any index other than 1 and 2 lands here, so no item is left without a picture.
    default: {  // a function: a sheet with lines
        p.setPen(QPen(QColor(0x3a, 0x7d, 0x44), 1.5));
        p.setBrush(QColor(0xe9, 0xf7, 0xea));
        p.drawRoundedRect(QRectF(6, 3, 20, 26), 2, 2);
        p.drawLine(QPointF(10, 11), QPointF(22, 11));
        p.drawLine(QPointF(10, 16), QPointF(22, 16));
        p.drawLine(QPointF(10, 21), QPointF(18, 21));
        break;
    }
    }
    return pm;
}
}  // namespace

// Paints the picture anew at each call; a caller with many items can keep the icon and reuse it.
QIcon treePicture(int index)
{
    return QIcon(paintPicture(index));
}

// The parent owns and deletes the tree; with a null parent that falls to the caller.
QTreeWidget* makeRightsTree(QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setFont(ui::systemFont(10.5));
    // The pictures are painted at 32 by 32 and scaled down to this size.
    tree->setIconSize(QSize(16, 16));
    // Long function names scroll rather than being cut short.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return tree;
}

}  // namespace his::userrights
