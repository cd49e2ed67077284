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

bool setupEnded(db::Database& db, db::Database::Lock lock)
{
    db::Query q = db.queryLocked(QStringLiteral("SELECT SFJSCSH FROM sys_volume"), {}, lock);
    if (!q.next())
        return true;
    const QVariant v = q.value(0);
    return v.isNull() || v.toLongLong() != 0;
}

QString setupEndedText() { return QStringLiteral("该数据库已经结束初始化，不能再进行此操作！"); }

SetupStep openPeriod(db::Database& db, int year, int month)
{
    db::Transaction t(db);
    // Held for update: an end of setup at another desk waits for this one,
    // or has ended, and then nothing is rewritten under the working desks.
    if (setupEnded(db, db::Database::Lock::Update))
        return SetupStep::Ended;
    db.execute(QStringLiteral("UPDATE sys_CSKJQ SET CSNF = ?, CSYF = ?"), {year, month});
    db.execute(QStringLiteral("UPDATE sys_NYB SET NF = ?, YF = ?, RF = 1"), {year, month});
    t.commit();
    return SetupStep::Done;
}

SetupStep endSetup(db::Database& db)
{
    db::Transaction t(db);
    // The flag's row first: an opening period under way at another desk
    // ends before the test of the opening period below reads what it wrote.
    setupEnded(db, db::Database::Lock::Update);
    db.execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1 "
                              "WHERE EXISTS (SELECT 1 FROM sys_CSKJQ WHERE CSNF <> 0)"));
    if (db.rowsAffected() == 0)
        return SetupStep::NoOpening;
    t.commit();
    return SetupStep::Done;
}

QString GetYHM(db::Database& db, qint64 yh)
{
    return db.scalar(QStringLiteral("SELECT YHM FROM sys_YHB WHERE NBBH = ?"), {yh}).toString();
}

namespace {

const QString kPeriodRead = QStringLiteral("SELECT NF, YF, RF FROM sys_NYB");

Period periodOf(db::Query& q)
{
    if (!q.next())
        throw db::DbError(QStringLiteral("period"), QStringLiteral("数据表 sys_NYB 没有记录"), kPeriodRead);
    return {int(q.integer(QStringLiteral("NF"))), int(q.integer(QStringLiteral("YF"))),
            int(q.integer(QStringLiteral("RF")))};
}

Period readPeriod(db::Database& db, db::Database::Lock lock)
{
    db::Query q = db.queryLocked(kPeriodRead, {}, lock);
    return periodOf(q);
}

}  // namespace

Period read(db::Database& db)
{
    db::Query q = db.query(kPeriodRead);
    return periodOf(q);
}

Period current(db::Database& db)
{
    db::Transaction t(db);
    const Period p = readPeriod(db, db::Database::Lock::Share);
    t.commit();
    return p;
}

Period held(db::Database& db) { return readPeriod(db, db::Database::Lock::Update); }

bool stamp(db::Database& db, const QString& table, qint64 NBBH)
{
    // The table is one of the stamped tables, never outside input.
    if (table != QLatin1String("M_CF") && table != QLatin1String("K_JHJLB"))
        throw db::DbError(QStringLiteral("period"), QStringLiteral("没有会计期的数据表 ") + table);
    db::Transaction t(db);
    const Period p = readPeriod(db, db::Database::Lock::Share);
    db.execute(QStringLiteral("UPDATE %1 SET NF = ?, YF = ?, RF = ? WHERE NBBH = ?").arg(table),
               {p.nf, p.yf, p.rf, NBBH});
    if (db.rowsAffected() == 0)
        return false;
    t.commit();
    return true;
}

Period after(Close kind, const Period& p)
{
    Period n = p;
    switch (kind) {
    case Close::Month:
        if (p.yf == 12) {
            n.nf = p.nf + 1;
            n.yf = 1;
        } else {
            n.yf = p.yf + 1;
        }
        // Closed before the month end: the new month goes on from the day after.
        n.rf = (p.rf >= 1 && p.rf <= 30) ? -(p.rf + 1) : 1;
        break;
    case Close::ReverseMonth:
        if (p.yf == 1) {
            n.nf = p.nf - 1;
            n.yf = 12;
        } else {
            n.yf = p.yf - 1;
        }
        n.rf = 31;
        break;
    case Close::Day:
        if (p.rf == 31 || p.rf == 0)
            break;
        if (p.rf == -31)
            n.rf = 1;
        else if (p.rf < 0)
            n.rf = p.rf - 1;
        else
            n.rf = p.rf + 1;
        break;
    case Close::ReverseDay:
        if (p.rf == 0)
            break;
        if (p.rf == 1)
            n.rf = -31;
        else if (p.rf == -1)
            n.rf = 31;
        else if (p.rf < 0)
            n.rf = p.rf + 1;
        else
            n.rf = p.rf - 1;
        break;
    }
    return n;
}

Closed close(db::Database& db, Close kind, Period* before, Period* moved, const std::optional<Period>& shown)
{
    db::Transaction t(db);
    const Period now = readPeriod(db, db::Database::Lock::Update);
    if (before)
        *before = now;
    if (moved)
        *moved = now;
    // Judged on the locked row: a close that came first at another desk has
    // ended, and none can follow until this transaction ends.
    if (shown && !(*shown == now))
        return Closed::Moved;
    if (kind == Close::ReverseMonth && now.nf == GetCSNF(db) && now.yf == GetCSYF(db))
        return Closed::AtOpening;
    if (kind == Close::Day && now.rf == 31)
        return Closed::AtMonthEnd;
    const Period next = after(kind, now);
    if (!(next == now)) {
        // Only from the period read: the row is locked, so this is the
        // period every other close and save now waits to see.
        db.execute(QStringLiteral("UPDATE sys_NYB SET NF = ?, YF = ?, RF = ? WHERE NF = ? AND YF = ? AND RF = ?"),
                   {next.nf, next.yf, next.rf, now.nf, now.yf, now.rf});
        if (db.rowsAffected() != 1)
            throw db::DbError(QStringLiteral("close"), QStringLiteral("会计期记录不存在"));
    }
    t.commit();
    if (moved)
        *moved = next;
    return Closed::Done;
}

}  // namespace his::period
