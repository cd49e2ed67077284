#pragma once

#include "db.h"

namespace his {

// Module1.CheckYH_GN: true when the user `YH` holds function `GNBH` of system
// `XT`, that is when the granted-functions view has the row. Every call reads
// the data file anew, so a grant given or taken away counts at the next test.
bool CheckYH_GN(db::Database& db, qint32 YH, qint32 XT, qint32 GNBH);

}  // namespace his
