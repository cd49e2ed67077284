/*
 * Discharges the patient whose number is in CurrentBY_NBBH(), which must be set before load() is
 * called. load() makes the opening checks and fills the form; the confirm button then writes the
 * discharge date and offers the settlement. The discharge stands whether or not the settlement is
 * carried out.
 */
#include "zybrcy.h"

#include "callmodule.h"
#include "clock.h"
#include "datebox.h"
#include "inpatient.h"
#include "messagebox.h"
#include "module1.h"
#include "pictures.h"
#include "refusal.h"
#include "twips.h"
#include "widgets.h"
#include "zybrjz.h"

#include <QLabel>
#include <QPushButton>

namespace his::wardadmit {

zybrcy::zybrcy(QWidget* owner) : BorderlessDialog(owner)
{
    setObjectName(QStringLiteral("zybrcy"));
    setWindowTitle(QStringLiteral("住院病人出院"));
    setFixedSize(ui::twipsSize(4600, 4200));
    setFont(ui::systemFont(9));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);
    // Eight captions but only seven value labels: the last row, at 480 + 7 * 360 = 3000 twips,
    // holds the date box instead.
    const char* captions[] = {"病人编号：", "姓名：", "性别：", "年龄：", "所住病房：", "所属科室：", "住院日期：", "当前日期："};
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        label->setStyleSheet(QStringLiteral("color: blue; background: transparent;"));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(ui::twipsRect(240, 480 + i * 360, 1300, 300));
        // The labels are named Label11 to Label17 and appended in caption order. AddToForm() fills
        // them by index, so a caption moved here needs its index moved there.
        if (i < 7) {
            auto* value = new QLabel(this);
            value->setObjectName(QStringLiteral("Label%1").arg(i + 11));
            value->setStyleSheet(QStringLiteral("background: transparent;"));
            value->setGeometry(ui::twipsRect(1600, 480 + i * 360, 2700, 300));
            m_values.append(value);
        }
    }
    m_date = new ui::DateBox(this);
    m_date->setObjectName(QStringLiteral("DTPicker1"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setGeometry(ui::twipsRect(1600, 480 + 7 * 360, 2000, 300));
    QPushButton* ok = ui::makeButton(QStringLiteral("出院(S)"), this, QStringLiteral("CommandButton1"));
    ok->setGeometry(ui::twipsRect(900, 3500, 1200, 435));
    QPushButton* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2500, 3500, 1200, 435));
    connect(ok, &QPushButton::clicked, this, [this] { discharge(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool zybrcy::load()
{
    bool admitted = false;
    guarded(nullptr, [&] {
        // This test comes before the rights test, so a user without the right is also told that
        // the patient is already discharged. Messages go to the parent because this window is not
        // open yet, and each return leaves only the lambda, with `admitted` still false.
        if (IsCY(CurrentBY_NBBH())) {
            ui::error(parentWidget(), QStringLiteral("该病人已出院！"));
            return;
        }
        if (!requireRight(parentWidget(), state(), Right::Discharge))
            return;
        // `admitted` is set after the form is filled, so a failed query keeps the window from
        // opening.
        AddToForm();
        admitted = true;
    });
    return admitted;
}

void zybrcy::AddToForm()
{
    db::Query q = state().database().query(QStringLiteral("SELECT * FROM M_BYB_CX WHERE NBBH = ?"), {CurrentBY_NBBH()});
    if (q.next()) {
        m_values[0]->setText(q.text(QStringLiteral("NBBH")));
        m_values[1]->setText(q.text(QStringLiteral("BYXM")));
        m_values[2]->setText(q.integer(QStringLiteral("BYXB")) != 0 ? QStringLiteral("男") : QStringLiteral("女"));
        m_values[3]->setText(QString::number(q.integer(QStringLiteral("BYNL"))));
        m_values[4]->setText(q.text(QStringLiteral("SZBF")));
        m_values[5]->setText(q.text(QStringLiteral("KSMC")));
        m_values[6]->setText(dateText(q.text(QStringLiteral("ZYRQ"))));
    }
    // Set outside the row test, so the date box holds today even when no patient row was found. It
    // is only a proposal: UpdateBYB() writes the date then in the box.
    m_date->setDate(clock::today());
}

bool zybrcy::UpdateBYB()
{
    return inpatient::discharge(state().database(), CurrentBY_NBBH(), m_date->date()) ==
           inpatient::Discharge::Discharged;
}

// Two results are kept apart. When guarded() returns false the write failed, and the window stays
// open for another try; when `discharged` is false the write ran but found nothing to do, and the
// window closes.
void zybrcy::discharge()
{
    // Nothing is asked after a failed write.
    bool discharged = false;
    if (!guarded(this, [&] { discharged = UpdateBYB(); }))
        return;
    if (!discharged) {
        // Discharged at another desk while this window stood open: his date
        // (and any settlement) stays as it was made there.
        ui::error(this, QStringLiteral("该病人已出院！"));
        reject();
        return;
    }
    if (ui::askYesNo(this, QStringLiteral("是否结账？"), QStringLiteral("提示！"), ui::Icon::None, true)) {
        // A settlement refused by its own load() is simply skipped. The window is accepted in
        // either case, because the discharge has been written by then.
        zybrjz settlement(this);
        if (settlement.load())
            settlement.exec();
    }
    accept();
}

}  // namespace his::wardadmit
