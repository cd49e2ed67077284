#include "buymodule.h"

#include "vb.h"

namespace his::buybook {

namespace {

// A quantity taken back out of stock, whole quantities as whole numbers.
QVariant negated(double quantity)
{
    if (quantity == double(qint64(quantity)))
        return QVariant(-qint64(quantity));
    return QVariant(-quantity);
}

}  // namespace

BuyState& state()
{
    static BuyState s;
    return s;
}

QString GetLastJHBH(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("SELECT JHBH FROM K_JHJLB_JHBH"));
    return q.next() ? q.text(QStringLiteral("JHBH")) : QString();
}

void SetLastJHBH(db::Database& db, const QString& JHBH)
{
    db::Transaction t(db);
    // The table holds exactly one row.
    db.execute(QStringLiteral("UPDATE K_JHJLB_JHBH SET JHBH = ?"), {JHBH});
    if (db.rowsAffected() == 0)
        db.execute(QStringLiteral("INSERT INTO K_JHJLB_JHBH (JHBH) VALUES (?)"), {JHBH});
    t.commit();
}

qint64 GetYPKCSL(db::Database& db, qint64 YPZL_NBBH)
{
    db::Query q = db.query(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {YPZL_NBBH});
    if (!q.next())
        return -1;
    return vb::roundHalfEven(q.real(QStringLiteral("YPSL")));
}

void changeStock(db::Database& db, qint64 YPZL_NBBH, const QVariant& delta)
{
    db.execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL + ? WHERE YPZL_NBBH = ?"), {delta, YPZL_NBBH});
}

bool DelJHYP_KC(db::Database& db, qint64 NBBH)
{
    qint64 drug = 0;
    QVariant quantity;
    {
        db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, JHSL FROM K_JHJL_YPZLB WHERE NBBH = ?"), {NBBH});
        if (!q.next())
            return false;
        drug = q.integer(QStringLiteral("YPZL_NBBH"));
        quantity = q.value(QStringLiteral("JHSL"));
    }
    if (quantity.toDouble() > double(GetYPKCSL(db, drug)))
        return false;
    changeStock(db, drug, negated(quantity.toDouble()));
    return true;
}

bool DelJHD_KC(db::Database& db, qint64 JHJL_NBBH)
{
    struct Line {
        qint64 drug;
        double quantity;
    };
    QList<Line> lines;
    {
        db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, JHSL FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ? ORDER BY NBBH"),
                               {JHJL_NBBH});
        while (q.next())
            lines.append({q.integer(QStringLiteral("YPZL_NBBH")), q.real(QStringLiteral("JHSL"))});
    }
    for (const Line& l : lines)
        if (l.quantity > double(GetYPKCSL(db, l.drug)))
            return false;
    db::Transaction t(db);
    for (const Line& l : lines)
        changeStock(db, l.drug, negated(l.quantity));
    t.commit();
    return true;
}

bool ExistJHBH(db::Database& db, const QString& JHBH)
{
    return db.exists(QStringLiteral("SELECT 1 FROM K_JHJLB WHERE JHBH = ?"), {JHBH});
}

bool ExistJHD_YP(db::Database& db, qint64 JHJL_NBBH, qint64 YPZL_NBBH)
{
    return db.exists(QStringLiteral("SELECT 1 FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ? AND YPZL_NBBH = ?"),
                     {JHJL_NBBH, YPZL_NBBH});
}

Money GetJHD_JE(db::Database& db, qint64 JHJL_NBBH)
{
    const QVariant sum =
        db.scalar(QStringLiteral("SELECT sum(JHJE) FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ?"), {JHJL_NBBH});
    return sum.isNull() ? Money() : Money::fromRaw(sum.toLongLong());
}

}  // namespace his::buybook
