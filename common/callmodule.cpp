/*
 * Catches exceptions at the edge of handler code and turns them into messages.
 * guardedInTransaction runs its work inside guarded and keeps back only the errors that ended the
 * transaction, while notify catches whatever still escapes a handler.
 */
#include "callmodule.h"

#include "messagebox.h"

#include <optional>

namespace his {

bool guarded(QWidget* parent, const std::function<void()>& work)
{
    std::exception_ptr failure;
    try {
        work();
        return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Shown once the work's scopes have unwound: its transactions are rolled
    // back and the data file is free again while the message is on screen.
    ui::exceptionError(parent, failure);
    return false;
}

bool guardedInTransaction(QWidget* parent, const QString& what, bool* ended, const std::function<void()>& work)
{
    std::optional<db::DbError> lost;
    const bool ran = guarded(parent, [&] {
        try {
            work();
        } catch (const db::DbError& e) {
            // The transaction is still open here, so the error goes on to guarded, which shows it,
            // and *ended stays false.
            if (!e.transactionEnded())
                throw;
            lost = e;
        }
    });
    *ended = lost.has_value();
    if (lost)
        ui::error(parent, ui::notSavedText(*lost, what), QStringLiteral("错误"));
    // A kept-back error never reached guarded, so `ran` is true even then and `lost` has to be
    // checked too.
    return ran && !lost;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    std::exception_ptr failure;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        failure = std::current_exception();
    }
    // An open modal dialog comes first as parent, since it blocks input to the windows beneath it.
    ui::exceptionError(activeModalWidget() ? activeModalWidget() : activeWindow(), failure);
    return false;
}

void reportUncreatable(QWidget* parent, const QString& library, const QString& reason)
{
    QString text = QStringLiteral("无法创建部件“%1”，此功能暂不能使用。").arg(library);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    ui::error(parent, text);
}

}  // namespace his
