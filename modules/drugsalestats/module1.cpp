/*
 * Keeps one state for the whole library, built on first use.
 */
#include "module1.h"

namespace his::drugsalestats {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

}  // namespace his::drugsalestats
