/*
 * Writes a drug's row together with the category and unit it names, and deletes entries of either
 * list. Each write runs in its own db::Transaction and returns a refusal before commit(), so a
 * refused call keeps nothing. A List pairs a table with the K_YPZLB column that points to it,
 * which lets one deleteEntry serve both lists.
 */
#include "catalogue.h"

#include "held.h"
#include "statements.h"

namespace his::catalogue {

List categories() { return {QStringLiteral("K_YPLBB"), QStringLiteral("YPLB_NBBH")}; }

List units() { return {QStringLiteral("K_ZSXSLDWB"), QStringLiteral("ZSXSLDW_NBBH")}; }

namespace {
// Takes `fields` by value, so the caller's list stays as it was. It must not already hold these
// two columns, or they would be named twice.
db::Fields named(db::Fields fields, qint64 category, qint64 unit)
{
    fields.append({QStringLiteral("YPLB_NBBH"), category});
    fields.append({QStringLiteral("ZSXSLDW_NBBH"), unit});
    return fields;
}
}  // namespace

DrugWrite addDrug(db::Database& db, const db::Fields& fields, qint64 category, qint64 unit, qint64* drug)
{
    db::Transaction step(db);
    if (!held::hold(db, units().table, unit))
        return DrugWrite::UnitGone;
    const std::optional<qint64> added =
        db.insertHeld(QStringLiteral("K_YPZLB"), named(fields, category, unit), categories().table, category);
    if (!added)
        return DrugWrite::CategoryGone;
    // `*drug` is set after the commit, so a refused add leaves the caller's variable untouched.
    step.commit();
    *drug = *added;
    return DrugWrite::Done;
}

DrugWrite changeDrug(db::Database& db, qint64 drug, const db::Fields& fields, qint64 category, qint64 unit)
{
    db::Transaction step(db);
    if (!held::hold(db, categories().table, category))
        return DrugWrite::CategoryGone;
    if (!held::hold(db, units().table, unit))
        return DrugWrite::UnitGone;
    // Tried last: when the category and the drug are both gone, the result is CategoryGone.
    if (!db::updateRow(db, QStringLiteral("K_YPZLB"), named(fields, category, unit), drug))
        return DrugWrite::DrugGone;
    step.commit();
    return DrugWrite::Done;
}

QString refusal(DrugWrite w)
{
    switch (w) {
    case DrugWrite::CategoryGone: return QStringLiteral("该类别已被另一个工作台删除！");
    case DrugWrite::UnitGone: return QStringLiteral("该单位已被另一个工作台删除！");
    case DrugWrite::Done:
    case DrugWrite::DrugGone: break;
    }
    return {};
}

EntryDeletion deleteEntry(db::Database& db, const List& list, qint64 entry)
{
    const QString table = db::Database::quoteIdentifier(list.table);
    db::Transaction t(db);
    {
        // The inner block ends this query before the next statements run; the row's lock stays
        // with the transaction.
        db::Query q = db.queryLocked(QStringLiteral("SELECT GD FROM %1 WHERE NBBH = ?").arg(table), {entry},
                                     db::Database::Lock::Update);
        if (!q.next())
            return EntryDeletion::Gone;
        if (q.integer(QStringLiteral("GD")) != 0)
            return EntryDeletion::BuiltIn;
    }
    if (db.exists(QStringLiteral("SELECT 1 FROM K_YPZLB WHERE %1 = ?").arg(db::Database::quoteIdentifier(list.drugField)),
                  {entry}))
        return EntryDeletion::InUse;
    db.execute(QStringLiteral("DELETE FROM %1 WHERE NBBH = ?").arg(table), {entry});
    t.commit();
    return EntryDeletion::Deleted;
}

}  // namespace his::catalogue
