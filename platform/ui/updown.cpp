/*
 * Keeps a bounded number that the arrow buttons, the Up and Down keys and callers change through
 * setValue(), which clamps it, writes the buddy's text and emits valueChanged. Text flows only
 * from the control to the buddy; nothing here reads it back. The buttons refuse the focus so that
 * the widget itself holds it, and its focus events repaint the frame.
 */
#include "updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace his::ui {

UpDown::UpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_buddy(buddy), m_min(minimum), m_max(maximum), m_value(minimum)
{
    auto* layout = new QVBoxLayout(this);
    // Room around the arrows for the focus frame.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setObjectName(QStringLiteral("up"));
    up->setArrowType(Qt::UpArrow);
    up->setAutoRepeat(true);
    auto* down = new QToolButton(this);
    down->setObjectName(QStringLiteral("down"));
    down->setArrowType(Qt::DownArrow);
    down->setAutoRepeat(true);
    for (QToolButton* b : {up, down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    setFocusPolicy(Qt::StrongFocus);
    connect(up, &QToolButton::clicked, this, &UpDown::stepUp);
    connect(down, &QToolButton::clicked, this, &UpDown::stepDown);
    if (m_buddy)
        m_buddy->setText(QString::number(m_value));
}

void UpDown::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Up: stepUp(); break;
    case Qt::Key_Down: stepDown(); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void UpDown::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    p.setPen(pen);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void UpDown::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    update();
}

void UpDown::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

void UpDown::setRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = maximum;
    // Pulls the value into the new bounds: 8 under 1 to 5 becomes 5 and is announced, 3 stays
    // silent.
    setValue(m_value);
}

void UpDown::setValue(int v)
{
    // qBound needs a minimum not above the maximum.
    v = qBound(m_min, v, m_max);
    // Written before the equality test, so a buddy edited by hand is restored even when the number
    // stays.
    if (m_buddy)
        m_buddy->setText(QString::number(v));
    if (v == m_value)
        return;
    m_value = v;
    Q_EMIT valueChanged(v);
}

}  // namespace his::ui
