#pragma once

#include "db.h"

#include <optional>

// The accounting period and the data file's state rows, read fresh at every use.
namespace his::period {

int GetNF(db::Database& db);   // current year, sys_NYB
int GetYF(db::Database& db);   // current month
int GetRF(db::Database& db);   // current signed day
int GetCSNF(db::Database& db); // opening year, sys_CSKJQ; 0 while unset
int GetCSYF(db::Database& db); // opening month

// True when sys_volume.SFJSCSH of the first row is not 0 (a Null counts as
// not 0). A data file without the row counts as set up.
bool GetSFJSCSH(db::Database& db);

// The setup flag read under `lock` of its row, inside the caller's
// transaction: an end of setup or an import under way at another desk has
// ended before this read returns (and it sees what that left), and with
// Lock::Share neither ends until the caller's transaction has.
bool setupEnded(db::Database& db, db::Database::Lock lock);

// What a setup step says when setup has been ended meanwhile.
QString setupEndedText();

// What a setup step came to.
enum class SetupStep {
    Done,
    Ended,        // setup has been ended (at another desk): nothing written
    NoOpening,    // the end of setup before the opening period is set: nothing written
};

// 初始化会计期: writes the opening period and starts the current period at its
// first day, in one transaction, only while the data file is still in setup.
SetupStep openPeriod(db::Database& db, int year, int month);

// 结束初始化: sets the setup flag in one statement, only when the opening
// period is set (NoOpening otherwise). Setup already ended at another desk
// counts as done.
SetupStep endSetup(db::Database& db);

// The name of user `yh`, or the empty text when there is no such row.
QString GetYHM(db::Database& db, qint64 yh);

// An accounting period: year, month (1 to 12) and signed day.
struct Period {
    int nf = 0;
    int yf = 0;
    int rf = 0;
    bool operator==(const Period&) const = default;
};

// The current period in one plain read, without a lock: what a window shows,
// and what a new row takes until its save stamps it (stamp below).
Period read(db::Database& db);

// The current period, read under a share lock of its row: inside a
// transaction a close waits until that transaction ends, and a close under
// way makes this read wait for it and see the period it left.
Period current(db::Database& db);

// The current period, read under an update lock of its row: inside a
// transaction no save stamps its period (stamp below) and no close goes on
// until that transaction ends, and a save that has stamped has ended before
// this read returns.
Period held(db::Database& db);

// Writes the current period (current()) into the NF, YF and RF of row
// `NBBH` of `table` (M_CF or K_JHJLB), inside the save's transaction just
// before its commit: a new prescription or receipt saved after a close that
// came while it was open lands in the period the close began, never in the
// closed one. False when the row is gone.
bool stamp(db::Database& db, const QString& table, qint64 NBBH);

// The closes of the accounting period.
enum class Close {
    Month,         // 月结
    ReverseMonth,  // 反月结
    Day,           // 日结
    ReverseDay,    // 反日结
};
// The period after close `kind`, without its refusals: a month close goes on
// from the day after a day before the month end; a daily close at day 31 and
// both daily closes at day 0 leave it as it is.
Period after(Close kind, const Period& p);

enum class Closed {
    Done,        // the period moved (or stayed, at day 0)
    AtOpening,   // a reverse month close at the opening period: nothing written
    AtMonthEnd,  // a daily close at day 31: nothing written
    Moved,       // the period is no longer the one the clerk was shown: nothing written
};
// Performs close `kind` in one transaction: the period's row is read under
// an update lock (waiting for a close or a save under way at another desk,
// which then waits for this one), the refusals judged on what it holds, and
// the row written with the period after it. `before` and `moved` receive
// the period found and the period left, when given. With `shown`, the period
// a close window showed its clerk, the close is made only from that period:
// when another desk has moved it since, nothing is written and the result is
// Closed::Moved, with the period found in `before`.
Closed close(db::Database& db, Close kind, Period* before = nullptr, Period* moved = nullptr,
             const std::optional<Period>& shown = std::nullopt);

}  // namespace his::period
