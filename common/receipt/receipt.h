#pragma once

#include "db.h"
#include "money.h"
#include "stock.h"

#include <QString>

// The rules of a purchase receipt (K_JHJLB, its lines K_JHJL_YPZLB) that
// hold with several desks at once; the receipt windows call these and write
// receipts in no other way.
//
// A receipt is edited inside one transaction that its window keeps open
// while the clerk works. Its header is locked at its first change, so that a
// deletion at another desk waits for the window (or the window finds the
// receipt gone at its next change); its lines' stock effect is kept by the
// window and written only at the save (writeSave), so no stock row stays
// locked while the clerk thinks.
namespace his::receipt {

// The new header of receipt `NBBH`, numbered `JHBH`, stamped with the
// current period (its save stamps it again, see writeSave).
struct Header {
    qint64 NBBH = 0;
    QString JHBH;
    QString JHRQ;       // ISO date
    qint64 GHS_NBBH = 0;
    qint64 user = 0;    // YH_NBBH
};
enum class Added {
    Done,
    NumberTaken,   // another receipt has the number: nothing written
    SupplierGone,  // the supplier is gone (deleted at another desk): nothing written
};
// Adds the header inside the window's transaction. The number is unique by
// the data file's index: a receipt another desk has open with the same
// number makes this wait for that desk, then refuses once it saved. The
// header is written in the same statement as its supplier is found and held
// against his deletion until the window's transaction ends.
Added addHeader(db::Database& db, const Header& header);

// Changes the number, date and supplier of receipt `NBBH`, the supplier held
// against his deletion first (SupplierGone: nothing written).
enum class Renumbered { Done, NumberTaken, Gone, SupplierGone };
Renumbered changeHeader(db::Database& db, qint64 NBBH, const QString& JHBH, const QString& JHRQ, qint64 GHS_NBBH);

// "该供货商已被另一个工作台删除！"
QString supplierGoneText();

enum class SupplierDeletion {
    Deleted,
    InReceipts,  // a purchase receipt names him: nothing written
    Gone,        // no such supplier
};
// Deletes supplier `GHS_NBBH` in one transaction: his row locked first,
// which waits for every desk writing a receipt header that names him, then
// refused while a receipt names him.
SupplierDeletion deleteSupplier(db::Database& db, qint64 GHS_NBBH);

// The outcome of a change to an open receipt's lines.
enum class LineChange {
    Done,
    ReceiptGone,  // the header is gone (deleted at another desk): nothing written
    DrugGone,     // the drug is gone (deleted at another desk): nothing written
    Duplicate,    // the receipt has a line of that drug already: nothing written
    BeyondRange,  // the receipt's total or the drug's purchases would leave the range: nothing written
};
// The clerk's message for a line refused BeyondRange.
QString beyondRangeMessage();
struct Line {
    qint64 drug = 0;
    qint64 quantity = 0;
    Money amount;
    QString SCRQ, YXQZ, SCPH, SM;
};
// A line of the receipt: the header locked first, then the drug held against
// its deletion until the window's transaction ends (stock::holdDrug), then
// the line. The stock is raised at the save. The sums the receipt lists and
// the stock statistics read stay within the range of money: a line is
// refused that would take the receipt's total, or everything bought of its
// drug, beyond it.
LineChange addLine(db::Database& db, qint64 JHJL_NBBH, const Line& line);
// Deletes line `line` of the receipt, the header locked first; `removed`
// receives its drug and quantity (drug 0 when the line was gone already).
// The stock is lowered at the save.
LineChange removeLine(db::Database& db, qint64 JHJL_NBBH, qint64 line, stock::Line* removed);

// The writes of a receipt's save, inside its window's transaction before the
// commit: the header locked (false when it was deleted meanwhile: nothing
// written), then the stock raised by the lines added and lowered by the
// lines removed since the window opened (`changes`, a line's quantity
// positive when added; a lowering is conditional, stock::ShortStock when the
// stock no longer covers it), then with `stampPeriod` (a new receipt) the
// period in force stamped on the header (period::stamp).
bool writeSave(db::Database& db, qint64 JHJL_NBBH, const stock::Lines& changes, bool stampPeriod);

enum class Deletion {
    Deleted,
    Gone,        // no such receipt
    ShortStock,  // the stock of a drug no longer covers its line: nothing written
};
// Deletes the receipt with its lines in one transaction: the header locked
// first (waiting for a desk that has it open and changed), then every line's
// quantity taken back out of stock, each conditionally, in drug order.
Deletion deleteReceipt(db::Database& db, qint64 JHJL_NBBH);

// The saved lines of the receipt as stock lines.
stock::Lines lines(db::Database& db, qint64 JHJL_NBBH);

// The receipt number saved last, a hint for the next new receipt (the one
// row of K_JHJLB_JHBH); empty without one.
QString lastNumber(db::Database& db);
// Notes `JHBH` as the number saved last, in a short transaction of its own:
// called after the receipt's commit, so that no open receipt holds the row.
void noteNumber(db::Database& db, const QString& JHBH);

}  // namespace his::receipt
