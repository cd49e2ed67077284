/*
 * Moves drug stock in K_KCB and deletes drugs that no line names. Every take and give ends in the
 * three-argument take(), which nets the lines with byDrug and then lowers or raises one stock row
 * per drug inside a transaction. A give is a take of negated lines, so both follow the same order
 * and the same checks. A shortage leaves as a ShortStock exception, which carries what message()
 * needs for the clerk.
 */
#include "stock.h"

#include "held.h"

#include <QMap>

namespace his::stock {

// QMap iterates in ascending key order, which gives the drug number order the callers rely on.
// Lines (7, 2), (3, 5), (7, -2) come out as (3, 5) alone.
Lines byDrug(const Lines& lines)
{
    QMap<qint64, qint64> sums;
    for (const Line& l : lines)
        sums[l.drug] += l.quantity;
    Lines out;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        if (it.value() != 0)
            out.append({it.key(), it.value()});
    return out;
}

Lines negated(const Lines& lines)
{
    Lines out;
    out.reserve(lines.size());
    for (const Line& l : lines)
        out.append({l.drug, -l.quantity});
    return out;
}

qint64 quantityOf(const Lines& lines, qint64 drug)
{
    qint64 sum = 0;
    for (const Line& l : lines)
        if (l.drug == drug)
            sum += l.quantity;
    return sum;
}

ShortStock::ShortStock(qint64 drug, QString name, QString unit, qint64 stock, qint64 wanted)
    : std::runtime_error("short stock"), m_drug(drug), m_name(std::move(name)), m_unit(std::move(unit)),
      m_stock(stock), m_wanted(wanted)
{
}

QString ShortStock::message() const
{
    const QString name = m_name.isEmpty() ? QStringLiteral("编号为%1的药品").arg(m_drug) : m_name;
    // %4 stands twice in the text, so the single arg(m_unit) puts the unit after both the stock
    // and the wanted quantity.
    return QStringLiteral("药品数量不足！\n“%1”的库存数量为%2%4，要减去%3%4。")
        .arg(name)
        .arg(m_stock)
        .arg(m_wanted)
        .arg(m_unit);
}

namespace {

// Raises the stock of `drug` by `quantity`; nothing for a drug without a
// stock row.
void raise(db::Database& db, qint64 drug, qint64 quantity)
{
    db.execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL + ? WHERE YPZL_NBBH = ?"), {quantity, drug});
}

// Whether `stock` covers `quantity` as `count` compares them.
bool covers(const QVariant& stock, qint64 quantity, Count count)
{
    // Must agree with the condition in lower()'s SQL, since it decides whether a refused update is
    // worth repeating.
    if (count == Count::Exact)
        return stock.toDouble() >= double(quantity);
    // With quantity 7 a stock of 6.5 is exactly on the half, and 7 is odd: 6.5 rounds to 6 and
    // does not cover it.
    const double s = stock.toDouble();
    return s > double(quantity) - 0.5 || (s == double(quantity) - 0.5 && quantity % 2 == 0);
}

// Lowers the stock of `drug` by `quantity` (> 0) when it holds that much.
void lower(db::Database& db, qint64 drug, qint64 quantity, Count count)
{
    // The stock rounded halves to even covers q when it is above q - 1/2,
    // or exactly q - 1/2 with q even.
    const QString sql = count == Count::Exact
        ? QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - ? WHERE YPZL_NBBH = ? AND YPSL >= ?")
        : QStringLiteral("UPDATE K_KCB SET YPSL = YPSL - ? WHERE YPZL_NBBH = ? "
                         "AND (YPSL * 2 > ? * 2 - 1 OR (YPSL * 2 = ? * 2 - 1 AND ? % 2 = 0))");
    // The parameters follow the order of the question marks. For WholeUnits with quantity 8 and
    // stock 7.5, 15 > 15 fails, but 15 = 15 with 8 even holds, so the row is lowered to -0.5.
    const db::Params params = count == Count::Exact ? db::Params{quantity, drug, quantity}
                                                    : db::Params{quantity, drug, quantity, quantity, quantity};
    // A refused take reads the stock to tell the clerk; when a desk gave
    // units back in between, the take is tried again.
    for (int attempt = 0;; ++attempt) {
        db.execute(sql, params);
        if (db.rowsAffected() > 0)
            return;
        // No changed row can mean too little stock or no stock row at all; this read tells them
        // apart.
        const QVariant stock = db.scalar(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {drug});
        if (stock.isNull())
            return;  // no stock row: this drug's stock is not kept
        // Attempts 0 to 2 may repeat, so at most four updates run; after the fourth, ShortStock is
        // thrown even if the stock just read would do.
        if (covers(stock, quantity, count) && attempt < 3)
            continue;
        QString name, unit;
        // The quoted names with a dot are single column names of K_YPZLB_CX. If no row is found,
        // the name stays empty and message() falls back to the drug's number.
        db::Query q = db.query(QStringLiteral("SELECT YPMC, \"K_ZSXSLDWB.MC\" FROM K_YPZLB_CX WHERE \"K_YPZLB.NBBH\" = ?"),
                               {drug});
        if (q.next()) {
            name = q.text(QStringLiteral("YPMC"));
            unit = q.text(QStringLiteral("K_ZSXSLDWB.MC"));
        }
        throw ShortStock(drug, name, unit, stock.toLongLong(), quantity);
    }
}

}  // namespace

void take(db::Database& db, const Lines& lines, Count count)
{
    const Lines changes = byDrug(lines);
    if (changes.isEmpty())
        return;
    db::Transaction t(db);
    // byDrug left no zero quantities, so lower() gets only positive ones and the other branch only
    // negative ones, turned positive for raise().
    for (const Line& l : changes) {
        if (l.quantity > 0)
            lower(db, l.drug, l.quantity, count);
        else
            raise(db, l.drug, -l.quantity);
    }
    t.commit();
}

// Giving 5 becomes taking -5, which raises the stock by 5; giving -5 becomes a real take, compared
// as `count` says.
void give(db::Database& db, const Lines& lines, Count count) { take(db, negated(lines), count); }

void take(db::Database& db, const Lines& lines) { take(db, lines, Count::Exact); }

void give(db::Database& db, const Lines& lines) { take(db, negated(lines), Count::Exact); }

bool holdDrug(db::Database& db, qint64 drug) { return held::hold(db, QStringLiteral("K_YPZLB"), drug); }

DrugDeletion deleteDrug(db::Database& db, qint64 drug)
{
    db::Transaction t(db);
    if (!held::lockForDeletion(db, QStringLiteral("K_YPZLB"), drug))
        return DrugDeletion::Gone;
    // Receipts are tested first, so a drug named in both kinds of line is reported as InReceipts.
    if (db.exists(QStringLiteral("SELECT 1 FROM K_JHJL_YPZLB WHERE YPZL_NBBH = ?"), {drug}))
        return DrugDeletion::InReceipts;
    if (db.exists(QStringLiteral("SELECT 1 FROM M_CF_YPZLB WHERE YPZL_NBBH = ?"), {drug}))
        return DrugDeletion::InPrescriptions;
    db.execute(QStringLiteral("DELETE FROM K_YPZLB WHERE NBBH = ?"), {drug});
    db.execute(QStringLiteral("DELETE FROM K_KCB WHERE YPZL_NBBH = ?"), {drug});
    db.execute(QStringLiteral("DELETE FROM K_KCB_CS WHERE YPZL_NBBH = ?"), {drug});
    t.commit();
    return DrugDeletion::Deleted;
}

}  // namespace his::stock
