#pragma once

#include "db.h"
#include "money.h"

#include <QDate>
#include <QString>

namespace his::inpatient {

// The inpatient's deposit total: the sum of all payments in M_BY_YJB,
// negative ones included; 0 when there is none.
Money GetSumOfYJJE(db::Database& db, qint64 BY_NBBH);

// Everything charged to the inpatient so far: the drug lines plus the fee
// lines of all the patient's prescriptions, whatever their payment state;
// 0 when there is none.
Money GetSumOfFY(db::Database& db, qint64 BY_NBBH);

// The outcome of a settlement.
enum class Settlement {
    Settled,
    AlreadySettled,  // settled already (at another desk): nothing written
    TooMuch,         // more received than is due: nothing written
};
// Settles inpatient `BY_NBBH` in one transaction. First the one statement
//   UPDATE M_BYB SET SJZJE = ?, JZSJ = ?, JZYH_NBBH = ?, SFJZ = 1
//    WHERE NBBH = ? AND SFJZ = 0
// judged by the rows it changed: its lock of his row waits for a
// prescription of his being saved at that moment (which holds the row
// shared) and makes one saved later wait, then refuse. Then the amount due
// is read under that lock into `due`, and a received amount other than 0
// that is greater than it is refused. `when` is the moment written as JZSJ.
Settlement settle(db::Database& db, qint64 BY_NBBH, const Money& received, qint64 user, const QString& when,
                  Money* due);

// The outcome of a discharge.
enum class Discharge {
    Discharged,
    AlreadyDischarged,  // discharged already (at another desk), or no such inpatient: nothing written
};
// Discharges inpatient `BY_NBBH` on `date` by the one statement
//   UPDATE M_BYB SET CYRQ = ?, SFCY = 1 WHERE NBBH = ? AND SFCY = 0
// judged by the rows it changed: a discharge made at another desk meanwhile
// (and so any settlement) keeps its date.
Discharge discharge(db::Database& db, qint64 BY_NBBH, const QDate& date);

// What the admission form writes into an inpatient's row.
struct Registration {
    qint64 patient = 0;
    QString name;
    int sex = 0;
    qint32 age = 0;
    QString address;
    QString contact;
    QString ward;
    qint64 department = 0;
    QString date;  // the day of admission, ISO
    qint64 user = 0;
};
// The outcome of a registration's write.
enum class Registered {
    Written,
    DepartmentGone,  // the department was deleted at another desk: nothing written
    Settled,         // settled already (at another desk), or no such inpatient: nothing written
};
// Writes `r` over inpatient `r.patient`'s row and marks him admitted, his
// department held against its deletion until the caller's transaction ends
// (held::hold), so that a deletion of the department waits for the
// registration and then finds it. The row is written by one statement
// judged by the rows it changed,
//   UPDATE M_BYB SET ... WHERE NBBH = ? AND SFJZ = 0
// so that an inpatient settled at another desk while his registration was
// open keeps the registration he was settled with.
Registered writeRegistration(db::Database& db, const Registration& r);

// The outcome of a deposit.
enum class Deposit {
    Added,
    Settled,      // settled already (at another desk), or no such inpatient: nothing written
    BeyondRange,  // his deposits would add up beyond the range of an amount: nothing written
};
// Adds a payment of `amount` by inpatient `BY_NBBH`, received by `user` at
// `when`, in one transaction: his row is read under a lock, so that a
// settlement or another deposit of his at that moment waits or is waited
// for; refused once he is settled, and when his deposits would no longer
// add up to an amount.
Deposit addDeposit(db::Database& db, qint64 BY_NBBH, const Money& amount, qint64 user, const QString& when);

// A user's name; an empty text when there is no such user (JZYH_NBBH 0 of
// an unsettled patient).
QString GetYHM(db::Database& db, qint64 NBBH);

// The same figures inside a list's own read, so that a list of many
// inpatients reads them with its rows instead of a few reads per row:
//   "SELECT v.*, " + sumOfYJJEColumns("v.NBBH") + ", " + sumOfFYColumns("v.NBBH")
//       + ", " + yhmColumns("v.JZYH_NBBH") + " FROM M_BYB_CX AS v ..."
// `column` names the read's column that holds the number; each row then
// gives back what the functions above give for that number.
QString sumOfYJJEColumns(const QString& column);
Money sumOfYJJE(const db::Query& row);
QString sumOfFYColumns(const QString& column);
Money sumOfFY(const db::Query& row);
QString yhmColumns(const QString& column);
QString yhm(const db::Query& row);

}  // namespace his::inpatient
