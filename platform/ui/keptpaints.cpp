#include "keptpaints.h"

#include "picturekey.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCache>
#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace his::ui {

namespace {

// The kept pictures, up to this many bytes in all (each with the pixels it
// was painted over): the backgrounds of the windows of a road through the
// desk's windows (the largest, a sheet's, about 1.3 MB) and their dialogs'
// scroll bars, frames and boxes.
constexpr qsizetype KeptBytes = 4 * 1024 * 1024;

// What a widget painted over the pixels it was painted over, and the font
// its painter held.
struct Kept {
    QImage under;
    QImage painted;
    QFont font;
};

QCache<QByteArray, Kept>& kept()
{
    static QCache<QByteArray, Kept> pictures(KeptBytes);
    return pictures;
}

using picturekey::add;
using picturekey::addText;

// Every colour of a palette, false when one of its brushes is more than a
// colour (a gradient or a texture: no key of ours tells two apart).
bool addPalette(QByteArray& key, const QPalette& palette)
{
    // Whole words, no padding: every byte of the key is said.
    struct Colour {
        quint64 style;
        quint64 colour;
    };
    std::array<Colour, 3 * QPalette::NColorRoles> colours;
    size_t i = 0;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush& brush = palette.brush(group, QPalette::ColorRole(role));
            if (brush.style() != Qt::SolidPattern && brush.style() != Qt::NoBrush)
                return false;
            colours[i++] = {quint64(brush.style()), quint64(brush.color().rgba64())};
        }
    key.append(reinterpret_cast<const char*>(colours.data()), qsizetype(sizeof colours));
    return true;
}

bool addOption(QByteArray& key, const QStyleOption& o)
{
    add(key, o.type);
    add(key, o.version);
    add(key, o.state.toInt());
    add(key, o.direction);
    add(key, o.rect);
    return addPalette(key, o.palette);
}

// What the painter brings to the style beside the option: its font is
// compared apart (the key holds its hash).
bool addPainter(QByteArray& key, const QPainter* p)
{
    const QPen& pen = p->pen();
    if (pen.brush().style() != Qt::SolidPattern && pen.brush().style() != Qt::NoBrush)
        return false;
    if (p->brush().style() != Qt::SolidPattern && p->brush().style() != Qt::NoBrush)
        return false;
    if (p->background().style() != Qt::SolidPattern && p->background().style() != Qt::NoBrush)
        return false;
    add(key, pen.style());
    add(key, pen.widthF());
    add(key, pen.capStyle());
    add(key, pen.joinStyle());
    add(key, pen.brush().style());
    add(key, pen.color().rgba64());
    add(key, p->brush().style());
    add(key, p->brush().color().rgba64());
    add(key, p->background().style());
    add(key, p->background().color().rgba64());
    add(key, p->backgroundMode());
    add(key, p->brushOrigin());
    add(key, p->layoutDirection());
    add(key, p->renderHints().toInt());
    add(key, qHash(p->font()));
    return true;
}

// Where a painter of a widget paints into its window's pixels: the image
// and the widget's whole rectangle in it, when the painter paints straight
// (whole pixels apart, opaque, over what is there) into an image.
struct Place {
    const QImage* image = nullptr;
    QRect at;    // the widget in the image's pixels
    QRect area;  // the widget in the painter's coordinates
};

std::optional<Place> placeOf(const QPainter* p)
{
    const QPaintDevice* device = p->device();
    if (!device || device->devType() != QInternal::Widget)
        return std::nullopt;
    const QPaintEngine* engine = p->paintEngine();
    const QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image)
        return std::nullopt;
    if (p->opacity() != 1.0 || p->compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = p->deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != qRound(t.dx()) || t.dy() != qRound(t.dy()))
        return std::nullopt;
    if (!p->worldTransform().isIdentity())
        return std::nullopt;
    const auto* image = static_cast<const QImage*>(target);
    if (image->depth() < 8 || image->devicePixelRatio() != 1.0)
        return std::nullopt;
    Place place;
    place.image = image;
    place.area = static_cast<const QWidget*>(device)->rect();
    place.at = place.area.translated(qRound(t.dx()), qRound(t.dy()));
    if (place.at.isEmpty() || !image->rect().contains(place.at))
        return std::nullopt;
    return place;
}

// Whether a paint reaches every pixel of the widget: the painter's own clip,
// if any, and the part of the window painted now hold the widget.
bool paintsWhole(const QPainter* p, const Place& place)
{
    if (p->hasClipping() && !(QRegion(place.area) - p->clipRegion()).isEmpty())
        return false;
    const QRegion painted = p->paintEngine()->systemClip();
    return painted.isEmpty() || (QRegion(place.at) - painted).isEmpty();
}

// Whether `kept` holds the pixels of `image` at `at`, compared where they
// are, without a copy.
bool samePixels(const QImage& kept, const QImage& image, const QRect& at)
{
    if (kept.size() != at.size() || kept.format() != image.format())
        return false;
    const size_t bytes = size_t(image.depth() / 8);
    const size_t row = size_t(at.width()) * bytes;
    for (int y = 0; y < at.height(); ++y)
        if (std::memcmp(kept.constScanLine(y), image.constScanLine(at.y() + y) + size_t(at.x()) * bytes, row) != 0)
            return false;
    return true;
}

}  // namespace

void paintKept(QPainter* p, QByteArray key, bool opaque, const std::function<void(QPainter*)>& paint)
{
    const std::optional<Place> place = placeOf(p);
    if (!place || !addPainter(key, p)) {
        paint(p);
        return;
    }
    add(key, place->area.size());
    add(key, place->image->format());
    // A widget painted over what is under it is kept for its place in its
    // window, and its picture stands for it while the pixels under it there
    // are the same, compared where they are.
    if (!opaque)
        add(key, place->at.topLeft());
    add(key, opaque);
    QImage painted;
    if (const Kept* found = kept().object(key);
        found && found->font == p->font() && (opaque || samePixels(found->under, *place->image, place->at))) {
        painted = found->painted;
    } else {
        auto made = std::make_unique<Kept>();
        made->font = p->font();
        const bool whole = paintsWhole(p, *place);
        if (whole) {
            // Painted where it shows, and kept as it came out there.
            if (!opaque)
                made->under = place->image->copy(place->at);
            p->save();
            paint(p);
            p->restore();
            made->painted = place->image->copy(place->at);
        } else if (opaque) {
            // Only a part of the widget is painted now (its opaque children
            // cover the rest): the whole of it painted into its picture,
            // which covers every pixel anyway, and copied from there.
            made->painted = QImage(place->at.size(), place->image->format());
            QPainter q(&made->painted);
            q.setFont(p->font());
            q.setPen(p->pen());
            q.setBrush(p->brush());
            q.setBackground(p->background());
            q.setBackgroundMode(p->backgroundMode());
            q.setBrushOrigin(p->brushOrigin());
            q.setLayoutDirection(p->layoutDirection());
            q.setRenderHints(p->renderHints());
            q.translate(-place->area.topLeft());
            paint(&q);
        } else {
            paint(p);
            return;
        }
        if (!whole)
            painted = made->painted;
        const qsizetype bytes = made->under.sizeInBytes() + made->painted.sizeInBytes();
        kept().insert(key, made.release(), bytes);
        if (whole)
            return;
    }
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(place->area.topLeft(), painted);
    p->restore();
}

namespace {

// The application's style, but for the scroll bars, group boxes and text
// boxes' frames of the widgets given it, which it paints through kept
// pictures.
class KeptStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* p,
                            const QWidget* widget) const override
    {
        const auto plain = [&](QPainter* on = nullptr) { QProxyStyle::drawComplexControl(control, option, on ? on : p, widget); };
        if (!widget || p->device() != widget) {
            plain();
            return;
        }
        QByteArray key;
        key.reserve(1024);
        add(key, 'C');
        add(key, control);
        if (!addOption(key, *option)) {
            plain();
            return;
        }
        add(key, option->subControls.toInt());
        add(key, option->activeSubControls.toInt());
        add(key, qHash(widget->font()));
        if (control == CC_ScrollBar) {
            const auto* o = qstyleoption_cast<const QStyleOptionSlider*>(option);
            if (!o) {
                plain();
                return;
            }
            add(key, o->orientation);
            add(key, o->minimum);
            add(key, o->maximum);
            add(key, o->tickPosition);
            add(key, o->tickInterval);
            add(key, o->upsideDown);
            add(key, o->sliderPosition);
            add(key, o->sliderValue);
            add(key, o->singleStep);
            add(key, o->pageStep);
            add(key, o->notchTarget);
            add(key, o->dialWrapping);
            add(key, o->keyboardModifiers.toInt());
        } else if (control == CC_GroupBox) {
            const auto* o = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
            if (!o) {
                plain();
                return;
            }
            add(key, o->features.toInt());
            addText(key, o->text);
            add(key, o->textAlignment.toInt());
            add(key, o->textColor.rgba64());
            add(key, o->lineWidth);
            add(key, o->midLineWidth);
        } else {
            plain();
            return;
        }
        // A scroll bar paints nothing but itself, every pixel of it.
        const bool opaque = control == CC_ScrollBar && qobject_cast<const QScrollBar*>(widget)
                            && widget->testAttribute(Qt::WA_OpaquePaintEvent);
        paintKept(p, std::move(key), opaque, plain);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override
    {
        const auto plain = [&](QPainter* on = nullptr) { QProxyStyle::drawPrimitive(element, option, on ? on : p, widget); };
        const auto* o = qstyleoption_cast<const QStyleOptionFrame*>(option);
        if ((element != PE_PanelLineEdit && element != PE_FrameLineEdit) || !o || !widget || p->device() != widget) {
            plain();
            return;
        }
        QByteArray key;
        key.reserve(1024);
        add(key, 'P');
        add(key, element);
        if (!addOption(key, *option)) {
            plain();
            return;
        }
        add(key, o->lineWidth);
        add(key, o->midLineWidth);
        add(key, o->features.toInt());
        add(key, o->frameShape);
        add(key, qHash(widget->font()));
        paintKept(p, std::move(key), false, plain);
    }
};

QStyle* keptStyle()
{
    // One for the application, gone with it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new KeptStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

void keepPaints(QWidget* widget)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        area->horizontalScrollBar()->setStyle(keptStyle());
        area->verticalScrollBar()->setStyle(keptStyle());
        return;
    }
    widget->setStyle(keptStyle());
}

qsizetype keptPaintPictures() { return kept().count(); }

}  // namespace his::ui
