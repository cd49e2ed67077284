/*
 * Builds the year, month and day controls of a period choice on an owner window and turns the
 * choice into a query condition. The two factories fix the mode for good: either m_boxes and
 * m_upDowns are filled or m_spinBoxes is, and the other methods test for null to find which. A
 * click on an option runs optionClicked, which shows the levels that option needs, while condition
 * reads the checked option and the spinner values directly.
 */
#include "periodchoice.h"

#include "twips.h"
#include "updown.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace his {

PeriodChoice* PeriodChoice::withBoxes(QWidget* owner, const Look& look)
{
    return new PeriodChoice(owner, look, true);
}

PeriodChoice* PeriodChoice::withSpinBoxes(QWidget* owner, const Look& look)
{
    return new PeriodChoice(owner, look, false);
}

// The controls and this object are all children of the owner, which deletes them, so callers of
// the factories need not.
PeriodChoice::PeriodChoice(QWidget* owner, const Look& look, bool boxes) : QObject(owner)
{
    auto* group = new QButtonGroup(owner);
    const QString captions[] = {QStringLiteral("年度"), QStringLiteral("月"), QStringLiteral("日")};
    const char* captionNames[] = {"Label2", "Label3", "Label5"};
    const int ranges[3][2] = {{2000, 2050}, {1, 12}, {-31, 31}};
    for (int k = 0; k < 3; ++k) {
        m_options[k] = new QRadioButton(look.options[k], owner);
        m_options[k]->setObjectName(QStringLiteral("OptionButton1_%1").arg(k));
        // Options are spaced by their own step, apart from the spinners': with optionLeft 200 and
        // optionStep 1000 they stand at 200, 1200 and 2200 twips.
        m_options[k]->setGeometry(
            ui::twipsRect(look.optionLeft + k * look.optionStep, look.optionTop, look.optionWidth, look.optionHeight));
        group->addButton(m_options[k]);
        connect(m_options[k], &QRadioButton::clicked, this, [this] { optionClicked(); });

        const int left = look.spinnerLeft + k * look.spinnerStep;
        if (boxes) {
            m_boxes[k] = new QLineEdit(owner);
            m_boxes[k]->setObjectName(QStringLiteral("Text%1").arg(k + 1));
            // Disabled so that nothing can be typed and only the arrows change the number; the
            // style sheet below keeps the text black instead of greyed.
            m_boxes[k]->setEnabled(false);
            m_boxes[k]->setAlignment(Qt::AlignRight);
            m_boxes[k]->setStyleSheet(
                QStringLiteral("QLineEdit { background: palette(tooltip-base); color: black; }"));
            // The year needs room for four digits. Its arrows start at left + 750 and end at left
            // + 990, and the caption follows at left + 1020.
            const int width = k == 0 ? 750 : 550;
            m_boxes[k]->setGeometry(ui::twipsRect(left, look.spinnerTop, width, look.spinnerHeight));
            m_upDowns[k] = new ui::UpDown(m_boxes[k], ranges[k][0], ranges[k][1], owner);
            m_upDowns[k]->setObjectName(QStringLiteral("UpDown%1").arg(k + 1));
            m_upDowns[k]->setGeometry(ui::twipsRect(left + width, look.spinnerTop, 240, look.spinnerHeight));
            m_captions[k] = new QLabel(captions[k], owner);
            m_captions[k]->setObjectName(QLatin1String(captionNames[k]));
            m_captions[k]->setGeometry(ui::twipsRect(left + width + 270, look.spinnerTop, 450, look.spinnerHeight));
        } else {
            m_spinBoxes[k] = new QSpinBox(owner);
            m_spinBoxes[k]->setObjectName(QStringLiteral("UpDown%1").arg(k + 1));
            m_spinBoxes[k]->setRange(ranges[k][0], ranges[k][1]);
            m_spinBoxes[k]->setSingleStep(1);
            m_spinBoxes[k]->setGeometry(ui::twipsRect(left, look.spinnerTop, 900, look.spinnerHeight));
            m_captions[k] = new QLabel(captions[k], owner);
            m_captions[k]->setGeometry(ui::twipsRect(left + 920, look.spinnerTop, 500, look.spinnerHeight));
        }
    }
    // Tab goes from the chosen option to the year, the month and the day in
    // the order they stand, whichever option is chosen; made in a row, each
    // option followed by its own spinner, the year and month were left
    // behind the month and day options.
    QWidget* order[] = {m_options[0], m_options[1], m_options[2], spinner(0), spinner(1), spinner(2)};
    for (int i = 0; i + 1 < 6; ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    // setChecked does not emit clicked, so optionClicked does not run here: all three levels stay
    // unhidden until a show method or optionClicked is called.
    m_options[1]->setChecked(true);
}

QWidget* PeriodChoice::spinner(int k) const
{
    return m_upDowns[k] ? static_cast<QWidget*>(m_upDowns[k]) : static_cast<QWidget*>(m_spinBoxes[k]);
}

bool PeriodChoice::isChecked(int k) const { return m_options[k]->isChecked(); }

void PeriodChoice::focusChecked()
{
    for (QRadioButton* option : m_options)
        if (option->isChecked())
            option->setFocus();
}

int PeriodChoice::value(int k) const { return m_upDowns[k] ? m_upDowns[k]->value() : m_spinBoxes[k]->value(); }

void PeriodChoice::setValue(int k, int v)
{
    if (m_upDowns[k])
        m_upDowns[k]->setValue(v);
    else
        m_spinBoxes[k]->setValue(v);
}

void PeriodChoice::setCurrent(int nf, int yf, int rf, bool widenYears)
{
    // The range is widened before the value is set, because a spin box clamps a value outside its
    // range. Year 2055 gives 2000 to 2055 and 1998 gives 1998 to 2050; the fixed limits are used
    // each time, so earlier widenings do not add up.
    if (widenYears && m_upDowns[0])
        m_upDowns[0]->setRange(qMin(2000, nf), qMax(2050, nf));
    else if (widenYears)
        m_spinBoxes[0]->setRange(qMin(2000, nf), qMax(2050, nf));
    setValue(0, nf);
    setValue(1, yf);
    setValue(2, rf);
}

bool PeriodChoice::isShown(int k) const
{
    // isHidden is asked rather than isVisible, which would be false for every level until the
    // owner window itself is shown.
    return m_boxes[k] ? !m_boxes[k]->isHidden() : !m_spinBoxes[k]->isHidden();
}

void PeriodChoice::setLevelVisible(int k, bool visible)
{
    // The pointers of the mode not in use are null and are skipped, so one loop serves both modes.
    for (QWidget* w : {static_cast<QWidget*>(m_boxes[k]), static_cast<QWidget*>(m_upDowns[k]),
                       static_cast<QWidget*>(m_spinBoxes[k]), static_cast<QWidget*>(m_captions[k])})
        if (w)
            w->setVisible(visible);
}

void PeriodChoice::showNothing()
{
    for (int k = 0; k < 3; ++k)
        setLevelVisible(k, false);
}

// Each show method starts from the smaller one, and so from everything hidden: going from the day
// option to the year option also removes the month and the day.
void PeriodChoice::showN()
{
    showNothing();
    setLevelVisible(0, true);
}

void PeriodChoice::showY()
{
    showN();
    setLevelVisible(1, true);
}

void PeriodChoice::showR()
{
    showY();
    setLevelVisible(2, true);
}

void PeriodChoice::optionClicked()
{
    if (m_options[0]->isChecked())
        showN();
    else if (m_options[1]->isChecked())
        showY();
    else if (m_options[2]->isChecked())
        showR();
}

// The checked option decides the parts, not what is visible. With the month option, 2024 and 5 on
// the spinners and " AND " as joiner, the text is "NF = ? AND YF = ?" and 2024 and 5 are appended.
// The placeholders are positional, so the text must stand in the statement after those whose
// values params already holds.
QString PeriodChoice::condition(db::Params& params, const QString& joiner) const
{
    QString text = QStringLiteral("NF = ?");
    params << value(0);
    if (m_options[1]->isChecked() || m_options[2]->isChecked()) {
        text += joiner + QStringLiteral("YF = ?");
        params << value(1);
    }
    if (m_options[2]->isChecked()) {
        text += joiner + QStringLiteral("RF = ?");
        params << value(2);
    }
    return text;
}

}  // namespace his
