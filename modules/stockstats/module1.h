#pragma once

#include "modulestate.h"

// The stock-statistics library's module state.
namespace his::stockstats {

ModuleState& state();

}  // namespace his::stockstats
