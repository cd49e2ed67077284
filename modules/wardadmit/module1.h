#pragma once

#include "cfmodule.h"

// The admission library's module state and its routines around one inpatient.
namespace his::wardadmit {

ModuleState& state();
// The editing-transaction state of the admission form, over state().
prescription::CfState& cfState();
// The inpatient on whom the admission form, the discharge and the
// settlement work; set just before each of them opens.
qint64& CurrentBY_NBBH();

// A new blank patient row (every column at its default); its number.
qint64 AddNewBYB();
// A new admission inside one transaction: the blank row stays only when the
// admission form saved.
void NewZYDJ(QWidget* parent = nullptr);
// The registration of patient `BY_NBBH` edited inside one transaction.
void EditZYDJ(qint64 BY_NBBH, QWidget* parent = nullptr);
// True when the patient is discharged.
bool IsCY(qint64 BY_NBBH);

// "yyyy年MM月dd日" of an ISO date (or date and time), empty without value.
QString dateText(const QString& iso);
// "yyyy年MM月dd日 HH:mm" of an ISO date and time.
QString dateTimeText(const QString& iso);

}  // namespace his::wardadmit
