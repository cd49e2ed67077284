#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

// A seeded data file of a hospital of about 100 beds, written with the real
// schema and encrypted with the given password: departments, doctors, fee
// items, suppliers, users, 4,000 drugs with opening and current stock, and
// month by month the outpatient prescriptions, the inpatients with their
// deposits, prescriptions and settlement, and the purchase receipts.
// The same options give the same file.
namespace his::datagen {

struct Options {
    int years = 1;              // months of history: 12 * years, ending with `lastDay`
    std::uint64_t seed = 12;
    // Scales the monthly counts (prescriptions, inpatients, receipts) and the
    // number of drugs; 1 is the full-sized hospital, a small fraction a fixture.
    double scale = 1.0;
    QDate lastDay = QDate(2025, 12, 31);
};

struct Counts {
    qint64 drugs = 0;
    qint64 outpatientPrescriptions = 0;
    qint64 inpatients = 0;
    qint64 inpatientPrescriptions = 0;
    qint64 drugLines = 0;
    qint64 feeLines = 0;
    qint64 deposits = 0;
    qint64 receipts = 0;
    qint64 receiptLines = 0;
    qint64 unsettled = 0;
    int months = 0;
};

// Makes the file at `path` (which must not exist). Throws db::DbError.
Counts generate(const QString& path, const QString& password, const Options& options);

}  // namespace his::datagen
