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

namespace {
// The lines of one prescription, from the covering indexes by CF_NBBH.
const char* const CFDrugSum = "SELECT Sum(YPJE) FROM M_CF_YPZLB WHERE CF_NBBH = %1";
const char* const CFFeeSum = "SELECT Sum(JE) FROM M_CF_JFXMB WHERE CF_NBBH = %1";
}  // namespace

Money GetCFZJE(db::Database& db, qint64 CF_NBBH)
{
    const qint64 drugs = db.scalar(QString::fromLatin1(CFDrugSum).arg(QLatin1Char('?')), {CF_NBBH}).toLongLong();
    const qint64 fees = db.scalar(QString::fromLatin1(CFFeeSum).arg(QLatin1Char('?')), {CF_NBBH}).toLongLong();
    return Money::fromRaw(drugs) + Money::fromRaw(fees);
}

QString cfzjeColumns(const QString& column)
{
    return QStringLiteral("(%1) AS his_CFYPJE, (%2) AS his_CFJE")
        .arg(QString::fromLatin1(CFDrugSum).arg(column), QString::fromLatin1(CFFeeSum).arg(column));
}

Money cfzje(const db::Query& row)
{
    return row.money(QStringLiteral("his_CFYPJE")) + row.money(QStringLiteral("his_CFJE"));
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
    return QString::number(NF) + u'年' + QString::number(YF) + u'月' + QString::number(RF) + u'日';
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
