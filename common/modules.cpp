#include "modules.h"

// The destructors are defined here, once, so that every library and desk
// shares one type identity for each interface.
namespace his::modules {

IUserRights::~IUserRights() = default;
IDataKeeper::~IDataKeeper() = default;
IAboutBox::~IAboutBox() = default;
IBound::~IBound() = default;
IHospitalBook::~IHospitalBook() = default;
IDeptBook::~IDeptBook() = default;
IDoctorBook::~IDoctorBook() = default;
IFeeBook::~IFeeBook() = default;
ISupplierBook::~ISupplierBook() = default;
IDrugBook::~IDrugBook() = default;
IClinicOrders::~IClinicOrders() = default;
IWardOrders::~IWardOrders() = default;
IWardAdmit::~IWardAdmit() = default;
IBuyBook::~IBuyBook() = default;
IPeriodClose::~IPeriodClose() = default;
IIncomeStats::~IIncomeStats() = default;
IDrugSaleStats::~IDrugSaleStats() = default;
IStockStats::~IStockStats() = default;
IStockInit::~IStockInit() = default;
IDatabaseUpgrade::~IDatabaseUpgrade() = default;

}  // namespace his::modules
