#pragma once

#include "modules.h"
#include "registry.h"

#include <functional>

class QWidget;

namespace his {

// Runs a handler's work; a database error ends it with the engine's message
// (error icon, title "错误") instead of crossing the event loop. The
// transaction guards inside have already rolled back what the work began.
// Returns false when the work failed.
bool guarded(QWidget* parent, const std::function<void()>& work);

// Reports a library or component that cannot be created, by name.
void reportUncreatable(QWidget* parent, const QString& library, const QString& reason);

// The caller's pattern of every button and every library-to-library call:
// create the module object by its class identity, let `use` call setDB and
// one member, release the object. False when the object could not be made
// or the member failed with a database error.
template <class Interface>
bool callModule(QWidget* parent, const std::function<void(Interface&)>& use)
{
    QString why;
    std::unique_ptr<Interface> object = registry::create<Interface>(QString::fromLatin1(Interface::ClassId), &why);
    if (!object) {
        reportUncreatable(parent, registry::libraryOf(QString::fromLatin1(Interface::ClassId)), why);
        return false;
    }
    return guarded(parent, [&] { use(*object); });
}

}  // namespace his
