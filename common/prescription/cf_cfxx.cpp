/*
 * Lets the clerk correct the header and patient of the open prescription. load() fills the fields,
 * and the OK button runs examCFXX, which checks the input and passes it to UpdateCF to be written
 * in one step. It must be loaded before it is shown, and it closes with accept() only after the
 * change is written.
 */
#include "cf_cfxx.h"

#include "callmodule.h"
#include "cf.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace his::prescription {

cf_cfxx::cf_cfxx(CfState& state, QWidget* owner)
    : cfxxForm(state, QStringLiteral("cf_cfxx"), QStringLiteral("处方_处方信息"), 3450, owner)
{
    connect(m_ok, &QPushButton::clicked, this, [this] { examCFXX(); });
    if (owner)
        move(owner->geometry().center() - rect().center());
}

bool cf_cfxx::load()
{
    return guarded(parentWidget(), [&] {
        db::Database& db = m_state.db();
        db::ReadTransaction read(db);
        db::Query q = db.query(QStringLiteral("SELECT BYXM, BYNL, BYXB, NF, YF, RF, RQ, KSXX_NBBH, YSXX_NBBH "
                                              "FROM M_CF_CX WHERE NBBH = ?"),
                               {m_state.CFnbbh});
        if (!q.next())
            return;
        m_name->setText(q.text(QStringLiteral("BYXM")));
        m_age->setText(q.text(QStringLiteral("BYNL")));
        (q.integer(QStringLiteral("BYXB")) != 0 ? m_male : m_female)->setChecked(true);
        showRecorded(q);
    });
}

void cf_cfxx::examCFXX()
{
    const std::optional<qint16> age = examPatient();
    if (!age || !examDoctor())
        return;
    HeaderChange change = HeaderChange::Done;
    if (!guarded(this, [&] { change = UpdateCF(*age); }))
        return;
    // A deleted prescription closes the dialog, but a deleted doctor leaves it open so that
    // another can be chosen.
    if (change == HeaderChange::PrescriptionGone) {
        tellGone(this, m_state);
        reject();
        return;
    }
    if (change == HeaderChange::DoctorGone) {
        tellDoctorGone();
        return;
    }
    accept();
}

HeaderChange cf_cfxx::UpdateCF(qint16 age)
{
    db::Database& db = m_state.db();
    db::Transaction step(db);
    const HeaderChange change = changeHeader(db, m_state.CFnbbh, chosenDate(), chosenDepartment(), chosenDoctor());
    // Returning without commit() drops the step, so a refused header leaves the patient unchanged
    // as well.
    if (change != HeaderChange::Done)
        return change;
    // The patient's number is taken from the prescription's own row, inside the same step as the
    // update that uses it.
    const qint64 patient =
        db.scalar(QStringLiteral("SELECT BY_NBBH FROM M_CF WHERE NBBH = ?"), {m_state.CFnbbh}).toLongLong();
    db.execute(QStringLiteral("UPDATE M_BYB SET BYXM = ?, BYXB = ?, BYNL = ? WHERE NBBH = ?"),
               {m_name->text(), isMale() ? 1 : 0, int(age), patient});
    step.commit();
    return HeaderChange::Done;
}

}  // namespace his::prescription
