/*
 * Lets the user pick a department, or a department and one of its doctors, and opens the income
 * sheet for that choice. The constructor fills the lists, and in the doctor form each later change
 * of department reads its doctors anew. An empty list turns 确定(A) off, because the sheet takes the
 * chosen number from the list without testing that there is one.
 */
#include "choosers.h"

#include "callmodule.h"
#include "module1.h"
#include "pictures.h"
#include "srmx.h"
#include "twips.h"
#include "widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace his::incomestats {

Chooser::Chooser(Kind kind, SRTJ& srtj, QWidget* owner) : BorderlessDialog(owner), m_kind(kind), m_srtj(srtj)
{
    const bool doctor = kind == Kind::Doctor;
    setObjectName(doctor ? QStringLiteral("mzys") : QStringLiteral("mzks"));
    setWindowTitle(doctor ? QStringLiteral("选择医生") : QStringLiteral("选择科室"));
    setFixedSize(ui::twipsSize(4500, doctor ? 2900 : 2300));
    setBackground(ui::pictures::dialogBackground(size()));
    setCloseIcon(true);
    connect(this, &BorderlessDialog::closeIconClicked, this, &QDialog::reject);

    auto* label = new QLabel(QStringLiteral("选择科室："), this);
    label->setObjectName(doctor ? QStringLiteral("Label1_0") : QStringLiteral("Label1"));
    label->setGeometry(ui::twipsRect(300, 640, 1200, 330));
    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(QStringLiteral("Combo1"));
    m_combo1->setGeometry(ui::twipsRect(1500, 620, 2700, 360));
    int top = 1300;
    // Only the doctor form has a second list. In the other form m_combo2 stays null, so users of
    // Combo2() have to look at kind() first.
    if (doctor) {
        auto* l2 = new QLabel(QStringLiteral("选择医生："), this);
        l2->setObjectName(QStringLiteral("Label1_1"));
        l2->setGeometry(ui::twipsRect(300, 1240, 1200, 330));
        m_combo2 = new QComboBox(this);
        m_combo2->setObjectName(QStringLiteral("Combo2"));
        m_combo2->setGeometry(ui::twipsRect(1500, 1220, 2700, 360));
        top = 1900;
    }
    m_ok = ui::makeButton(QStringLiteral("确定(A)"), this, QStringLiteral("CommandButton1"));
    m_ok->setGeometry(ui::twipsRect(500, top, 1500, 420));
    auto* cancel = ui::makeButton(QStringLiteral("取消(ESC)"), this, QStringLiteral("CommandButton2"));
    cancel->setGeometry(ui::twipsRect(2500, top, 1500, 420));
    connect(m_ok, &QPushButton::clicked, this, &Chooser::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (owner)
        move(owner->geometry().center() - rect().center());

    // The first fill comes before the signal is connected. Adding the first item to an empty list
    // already changes its index, which would read the doctors once from the signal and again from
    // the direct call in AddToCombo1MZKS.
    guarded(owner, [this] { AddToCombo1MZKS(); });
    if (doctor)
        connect(m_combo1, &QComboBox::currentIndexChanged, this, [this] { guarded(this, [this] { departmentChanged(); }); });
}

void Chooser::AddToCombo1MZKS()
{
    m_combo1->clear();
    {
        // The number is stored with each name, so departments of the same name remain distinct.
        // The inner block ends this query before departmentChanged starts the next one.
        db::Query q = state().database().query(QStringLiteral("SELECT NBBH, KSMC FROM M_KSXXB ORDER BY NBBH"));
        while (q.next())
            m_combo1->addItem(q.text(QStringLiteral("KSMC")), q.integer(QStringLiteral("NBBH")));
    }
    if (m_combo1->count() == 0) {
        m_ok->setEnabled(false);
        return;
    }
    m_combo1->setCurrentIndex(0);
    if (m_kind == Kind::Doctor)
        departmentChanged();
}

void Chooser::departmentChanged()
{
    // An index of -1 means that no department is selected, so there is no number to look doctors
    // up by.
    if (m_combo1->count() == 0 || m_combo1->currentIndex() < 0) {
        m_ok->setEnabled(false);
        return;
    }
    AddToCombo2(QString::number(m_combo1->currentData().toLongLong()));
}

// Needs the doctor form, as m_combo2 is null in the other.
void Chooser::AddToCombo2(const QString& department)
{
    m_combo2->clear();
    {
        db::Query q = state().database().query(
            QStringLiteral("SELECT NBBH, YSXM FROM M_YSXXB WHERE M_KSXXB_NBBH = ? ORDER BY NBBH"), {department.toLongLong()});
        while (q.next())
            m_combo2->addItem(q.text(QStringLiteral("YSXM")), q.integer(QStringLiteral("NBBH")));
    }
    if (m_combo2->count() == 0) {
        m_ok->setEnabled(false);
        return;
    }
    m_combo2->setCurrentIndex(0);
    // Turns the button on again after a department without doctors had turned it off.
    m_ok->setEnabled(true);
}

void Chooser::ok()
{
    {
        // The sheet refers to this dialog and reads its lists while it fills, so it is destroyed
        // before accept() closes the dialog.
        srmx sheet(m_srtj, *this, this);
        sheet.exec();
    }
    accept();
}

}  // namespace his::incomestats
