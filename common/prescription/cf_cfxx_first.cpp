#include "cf_cfxx_first.h"

#include "callmodule.h"
#include "cf.h"
#include "clock.h"
#include "modaltransaction.h"
#include "refusal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace his::prescription {

cf_cfxx_first::cf_cfxx_first(CfState& state, QWidget* owner)
    : cfxxForm(state, QStringLiteral("cf_cfxx_first"), QStringLiteral("对话框标题"), 3555, owner)
{
    if (!owner)
        setWindowFlag(Qt::Tool);
    connect(m_ok, &QPushButton::clicked, this, [this] { CommandButton1_Click(); });
    move(QGuiApplication::primaryScreen()->availableGeometry().center() - rect().center());
}

bool cf_cfxx_first::load()
{
    if (!requireRight(nullptr, *m_state.module, Right::Prescribe))
        return false;
    return guarded(nullptr, [&] {
        m_date->setDate(clock::today());
        showNew();
    });
}

void cf_cfxx_first::doctorsFilled(bool any) { m_ok->setEnabled(any); }

qint64 cf_cfxx_first::AddToBYB(qint16 age)
{
    return m_state.db().insert(QStringLiteral("M_BYB"), {
        {QStringLiteral("BYXM"), m_name->text()},
        {QStringLiteral("BYXB"), isMale() ? 1 : 0},
        {QStringLiteral("BYNL"), int(age)},
        {QStringLiteral("ZYRQ"), chosenDate()},
        {QStringLiteral("YH_NBBH"), m_state.user()},
    });
}

qint64 cf_cfxx_first::AddToCF(qint64 NBBH, qint64 BY_NBBH)
{
    if (!addPrescription(m_state.db(), NBBH, BY_NBBH, chosenDepartment(), chosenDoctor(), chosenDate(),
                         m_state.user()))
        return 0;
    return NBBH;
}

void cf_cfxx_first::CommandButton1_Click()
{
    const std::optional<qint16> age = examPatient();
    if (!age || !examDoctor())
        return;
    bool shown = false;
    bool doctorGone = false;
    guarded(this, [&] {
        // The number is taken before the transaction begins, so that a
        // prescription printed and then abandoned never gives it back.
        const qint64 number = m_state.db().takeNumber(QStringLiteral("M_CF"));
        ModalTransaction transaction(m_state);
        const qint64 patient = AddToBYB(*age);
        m_state.CFnbbh = AddToCF(number, patient);
        if (m_state.CFnbbh == 0) {
            // The doctor was deleted at another desk since the list was
            // filled: nothing is kept, and the lists show who is there now.
            doctorGone = true;
            return;
        }
        transaction.created = true;
        shown = true;
        cf sheet(m_state);
        if (sheet.load())
            sheet.exec();
    });
    if (doctorGone) {
        tellDoctorGone();
        return;
    }
    // A transaction that could not begin leaves the dialog open to try again.
    if (shown)
        accept();
}

}  // namespace his::prescription
