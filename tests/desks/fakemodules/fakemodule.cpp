// A stand-in for every module library: records each call with the system
// number and user that setDB handed over, so that tests see what a desk's
// buttons ask of the libraries. Built once per library name.
#include "modules.h"

#include <QByteArray>

using namespace his::modules;

namespace {

// The buffer is created on first use and handed out by reference, so that record() appends to the
// same bytes that his_fake_calls() reads and his_fake_reset() clears.
QByteArray& calls()
{
    static QByteArray c;
    return c;
}

// Both numbers stay -1 until a setDB arrives, so a member called without one is logged as (-1,-1).
struct Bound {
    qint32 xt = -1;
    qint32 yh = -1;
    void record(const char* member)
    {
        // One line per call, for example "drugbook.setDB(1,7)" and a newline; readers split the
        // log at the newlines.
        calls() += QByteArray(FAKE_LIBRARY) + '.' + member + '(' + QByteArray::number(xt) + ','
                   + QByteArray::number(yh) + ")\n";
    }
};

// Module state is per library, as in the real ones.
Bound& state()
{
    static Bound b;
    return b;
}

// The numbers are stored before the call is recorded, so the setDB line itself already shows the
// new ones. The database is ignored.
#define FAKE_SETDB \
    void setDB(Database&, qint32 xt, qint32 yh) override { state().xt = xt; state().yh = yh; state().record("setDB"); }
// The member's name is turned into text by #member, so the log carries exactly the name that was
// called.
#define FAKE(member) \
    void member() override { state().record(#member); }
// The argument is dropped and does not show in the log.
#define FAKE1(member) \
    void member(qint32) override { state().record(#member); }

struct UserRights : IUserRights {
    // This setDB gets no system number; 0 is stored for it, which tells such a call from one where
    // setDB never came (-1).
    void setDB(Database&, qint32 yh) override { state().xt = 0; state().yh = yh; state().record("setDB"); }
    FAKE(showYHQX)
};
struct DataKeeper : IDataKeeper {
    FAKE_SETDB FAKE(showSJKWH) FAKE(ShowSJBF) FAKE(ShowSJYR) FAKE(ShowXZSJK) FAKE(ShowXJSJK) FAKE(ShowZLSJK)
    QString GetCurrentDatabasePath() override { return QStringLiteral("Null"); }
    // Only the fact of the call is logged, not the path. The getters here answer fixed values and
    // log nothing.
    void SetCurrentDatabasePath(const QString&) override { state().record("SetCurrentDatabasePath"); }
    qint16 GetCurrentDatabaseVolume() override { return 0; }
    qint16 GetCurrentAppVolume() override { return 0; }
    QString GetCurrentAppVolumeStr() override { return {}; }
};
struct AboutBox : IAboutBox {
    FAKE(ShowAboutCSH) FAKE(ShowAboutKCGL) FAKE(ShowAboutMZHJ) FAKE(ShowAboutZYGL) FAKE(ShowAboutXTWH)
};
struct HospitalBook : IHospitalBook {
    FAKE_SETDB FAKE(showYYXX)
    QString GetYYMC() override { return {}; }
};
struct DeptBook : IDeptBook { FAKE_SETDB FAKE(showKSXX) };
struct DoctorBook : IDoctorBook { FAKE_SETDB FAKE(showYSXX) };
struct FeeBook : IFeeBook { FAKE_SETDB FAKE(showMZJFXM) };
struct SupplierBook : ISupplierBook { FAKE_SETDB FAKE(showGHSzj) FAKE(showGHScx) };
struct DrugBook : IDrugBook { FAKE_SETDB FAKE(showYPZLzj) FAKE(showYPZLcx) };
struct ClinicOrders : IClinicOrders { FAKE_SETDB FAKE(showCFzj) FAKE(showCFcx) };
struct WardOrders : IWardOrders {
    FAKE_SETDB FAKE1(showCFzj) FAKE(showCFcx) FAKE1(showBRSYCF) FAKE(showCFzjA) FAKE1(showBRSYCF_YJZ)
};
struct WardAdmit : IWardAdmit { FAKE_SETDB FAKE(showZYBRCX) FAKE(showZYBRDJ) FAKE(showYJZZYBRCX) };
struct BuyBook : IBuyBook { FAKE_SETDB FAKE(showJHDzj) FAKE(showJHDcx) };
struct PeriodClose : IPeriodClose { FAKE_SETDB FAKE(showYJFS) FAKE(showRJFS) };
struct IncomeStats : IIncomeStats { FAKE_SETDB FAKE(showYJ) };
struct DrugSaleStats : IDrugSaleStats { FAKE_SETDB FAKE(showYpxstj) };
struct StockStats : IStockStats { FAKE_SETDB FAKE(showKCTJ) };
struct StockInit : IStockInit { FAKE_SETDB FAKE(showKCCSH) };

template <class T>
his::IComponent* makeIf(const char* wanted, const char* id)
{
    // The ids are compared by content, not by pointer. A mismatch gives null, which sends the
    // search on to the next maker.
    return qstrcmp(wanted, id) == 0 ? new T : nullptr;
}

}  // namespace

// The pointer leads into the live buffer, so a caller copies the text before the next recorded
// call or reset. C linkage lets it be resolved by its plain name.
extern "C" __attribute__((visibility("default"))) const char* his_fake_calls() { return calls().constData(); }
extern "C" __attribute__((visibility("default"))) void his_fake_reset()
{
    calls().clear();
    // The numbers go back to -1 too; otherwise a call without setDB would show those of an earlier
    // test.
    state() = Bound();
}

// The two arrays run in parallel: makers[i] builds the class of ids[i], so a new class needs an
// entry at the same place in both. An id that is not listed yields null.
HIS_EXPORT_COMPONENTS
{
    his::IComponent* made = nullptr;
    const char* ids[] = {IUserRights::ClassId, IDataKeeper::ClassId, IAboutBox::ClassId, IHospitalBook::ClassId,
                         IDeptBook::ClassId, IDoctorBook::ClassId, IFeeBook::ClassId, ISupplierBook::ClassId,
                         IDrugBook::ClassId, IClinicOrders::ClassId, IWardOrders::ClassId, IWardAdmit::ClassId,
                         IBuyBook::ClassId, IPeriodClose::ClassId, IIncomeStats::ClassId, IDrugSaleStats::ClassId,
                         IStockStats::ClassId, IStockInit::ClassId};
    his::IComponent* (*makers[])(const char*, const char*) = {
        &makeIf<UserRights>, &makeIf<DataKeeper>, &makeIf<AboutBox>, &makeIf<HospitalBook>, &makeIf<DeptBook>,
        &makeIf<DoctorBook>, &makeIf<FeeBook>, &makeIf<SupplierBook>, &makeIf<DrugBook>, &makeIf<ClinicOrders>,
        &makeIf<WardOrders>, &makeIf<WardAdmit>, &makeIf<BuyBook>, &makeIf<PeriodClose>, &makeIf<IncomeStats>,
        &makeIf<DrugSaleStats>, &makeIf<StockStats>, &makeIf<StockInit>};
    for (size_t i = 0; i < sizeof ids / sizeof *ids && !made; ++i)
        made = makers[i](classId, ids[i]);
    return made;
}
