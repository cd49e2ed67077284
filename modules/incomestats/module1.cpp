/*
 * Holds the single state that the library's windows share.
 */
#include "module1.h"

namespace his::incomestats {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

}  // namespace his::incomestats
