/*
 * Writes purchase receipts, their lines and the matching stock changes so that several desks can
 * work at once. Each writing function opens a db::Transaction, locks or holds the rows it depends
 * on, checks its rules, writes, and commits last; a refusal returns before the commit. The line
 * functions leave stock alone: removeLine hands back what it removed, and writeSave later applies
 * the collected changes. deleteReceipt does both at once, feeding the saved lines to stock::take.
 * Numbers are checked by query first and by the table's unique index at the write.
 */
#include "receipt.h"

#include "held.h"
#include "period.h"

#include <cmath>

namespace his::receipt {

namespace {

// The receipt's own row is left out through `other`, so saving a receipt under the number it
// already has is no conflict.
bool numberTaken(db::Database& db, const QString& JHBH, qint64 other)
{
    return db.exists(QStringLiteral("SELECT 1 FROM K_JHJLB WHERE JHBH = ? AND NBBH <> ?"), {JHBH, other});
}

// Locks the header of `JHJL_NBBH`; false when it is gone.
bool holdHeader(db::Database& db, qint64 JHJL_NBBH)
{
    // The locking read makes the existence check last: once the row is found, another desk cannot
    // delete it before the lock is released.
    db::Query q = db.queryLocked(QStringLiteral("SELECT NBBH FROM K_JHJLB WHERE NBBH = ?"), {JHJL_NBBH},
                                 db::Database::Lock::Update);
    return q.next();
}

// Quantities are read as doubles and rounded to the nearest whole unit, halves away from zero:
// 11.9999 gives 12, 2.5 gives 3. A null gives 0.
qint64 wholeUnits(const QVariant& v) { return qint64(std::llround(v.toDouble())); }

}  // namespace

Added addHeader(db::Database& db, const Header& h)
{
    db::Transaction step(db);
    // This check answers the usual case without a failed insert. It cannot see a number another
    // desk has not committed yet, so the catch below is needed as well.
    if (numberTaken(db, h.JHBH, h.NBBH))
        return Added::NumberTaken;
    const period::Period now = period::read(db);
    try {
        if (!db.insertHeld(QStringLiteral("K_JHJLB"),
                           {
                               {QStringLiteral("NBBH"), h.NBBH},
                               {QStringLiteral("JHBH"), h.JHBH},
                               {QStringLiteral("JHRQ"), h.JHRQ},
                               {QStringLiteral("GHS_NBBH"), h.GHS_NBBH},
                               {QStringLiteral("NF"), now.nf},
                               {QStringLiteral("YF"), now.yf},
                               {QStringLiteral("RF"), now.rf},
                               {QStringLiteral("YH_NBBH"), h.user},
                           },
                           QStringLiteral("K_GHSB"), h.GHS_NBBH))
            return Added::SupplierGone;
    } catch (const db::DbError& e) {
        // The unique index refuses a number another desk saved meanwhile.
        if (e.busy() || e.transactionEnded() || !numberTaken(db, h.JHBH, h.NBBH))
            throw;
        // Reached only when the insert failed and a second look finds the number on another row. A
        // busy database, an ended transaction or any other error is rethrown, so it is not
        // reported to the clerk as a taken number.
        return Added::NumberTaken;
    }
    step.commit();
    return Added::Done;
}

QString supplierGoneText() { return QStringLiteral("该供货商已被另一个工作台删除！"); }

SupplierDeletion deleteSupplier(db::Database& db, qint64 GHS_NBBH)
{
    db::Transaction t(db);
    // The row lock must come before the search for receipts. The other way round, a desk could
    // write a header naming the supplier between the search and the deletion.
    if (!held::lockForDeletion(db, QStringLiteral("K_GHSB"), GHS_NBBH))
        return SupplierDeletion::Gone;
    if (db.exists(QStringLiteral("SELECT 1 FROM K_JHJLB WHERE GHS_NBBH = ?"), {GHS_NBBH}))
        return SupplierDeletion::InReceipts;
    db.execute(QStringLiteral("DELETE FROM K_GHSB WHERE NBBH = ?"), {GHS_NBBH});
    t.commit();
    return SupplierDeletion::Deleted;
}

Renumbered changeHeader(db::Database& db, qint64 NBBH, const QString& JHBH, const QString& JHRQ, qint64 GHS_NBBH)
{
    db::Transaction step(db);
    // A row has to exist before its number can be judged: with the header gone, the update would
    // match nothing and still look like a success.
    if (!holdHeader(db, NBBH))
        return Renumbered::Gone;
    if (numberTaken(db, JHBH, NBBH))
        return Renumbered::NumberTaken;
    if (!held::hold(db, QStringLiteral("K_GHSB"), GHS_NBBH))
        return Renumbered::SupplierGone;
    try {
        db.execute(QStringLiteral("UPDATE K_JHJLB SET JHBH = ?, JHRQ = ?, GHS_NBBH = ? WHERE NBBH = ?"),
                   {JHBH, JHRQ, GHS_NBBH, NBBH});
    } catch (const db::DbError& e) {
        // As in addHeader, an error counts as a taken number only when the number is really found
        // on another receipt.
        if (e.busy() || e.transactionEnded() || !numberTaken(db, JHBH, NBBH))
            throw;
        return Renumbered::NumberTaken;
    }
    step.commit();
    return Renumbered::Done;
}

LineChange addLine(db::Database& db, qint64 JHJL_NBBH, const Line& l)
{
    db::Transaction step(db);
    if (!holdHeader(db, JHJL_NBBH))
        return LineChange::ReceiptGone;
    if (!stock::holdDrug(db, l.drug))
        return LineChange::DrugGone;
    // One line per drug and receipt: a second line for drug 7 is refused, even with another batch
    // or price.
    if (db.exists(QStringLiteral("SELECT 1 FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ? AND YPZL_NBBH = ?"),
                  {JHJL_NBBH, l.drug}))
        return LineChange::Duplicate;
    {
        // Two sums are read in one row: this receipt over all its drugs, and this drug over all
        // receipts. Neither contains the new line yet.
        db::Query q = db.query(QStringLiteral("SELECT (SELECT Sum(JHJE) FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ?) AS receipt, "
                                              "(SELECT Sum(JHJE) FROM K_JHJL_YPZLB WHERE YPZL_NBBH = ?) AS drug"),
                               {JHJL_NBBH, l.drug});
        q.next();
        const auto receipt = Money::fromSum(q.value(QStringLiteral("receipt")));
        const auto drug = Money::fromSum(q.value(QStringLiteral("drug")));
        // The sums are tested before plus is called on them. With the limit at
        // 922337203685477.5807, a total of 922337203685477.0000 still takes a line of 0.5000 but
        // not one of 1.0000.
        if (!receipt || !drug || !receipt->plus(l.amount) || !drug->plus(l.amount))
            return LineChange::BeyondRange;
    }
    db.execute(QStringLiteral("INSERT INTO K_JHJL_YPZLB (JHJL_NBBH, YPZL_NBBH, JHSL, JHJE, SCRQ, YXQZ, SCPH, SM) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {JHJL_NBBH, l.drug, l.quantity, QVariant::fromValue(l.amount), l.SCRQ, l.YXQZ, l.SCPH, l.SM});
    step.commit();
    return LineChange::Done;
}

LineChange removeLine(db::Database& db, qint64 JHJL_NBBH, qint64 line, stock::Line* removed)
{
    *removed = {};
    db::Transaction step(db);
    if (!holdHeader(db, JHJL_NBBH))
        return LineChange::ReceiptGone;
    stock::Line found;
    {
        // The drug and quantity must be read before the deletion, which destroys them. Matching
        // the receipt as well keeps a line number of another receipt from being touched.
        db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, JHSL FROM K_JHJL_YPZLB WHERE NBBH = ? AND JHJL_NBBH = ?"),
                               {line, JHJL_NBBH});
        if (q.next())
            found = {q.integer(QStringLiteral("YPZL_NBBH")), wholeUnits(q.value(QStringLiteral("JHSL")))};
    }
    db.execute(QStringLiteral("DELETE FROM K_JHJL_YPZLB WHERE NBBH = ? AND JHJL_NBBH = ?"), {line, JHJL_NBBH});
    // Only a row really deleted is reported. Otherwise the caller would lower the stock for a line
    // that was already gone; it gets the empty line set at the start instead.
    if (db.rowsAffected() > 0)
        *removed = found;
    step.commit();
    return LineChange::Done;
}

QString beyondRangeMessage()
{
    return QStringLiteral("金额超出范围！进货单的金额合计和一种药品的进货金额合计最大为922337203685477.5807元。");
}

bool writeSave(db::Database& db, qint64 JHJL_NBBH, const stock::Lines& changes, bool stampPeriod)
{
    db::Transaction step(db);
    if (!holdHeader(db, JHJL_NBBH))
        return false;
    stock::give(db, changes, stock::Count::WholeUnits);
    // A failed stamp returns without committing although the stock was already written, so the
    // stock and the period stand or fall together. ShortStock from the call above is not caught
    // here and reaches the caller.
    if (stampPeriod && !period::stamp(db, QStringLiteral("K_JHJLB"), JHJL_NBBH))
        return false;
    step.commit();
    return true;
}

stock::Lines lines(db::Database& db, qint64 JHJL_NBBH)
{
    stock::Lines out;
    db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, JHSL FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ? ORDER BY NBBH"),
                           {JHJL_NBBH});
    while (q.next())
        out.append({q.integer(QStringLiteral("YPZL_NBBH")), wholeUnits(q.value(QStringLiteral("JHSL")))});
    return out;
}

Deletion deleteReceipt(db::Database& db, qint64 JHJL_NBBH)
{
    db::Transaction t(db);
    if (!holdHeader(db, JHJL_NBBH))
        return Deletion::Gone;
    try {
        // The stock goes first because the quantities come from the lines deleted below.
        // ShortStock may come after some drugs were lowered, so the return must skip the commit.
        stock::take(db, lines(db, JHJL_NBBH), stock::Count::WholeUnits);
    } catch (const stock::ShortStock&) {
        return Deletion::ShortStock;
    }
    db.execute(QStringLiteral("DELETE FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ?"), {JHJL_NBBH});
    db.execute(QStringLiteral("DELETE FROM K_JHJLB WHERE NBBH = ?"), {JHJL_NBBH});
    t.commit();
    return Deletion::Deleted;
}

QString lastNumber(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("SELECT JHBH FROM K_JHJLB_JHBH"));
    // The number is only a hint; whether it is free is decided in addHeader and changeHeader.
    return q.next() ? q.text(QStringLiteral("JHBH")) : QString();
}

void noteNumber(db::Database& db, const QString& JHBH)
{
    db::Transaction t(db);
    // The table holds exactly one row.
    db.execute(QStringLiteral("UPDATE K_JHJLB_JHBH SET JHBH = ?"), {JHBH});
    // An update that touches no row means the table is still empty, so the first number noted
    // creates the row.
    if (db.rowsAffected() == 0)
        db.execute(QStringLiteral("INSERT INTO K_JHJLB_JHBH (JHBH) VALUES (?)"), {JHBH});
    t.commit();
}

}  // namespace his::receipt
