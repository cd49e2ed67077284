/*
 * Reads an inpatient's money totals and changes his row at registration, settlement and discharge,
 * or adds his deposits. The SQL of the sums and of the user's name is kept once with a %1 in it:
 * filled with a question mark it is a query of its own, filled with a column name it becomes a
 * subselect of a list's read, so both ways give the same figures. Writes are guarded by the SFCY
 * or SFJZ flag, tested in the UPDATE itself or under a row lock. Where a transaction is opened
 * here, returning before its commit leaves nothing written.
 */
#include "inpatient.h"

#include "held.h"
#include "users.h"

namespace his::inpatient {

namespace {

Money sumOf(db::Database& db, const QString& sql, qint64 key)
{
    auto q = db.query(sql, {key});
    // Sum over no rows still returns one row, holding NULL, so it is the null test that turns "no
    // lines" into 0.
    if (!q.next() || q.value(0).isNull())
        return Money();
    return q.money(q.columnName(0));
}

// From the patient's prescriptions to their lines, by index both ways.
const char* const DrugSum =
    "SELECT Sum(l.YPJE) FROM M_CF AS c JOIN M_CF_YPZLB AS l ON l.CF_NBBH = c.NBBH WHERE c.BY_NBBH = %1";
const char* const FeeSum =
    "SELECT Sum(l.JE) FROM M_CF AS c JOIN M_CF_JFXMB AS l ON l.CF_NBBH = c.NBBH WHERE c.BY_NBBH = %1";
const char* const DepositSum = "SELECT Sum(BCYJJE) FROM M_BY_YJB WHERE BY_NBBH = %1";
const char* const UserName = "SELECT YHM FROM sys_YHB WHERE NBBH = %1";

QString term(const char* sql, const QString& column, const char* name)
{
    // For example DepositSum with "v.NBBH" gives "(SELECT Sum(BCYJJE) FROM M_BY_YJB WHERE BY_NBBH
    // = v.NBBH) AS his_SumOfYJJE". `column` becomes part of the SQL text, so it must be a name of
    // the program's own and not typed input.
    return QStringLiteral("(") + QString::fromLatin1(sql).arg(column) + QStringLiteral(") AS ") + QLatin1String(name);
}

}  // namespace

Money GetSumOfYJJE(db::Database& db, qint64 BY_NBBH)
{
    return sumOf(db, QString::fromLatin1(DepositSum).arg(QLatin1Char('?')), BY_NBBH);
}

Money GetSumOfFY(db::Database& db, qint64 BY_NBBH)
{
    const Money drugs = sumOf(db, QString::fromLatin1(DrugSum).arg(QLatin1Char('?')), BY_NBBH);
    const Money fees = sumOf(db, QString::fromLatin1(FeeSum).arg(QLatin1Char('?')), BY_NBBH);
    return drugs + fees;
}

Discharge discharge(db::Database& db, qint64 BY_NBBH, const QDate& date)
{
    db.execute(QStringLiteral("UPDATE M_BYB SET CYRQ = ?, SFCY = 1 WHERE NBBH = ? AND SFCY = 0"),
               {date.toString(Qt::ISODate), BY_NBBH});
    return db.rowsAffected() == 0 ? Discharge::AlreadyDischarged : Discharge::Discharged;
}

Settlement settle(db::Database& db, qint64 BY_NBBH, const Money& received, qint64 user, const QString& when,
                  Money* due)
{
    db::Transaction t(db);
    // The settlement names its settler: a deletion of the user waits.
    users::hold(db, user);
    // SJZJE is written before it is compared with the amount due; the TooMuch return drops it
    // again with the uncommitted transaction.
    db.execute(QStringLiteral("UPDATE M_BYB SET SJZJE = ?, JZSJ = ?, JZYH_NBBH = ?, SFJZ = 1 "
                              "WHERE NBBH = ? AND SFJZ = 0"),
               {qint64(received.raw()), when, user, BY_NBBH});
    // `due` is left untouched on this return, while on TooMuch it is already filled.
    if (db.rowsAffected() == 0)
        return Settlement::AlreadySettled;
    *due = GetSumOfFY(db, BY_NBBH);
    // Nothing received (the sheet's initial 0) always settles, as the share
    // received of a charge of 0 or less is no more than all of it.
    if (!received.isZero() && received > *due)
        return Settlement::TooMuch;
    t.commit();
    return Settlement::Settled;
}

Deposit addDeposit(db::Database& db, qint64 BY_NBBH, const Money& amount, qint64 user, const QString& when)
{
    db::Transaction t(db);
    // The deposit names its receiver: a deletion of the user waits.
    users::hold(db, user);
    // The lock comes before the deposits are added up, so no other addDeposit() for this inpatient
    // can change the sum between the range test and the commit.
    db::Query q = db.queryLocked(QStringLiteral("SELECT SFJZ FROM M_BYB WHERE NBBH = ?"), {BY_NBBH},
                                 db::Database::Lock::Update);
    if (!q.next() || q.integer(QStringLiteral("SFJZ")) != 0)
        return Deposit::Settled;
    // The new total is only tested for fitting an amount; it is not stored, as the totals are
    // summed from the rows at each read.
    if (!GetSumOfYJJE(db, BY_NBBH).plus(amount))
        return Deposit::BeyondRange;
    db.execute(QStringLiteral("INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, SJ, YH_NBBH) VALUES (?, ?, ?, ?)"),
               {BY_NBBH, qint64(amount.raw()), when, user});
    t.commit();
    return Deposit::Added;
}

QString GetYHM(db::Database& db, qint64 NBBH)
{
    auto q = db.query(QString::fromLatin1(UserName).arg(QLatin1Char('?')), {NBBH});
    if (!q.next())
        return QString();
    return q.text(QStringLiteral("YHM"));
}

QString sumOfYJJEColumns(const QString& column) { return term(DepositSum, column, "his_SumOfYJJE"); }

Money sumOfYJJE(const db::Query& row) { return row.money(QStringLiteral("his_SumOfYJJE")); }

QString sumOfFYColumns(const QString& column)
{
    // Two subselects and not one join of both line tables: a prescription with 2 drug lines and 3
    // fee lines would join to 6 rows and count each line several times.
    return term(DrugSum, column, "his_SumOfYPJE") + QStringLiteral(", ") + term(FeeSum, column, "his_SumOfJE");
}

Money sumOfFY(const db::Query& row)
{
    // Both names must stay the same as the aliases sumOfFYColumns() gives.
    return row.money(QStringLiteral("his_SumOfYPJE")) + row.money(QStringLiteral("his_SumOfJE"));
}

QString yhmColumns(const QString& column) { return term(UserName, column, "his_JZYHM"); }

QString yhm(const db::Query& row) { return row.text(QStringLiteral("his_JZYHM")); }

Registered writeRegistration(db::Database& db, const Registration& r)
{
    db::Transaction step(db);
    if (!held::hold(db, QStringLiteral("M_KSXXB"), r.department))
        return Registered::DepartmentGone;
    // Values are bound by position: a column added here needs its value at the same place in the
    // list, ahead of r.patient, which fills NBBH.
    db.execute(QStringLiteral("UPDATE M_BYB SET BYXM = ?, BYXB = ?, BYNL = ?, JTZZ = ?, LXFS = ?, SZBF = ?, "
                              "SSKS_NBBH = ?, ZYRQ = ?, SFZY = 1, YH_NBBH = ? WHERE NBBH = ? AND SFJZ = 0"),
               {r.name, r.sex, r.age, r.address, r.contact, r.ward, r.department, r.date, r.user, r.patient});
    if (db.rowsAffected() == 0)
        return Registered::Settled;
    step.commit();
    return Registered::Written;
}

}  // namespace his::inpatient
