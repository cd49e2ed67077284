#pragma once

#include "modulestate.h"
#include "period.h"

// The period-closing library's module state and the rules by which the
// closes move the accounting period.
namespace his::periodclose {

ModuleState& state();

// An accounting period: year, month (1 to 12) and signed day.
using Kjq = period::Period;

// The period after a month close (never refused).
Kjq afterYJ(const Kjq& p);
// The period after a reverse month close, without the opening-period test.
Kjq afterFYJ(const Kjq& p);
// The day after a daily close; day 31 is refused (the day is returned
// unchanged then), day 0 stays.
Kjq afterRJ(const Kjq& p);
// The day after a reverse daily close; day 0 stays.
Kjq afterFRJ(const Kjq& p);

// "2003年度5月份-13日"
QString kjqText(const Kjq& p);

// The current period of sys_NYB, read afresh.
Kjq currentKjq(db::Database& db);

}  // namespace his::periodclose
