/*
 * Holds one database transaction for a modal editing window, publishes itself in
 * CfState::transaction for the dialogs opened from it, and ends with the commit in save() or the
 * rollback in the destructor.
 */
#include "modaltransaction.h"

#include "callmodule.h"
#include "users.h"

#include "messagebox.h"

namespace his::prescription {

ModalTransaction::ModalTransaction(CfState& state, QString what)
    : m_state(state), m_outer(state.transaction), m_what(std::move(what))
{
    m_state.SavedFlag = false;
    m_transaction = std::make_unique<db::Transaction>(m_state.db());
    // The rows this window writes name its user: a deletion of the user
    // waits for the window.
    users::hold(m_state.db(), m_state.user());
    // Set last: if beginning the transaction or the hold throws, the destructor does not run, and
    // the state must still point to the outer one.
    m_state.transaction = this;
}

ModalTransaction::~ModalTransaction()
{
    m_transaction.reset();  // rolls back unless committed
    m_state.transaction = m_outer;
}

bool ModalTransaction::save(QWidget* window)
{
    try {
        m_transaction->commit();
    } catch (const db::DbError& e) {
        // Either sign means there is nothing left to retry; otherwise the clerk can correct and
        // save again.
        if (e.transactionEnded() || !m_transaction->active()) {
            tellEnded(window, e);
        } else {
            ui::databaseError(window, e);
        }
        return false;
    } catch (...) {
        ui::exceptionError(window, std::current_exception());
        return false;
    }
    m_state.SavedFlag = true;
    return true;
}

bool ModalTransaction::guard(QWidget* window, const std::function<void()>& work)
{
    bool ended = false;
    const bool ran = guardedInTransaction(window, m_what, &ended, work);
    // Once set it stays set, even when later work succeeds.
    m_ended = m_ended || ended;
    return ran;
}

void ModalTransaction::tellEnded(QWidget* window, const db::DbError& e)
{
    m_ended = true;
    ui::error(window, ui::notSavedText(e, m_what), QStringLiteral("错误"));
}

}  // namespace his::prescription
