#pragma once

#include "db.h"

// The drug catalogue's rows that other rows name: a drug names its category
// (K_YPLBB) and its smallest sales unit (K_ZSXSLDWB), and an entry of either
// list is deleted only while no drug names it. The writes of a drug hold the
// entries it names and the deletion of an entry locks it before it looks for
// drugs, so that the rule holds with several desks at once.
namespace his::catalogue {

enum class DrugWrite {
    Done,
    CategoryGone,  // its category is gone (deleted at another desk): nothing written
    UnitGone,      // its unit is gone: nothing written
    DrugGone,      // the drug itself is gone (a change only): nothing written
};
// Adds a drug's row of K_YPZLB with `fields` and the category and unit it
// names, inside the caller's transaction (its stock rows are the caller's):
// the unit held against its deletion first, then the row written in the
// same statement as its category is found and held (Database::insertHeld),
// both held until the transaction ends. `*drug` receives the new number.
DrugWrite addDrug(db::Database& db, const db::Fields& fields, qint64 category, qint64 unit, qint64* drug);
// Writes `fields`, the category and the unit over drug `drug`: the category
// and the unit held first, then the row written.
DrugWrite changeDrug(db::Database& db, qint64 drug, const db::Fields& fields, qint64 category, qint64 unit);

// The clerk's message for a refused write, empty for Done and DrugGone
// (which the change window reports as any vanished row).
QString refusal(DrugWrite w);

// The two lists: K_YPLBB, whose entries a drug names in YPLB_NBBH, and
// K_ZSXSLDWB, named in ZSXSLDW_NBBH.
struct List {
    QString table;
    QString drugField;
};
List categories();
List units();

enum class EntryDeletion {
    Deleted,
    BuiltIn,  // a built-in entry (GD): nothing written
    InUse,    // a drug names it
    Gone,     // no such entry
};
// Deletes entry `entry` of `list` in one transaction: its row locked first,
// which waits for every desk that is writing a drug naming it (addDrug,
// changeDrug), then refused while it is built in or a drug names it.
EntryDeletion deleteEntry(db::Database& db, const List& list, qint64 entry);

}  // namespace his::catalogue
