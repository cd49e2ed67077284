/*
 * Steps a whole number with two arrow buttons and shows it in a separate line edit. An arrow
 * click, a new range and a caller's value all go through setValue(), which clamps the number and
 * rewrites the box. The class writes the box but does not read it, so a typed number has to be
 * handed in through setValue().
 */
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace his::incomestats {

// A spinner bound to its box: two arrow buttons that step a whole number
// within a range by 1; the box always shows the spinner's value.
class UpDown : public QWidget {
    Q_OBJECT
public:
    // The box is not owned and must exist already, because the constructor writes the minimum into
    // it.
    UpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent) : QWidget(parent), m_buddy(buddy), m_min(minimum), m_max(maximum)
    {
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        m_up = new QToolButton(this);
        m_up->setArrowType(Qt::UpArrow);
        m_up->setAutoRepeat(true);
        m_up->setObjectName(QStringLiteral("up"));
        m_down = new QToolButton(this);
        m_down->setArrowType(Qt::DownArrow);
        m_down->setAutoRepeat(true);
        m_down->setObjectName(QStringLiteral("down"));
        for (QToolButton* b : {m_up, m_down}) {
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // Without focus on the arrows, a click leaves the keyboard focus where it was.
            b->setFocusPolicy(Qt::NoFocus);
            l->addWidget(b);
        }
        connect(m_up, &QToolButton::clicked, this, [this] { setValue(m_value + 1); });
        connect(m_down, &QToolButton::clicked, this, [this] { setValue(m_value - 1); });
        setValue(minimum);
    }
    int value() const { return m_value; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    // Setting the old value again clamps it to the new range: 31 becomes 28 when the range changes
    // to 1 to 28.
    void setRange(int minimum, int maximum)
    {
        m_min = minimum;
        m_max = maximum;
        setValue(m_value);
    }
    void setValue(int v)
    {
        // qBound needs m_min <= m_max. In a range of 1 to 12, a step up from 12 asks for 13 and
        // stays at 12.
        m_value = qBound(m_min, v, m_max);
        m_buddy->setText(QString::number(m_value));
    }
    // Goes through the button, so a disabled arrow does not step.
    void stepUp() { m_up->click(); }
    void stepDown() { m_down->click(); }

private:
    QLineEdit* m_buddy;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_min, m_max, m_value = 0;
};

}  // namespace his::incomestats
