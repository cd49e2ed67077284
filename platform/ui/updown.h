#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace his::ui {

// Up and down arrows beside a box, like a spinner control: a whole number
// within bounds, stepped by 1, not wrapping at the ends. A buddy box, when
// given, always shows the value. The control takes the focus like any box,
// shows it with a frame, and answers Up and Down.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, int minimum, int maximum, QWidget* parent);
    UpDown(int minimum, int maximum, QWidget* parent) : UpDown(nullptr, minimum, maximum, parent) {}

    int value() const { return m_value; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void setRange(int minimum, int maximum);
    void setValue(int v);
    void stepUp() { setValue(m_value + 1); }
    void stepDown() { setValue(m_value - 1); }

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QLineEdit* m_buddy;
    int m_min, m_max, m_value;
};

}  // namespace his::ui
