#pragma once

#include "cfmodule.h"

// The outpatient-prescription library's module state.
namespace his::clinicorders {

ModuleState& state();
// The prescription state of this library's windows, over state().
prescription::CfState& cfState();

}  // namespace his::clinicorders
