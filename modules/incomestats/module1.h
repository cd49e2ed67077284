#pragma once

#include "modulestate.h"

// The income-statistics library's module state.
namespace his::incomestats {

ModuleState& state();

}  // namespace his::incomestats
