#pragma once

#include "modulestate.h"

#include <QString>

// The purchase-receipt library's state and the routines its windows share.
namespace his::buybook {

struct BuyState {
    ModuleState module;                 // the database, system and user of setDB
    qint64 CurrentJHJL_NBBH = 0;        // the receipt the windows work on
    bool SavedFlag = false;             // set by the sheet's 保存(S) when it holds lines
    // The new header's transaction while its sheet is open; the sheet's save
    // commits it after its own. Null on the edit road.
    db::Transaction* outer = nullptr;

    db::Database& db() const { return module.database(); }
    qint32 user() const { return module.yhnbbh; }
};

BuyState& state();

// The receipt number saved last (the one row of K_JHJLB_JHBH); empty without one.
QString GetLastJHBH(db::Database& db);
void SetLastJHBH(db::Database& db, const QString& JHBH);
// The drug's stock as a whole number (halves to even); -1 without a stock row.
qint64 GetYPKCSL(db::Database& db, qint64 YPZL_NBBH);
// Takes line `NBBH`'s quantity back out of stock; false (nothing changed) when
// the stock no longer covers it. Deletes nothing.
bool DelJHYP_KC(db::Database& db, qint64 NBBH);
// Takes every line of receipt `JHJL_NBBH` back out of stock; false (nothing
// changed) when some line's quantity exceeds its drug's stock. Deletes nothing.
bool DelJHD_KC(db::Database& db, qint64 JHJL_NBBH);
// A receipt numbered `JHBH` exists.
bool ExistJHBH(db::Database& db, const QString& JHBH);
// Receipt `JHJL_NBBH` already has a line of drug `YPZL_NBBH`.
bool ExistJHD_YP(db::Database& db, qint64 JHJL_NBBH, qint64 YPZL_NBBH);
// The receipt's total amount; 0 without lines.
Money GetJHD_JE(db::Database& db, qint64 JHJL_NBBH);
// Adds `delta` to the drug's stock in place; a drug without a stock row is left alone.
void changeStock(db::Database& db, qint64 YPZL_NBBH, const QVariant& delta);

}  // namespace his::buybook
