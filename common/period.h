#pragma once

#include "db.h"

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

// The name of user `yh`, or the empty text when there is no such row.
QString GetYHM(db::Database& db, qint64 yh);

}  // namespace his::period
