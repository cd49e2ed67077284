#pragma once

#include "db.h"

namespace his {

// The function numbers that windows and delete buttons check, by what they
// guard. A number means something only under its system, so several names
// share one: the system numbers are the ones setDB hands a library, except
// the supplier windows, which always check system 1.
enum class Right : qint32 {
    // System 1: the stock desk.
    EditDrug = 11,             // adding and changing a drug
    DeleteDrug = 13,           // the drug list's delete
    QueryDrugs = 14,           // the drug query
    EditSupplier = 21,         // adding and changing a supplier
    DeleteSupplier = 23,       // the supplier list's delete
    QuerySuppliers = 24,       // the supplier query
    WriteReceipt = 31,         // a new purchase receipt, and deleting one
    QueryReceipts = 34,        // the purchase receipt query
    IncomeStats = 62,          // the income statistics
    // System 2: the outpatient desk.
    Prescribe = 11,            // a new outpatient prescription and its sheet
    QueryPrescriptions = 12,   // the outpatient prescription query
    DrugSaleStats = 12,        // the drug sales statistics
    DeletePrescription = 13,   // the prescription list's delete
    // System 3: the inpatient desk.
    Admit = 11,                // admitting an inpatient and changing an admission
    Discharge = 12,            // discharging an inpatient
    Settle = 13,               // settling an inpatient
    DeleteWardPrescription = 13,  // deleting an inpatient prescription
    QueryInpatients = 14,      // the query of the register of inpatients
    QuerySettled = 15,         // the query of settled inpatients
    TakeDeposit = 16,          // taking a deposit
    WardPrescribe = 21,        // a new inpatient prescription, its inpatient and its sheet
    QueryWardPrescriptions = 22,  // the inpatient prescription query and the sheet's header
    // System 4: the maintenance desk.
    EditDept = 21,             // adding and changing a department
    DeleteDept = 22,           // the department list's delete
    EditDoctor = 31,           // adding and changing a doctor
    DeleteDoctor = 32,         // the doctor list's delete
    EditFeeItem = 42,          // adding and changing an outpatient fee item
    DeleteFeeItem = 45,        // the fee-item list's delete
    MonthClose = 51,
    ReverseMonthClose = 52,
    DayClose = 71,
    ReverseDayClose = 72,
};

// Module1.CheckYH_GN: true when the user `YH` holds function `GNBH` of system
// `XT`, that is when the granted-functions view has the row. Every call reads
// the data file anew, so a grant given or taken away counts at the next test.
bool CheckYH_GN(db::Database& db, qint32 YH, qint32 XT, qint32 GNBH);

}  // namespace his
