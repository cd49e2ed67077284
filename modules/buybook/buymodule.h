#pragma once

#include "modulestate.h"
#include "stock.h"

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
    // What the lines added and removed in the open sheet do to the stock,
    // written at its save (receipt::writeSave), a line's quantity positive
    // when added.
    stock::Lines stockChanges;
    // The number to note as saved last once the receipt is committed.
    QString numberHint;
    // The open receipt was found deleted at another desk; the clerk has been
    // told, and the sheet closes.
    bool gone = false;

    db::Database& db() const { return module.database(); }
    qint32 user() const { return module.yhnbbh; }
};

BuyState& state();

// "该进货单已被另一个工作台删除！" and what it means for the open sheet.
extern const char* const kReceiptGone;

// The receipt number saved last (the one row of K_JHJLB_JHBH); empty without one.
QString GetLastJHBH(db::Database& db);
// Notes `JHBH` as saved last, in a short transaction of its own: called only
// once the receipt is committed.
void SetLastJHBH(db::Database& db, const QString& JHBH);
// The drug's stock as a whole number (halves to even); -1 without a stock row.
qint64 GetYPKCSL(db::Database& db, qint64 YPZL_NBBH);
// A receipt numbered `JHBH` exists.
bool ExistJHBH(db::Database& db, const QString& JHBH);
// The receipt's total amount; 0 without lines.
Money GetJHD_JE(db::Database& db, qint64 JHJL_NBBH);

}  // namespace his::buybook
