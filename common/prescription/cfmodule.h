#pragma once

#include "condition.h"
#include "modulestate.h"
#include "stock.h"

#include <functional>
#include <optional>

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

// Returns every drug of prescription `CF_NBBH` to stock (stock::give, in
// drug order); deletes nothing.
void RestoreKC_CF(db::Database& db, qint64 CF_NBBH);
// The drug lines of prescription `CF_NBBH`, as stock lines.
stock::Lines drugLines(db::Database& db, qint64 CF_NBBH);

// Whether the header of prescription `CF_NBBH` is still there: a desk may
// have deleted the prescription that another desk has open.
bool prescriptionExists(db::Database& db, qint64 CF_NBBH);

// The outcome of a change to an open prescription's lines.
enum class LineChange {
    Done,
    PrescriptionGone,  // its header is gone (deleted at another desk): nothing written
    DrugGone,          // the drug is gone (deleted at another desk): nothing written
    FeeItemGone,       // the fee item is gone (deleted at another desk): nothing written
    BeyondRange,       // the line would take a sum the windows show beyond the range of money
    Duplicate,         // the prescription has a line of this drug or fee item (added at another desk
                       // meanwhile): nothing written
};
// Whether a further line of `amount` keeps the sums the windows read of
// prescription `CF_NBBH` within the range of money: its total (drugs and
// fees) and everything charged to its patient.
bool lineWithinRange(db::Database& db, qint64 CF_NBBH, const Money& amount);
// The clerk's message for a line refused BeyondRange.
QString beyondRangeMessage();
// A drug line of `quantity` units of `drug` for `amount`, with the
// prescription set back to unpaid, in one step (BeyondRange when it would
// leave the range, see lineWithinRange): the header first, then the
// line, written in the same statement as the drug is found and held against
// its deletion until the editing transaction ends (as stock::holdDrug holds
// it; DrugGone when it is gone). A prescription has one line of a drug: with
// the header held, a line of the drug already there is Duplicate. The stock is not touched here: the
// editing window keeps the line's quantity and takes it at its save.
LineChange addDrugLine(db::Database& db, qint64 CF_NBBH, qint64 drug, qint64 quantity, const Money& amount);
// Deletes drug line `line` of the prescription and sets it back to unpaid;
// `removed` receives the line's drug and quantity, or drug 0 when the line
// was gone already. The stock is not touched here either.
LineChange removeDrugLine(db::Database& db, qint64 CF_NBBH, qint64 line, stock::Line* removed);
// A fee line, and its removal, with the prescription set back to unpaid
// (the line BeyondRange as a drug line). The line is written in the same
// statement as its fee item is found and held against its deletion until
// the editing transaction ends (FeeItemGone when it is gone).
LineChange addFeeLine(db::Database& db, qint64 CF_NBBH, qint64 item, const Money& amount);
LineChange removeFeeLine(db::Database& db, qint64 CF_NBBH, qint64 line);

// The new prescription `NBBH` of patient `BY_NBBH`, inside its editing
// transaction: its doctor held against his deletion until that transaction
// ends, then its header written with the period in force, read by the
// insert itself. False when the doctor is gone (deleted at another desk):
// nothing written. Without the period's row it throws.
bool addPrescription(db::Database& db, qint64 NBBH, qint64 BY_NBBH, qint64 department, qint64 doctor,
                     const QString& date, qint64 user);
enum class HeaderChange {
    Done,
    PrescriptionGone,  // its header is gone (deleted at another desk): nothing written
    DoctorGone,        // the doctor chosen is gone: nothing written
};
// Writes the date, department and doctor of prescription `CF_NBBH`'s
// header: the doctor held against his deletion first, as addPrescription
// holds him.
HeaderChange changeHeader(db::Database& db, qint64 CF_NBBH, const QString& date, qint64 department, qint64 doctor);
// Holds doctor `doctor` against his deletion until the transaction ends, as
// a prescription about to name him must (a doctor named by a prescription
// is not deleted): false when he is gone.
bool holdDoctor(db::Database& db, qint64 doctor);
// "该医生已被另一个工作台删除！"
QString doctorGoneText();
// "该交费项目已被另一个工作台删除！"
QString feeItemGoneText();

// How a prescription's save, or its deletion, found its rows.
enum class Hold {
    Held,
    Gone,     // the header is gone (deleted at another desk)
    Settled,  // its patient is settled: his account takes no more changes
};
// The writes of a prescription's save, inside its editing transaction and
// before the commit, in one step: the header locked (Gone when it was
// deleted meanwhile), then the patient's row held shared (Settled when he
// has been settled: a settlement waits for this save, or this save for the
// settlement, then refused), then `write` run (the save's own change of the
// header, when there is one), then the stock changes of the lines added and
// removed since the window opened (stock::take, in drug order: a drug that
// ran short throws stock::ShortStock), last with `stampPeriod` (a new
// prescription) the period in force stamped on its header (period::stamp: a
// close made while it was open puts it in the period the close began). A
// refusal leaves nothing of these writes.
Hold writeSave(db::Database& db, qint64 CF_NBBH, const stock::Lines& changes,
               const std::function<void(db::Database&)>& write = {}, bool stampPeriod = false);
// Deletes prescription `CF_NBBH` in one transaction: its header locked first
// (waiting for a desk that is changing it), with `refuseSettled` its
// patient's row held shared and the deletion refused once he is settled,
// then its drugs given back to stock (in drug order), its lines, fee lines
// and header deleted. The patient row stays. A line of a negative quantity
// raised its drug's stock, and giving it back lowers the stock
// conditionally: when the units have been sold since, it throws
// stock::ShortStock and nothing is deleted.
Hold deletePrescription(db::Database& db, qint64 CF_NBBH, bool refuseSettled);

QString GetKSMC(db::Database& db, qint64 NBBH);   // empty for 0
QString GetYSXM(db::Database& db, qint64 NBBH);   // empty for 0
// The prescription total: its drug amounts plus its fee amounts.
Money GetCFZJE(db::Database& db, qint64 CF_NBBH);
// How prescription `CF_NBBH` is paid (SKFS), what was received (SFJE) and
// its total, in one read: nullopt when its header is gone.
struct Payment {
    qint64 SKFS = 0;
    Money SFJE;
    Money total;
};
std::optional<Payment> paymentOf(db::Database& db, qint64 CF_NBBH);
// The same total inside a list's own read: select-list terms for a read
// whose column `column` holds the prescription number, and the total read
// back from a row of it ("SELECT v.*, " + cfzjeColumns("v.NBBH") + " FROM M_CF_CX AS v ...").
QString cfzjeColumns(const QString& column);
// "v.NBBH AS NBBH, v.BYXM AS BYXM": the columns `names` of a view read as
// `alias`, named as the view names them (a list reads the columns its rows
// show, not every column of the view).
QString viewColumns(const QString& alias, const QStringList& names);
Money cfzje(const db::Query& row);
// How a payment found its prescription.
enum class PaymentChange {
    Done,
    Gone,     // its header is gone (deleted at another desk): nothing written
    Changed,  // its payment or its total is no longer what the payment window
              // showed (`seen`): another desk changed it meanwhile; nothing written
};
// Records the payment of prescription `CF_NBBH` (SKFS, with SFJE the amount
// received) only while the prescription stands as the payment window read it
// (`seen`): the header is held by the update itself, judged by its payment as
// seen, then its total is read under that hold.
PaymentChange pay(db::Database& db, qint64 CF_NBBH, const Payment& seen, qint64 SKFS, const Money& SFJE);
int GetSKFS(db::Database& db, qint64 CF_NBBH);
// The same, nullopt when the header is gone.
std::optional<int> paymentState(db::Database& db, qint64 CF_NBBH);

// Sets the prescription back to unpaid after a line change; false when its
// header is gone.
bool resetPayment(db::Database& db, qint64 CF_NBBH);

// "2003年5月-3日": year, month and signed day run together.
QString periodText(qint64 NF, qint64 YF, qint64 RF);
// The payment state's word on the sheet: "未收", "现金", "欠账"; empty for others.
QString paymentWord(qint64 SKFS);

}  // namespace his::prescription
