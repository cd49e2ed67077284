#include "modaltransaction.h"

#include "messagebox.h"

namespace his::prescription {

ModalTransaction::ModalTransaction(CfState& state) : m_state(state), m_outer(state.transaction)
{
    m_state.SavedFlag = false;
    m_transaction = std::make_unique<db::Transaction>(m_state.db());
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
    } catch (...) {
        ui::exceptionError(window, std::current_exception());
        return false;
    }
    m_state.SavedFlag = true;
    return true;
}

}  // namespace his::prescription
