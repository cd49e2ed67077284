#pragma once

#include "cfmodule.h"

class QWidget;

// The inpatient-prescription library's module state and its routines.
namespace his::wardorders {

struct WardState {
    prescription::CfState cf;   // the prescription the windows work on, SavedFlag
    qint64 BYnbbh = 0;          // CurrentBY_NBBH: the inpatient being written for or listed

    db::Database& db() const { return cf.db(); }
    qint32 user() const { return cf.user(); }
    const ModuleState& module() const { return *cf.module; }
};

ModuleState& state();
WardState& wardState();

// The new-prescription dialog for inpatient `BY_NBBH`.
void showCFzjOfBY(qint64 BY_NBBH);
// The sheet of prescription `CF_NBBH` inside its own editing transaction.
void showCFinTrans(qint64 CF_NBBH, QWidget* owner = nullptr);
// All prescriptions of the inpatient, open or settled.
void showBRSYCF(qint64 BY_NBBH);
void showBRSYCF_YJZ(qint64 BY_NBBH);

// Whether the inpatient of the prescription is settled.
bool GetCF_SFJZ(db::Database& db, qint64 CF_NBBH);

// The received share of an inpatient's charges: SJZJE over everything
// charged to him, 0 when nothing is charged.
double receivedShare(db::Database& db, qint64 BY_NBBH, const Money& SJZJE);

}  // namespace his::wardorders

namespace his::wardorders {
// This prescription's part of what was received: total × SJZJE / charged,
// rounded to the nearest 1/10000 yuan (halves to even); 0 when nothing is charged.
Money receivedPart(const Money& total, const Money& SJZJE, const Money& charged);
}  // namespace his::wardorders
