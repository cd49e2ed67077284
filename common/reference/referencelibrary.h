#pragma once

#include "modules.h"
#include "modulestate.h"
#include "referencelist.h"

namespace his::reference {

// The module object of a reference library (departments, doctors, fee
// items): its setDB keeps the library's module state, and its show member
// opens the library's list of `pattern`. Each library instantiates it with
// its own interface, so each keeps its own state.
template <class Interface>
class ReferenceLibrary : public Interface {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override
    {
        state() = {&dbTmp, XTnbbh, YHnbbh};
    }

protected:
    static ModuleState& state()
    {
        static ModuleState s;
        return s;
    }
    static void showList(const ReferencePattern& pattern) { ReferenceList::show(pattern, state()); }
};

}  // namespace his::reference
