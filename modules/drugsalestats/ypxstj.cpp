/*
 * Lets the user choose a year, month or day and turns the choice into the SQL, its bound values
 * and the title of the result sheet. load() tests the right and fills in the current period, and
 * has to succeed before the dialog is shown. 统计(T) then opens the sheet, which calls back into
 * GetCXstring and title() while this dialog stands beneath it. The choice is kept only in the
 * period boxes, so both answer for what the boxes hold at the moment of the call.
 */
#include "ypxstj.h"

#include "callmodule.h"
#include "module1.h"
#include "period.h"
#include "periodchoice.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "widgets.h"
#include "xs.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace his::drugsalestats {

ypxstj::ypxstj(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("ypxstj"));
    setWindowTitle(QStringLiteral("药品销售统计"));
    if (!owner)
        setWindowFlag(Qt::Tool);  // not in the taskbar
    setFixedSize(ui::twipsSize(4860, 3000));
    setBackground(ui::pictures::framedBackground(size(), ui::twipsRect(120, 420, 4620, 2460)));

    m_label4 = new QLabel(this);
    m_label4->setObjectName(QStringLiteral("Label4"));
    QFont f = ui::systemFont(14.25);
    f.setBold(true);
    f.setUnderline(true);
    m_label4->setFont(f);
    m_label4->setStyleSheet(QStringLiteral("color: blue;"));
    m_label4->setGeometry(ui::twipsRect(240, 540, 4400, 420));

    // The three texts stand in the order of the indexes title() uses: 0 for the year, 1 for the
    // month, 2 for the day.
    m_period = PeriodChoice::withBoxes(
        this, {{QStringLiteral("年统计"), QStringLiteral("月统计"), QStringLiteral("日统计")},
               360, 1450, 1080, 1300, 360,
               360, 1450, 1620, 330});

    auto* count = ui::makeButton(QStringLiteral("统计(T)"), this, QStringLiteral("CommandButton1"));
    count->setGeometry(ui::twipsRect(700, 2280, 1400, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2760, 2280, 1400, 420));
    connect(count, &QPushButton::clicked, this, &ypxstj::statistics);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // It opens on the period's option that is chosen, not on the first.
    m_period->focusChecked();

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// The flag is set after the last step, so a refused right or a read that breaks off leaves it
// false.
bool ypxstj::load()
{
    bool admitted = false;
    guarded(parentWidget(), [&] {
        if (!requireRight(parentWidget(), state(), Right::DrugSaleStats))
            return;
        db::Database& db = state().database();
        db::ReadTransaction read(db);
        // A current year outside the spinner's years still can be chosen.
        const period::Period now = period::read(db);
        m_period->setCurrent(now.nf, now.yf, now.rf, true);
        m_period->optionClicked();
        m_label4->setText(QStringLiteral("当前会计期为") + QString::number(now.nf) + QStringLiteral("年") +
                          QString::number(now.yf) + QStringLiteral("月") + QString::number(now.rf) +
                          QStringLiteral("日"));
        admitted = true;
    });
    return admitted;
}

void ypxstj::showNothing() { m_period->showNothing(); }
void ypxstj::showN() { m_period->showN(); }
void ypxstj::showY() { m_period->showY(); }
void ypxstj::showR() { m_period->showR(); }

QString ypxstj::GetCXstring(db::Params& params) const
{
    // The chosen period is a condition on the prescriptions; the lines of the
    // period are summed per drug number, and the drug's name, unit and stock,
    // which belong to the drug, are joined once per drug afterwards. A drug
    // without a stock row or a unit still shows.
    params.clear();
    // The values go into params while the question marks are written, so text and params belong
    // together in one query. A month, for example, gives " WHERE NF = ? AND YF = ?" with two
    // values.
    return statement(QStringLiteral(" WHERE ") + m_period->condition(params, QStringLiteral(" AND ")));
}

// The condition lands between the inner join and GROUP BY, so it has to begin with a blank and
// refer to the tables joined there. Two lines of 3 and 5 for one drug come out as one row with 8.
// The stock column's alias contains a dot and is therefore quoted; the sheet reads the column by
// exactly that name.
QString ypxstj::statement(const QString& where)
{
    return QStringLiteral("SELECT g.SumOfYPSL AS SumOfYPSL, u.MC AS MC, g.YPZL_NBBH AS YPZL_NBBH, d.YPMC AS YPMC, "
                          "k.YPSL AS \"K_KCB.YPSL\" "
                          "FROM (SELECT l.YPZL_NBBH AS YPZL_NBBH, Sum(l.YPSL) AS SumOfYPSL "
                          "FROM M_CF AS c JOIN M_CF_YPZLB AS l ON l.CF_NBBH = c.NBBH") +
           where +
           QStringLiteral(" GROUP BY l.YPZL_NBBH) AS g "
                          "LEFT JOIN K_YPZLB AS d ON d.NBBH = g.YPZL_NBBH "
                          "LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH "
                          "LEFT JOIN K_KCB AS k ON k.YPZL_NBBH = g.YPZL_NBBH "
                          "ORDER BY g.YPZL_NBBH");
}

// Each kind extends the text of the one before. With 2024, 5 and 12 in the boxes, the year gives
// 2024年药品销售明细表, the month 2024年5月药品销售明细表 and the day 2024年5月12日药品销售明细表. The day is not tested for:
// it is what remains when neither of the others is checked.
QString ypxstj::title() const
{
    const QString y = QString::number(m_period->value(0)) + QStringLiteral("年");
    if (m_period->isChecked(0))
        return y + QStringLiteral("药品销售明细表");
    const QString m = y + QString::number(m_period->value(1)) + QStringLiteral("月");
    if (m_period->isChecked(1))
        return m + QStringLiteral("药品销售明细表");
    return m + QString::number(m_period->value(2)) + QStringLiteral("日药品销售明细表");
}

void ypxstj::statistics()
{
    {
        // The sheet holds a reference to this dialog, so the inner block destroys it before
        // accept() runs. The result of exec() is not looked at: the dialog closes however the
        // sheet was left.
        xs sheet(*this, this);
        sheet.exec();
    }
    accept();
}

}  // namespace his::drugsalestats
