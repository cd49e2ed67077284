/*
 * Makes labels act as one group of buttons, where the group is whatever labels of this class share
 * a parent. The highlight has no flag of its own: it is written into each label's font and frame
 * and read back from them. Mouse events go through pointedAt(), which highlights and may move the
 * focus, while a focus change highlights directly; clicks and keys end in clicked().
 */
#include "labelbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace his::ui {

LabelButton::LabelButton(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QList<LabelButton*> LabelButton::beside() const
{
    if (!parentWidget())
        return {const_cast<LabelButton*>(this)};
    return parentWidget()->findChildren<LabelButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Both signs are needed, so other code that changes the font weight or the frame also changes this
// answer.
bool LabelButton::isHighlighted() const { return font().bold() && frameShape() == QFrame::Box; }

void LabelButton::highlight()
{
    for (LabelButton* l : beside()) {
        if (l == this)
            continue;
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
        l->setFrameShape(QFrame::NoFrame);
    }
    QFont f = font();
    f.setBold(true);
    setFont(f);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
}

// The focus follows the mouse only if a label of the group already holds it, so pointing never
// takes it from, say, a text box.
void LabelButton::pointedAt()
{
    highlight();
    if (hasFocus() || !isActiveWindow())
        return;
    QWidget* focus = window()->focusWidget();
    const QList<LabelButton*> group = beside();
    if (focus && group.contains(focus))
        setFocus(Qt::MouseFocusReason);
}

void LabelButton::mouseMoveEvent(QMouseEvent* e)
{
    pointedAt();
    QLabel::mouseMoveEvent(e);
}

void LabelButton::enterEvent(QEnterEvent* e)
{
    pointedAt();
    QLabel::enterEvent(e);
}

void LabelButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        e->accept();
        Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

void LabelButton::focusInEvent(QFocusEvent* e)
{
    // A window active again (a chooser closed, a popup gone) gives the focus
    // back without taking the highlight from where the mouse left it.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        highlight();
    QLabel::focusInEvent(e);
}

void LabelButton::keyPressEvent(QKeyEvent* e)
{
    // The keypad's Enter carries KeypadModifier, which is masked out; Ctrl+Enter still goes to
    // QLabel.
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        e->accept();
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(e);
}

}  // namespace his::ui
