#include "inpatient.h"

namespace his::inpatient {

namespace {

Money sumOf(db::Database& db, const QString& sql, qint64 key)
{
    auto q = db.query(sql, {key});
    if (!q.next() || q.value(0).isNull())
        return Money();
    return q.money(q.columnName(0));
}

}  // namespace

Money GetSumOfYJJE(db::Database& db, qint64 BY_NBBH)
{
    return sumOf(db, QStringLiteral("select SUM(BCYJJE) as sumOfBCYJJE from M_BY_YJB where BY_NBBH = ?"),
                 BY_NBBH);
}

Money GetSumOfFY(db::Database& db, qint64 BY_NBBH)
{
    const Money drugs = sumOf(
        db, QStringLiteral("select Sum(YPJE) as SumOfYPJE from M_CF_YPZLB_CX where BY_NBBH = ?"), BY_NBBH);
    const Money fees = sumOf(
        db, QStringLiteral("select Sum(JE) as SumOfJE from M_CF_JFXMB_CX where BY_NBBH = ?"), BY_NBBH);
    return drugs + fees;
}

QString GetYHM(db::Database& db, qint64 NBBH)
{
    auto q = db.query(QStringLiteral("select YHM from sys_YHB where NBBH = ?"), {NBBH});
    if (!q.next())
        return QString();
    return q.text(QStringLiteral("YHM"));
}

}  // namespace his::inpatient
