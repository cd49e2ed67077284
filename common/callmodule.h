#pragma once

#include "modules.h"
#include "registry.h"

#include <QApplication>

#include <functional>

class QWidget;

namespace his {

// Runs a handler's work; any exception ends it with a message (error icon,
// title "错误": a busy data file, a database error with the engine's text,
// anything else) instead of crossing the event loop. The transaction guards
// inside have already rolled back what the work began. Returns false when the
// work failed.
bool guarded(QWidget* parent, const std::function<void()>& work);

// The same for a handler of a window that keeps a writing transaction open
// (a prescription, a receipt, an admission form). When the engine ended that
// transaction under the work (a lost connection to the server, a full disk),
// the clerk is told that `what` (处方, 进货单, 住院登记) was not saved and
// *ended is set: nothing of the window's work is left, and the window closes.
bool guardedInTransaction(QWidget* parent, const QString& what, bool* ended, const std::function<void()>& work);

// The application object of the desks. Every handler guards its own work;
// should an exception still leave a handler, it ends at the delivery of its
// event with the same message instead of crossing the event loop.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Reports a library or component that cannot be created, by name.
void reportUncreatable(QWidget* parent, const QString& library, const QString& reason);

// The caller's pattern of every button and every library-to-library call:
// create the module object by its class identity, let `use` call setDB and
// one member, release the object. False when the object could not be made
// or the member failed.
template <class Interface>
bool callModule(QWidget* parent, const std::function<void(Interface&)>& use)
{
    bool made = false;
    const bool ran = guarded(parent, [&] {
        QString why;
        std::unique_ptr<Interface> object = registry::create<Interface>(QString::fromLatin1(Interface::ClassId), &why);
        if (!object) {
            reportUncreatable(parent, registry::libraryOf(QString::fromLatin1(Interface::ClassId)), why);
            return;
        }
        made = true;
        use(*object);
    });
    return ran && made;
}

}  // namespace his
