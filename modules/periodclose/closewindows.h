#pragma once

#include "borderlessdialog.h"
#include "module1.h"

class QLabel;
class QRadioButton;

namespace his::periodclose {

// The four close windows YJ (月结), FYJ (反月结), RJ (日结) and FRJ (反日结):
// the current period, the period the close will produce, and the start and
// cancel buttons.
class CloseWindow : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Kind { YJ, FYJ, RJ, FRJ };
    explicit CloseWindow(Kind kind, QWidget* owner = nullptr);

    // The rights test of the window's load; fills the labels when granted.
    bool load();
    // The window's close on sys_NYB in one transaction, made only from the
    // period the window shows. False when it was refused (the refusal shown)
    // or when another desk has moved the period since: the window then shows
    // the period as it now stands and stays open. A database error is thrown on.
    bool close();

    Kind kind() const { return m_kind; }

private:
    void start();
    // Label4 and Label2 from the period `now`, which the close starts from.
    void showPeriod(const Kjq& now);

    Kind m_kind;
    Kjq m_shown;
    bool m_stay = false;
    QLabel* m_label4;
    QLabel* m_label1;
    QLabel* m_label2;
};

// The choosers yjfs (月结方式) and rjfs (日结方式).
class CloseChooser : public ui::BorderlessDialog {
    Q_OBJECT
public:
    enum class Kind { Month, Day };
    explicit CloseChooser(Kind kind, QWidget* owner = nullptr);

private:
    void start();

    Kind m_kind;
    QRadioButton* m_option0;
    QRadioButton* m_option1;
};

}  // namespace his::periodclose
