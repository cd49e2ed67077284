/*
 * Keeps one state per library; cfState points to it, so setDB's changes show through.
 */
#include "module1.h"

namespace his::clinicorders {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

prescription::CfState& cfState()
{
    static prescription::CfState s{&state()};
    return s;
}

}  // namespace his::clinicorders
