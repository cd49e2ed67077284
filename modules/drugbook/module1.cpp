/*
 * Keeps the drug library's shared state in statics made on first use.
 */
#include "module1.h"

namespace his::drugbook {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

qint64& CurrentYPZL_NBBH()
{
    static qint64 n = 0;
    return n;
}

}  // namespace his::drugbook
