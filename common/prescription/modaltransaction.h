#pragma once

#include "cfmodule.h"

#include <functional>
#include <memory>

class QWidget;

namespace his::prescription {

// An editing window shown modally inside one database transaction:
//
//   ModalTransaction t(state);        // SavedFlag := false; BEGIN now
//   ...opening changes...
//   cf sheet(state); if (sheet.load()) sheet.exec();
//   // leaving the scope rolls back unless the save button committed
//
// The save button commits inside its handler, before the window closes
// (save()). A failed commit whose transaction still stands (a check refused)
// shows the engine's message and keeps the window open with its work. One
// whose transaction the engine ended (a full disk, a lost connection) tells
// the clerk that `what` was not saved; nothing of it is left, ended() is then
// true and the window closes. Every other way out rolls everything back,
// stock included.
class ModalTransaction {
public:
    // Throws DbError when the transaction cannot begin (a busy data file).
    // `what` names the work in the clerk's words: 处方, 住院登记.
    explicit ModalTransaction(CfState& state, QString what = QStringLiteral("处方"));
    ~ModalTransaction();
    ModalTransaction(const ModalTransaction&) = delete;
    ModalTransaction& operator=(const ModalTransaction&) = delete;

    // Commits and sets SavedFlag; false (with the message shown) when the
    // commit failed.
    bool save(QWidget* window);
    bool saved() const { return m_state.SavedFlag; }
    // The engine ended the transaction: the window's work is gone and the
    // window closes.
    bool ended() const { return m_ended; }
    // The engine ended the transaction under the window's work (`e`: a lost
    // connection to the server, a full disk): tells the clerk that `what`
    // was not saved; ended() is then true and the window closes.
    void tellEnded(QWidget* window, const db::DbError& e);
    // A handler's work inside the transaction (guardedInTransaction): when
    // the engine ended the transaction under it the clerk is told and
    // ended() is true. False when the work failed.
    bool guard(QWidget* window, const std::function<void()>& work);

    // What the drug lines added and removed while the window is open do to
    // the stock. No stock row is written until the save, which takes these
    // (writeSave) just before it commits: the rows are then held only for
    // the moment of the commit, never while the clerk thinks.
    void lineAdded(qint64 drug, qint64 quantity) { m_stock.append({drug, quantity}); }
    void lineRemoved(qint64 drug, qint64 quantity) { m_stock.append({drug, -quantity}); }
    // The changes not yet written, one per drug in drug order.
    stock::Lines stockChanges() const { return stock::byDrug(m_stock); }
    // The units of `drug` that the open window's lines take (added lines
    // less removed saved lines) beyond what is written.
    qint64 pendingOf(qint64 drug) const { return stock::quantityOf(m_stock, drug); }
    // The changes are written inside the transaction (a failed commit that
    // leaves it open keeps them there).
    void stockWritten() { m_stock.clear(); }
    // The prescription was found gone; the clerk has been told.
    bool goneTold = false;
    // The prescription was added in this transaction: its save stamps it
    // with the period in force then.
    bool created = false;

private:
    CfState& m_state;
    ModalTransaction* m_outer;
    QString m_what;
    std::unique_ptr<db::Transaction> m_transaction;
    bool m_ended = false;
    stock::Lines m_stock;
};

}  // namespace his::prescription
