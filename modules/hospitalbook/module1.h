#pragma once

#include "modulestate.h"

// The hospital-information library's module state and routines.
namespace his::hospitalbook {

ModuleState& state();

// The hospital name of the first row of sys_yyxx, read anew at every call;
// the empty text when there is no row or no name.
QString GetYYMC(db::Database& db);

// How the rows of sys_yyxx are ordered so that the first is read first: by
// NBBH, or in a data file made before the table had it, as the file keeps
// them.
QString firstRowOrder(db::Database& db);

}  // namespace his::hospitalbook
