#pragma once

#include "db.h"

#include <QObject>

class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace his::ui {
class UpDown;
}

namespace his {

// The choice of an accounting year, month or day: three option buttons
// (OptionButton1_0..2) and, per level, a spinner (UpDown1..3) with its
// caption. The year option shows the year, the month option the year and
// the month, the day option all three. The controls are made on the owner
// window at the places the look gives.
class PeriodChoice : public QObject {
public:
    // Where the controls stand, in twips; the k-th option and spinner stand
    // at left + k * step.
    struct Look {
        QString options[3];         // the options' captions
        int optionLeft, optionStep, optionTop, optionWidth, optionHeight;
        int spinnerLeft, spinnerStep, spinnerTop, spinnerHeight;
    };

    // A read-only box (Text1..3) that the arrows beside it (ui::UpDown)
    // change, and its caption Label2, Label3, Label5 ("年度", "月", "日").
    static PeriodChoice* withBoxes(QWidget* owner, const Look& look);
    // A spin box and an unnamed caption ("年度", "月", "日").
    static PeriodChoice* withSpinBoxes(QWidget* owner, const Look& look);

    QRadioButton* option(int k) const { return m_options[k]; }
    QLineEdit* box(int k) const { return m_boxes[k]; }  // null with spin boxes
    bool isChecked(int k) const;

    int value(int k) const;
    void setValue(int k, int v);
    // The current period on the spinners; with widenYears the year spinner
    // also takes a current year outside its years.
    void setCurrent(int nf, int yf, int rf, bool widenYears);

    // True when level k's controls are not hidden.
    bool isShown(int k) const;

    void showNothing();
    void showN();
    void showY();
    void showR();
    // Shows the levels of the checked option; the options' click handler.
    void optionClicked();
    // Gives the focus to the checked option, where a window whose first
    // choice is the period opens.
    void focusChecked();

    // "NF = ?", with "YF = ?" for the month and the day options and "RF = ?"
    // for the day option, joined by `joiner`; the values are appended to params.
    QString condition(db::Params& params, const QString& joiner) const;

private:
    PeriodChoice(QWidget* owner, const Look& look, bool boxes);
    // Level k's spinner: the arrows beside its box, or its spin box.
    QWidget* spinner(int k) const;
    void setLevelVisible(int k, bool visible);

    QRadioButton* m_options[3] = {};
    QLineEdit* m_boxes[3] = {};
    ui::UpDown* m_upDowns[3] = {};
    QSpinBox* m_spinBoxes[3] = {};
    QLabel* m_captions[3] = {};
};

}  // namespace his
