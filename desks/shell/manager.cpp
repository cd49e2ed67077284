/*
 * Shows a desk's menu as picture buttons in framed blocks, under a banner and over a painted
 * background. Mouse and keyboard events on a button become hovered and clicked signals; the menu
 * answers the first by relighting the buttons and the second by running the plan's action. The lit
 * button is not stored apart: it is read from the picture number a button shows, its plan's number
 * when normal and one more when lit. The constructor makes the buttons, load() then lights and
 * places them, and a resize places them again.
 */
#include "manager.h"

#include "mdiform.h"
#include "pictures.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <tuple>

namespace his::desk {

namespace {
constexpr int kButtonHeight = 40;
constexpr int kSlotWidth = 260;   // room for the widest picture
// Leaves 62 - 40 = 22 pixels round a button's height, 11 above and 11 below.
constexpr int kRowHeight = 62;
constexpr int kBlockGap = 28;
constexpr int kBannerHeight = 100;
}  // namespace

PictureButton::PictureButton(const MenuButton& plan, QWidget* parent) : QLabel(parent), m_plan(plan)
{
    setObjectName(plan.control);
    // Without tracking, moves would arrive only while a mouse button is held down, and hovering
    // would light nothing after the enter event.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(plan.width, kButtonHeight);
    setToolTip(plan.caption);
}

// Number and picture change together, because light() and litButton() judge a button by its number
// alone.
void PictureButton::setBitmap(int id, const QPixmap& picture)
{
    m_bitmap = id;
    setPixmap(picture);
}

void PictureButton::mouseMoveEvent(QMouseEvent* e)
{
    lightUnderTheMouse();
    QLabel::mouseMoveEvent(e);
}

void PictureButton::enterEvent(QEnterEvent* e)
{
    lightUnderTheMouse();
    QLabel::enterEvent(e);
}

// Lights first, then takes the focus with the mouse reason, which focusInEvent does not answer
// with a second hovered. In an inactive window the button is lit but gets no focus; event() makes
// up for that on activation.
void PictureButton::lightUnderTheMouse()
{
    Q_EMIT hovered(this);
    // The lit button is the one Enter presses.
    if (!hasFocus() && isActiveWindow())
        setFocus(Qt::MouseFocusReason);
}

bool PictureButton::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && underMouse() && m_bitmap == m_plan.bitmap + 1 && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    return QLabel::event(e);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The widget that got the press also gets the release, even outside its bounds, so dragging
    // off the button before letting go cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        Q_EMIT clicked(this);
    QLabel::mouseReleaseEvent(e);
}

void PictureButton::focusInEvent(QFocusEvent* e)
{
    // A window that closes gives the focus back without lighting anew what
    // the mouse has left.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason
        || e->reason() == Qt::OtherFocusReason || e->reason() == Qt::ShortcutFocusReason)
        Q_EMIT hovered(this);
    QLabel::focusInEvent(e);
}

void PictureButton::keyPressEvent(QKeyEvent* e)
{
    // Keypad keys carry their own modifier and must still count as plain ones; with Shift, Ctrl or
    // Alt the key is left to the base class.
    if (e->modifiers() & ~Qt::KeypadModifier) {
        QLabel::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        e->accept();
        Q_EMIT clicked(this);
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Up:
        // The key counts as handled even at the grid's edge. Passed on to the menu, it would move
        // the focus to the first button.
        e->accept();
        // The buttons beside it, whichever window holds them.
        if (PictureButton* next =
                neighbour(parentWidget()->findChildren<PictureButton*>(QString(), Qt::FindDirectChildrenOnly), this,
                          e->key()))
            next->setFocus(Qt::OtherFocusReason);
        return;
    default:
        QLabel::keyPressEvent(e);
    }
}

// Takes the list by value, so sorting leaves the caller's order alone. Tuples compare block first,
// then row, then column: (0, 1, 2) comes before (1, 0, 0).
void PictureButton::setFocusOrder(QList<PictureButton*> buttons)
{
    std::stable_sort(buttons.begin(), buttons.end(), [](const PictureButton* a, const PictureButton* b) {
        return std::tuple(a->plan().block, a->plan().row, a->plan().column)
            < std::tuple(b->plan().block, b->plan().row, b->plan().column);
    });
    for (qsizetype i = 1; i < buttons.size(); ++i)
        QWidget::setTabOrder(buttons.at(i - 1), buttons.at(i));
}

MenuBackground::MenuBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image7"));
    // Every pixel is painted: nothing need be filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MenuBackground::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QSize at = size() * devicePixelRatio();
    // A widget of 1000x700 at ratio 1 takes the quick way below; one of 1000x500 is lower than the
    // picture and takes this one.
    if (at.width() < PictureSize.width() || at.height() < PictureSize.height() || devicePixelRatio() != 1
        || !isEnabled()) {
        // As a label with scaled contents paints its picture (greyed when disabled).
        QPixmap picture = QPixmap::fromImage(ui::pictures::menuBackground(PictureSize).toImage().scaled(
            at, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // The picture was scaled to device pixels; the ratio makes it draw at the widget's own
        // size.
        picture.setDevicePixelRatio(devicePixelRatio());
        if (!isEnabled()) {
            QStyleOption option;
            option.initFrom(this);
            picture = style()->generatedIconPixmap(QIcon::Disabled, picture, &option);
        }
        style()->drawItemPixmap(&p, rect(), Qt::AlignLeft | Qt::AlignVCenter, picture);
        return;
    }
    // Only a change of height makes the column anew. The width does not matter, as a row has one
    // colour throughout.
    if (m_rows.height() != height())
        m_rows = ui::pictures::menuBackgroundColumn(PictureSize.height())
                     .scaled(1, height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Clipped to the widget, so that the column is read only at rows it has.
    const QRect r = e->rect() & rect();
    // The column must have 32-bit pixels for this cast. The step is a row's length in pixels,
    // which is 1 for a row of 4 bytes.
    const QRgb* column = reinterpret_cast<const QRgb*>(m_rows.constBits());
    const qsizetype step = m_rows.bytesPerLine() / qsizetype(sizeof(QRgb));
    // A run of rows of one colour is one fill.
    for (int y = r.top(); y <= r.bottom();) {
        const QRgb colour = column[y * step];
        int end = y + 1;
        while (end <= r.bottom() && column[end * step] == colour)
            ++end;
        p.fillRect(QRect(r.left(), y, r.width(), end - y), QColor::fromRgb(colour));
        y = end;
    }
}

Manager::Manager(MDIForm1& frame) : QWidget(&frame), m_frame(frame)
{
    setObjectName(QStringLiteral("Manager"));
    setWindowTitle(frame.config().deskName);
    // Made before its siblings, so it lies lowest among them.
    m_background = new MenuBackground(this);
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("Picture2"));
    m_banner->setScaledContents(true);
    m_banner->setFixedHeight(kBannerHeight);

    for (const MenuButton& plan : frame.config().buttons) {
        auto* b = new PictureButton(plan, this);
        // Must be in the list before picture() is asked, which finds the caption and width by
        // searching it; otherwise the button would start with a null picture.
        m_buttons << b;
        b->setBitmap(plan.bitmap, picture(plan.bitmap));
        connect(b, &PictureButton::hovered, this, [this](PictureButton* self) {
            SetImagePicture(self, self->plan().bitmap + 1);
        });
        connect(b, &PictureButton::clicked, this, [this](PictureButton* self) {
            // A plan may have no action; pressing its button then does nothing.
            if (self->plan().action)
                self->plan().action(*this);
        });
    }
    PictureButton::setFocusOrder(m_buttons);
    // With no button lit the menu itself holds the focus, so that no button
    // is pressed by Enter unseen.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(800, 700);
}

void Manager::load()
{
    m_banner->setPixmap(ui::pictures::banner(m_frame.config().systemTitle, m_frame.config().deskName,
                                             QSize(800, kBannerHeight)));
    // The first button here is the first of the configuration, not of the reading order. With
    // number 10 it shows 11 when it is to start lit, else 10.
    if (!m_buttons.isEmpty()) {
        PictureButton* first = m_buttons.constFirst();
        SetImagePicture(first, first->plan().bitmap + (m_frame.config().firstButtonLit ? 1 : 0));
    }
    layoutBlocks();
    // The lit button is the one Enter presses, from the start; with none lit
    // the menu itself holds the focus until Tab or an arrow key brings it to
    // the first button.
    if (PictureButton* lit = litButton())
        lit->setFocus(Qt::OtherFocusReason);
    else
        setFocus();
}

void Manager::SetImagePicture(PictureButton* button, int id) { PictureButton::light(m_buttons, m_pictures, button, id); }

QPixmap Manager::picture(int id) const { return PictureButton::picture(m_buttons, m_pictures, id); }

void PictureButton::light(const QList<PictureButton*>& buttons, QHash<int, QPixmap>& painted, PictureButton* button,
                          int id)
{
    // Puts back whatever is not normal, the given button included, before lighting. A null button
    // therefore leaves the whole menu unlit.
    for (PictureButton* b : buttons) {
        if (b->bitmap() != b->plan().bitmap)
            b->setBitmap(b->plan().bitmap, picture(buttons, painted, b->plan().bitmap));
    }
    if (button && button->bitmap() != id)
        button->setBitmap(id, picture(buttons, painted, id));
}

QPixmap PictureButton::picture(const QList<PictureButton*>& buttons, QHash<int, QPixmap>& painted, int id)
{
    if (auto it = painted.constFind(id); it != painted.constEnd())
        return *it;
    // The first button that owns the number wins, so plans need numbers at least two apart: with
    // 10 and 11, number 11 would be painted as the lit picture of the first.
    for (const PictureButton* b : buttons) {
        const MenuButton& plan = b->plan();
        if (id == plan.bitmap || id == plan.bitmap + 1) {
            const QPixmap made =
                ui::pictures::menuButton(plan.caption, QSize(plan.width, kButtonHeight), id == plan.bitmap + 1);
            painted.insert(id, made);
            return made;
        }
    }
    return {};
}

PictureButton* Manager::button(const QString& control) const
{
    for (PictureButton* b : m_buttons) {
        if (b->plan().control == control)
            return b;
    }
    return nullptr;
}

PictureButton* Manager::litButton() const
{
    for (PictureButton* b : m_buttons) {
        if (b->bitmap() == b->plan().bitmap + 1)
            return b;
    }
    return nullptr;
}

void Manager::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    // Reached when the menu itself has the focus, since a button keeps its own arrow keys. With no
    // buttons nothing happens.
    if (key == Qt::Key_Right || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Up) {
        e->accept();
        // The first arrow brings the focus where Tab does: to the first
        // button in reading order.
        PictureButton* first = nullptr;
        for (PictureButton* b : std::as_const(m_buttons)) {
            if (!first
                || std::tuple(b->plan().block, b->plan().row, b->plan().column)
                    < std::tuple(first->plan().block, first->plan().row, first->plan().column))
                first = b;
        }
        if (first)
            focusButton(first);
        return;
    }
    QWidget::keyPressEvent(e);
}

namespace {
// A button's row counted down the whole menu, block after block.
int menuRow(const PictureButton* b, const QList<int>& blockFirstRow)
{
    return blockFirstRow.value(b->plan().block) + b->plan().row;
}
}  // namespace

PictureButton* PictureButton::neighbour(const QList<PictureButton*>& buttons, const PictureButton* from, int key)
{
    int blocks = 0;
    for (const PictureButton* b : buttons)
        blocks = qMax(blocks, b->plan().block + 1);
    // Rows per block are the highest row used plus one. The sums below turn them into offsets:
    // rows 2, 3, 1 give first rows 0, 2, 5.
    QList<int> rows(blocks, 0);
    for (const PictureButton* b : buttons)
        rows[b->plan().block] = qMax(rows[b->plan().block], b->plan().row + 1);
    QList<int> firstRow(blocks, 0);
    for (int i = 1; i < blocks; ++i)
        firstRow[i] = firstRow[i - 1] + rows[i - 1];

    const int row = menuRow(from, firstRow);
    const int column = from->plan().column;
    PictureButton* best = nullptr;
    int bestDistance = 0;
    for (PictureButton* b : buttons) {
        if (b == from)
            continue;
        const int r = menuRow(b, firstRow);
        const int c = b->plan().column;
        // Stays -1 for a button that does not lie in the key's direction.
        int distance = -1;
        switch (key) {
        case Qt::Key_Left:
            if (r == row && c < column)
                distance = column - c;
            break;
        case Qt::Key_Right:
            if (r == row && c > column)
                distance = c - column;
            break;
        // A row weighs 10 and a column 1: one row up and two columns aside is 12, two rows
        // straight up is 20. Nearest row first holds while columns lie less than 10 apart.
        case Qt::Key_Up:
            // The nearest row above; in it the nearest column.
            if (r < row)
                distance = (row - r) * 10 + qAbs(c - column);
            break;
        case Qt::Key_Down:
            if (r > row)
                distance = (r - row) * 10 + qAbs(c - column);
            break;
        default:
            break;
        }
        // On a tie the earlier button in the list stays: going up from column 1, columns 0 and 2
        // of the row above both give 11.
        if (distance >= 0 && (!best || distance < bestDistance)) {
            best = b;
            bestDistance = distance;
        }
    }
    // At the edge of the grid there is none.
    return best;
}

void Manager::focusButton(PictureButton* button)
{
    // This reason makes focusInEvent emit hovered, which lights the button.
    button->setFocus(Qt::OtherFocusReason);
}

void Manager::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_banner->setGeometry(0, 0, width(), kBannerHeight);
    // Painted again at the new width rather than stretched, so the captions keep their shape.
    m_banner->setPixmap(ui::pictures::banner(m_frame.config().systemTitle, m_frame.config().deskName,
                                             QSize(qMax(1, width()), kBannerHeight)));
    // When the menu is no taller than the banner, the background keeps its former height.
    const int below = height() - kBannerHeight;
    if (below > 0)
        m_background->setGeometry(0, kBannerHeight, width(), below);
    else
        m_background->setGeometry(0, kBannerHeight, width(), m_background->height());
    layoutBlocks();
}

void Manager::layoutBlocks()
{
    int blocks = 0;
    for (const PictureButton* b : std::as_const(m_buttons))
        blocks = qMax(blocks, b->plan().block + 1);
    QList<int> rows(blocks, 0);
    for (const PictureButton* b : std::as_const(m_buttons))
        rows[b->plan().block] = qMax(rows[b->plan().block], b->plan().row + 1);
    // Blocks of 2 and 1 rows take 148 + 86 pixels, and 262 with the gap between them. In a menu
    // 700 high they start at 100 + (600 - 262) / 2 = 269.
    int total = 0;
    for (int r : rows)
        total += r * kRowHeight + 24;
    total += (blocks - 1) * kBlockGap;
    // Room for three columns, 820 pixels. A menu 1000 wide has its blocks at 90; one 800 wide
    // falls back to the margin of 10.
    const int blockWidth = 3 * kSlotWidth + 40;
    const int left = qMax(10, (width() - blockWidth) / 2);
    int top = kBannerHeight + qMax(20, (height() - kBannerHeight - total) / 2);
    QList<int> blockTop;
    // Frames are made on the first pass and reused after it. They are newer than the buttons and
    // would cover them, hence the raising of frames first and buttons last.
    while (m_blockFrames.size() < blocks) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Shape%1").arg(m_blockFrames.size() + 1));
        frame->setStyleSheet(QStringLiteral(
            "QFrame { border: 2px solid #1f4e9c; border-radius: 14px; background: rgba(255,255,255,110); }"));
        frame->show();
        m_blockFrames << frame;
    }
    for (int i = 0; i < blocks; ++i) {
        const int h = rows[i] * kRowHeight + 24;
        m_blockFrames[i]->setGeometry(left, top, blockWidth, h);
        m_blockFrames[i]->raise();
        blockTop << top;
        top += h + kBlockGap;
    }
    for (PictureButton* b : std::as_const(m_buttons)) {
        const MenuButton& s = b->plan();
        // With left at 90, column 1 starts at 370, and a button 200 wide is centred in its slot at
        // x = 400. The 12 below is half of the block's 24 pixels of padding.
        const int slotLeft = left + 20 + s.column * kSlotWidth;
        const int x = slotLeft + (kSlotWidth - s.width) / 2;
        const int y = blockTop[s.block] + 12 + s.row * kRowHeight + (kRowHeight - kButtonHeight) / 2;
        b->move(x, y);
        b->raise();
    }
    update();
}


}  // namespace his::desk
