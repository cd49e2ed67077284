#pragma once

#include <QDateEdit>

namespace his::ui {

// A date box that Tab leaves like any other box; Left and Right move
// between its year, month and day, Up and Down change the part shown.
class DateBox : public QDateEdit {
public:
    explicit DateBox(QWidget* parent = nullptr);
    DateBox(const QDate& date, QWidget* parent);

protected:
    bool focusNextPrevChild(bool next) override;
    // Shift+Tab lands on the first part as Tab does, not on the last.
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace his::ui
