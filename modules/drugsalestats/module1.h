#pragma once

#include "modulestate.h"

// The drug-sales library's module state.
namespace his::drugsalestats {

ModuleState& state();

}  // namespace his::drugsalestats
