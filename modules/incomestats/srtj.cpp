/*
 * Builds the window in which the clerk sets a year, month or day period and then opens the
 * department or the doctor chooser. load() belongs before the window is shown: it tests the right,
 * reads the current accounting period and puts it in the boxes. Each chooser gets a reference to
 * this window. periodCondition() and periodText() both go by which boxes are shown, so the SQL
 * condition and the readable text name the same period.
 */
#include "srtj.h"

#include "callmodule.h"
#include "choosers.h"
#include "labelbutton.h"
#include "module1.h"
#include "period.h"
#include "periodchoice.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "widgets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::incomestats {

SRTJ::SRTJ(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("SRTJ"));
    setWindowTitle(QStringLiteral("收入统计"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // no taskbar entry
    setFixedSize(ui::twipsSize(5400, 3900));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    m_label4->setStyleSheet(QStringLiteral("color: blue;"));
    QFont f = ui::systemFont(12);
    f.setBold(true);
    m_label4->setFont(f);
    m_label4->setGeometry(ui::twipsRect(300, 500, 4800, 380));

    // The two decorative rectangles around the options and the boxes.
    for (int k = 0; k < 2; ++k) {
        // With k 0 and 1 the tops are 980 and 1600 twips. lower() puts the frame beneath its
        // sibling widgets, so it neither hides them nor takes their mouse clicks.
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::Box);
        frame->setGeometry(ui::twipsRect(240, 980 + k * 620, 4920, 560));
        frame->lower();
    }
    m_period = PeriodChoice::withBoxes(
        this, {{QStringLiteral("年统计"), QStringLiteral("月统计"), QStringLiteral("日统计")},
               420, 1600, 1080, 1400, 360,
               420, 1600, 1700, 330});

    // After the period controls in the focus order, before 关闭(ESC).
    const QString labels[] = {QStringLiteral("科室销售统计"), QStringLiteral("医生销售统计")};
    for (int i = 0; i < 2; ++i) {
        m_buttons[i] = new ui::LabelButton(labels[i], this);
        m_buttons[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        m_buttons[i]->setAlignment(Qt::AlignCenter);
        m_buttons[i]->setFont(ui::systemFont(12));
        m_buttons[i]->setStyleSheet(QStringLiteral("color: blue;"));
        m_buttons[i]->setGeometry(ui::twipsRect(480 + i * 2500, 2440, 1950, 420));
    }
    connect(m_buttons[0], &ui::LabelButton::clicked, this, &SRTJ::showMZKE);
    connect(m_buttons[1], &ui::LabelButton::clicked, this, &SRTJ::showMZYS);
    auto* close = ui::makeButton(QStringLiteral("关闭(ESC)"), this, QStringLiteral("CommandButton1"));
    close->setGeometry(ui::twipsRect(1950, 3180, 1500, 420));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // It opens on the period's option that is chosen, not on the first.
    m_period->focusChecked();

    // move() sets the top left corner, so half the window's size is taken from the screen's
    // centre. This needs the fixed size set above.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// admitted turns true only in the last step of the lambda, so a refused right and an error that
// ends the reading early both return false. The parent is passed on for messages because this
// window is not on screen yet.
bool SRTJ::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        if (!requireRight(parentWidget(), state(), Right::IncomeStats))
            return;
        db::Database& db = state().database();
        db::ReadTransaction read(db);
        // A current year outside the spinner's years still can be chosen.
        const period::Period now = period::read(db);
        m_period->setCurrent(now.nf, now.yf, now.rf, true);
        m_label4->setText(QStringLiteral("当前会计期为") + QString::number(now.nf) + QStringLiteral("年") +
                          QString::number(now.yf) + QStringLiteral("月") + QString::number(now.rf) +
                          QStringLiteral("日"));
        m_period->optionClicked();
        admitted = true;
    });
    return admitted;
}

void SRTJ::showNothing() { m_period->showNothing(); }
void SRTJ::showN() { m_period->showN(); }
void SRTJ::showY() { m_period->showY(); }
void SRTJ::showR() { m_period->showR(); }

void SRTJ::showMZKE()
{
    // exec() returns only when the chooser is closed, so the reference to this window stays valid
    // for the chooser's whole life.
    Chooser mzks(Chooser::Kind::Department, *this, this);
    mzks.exec();
}

void SRTJ::showMZYS()
{
    Chooser mzys(Chooser::Kind::Doctor, *this, this);
    mzys.exec();
}

// Appends one " AND column = ?" for each shown box and its value in the same step, which keeps
// placeholders and values in the same order. With year 2003 and month 5 shown it returns " AND NF
// = ? AND YF = ?" and adds 2003 and 5. The text starts with AND, so it must follow an existing
// condition, and placeholders before it need their values in params already. With no box shown it
// returns an empty text and adds nothing.
QString SRTJ::periodCondition(db::Params& params) const
{
    QString out;
    const char* columns[] = {"NF", "YF", "RF"};
    for (int k = 0; k < 3; ++k) {
        if (!m_period->isShown(k))
            continue;
        out += QStringLiteral(" AND ") + QLatin1String(columns[k]) + QStringLiteral(" = ?");
        params << m_period->value(k);
    }
    return out;
}

// Takes the text of the boxes where periodCondition() takes their values. All three boxes shown
// with 2003, 5 and 13 give "2003年5月13日".
QString SRTJ::periodText() const
{
    QString out;
    const QString units[] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")};
    for (int k = 0; k < 3; ++k)
        if (m_period->isShown(k))
            out += m_period->box(k)->text() + units[k];
    return out;
}

}  // namespace his::incomestats
