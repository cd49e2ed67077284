#pragma once

#include "condition.h"
#include "modulestate.h"

#include <QString>

// The prescription module: the state that the prescription windows of one
// library share, and the routines they use.
namespace his::prescription {

class ModalTransaction;

// One library's prescription state. Each library that shows the prescription
// windows keeps one of these beside its ModuleState and hands it to them.
struct CfState {
    ModuleState* module = nullptr;   // the database, system and user of setDB
    qint64 CFnbbh = 0;               // the prescription the windows work on
    bool SavedFlag = false;          // set only by the sheet's save button
    ModalTransaction* transaction = nullptr;  // the open editing transaction

    db::Database& db() const { return module->database(); }
    qint32 user() const { return module->yhnbbh; }
    qint32 system() const { return module->xtnbbh; }
};

// Returns every drug of prescription `CF_NBBH` to stock; deletes nothing.
void RestoreKC_CF(db::Database& db, qint64 CF_NBBH);
// Adds `delta` to the stock of drug `YPZL_NBBH` in place (a negative delta
// lowers it). A drug without its stock row fails: no stock change is lost.
void changeStock(db::Database& db, qint64 YPZL_NBBH, qint64 delta);

QString GetKSMC(db::Database& db, qint64 NBBH);   // empty for 0
QString GetYSXM(db::Database& db, qint64 NBBH);   // empty for 0
// The prescription total: its drug amounts plus its fee amounts.
Money GetCFZJE(db::Database& db, qint64 CF_NBBH);
// The same total inside a list's own read: select-list terms for a read
// whose column `column` holds the prescription number, and the total read
// back from a row of it ("SELECT v.*, " + cfzjeColumns("v.NBBH") + " FROM M_CF_CX AS v ...").
QString cfzjeColumns(const QString& column);
Money cfzje(const db::Query& row);
// The rows of the view M_CF_CX under `condition`, the count the prescription
// lists give their progress bar (GetRecordCount of M_CF_CX). Each of the
// view's joins meets at most one row, by its key, so only the joins whose
// columns the condition names are made: the engine here would otherwise look
// up the patient, department, doctor and user of every prescription counted.
// A condition naming a column the view does not have is counted over the view.
qint32 countOfM_CF_CX(db::Database& db, const search::SearchCondition& condition);
// The statement of that count, with the condition's '?' in it.
QString countOfM_CF_CXSql(const QString& where);
int GetSKFS(db::Database& db, qint64 CF_NBBH);

// Sets the prescription back to unpaid after a line change.
void resetPayment(db::Database& db, qint64 CF_NBBH);

// "2003年5月-3日": year, month and signed day run together.
QString periodText(qint64 NF, qint64 YF, qint64 RF);
// The payment state's word on the sheet: "未收", "现金", "欠账"; empty for others.
QString paymentWord(qint64 SKFS);

}  // namespace his::prescription
