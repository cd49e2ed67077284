#include "cfmodule.h"

namespace his::prescription {

void changeStock(db::Database& db, qint64 YPZL_NBBH, qint64 delta)
{
    db.execute(QStringLiteral("UPDATE K_KCB SET YPSL = YPSL + ? WHERE YPZL_NBBH = ?"), {delta, YPZL_NBBH});
    if (db.rowsAffected() != 1)
        throw db::DbError(QStringLiteral("changeStock"), QStringLiteral("严重错误！"),
                          QStringLiteral("UPDATE K_KCB"), 0);
}

void RestoreKC_CF(db::Database& db, qint64 CF_NBBH)
{
    QList<QPair<qint64, qint64>> lines;
    {
        db::Query q = db.query(QStringLiteral("SELECT YPZL_NBBH, YPSL FROM M_CF_YPZLB WHERE CF_NBBH = ? ORDER BY NBBH"),
                               {CF_NBBH});
        while (q.next())
            lines.append({q.integer(QStringLiteral("YPZL_NBBH")), q.integer(QStringLiteral("YPSL"))});
    }
    for (const auto& [drug, quantity] : lines)
        changeStock(db, drug, quantity);
}

QString GetKSMC(db::Database& db, qint64 NBBH)
{
    if (NBBH == 0)
        return {};
    return db.scalar(QStringLiteral("SELECT KSMC FROM M_KSXXB WHERE NBBH = ?"), {NBBH}).toString();
}

QString GetYSXM(db::Database& db, qint64 NBBH)
{
    if (NBBH == 0)
        return {};
    return db.scalar(QStringLiteral("SELECT YSXM FROM M_YSXXB WHERE NBBH = ?"), {NBBH}).toString();
}

Money GetCFZJE(db::Database& db, qint64 CF_NBBH)
{
    const qint64 drugs =
        db.scalar(QStringLiteral("SELECT Sum(YPJE) AS SumOfYPJE FROM M_CF_YPZLB_CX WHERE CF_NBBH = ?"), {CF_NBBH})
            .toLongLong();
    const qint64 fees =
        db.scalar(QStringLiteral("SELECT Sum(JE) AS SumOfJE FROM M_CF_JFXMB_CX WHERE CF_NBBH = ?"), {CF_NBBH})
            .toLongLong();
    return Money::fromRaw(drugs) + Money::fromRaw(fees);
}

int GetSKFS(db::Database& db, qint64 CF_NBBH)
{
    return db.scalar(QStringLiteral("SELECT SKFS FROM M_CF WHERE NBBH = ?"), {CF_NBBH}).toInt();
}

void resetPayment(db::Database& db, qint64 CF_NBBH)
{
    db.execute(QStringLiteral("UPDATE M_CF SET SKFS = 0, SFJE = 0 WHERE NBBH = ?"), {CF_NBBH});
}

QString periodText(qint64 NF, qint64 YF, qint64 RF)
{
    return QStringLiteral("%1年%2月%3日").arg(NF).arg(YF).arg(RF);
}

QString paymentWord(qint64 SKFS)
{
    switch (SKFS) {
    case 0: return QStringLiteral("未收");
    case 1: return QStringLiteral("现金");
    case 2: return QStringLiteral("欠账");
    default: return {};
    }
}

}  // namespace his::prescription
