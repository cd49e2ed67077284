#pragma once

#include "borderlessdialog.h"

class QLineEdit;
class QToolButton;

namespace his::desk {

// Up and down arrows beside a box, like a spinner control: a value within
// bounds, moved one step at a time, not wrapping at the ends.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(int min, int max, QWidget* parent);
    int value() const { return m_value; }
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void setValue(int v);
    void stepUp() { setValue(m_value + 1); }
    void stepDown() { setValue(m_value - 1); }

Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_min, m_max, m_value;
};

// The opening accounting period.
class qdkskjq : public ui::BorderlessDialog {
    Q_OBJECT
public:
    explicit qdkskjq(QWidget* owner);

    void AddToForm();
    // 确定(S): writes the opening period and starts the current period at its
    // first day, both in one transaction.
    void save();

    UpDown* yearSpinner() const { return m_year; }
    UpDown* monthSpinner() const { return m_month; }

private:
    QLineEdit* m_yearBox;
    QLineEdit* m_monthBox;
    UpDown* m_year;
    UpDown* m_month;
};

// 结束初始化: refused until the opening period is set; then the data file's
// setup is finished and the setup desk ends. True when setup was ended.
bool endSetup(QWidget* parent);
// Sets the setup flag of the data file.
void SetJSCSH();

}  // namespace his::desk
