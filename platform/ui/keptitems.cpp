#include "keptitems.h"

#include "picturekey.h"

#include <QAbstractItemView>
#include <QCache>
#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>

#include <memory>
#include <optional>

namespace his::ui {

namespace {

// The kept pictures, by what they show, up to this many bytes in all: a few
// hundred items, the longest list and the sheets of a window or two.
constexpr qsizetype KeptBytes = 4 * 1024 * 1024;

// A kept picture and the font its text was painted in.
struct Kept {
    QImage picture;
    QFont font;
};

QCache<QByteArray, Kept>& kept()
{
    static QCache<QByteArray, Kept> pictures(KeptBytes);
    return pictures;
}

// The view an item is painted onto, when its picture can stand for it: a
// plain text on a view whose background is one colour, painted straight
// (whole pixels apart, opaque) by a painter of that view.
const QAbstractItemView* keptView(const QStyleOptionViewItem& o, const QPainter* p)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(o.widget);
    if (!view || p->device() != view->viewport())
        return nullptr;
    if (o.features & (QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator))
        return nullptr;
    // The current item of a focused view: its focus frame's rounded edges
    // come out a shade apart in a picture of their own (and there is one
    // such item a view).
    if (o.state & QStyle::State_HasFocus)
        return nullptr;
    if (o.rect.isEmpty() || qint64(o.rect.width()) * o.rect.height() > 200000)
        return nullptr;
    const QTransform& t = p->worldTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != qRound(t.dx()) || t.dy() != qRound(t.dy()))
        return nullptr;
    if (p->opacity() != 1.0 || p->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    if (o.backgroundBrush.style() != Qt::NoBrush && o.backgroundBrush.style() != Qt::SolidPattern)
        return nullptr;
    const QWidget* viewport = view->viewport();
    if (!viewport->autoFillBackground()
        || viewport->palette().brush(viewport->backgroundRole()).style() != Qt::SolidPattern)
        return nullptr;
    return view;
}

// The format of the pixels the painter paints into: a picture in the same
// format blends its texts' edges as the painter would, to the same values.
std::optional<QImage::Format> formatOf(QPainter* p)
{
    const QPaintEngine* engine = p->paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device)
        return std::nullopt;
    if (device->devType() == QInternal::Image)
        return static_cast<const QImage*>(device)->format();
    if (device->devType() == QInternal::Pixmap) {
        const auto* pixmap = static_cast<const QPixmap*>(device);
        return pixmap->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    }
    return std::nullopt;
}

using picturekey::add;

// Everything the item's pixels follow from but its font, which the kept
// picture holds beside it (the key holds the font's hash).
QByteArray keyOf(const QStyleOptionViewItem& o, const QAbstractItemView* view, qreal dpr, QImage::Format format)
{
    QByteArray key;
    key.reserve(160 + o.text.size() * 2);
    add(key, format);
    add(key, view->style());
    add(key, o.rect.size());
    add(key, dpr);
    add(key, o.state.toInt());
    add(key, o.features.toInt());
    add(key, o.displayAlignment.toInt());
    add(key, o.textElideMode);
    add(key, o.viewItemPosition);
    add(key, o.direction);
    add(key, o.showDecorationSelected);
    add(key, o.backgroundBrush.style());
    add(key, o.backgroundBrush.color().rgba64());
    const QWidget* viewport = view->viewport();
    add(key, viewport->palette().brush(viewport->backgroundRole()).color().rgba64());
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::HighlightedText, QPalette::Highlight,
                                               QPalette::Base, QPalette::AlternateBase, QPalette::Window,
                                               QPalette::WindowText})
            add(key, o.palette.color(group, role).rgba64());
    add(key, qHash(o.font));
    picturekey::addText(key, o.text);
    return key;
}

}  // namespace

void KeptItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QAbstractItemView* view = keptView(o, painter);
    const std::optional<QImage::Format> format = view ? formatOf(painter) : std::nullopt;
    if (!format) {
        paintItem(painter, option, index);
        return;
    }
    const qreal dpr = painter->device()->devicePixelRatio();
    const QByteArray key = keyOf(o, view, dpr, *format);
    const Kept* found = kept().object(key);
    if (!found || found->font != o.font) {
        auto made = std::make_unique<Kept>();
        made->font = o.font;
        QImage& picture = made->picture;
        picture = QImage(option.rect.size() * dpr, *format);
        picture.setDevicePixelRatio(dpr);
        const QWidget* viewport = view->viewport();
        picture.fill(viewport->palette().brush(viewport->backgroundRole()).color());
        {
            QPainter p(&picture);
            p.setFont(painter->font());
            p.setPen(painter->pen());
            p.setBrush(painter->brush());
            p.setRenderHints(painter->renderHints());
            // What the view painted under the item before it, then the item.
            QStyleOptionViewItem at = option;
            at.rect.moveTopLeft(QPoint(0, 0));
            QStyleOptionViewItem row = o;
            row.rect = at.rect;
            view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &row, &p, view);
            paintItem(&p, at, index);
        }
        const qsizetype bytes = picture.sizeInBytes();
        found = made.get();
        if (!kept().insert(key, made.release(), bytes)) {
            paintItem(painter, option, index);
            return;
        }
    }
    painter->drawImage(option.rect.topLeft(), found->picture);
}

void KeptItemDelegate::paintItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}

qsizetype KeptItemDelegate::keptPictures() { return kept().count(); }

}  // namespace his::ui
