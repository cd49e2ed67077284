#pragma once

#include "modulestate.h"

// The supplier library's module state.
namespace his::supplierbook {

ModuleState& state();

// The supplier that the change window loads; the list sets it before it
// opens that window.
qint64& currentGHS();

// Every rights test of this library is under system 1, whatever setDB was given.
constexpr qint32 kSystem = 1;

}  // namespace his::supplierbook
