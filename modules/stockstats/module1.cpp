/*
 * Keeps the library's one ModuleState, built on the first call and shared by every caller.
 */
#include "module1.h"

namespace his::stockstats {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

}  // namespace his::stockstats
