/*
 * Holds the library's shared state and the number of the supplier to change.
 */
#include "module1.h"

namespace his::supplierbook {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

qint64& currentGHS()
{
    static qint64 n = 0;
    return n;
}

}  // namespace his::supplierbook
