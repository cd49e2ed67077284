/*
 * Opens the inpatient prescription windows on one shared ward state and works out how much of a
 * prescription counts as received. Each show routine first stores the inpatient's or
 * prescription's number in that state, then runs a modal window that reads it from there, so the
 * number must be set before the window is built. Money arithmetic runs on raw integer units.
 */
#include "module1.h"

#include "callmodule.h"
#include "gbrsycf.h"
#include "inpatient.h"
#include "modaltransaction.h"
#include "zycf.h"

namespace his::wardorders {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

WardState& wardState()
{
    static WardState s{prescription::CfState{&state()}};
    return s;
}

void showCFzjOfBY(qint64 BY_NBBH)
{
    WardState& s = wardState();
    s.BYnbbh = BY_NBBH;
    zycf_cfxx_first dialog(s);
    if (dialog.load())
        dialog.exec();
}

void showCFinTrans(qint64 CF_NBBH, QWidget* owner)
{
    WardState& s = wardState();
    guarded(owner, [&] {
        // A settled inpatient's prescription is only looked at: its sheet
        // holds no transaction, so no other desk waits for it.
        if (GetCF_SFJZ(s.db(), CF_NBBH)) {
            // The state outlives each window, so a flag left by an earlier sheet would still stand
            // here.
            s.cf.CFnbbh = CF_NBBH;
            s.cf.SavedFlag = false;
            zycf sheet(s, owner);
            if (sheet.load())
                sheet.exec();
            return;
        }
        // Declared before the sheet, so the sheet is destroyed first, while the transaction object
        // still exists.
        prescription::ModalTransaction transaction(s.cf);
        s.cf.CFnbbh = CF_NBBH;
        zycf sheet(s, owner);
        if (sheet.load())
            sheet.exec();
    });
}

void showBRSYCF(qint64 BY_NBBH)
{
    WardState& s = wardState();
    s.BYnbbh = BY_NBBH;
    gbrsycf window(s, false);
    window.exec();
}

void showBRSYCF_YJZ(qint64 BY_NBBH)
{
    WardState& s = wardState();
    s.BYnbbh = BY_NBBH;
    gbrsycf window(s, true);
    window.exec();
}

bool GetCF_SFJZ(db::Database& db, qint64 CF_NBBH)
{
    return db.scalar(QStringLiteral("SELECT SFJZ FROM M_CF_CX WHERE NBBH = ?"), {CF_NBBH}).toLongLong() != 0;
}

double receivedShare(db::Database& db, qint64 BY_NBBH, const Money& SJZJE)
{
    const Money charged = inpatient::GetSumOfFY(db, BY_NBBH);
    if (charged == Money())
        return 0;
    return double(SJZJE.raw()) / double(charged.raw());
}

}  // namespace his::wardorders

namespace his::wardorders {

Money receivedPart(const Money& total, const Money& SJZJE, const Money& charged)
{
    if (charged.isZero())
        return Money();
    // The product of two 64-bit raw amounts can pass 64 bits, hence the wider type. With SJZJE 1
    // and charged 2 in raw units, a total of 5 gives q 2, r 1, a tie that stays at the even 2; a
    // total of 7 gives q 3, r 1 and goes up to 4.
    __int128 num = __int128(total.raw()) * SJZJE.raw();
    __int128 den = charged.raw();
    // The remainder tests below hold only for a positive divisor; turning both signs keeps the
    // quotient.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den, r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    // floor division; round the remainder half to even
    if (2 * r > den || (2 * r == den && (q % 2 != 0)))
        ++q;
    return Money::fromRaw(std::int64_t(q));
}

}  // namespace his::wardorders
