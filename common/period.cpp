#include "period.h"

namespace his::period {

namespace {
int firstValue(db::Database& db, const char* sql)
{
    return int(db.scalar(QString::fromLatin1(sql)).toLongLong());
}

// The current period's row is never missing from a data file: without it
// everything would be stamped with period 0, so the operation stops here.
int currentPeriodValue(db::Database& db, const char* sql)
{
    db::Query q = db.query(QString::fromLatin1(sql));
    if (!q.next())
        throw db::DbError(QStringLiteral("period"), QStringLiteral("数据表 sys_NYB 没有记录"), QString::fromLatin1(sql));
    return int(q.value(0).toLongLong());
}
}  // namespace

int GetNF(db::Database& db) { return currentPeriodValue(db, "SELECT NF FROM sys_NYB LIMIT 1"); }
int GetYF(db::Database& db) { return currentPeriodValue(db, "SELECT YF FROM sys_NYB LIMIT 1"); }
int GetRF(db::Database& db) { return currentPeriodValue(db, "SELECT RF FROM sys_NYB LIMIT 1"); }
int GetCSNF(db::Database& db) { return firstValue(db, "SELECT CSNF FROM sys_CSKJQ LIMIT 1"); }
int GetCSYF(db::Database& db) { return firstValue(db, "SELECT CSYF FROM sys_CSKJQ LIMIT 1"); }

bool GetSFJSCSH(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("SELECT SFJSCSH FROM sys_volume LIMIT 1"));
    if (!q.next())
        return true;
    const QVariant v = q.value(0);
    return v.isNull() || v.toLongLong() != 0;
}

QString GetYHM(db::Database& db, qint64 yh)
{
    return db.scalar(QStringLiteral("SELECT YHM FROM sys_YHB WHERE NBBH = ?"), {yh}).toString();
}

}  // namespace his::period
