/*
 * Lets the user choose the year and month in which accounting starts, and ends the setup phase.
 * The constructor builds the controls, then AddToForm() loads the stored period into the two
 * spinners, or today's year and month when no year is stored. save() hands the spinner values to
 * period::openPeriod(), and the outcome decides whether the dialog is accepted, rejected or left
 * open.
 */
#include "qdkskjq.h"

#include "clock.h"
#include "deskstate.h"
#include "messagebox.h"
#include "period.h"
#include "twips.h"
#include "widgets.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace his::desk {

qdkskjq::qdkskjq(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("qdkskjq"));
    setWindowTitle(QStringLiteral("确定开始会计期"));
    setCaptionShown(false);
    setFixedSize(ui::twipsSize(4800, 3000));

    auto* heading = new QLabel(QStringLiteral("确定开始会计期:"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    QFont f = ui::systemFont(14.25);
    f.setBold(true);
    f.setUnderline(true);
    heading->setFont(f);
    heading->setGeometry(ui::twipsRect(400, 250, 4000, 450));

    auto* block = new QFrame(this);
    block->setObjectName(QStringLiteral("Shape1"));
    block->setStyleSheet(QStringLiteral("QFrame#Shape1 { border: 2px solid #1f4e9c; border-radius: 8px; }"));
    block->setGeometry(ui::twipsRect(400, 900, 4000, 1000));

    auto makeBox = [this](const QString& name, int left) {
        auto* box = new QLineEdit(this);
        box->setObjectName(name);
        // Typing is shut out, so the numbers change only through the spinners and their ranges
        // hold.
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        box->setPalette(p);
        box->setGeometry(ui::twipsRect(left, 1200, 1000, 400));
        return box;
    };
    m_yearBox = makeBox(QStringLiteral("Text1"), 650);
    m_year = new ui::UpDown(m_yearBox, 2000, 2500, this);
    m_year->setObjectName(QStringLiteral("UpDown1"));
    m_year->setGeometry(ui::twipsRect(1650, 1200, 255, 400));
    auto* yearLabel = new QLabel(QStringLiteral("年度"), this);
    yearLabel->setGeometry(ui::twipsRect(1950, 1230, 600, 350));

    m_monthBox = makeBox(QStringLiteral("Text2"), 2700);
    m_month = new ui::UpDown(m_monthBox, 1, 12, this);
    m_month->setObjectName(QStringLiteral("UpDown2"));
    m_month->setGeometry(ui::twipsRect(3700, 1200, 255, 400));
    auto* monthLabel = new QLabel(QStringLiteral("月"), this);
    monthLabel->setGeometry(ui::twipsRect(4000, 1230, 350, 350));


    auto* ok = ui::makeButton(QStringLiteral("确定(S)"), this, QStringLiteral("Command1"));
    ok->setGeometry(ui::twipsRect(1700, 2250, 1200, 420));
    ok->setDefault(true);
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("Command2"));
    cancel->setGeometry(ui::twipsRect(3100, 2250, 1200, 420));
    connect(ok, &QPushButton::clicked, this, &qdkskjq::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Must come after both boxes and both spinners exist, since it writes to all four.
    AddToForm();
    // Centres on a visible owner: one at (100, 100) sized 800 by 600 has its centre at (499, 399),
    // so a 320 by 200 dialog, centre (159, 99), moves to (340, 300).
    if (owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
}

void qdkskjq::AddToForm()
{
    // Year 0 means nothing was stored or the read failed, and today replaces both values. If only
    // the month's read throws, the stored year is kept with month 1.
    int year = 0;
    int month = 1;
    try {
        db::Database& db = state().database();
        year = period::GetCSNF(db);
        month = period::GetCSYF(db);
    } catch (...) {
        ui::exceptionError(this, std::current_exception());
    }
    if (year == 0) {
        const QDate today = clock::today();
        year = today.year();
        month = today.month();
    }
    // A stored year outside the spinner's range is shown at the nearest end.
    m_year->setValue(year);
    m_month->setValue(month);
    // Read back from the spinners, so the boxes show the same numbers save() will pass on.
    m_yearBox->setText(QString::number(m_year->value()));
    m_monthBox->setText(QString::number(m_month->value()));
}

void qdkskjq::save()
{
    period::SetupStep done = period::SetupStep::Done;
    try {
        done = period::openPeriod(state().database(), m_year->value(), m_month->value());
    } catch (...) {
        ui::exceptionError(this, std::current_exception());
        // The dialog stays open with the chosen values, so the user can try again or cancel.
        return;
    }
    if (done == period::SetupStep::Ended) {
        // Another desk has ended setup since this window opened: the working
        // desks' period stays as their closes left it.
        ui::error(this, period::setupEndedText());
        reject();
        return;
    }
    accept();
}

// Unlike save(), it catches nothing: a database exception passes to the caller.
bool endSetup(QWidget* parent)
{
    if (period::endSetup(state().database()) == period::SetupStep::NoOpening) {
        ui::error(parent, QStringLiteral("请确定开始会计期再进行此操作！"));
        return false;
    }
    return true;
}

}  // namespace his::desk
