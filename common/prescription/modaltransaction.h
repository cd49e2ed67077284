#pragma once

#include "cfmodule.h"

#include <memory>

class QWidget;

namespace his::prescription {

// An editing window shown modally inside one database transaction:
//
//   ModalTransaction t(state);        // SavedFlag := false; BEGIN IMMEDIATE now
//   ...opening changes...
//   cf sheet(state); if (sheet.load()) sheet.exec();
//   // leaving the scope rolls back unless the save button committed
//
// The save button commits inside its handler, before the window closes
// (save()); a failed commit shows the engine's message and keeps the window
// open with its work, still inside the transaction. Every other way out
// rolls everything back, stock included.
class ModalTransaction {
public:
    // Throws DbError when the transaction cannot begin (a busy data file).
    explicit ModalTransaction(CfState& state);
    ~ModalTransaction();
    ModalTransaction(const ModalTransaction&) = delete;
    ModalTransaction& operator=(const ModalTransaction&) = delete;

    // Commits and sets SavedFlag; false (with the message shown) when the
    // commit failed.
    bool save(QWidget* window);
    bool saved() const { return m_state.SavedFlag; }

private:
    CfState& m_state;
    ModalTransaction* m_outer;
    std::unique_ptr<db::Transaction> m_transaction;
};

}  // namespace his::prescription
