/*
 * Lets the clerk close or reopen an accounting month or day. The chooser combines its own kind
 * with the checked option into one of four close kinds and opens the matching window. That
 * window's load() tests the right, reads the current period and previews the resulting one;
 * start() then runs the close against the period that was shown. If another desk has moved the
 * period meanwhile, this close is not made and the window shows the new period for another try.
 */
#include "closewindows.h"

#include "callmodule.h"
#include "messagebox.h"
#include "period.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "widgets.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace his::periodclose {

namespace {

// Holds what differs between the four windows. caption serves twice, as the window title and in
// the message about a moved period; function is the right that load() asks for.
struct CloseInfo {
    const char* name;
    QString caption;
    QString after;
    Right function;
    QString done;
};

CloseInfo info(CloseWindow::Kind k)
{
    // There is no default branch, so a compiler can warn when a new kind has no entry here.
    switch (k) {
    case CloseWindow::Kind::YJ:
        return {"YJ", QStringLiteral("月结"), QStringLiteral("月结之后为："), Right::MonthClose, QStringLiteral("月结完成！")};
    case CloseWindow::Kind::FYJ:
        return {"FYJ", QStringLiteral("反月结"), QStringLiteral("反月结之后为："), Right::ReverseMonthClose, QStringLiteral("反月结完成！")};
    case CloseWindow::Kind::RJ:
        return {"RJ", QStringLiteral("日结"), QStringLiteral("日结之后为："), Right::DayClose, QStringLiteral("日结完成！")};
    case CloseWindow::Kind::FRJ:
        return {"FRJ", QStringLiteral("反日结"), QStringLiteral("反日结之后为："), Right::ReverseDayClose, QStringLiteral("反日结完成！")};
    }
    return {};
}

// Works out the preview from the given period alone; it gets no database, so nothing is stored.
Kjq after(CloseWindow::Kind k, const Kjq& p)
{
    switch (k) {
    case CloseWindow::Kind::YJ: return afterYJ(p);
    case CloseWindow::Kind::FYJ: return afterFYJ(p);
    case CloseWindow::Kind::RJ: return afterRJ(p);
    case CloseWindow::Kind::FRJ: return afterFRJ(p);
    }
    return p;
}

QLabel* periodLabel(QWidget* parent, const char* name, int top)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    QFont f = ui::systemFont(14.25);
    f.setBold(true);
    f.setUnderline(true);
    l->setFont(f);
    l->setGeometry(ui::twipsRect(360, top, 5400, 420));
    return l;
}

// Half of the widget's size is taken from the screen's centre, so the widget must have its final
// size before the call.
void centreOnScreen(QWidget* w)
{
    if (QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

}  // namespace

CloseWindow::CloseWindow(Kind kind, QWidget* owner) : BorderlessDialog(owner), m_kind(kind)
{
    const CloseInfo i = info(kind);
    setObjectName(QLatin1String(i.name));
    setWindowTitle(i.caption);
    setFixedSize(ui::twipsSize(6100, 3000));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_label4 = periodLabel(this, "Label4", 600);
    m_label1 = periodLabel(this, "Label1", 1130);
    m_label1->setText(i.after);
    m_label2 = periodLabel(this, "Label2", 1660);
    // palette() gives read-only access, so a copy takes the red and is set back. Only the preview
    // line is red.
    QPalette red = m_label2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_label2->setPalette(red);

    auto* start = ui::makeButton(QStringLiteral("开始(B)"), this, QStringLiteral("CommandButton1"));
    start->setGeometry(ui::twipsRect(1200, 2300, 1500, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(3300, 2300, 1500, 420));
    connect(start, &QPushButton::clicked, this, &CloseWindow::start);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The month windows open centred on the screen, the day windows on their owner.
    if ((kind == Kind::RJ || kind == Kind::FRJ) && owner)
        move(owner->geometry().center() - rect().center());
    else
        centreOnScreen(this);
}

// A refused right and an error both leave admitted false, and the caller must then not open the
// window. The right asked for depends on the kind: the reverse closes have rights of their own.
bool CloseWindow::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        if (!requireRight(parentWidget(), state(), info(m_kind).function))
            return;
        showPeriod(currentKjq(state().database()));
        admitted = true;
    });
    return admitted;
}

void CloseWindow::showPeriod(const Kjq& now)
{
    // m_shown has to change together with the labels, because close() passes it on as the period
    // the clerk agreed to.
    m_shown = now;
    m_label4->setText(QStringLiteral("当前会计期为") + kjqText(now));
    // The daily close at the month end and both daily windows at day 0
    // leave the period as it is: the line shows it unchanged.
    m_label2->setText(kjqText(after(m_kind, now)));
}

bool CloseWindow::close()
{
    // Indexed by int(m_kind), so the order must follow CloseWindow::Kind: YJ is 0 and picks Month,
    // FRJ is 3 and picks ReverseDay. A kind inserted in the enum needs its entry at the same place
    // here.
    static const period::Close kinds[] = {period::Close::Month, period::Close::ReverseMonth, period::Close::Day,
                                          period::Close::ReverseDay};
    // Returns false so that a refused case can show its message and leave close() in one
    // statement.
    const auto refuse = [&](const QString& text) {
        ui::Message m;
        m.text = text;
        m.title = QStringLiteral("提示");
        m.icon = ui::Icon::Error;
        ui::message(this, m);
        return false;
    };
    // Only from the period the clerk was shown: two desks closing the same
    // day or month at once close it once, not the day or month after too.
    Kjq found;
    switch (period::close(state().database(), kinds[int(m_kind)], &found, nullptr, m_shown)) {
    case period::Closed::AtOpening: return refuse(QStringLiteral("当前已是起始期！不能进行反月结！"));
    case period::Closed::AtMonthEnd: return refuse(QStringLiteral("已到月底,请进行月结！\r\n日结失败！"));
    case period::Closed::Moved:
        // A refusal and a moved period both make close() return false; this flag tells start()
        // that the window must stay open.
        m_stay = true;
        refuse(QStringLiteral("当前会计期已被另一个工作台改为") + kjqText(found) + QStringLiteral("！本次") +
               info(m_kind).caption + QStringLiteral("没有进行。"));
        // found is the period as it now stands. Showing it also updates m_shown, so the next try
        // starts from there instead of being turned away again for the old period.
        showPeriod(found);
        return false;
    case period::Closed::Done: break;
    }
    return true;
}

// Four outcomes meet here. An error or a moved period leaves the window open; a refusal closes it
// after its own message; a finished close shows the done text first and then closes it.
void CloseWindow::start()
{
    bool closed = false;
    bool failed = !guarded(this, [&] { closed = close(); });
    if (failed)
        return;  // nothing written; the window stays for another try or 取消
    if (m_stay) {
        // The period moved at another desk: the window shows it now, for
        // 开始(B) from there or 取消(ESC).
        m_stay = false;
        return;
    }
    // After a refusal closed is false, so no done text follows the refusal's message.
    if (closed) {
        ui::Message m;
        m.text = info(m_kind).done;
        m.title = QStringLiteral("提示");
        m.icon = ui::Icon::Information;
        ui::message(this, m);
    }
    accept();
}

CloseChooser::CloseChooser(Kind kind, QWidget* owner) : BorderlessDialog(owner), m_kind(kind)
{
    const bool month = kind == Kind::Month;
    setObjectName(month ? QStringLiteral("yjfs") : QStringLiteral("rjfs"));
    setWindowTitle(month ? QStringLiteral("月结方式") : QStringLiteral("日结方式"));
    setFixedSize(ui::twipsSize(4200, 2400));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    m_option0 = new QRadioButton(month ? QStringLiteral("月结") : QStringLiteral("日结"), this);
    m_option0->setObjectName(QStringLiteral("OptionButton1_0"));
    m_option0->setGeometry(ui::twipsRect(600, 700, 1400, 400));
    // Radio buttons with the same parent exclude each other. With one checked from the start,
    // start() needs to look at this one only.
    m_option0->setChecked(true);
    m_option1 = new QRadioButton(month ? QStringLiteral("反月结") : QStringLiteral("反日结"), this);
    m_option1->setObjectName(QStringLiteral("OptionButton1_1"));
    m_option1->setGeometry(ui::twipsRect(2300, 700, 1400, 400));

    auto* start = ui::makeButton(QStringLiteral("开始(B)"), this, QStringLiteral("CommandButton1"));
    start->setGeometry(ui::twipsRect(450, 1550, 1500, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2250, 1550, 1500, 420));
    connect(start, &QPushButton::clicked, this, &CloseChooser::start);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    centreOnScreen(this);
}

// The second option in the month chooser, for example, gives FYJ, and in the day chooser FRJ.
void CloseChooser::start()
{
    const bool first = m_option0->isChecked();
    const CloseWindow::Kind k = m_kind == Kind::Month ? (first ? CloseWindow::Kind::YJ : CloseWindow::Kind::FYJ)
                                                      : (first ? CloseWindow::Kind::RJ : CloseWindow::Kind::FRJ);
    {
        // load() runs before the window opens and its result decides whether it does. The inner
        // block destroys the window before accept() closes the chooser that owns it; the chooser
        // closes whatever the outcome was.
        CloseWindow w(k, this);
        execIfAdmitted(w, w.load());
    }
    accept();
}

}  // namespace his::periodclose
