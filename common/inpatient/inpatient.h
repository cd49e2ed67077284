#pragma once

#include "db.h"
#include "money.h"

#include <QString>

namespace his::inpatient {

// The inpatient's deposit total: the sum of all payments in M_BY_YJB,
// negative ones included; 0 when there is none.
Money GetSumOfYJJE(db::Database& db, qint64 BY_NBBH);

// Everything charged to the inpatient so far: the drug lines plus the fee
// lines of all the patient's prescriptions, whatever their payment state;
// 0 when there is none.
Money GetSumOfFY(db::Database& db, qint64 BY_NBBH);

// A user's name; an empty text when there is no such user (JZYH_NBBH 0 of
// an unsettled patient).
QString GetYHM(db::Database& db, qint64 NBBH);

}  // namespace his::inpatient
