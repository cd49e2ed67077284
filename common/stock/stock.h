#pragma once

#include "db.h"

#include <QList>
#include <QString>

#include <stdexcept>

// The drugs' stock (K_KCB, one row per drug) and the rules that keep it
// right with several desks at once. Every window that moves stock or deletes
// a drug calls these; none writes K_KCB itself.
//
// A window that puts lines together while its clerk thinks (a prescription,
// a receipt) keeps what its lines do to the stock in memory and writes it
// with take() or give() at its save, in the same transaction as the lines:
// a stock row is written only for the moment of a save, so no desk waits for
// another desk's clerk on a drug. Each change takes its drugs' rows in drug
// number order, so two saves never wait for each other in a circle; each
// take is one conditional statement judged by the rows it changed, so two
// desks never sell the same units.
namespace his::stock {

// Units of one drug: a prescription line's quantity, a receipt line's.
struct Line {
    qint64 drug = 0;      // K_YPZLB.NBBH
    qint64 quantity = 0;  // in the drug's smallest sales units
};
using Lines = QList<Line>;

// One quantity per drug, in drug number order, the lines of a drug added up;
// a drug whose quantities add up to 0 is left out.
Lines byDrug(const Lines& lines);
// The lines with every quantity negated.
Lines negated(const Lines& lines);
// The quantity `lines` hold of `drug`, all its lines added up.
qint64 quantityOf(const Lines& lines, qint64 drug);

// A take refused: the drug's stock is less than the quantity asked.
class ShortStock : public std::runtime_error {
public:
    ShortStock(qint64 drug, QString name, QString unit, qint64 stock, qint64 wanted);
    qint64 drug() const { return m_drug; }
    const QString& name() const { return m_name; }  // YPMC
    const QString& unit() const { return m_unit; }  // the smallest sales unit's name
    qint64 stock() const { return m_stock; }        // what the stock held
    qint64 wanted() const { return m_wanted; }      // what was to be taken
    // "药品数量不足！" and a line naming the drug, its stock and what was asked.
    QString message() const;

private:
    qint64 m_drug;
    QString m_name;
    QString m_unit;
    qint64 m_stock;
    qint64 m_wanted;
};

// Takes each drug's quantity from its stock, the drugs in number order, each
// with the one statement
//   UPDATE K_KCB SET YPSL = YPSL - q WHERE YPZL_NBBH = d AND YPSL >= q
// judged by the rows it changed. A drug with too little stock throws
// ShortStock naming it, and none of these takes is left: they run in a
// Transaction of their own (a savepoint inside the caller's). A negative
// quantity is given back. A drug without a stock row keeps no stock: its
// lines change nothing.
void take(db::Database& db, const Lines& lines);
// Gives each drug's quantity back to its stock, the drugs in number order
// (YPSL = YPSL + q); a negative quantity is taken as take() takes it.
void give(db::Database& db, const Lines& lines);

// How a take compares the stock with the quantity.
enum class Count {
    Exact,       // YPSL >= q
    WholeUnits,  // the stock rounded to a whole number, halves to even, >= q:
                 // how a receipt's lines are taken back (a stock of 7.5 covers 8)
};
// take() and give() with the stock compared as `count` says.
void take(db::Database& db, const Lines& lines, Count count);
void give(db::Database& db, const Lines& lines, Count count);

// Holds drug `drug` against its deletion until the transaction ends: a
// window calls it inside its transaction before it writes a line of the
// drug, so that a deletion waits for that line's save (then refuses) or its
// abandonment. On a server a key-share lock of its K_YPZLB row, which leaves
// the drug's other changes free; on a data file the write transaction holds
// the file already. False when the drug is gone.
bool holdDrug(db::Database& db, qint64 drug);

enum class DrugDeletion {
    Deleted,
    InReceipts,       // a purchase receipt line names it
    InPrescriptions,  // a prescription drug line names it
    Gone,             // no such drug
};
// Deletes drug `drug` with its stock rows (K_YPZLB, K_KCB, K_KCB_CS) in one
// transaction: its row is locked first, which waits for every desk that
// holds an unsaved line of it (holdDrug), then the deletion is refused while
// a receipt line or a prescription line names it.
DrugDeletion deleteDrug(db::Database& db, qint64 drug);

}  // namespace his::stock
