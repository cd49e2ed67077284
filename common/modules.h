#pragma once

#include "db.h"
#include "registry.h"

#include <QString>

// The module objects of the seventeen libraries and of the system's own
// components, each created by its class identity through the registry.
// Members keep the order of each object's interface.
namespace his::modules {

using db::Database;

class IUserRights : public IComponent {
public:
    static constexpr const char* ClassId = "64CD5E99-1F3F-11D7-8717-F21B4FCEE342";
    ~IUserRights() override;
    virtual void setDB(Database& dbTmp, qint32 YHnbbh) = 0;
    virtual void showYHQX() = 0;
};

class IDataKeeper : public IComponent {
public:
    static constexpr const char* ClassId = "EDC84200-2F1D-11D7-8717-D9288AEA1F43";
    ~IDataKeeper() override;
    virtual void setDB(Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) = 0;
    virtual void showSJKWH() = 0;
    virtual QString GetCurrentDatabasePath() = 0;
    virtual void SetCurrentDatabasePath(const QString& dbPath) = 0;
    virtual qint16 GetCurrentDatabaseVolume() = 0;
    virtual qint16 GetCurrentAppVolume() = 0;
    virtual QString GetCurrentAppVolumeStr() = 0;
    virtual void ShowSJBF() = 0;
    virtual void ShowSJYR() = 0;
    virtual void ShowXZSJK() = 0;
    virtual void ShowXJSJK() = 0;
    virtual void ShowZLSJK() = 0;
};

class IAboutBox : public IComponent {
public:
    static constexpr const char* ClassId = "28F2C9A5-A4FD-11D7-8717-5254AB293121";
    ~IAboutBox() override;
    virtual void ShowAboutCSH() = 0;
    virtual void ShowAboutKCGL() = 0;
    virtual void ShowAboutMZHJ() = 0;
    virtual void ShowAboutZYGL() = 0;
    virtual void ShowAboutXTWH() = 0;
};

// The form of setDB that most libraries share.
class IBound : public IComponent {
public:
    ~IBound() override;
    virtual void setDB(Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) = 0;
};

class IHospitalBook : public IBound {
public:
    static constexpr const char* ClassId = "956066DD-8AFD-11D7-8717-5254AB293121";
    ~IHospitalBook() override;
    virtual void showYYXX() = 0;
    virtual QString GetYYMC() = 0;
};

class IDeptBook : public IBound {
public:
    static constexpr const char* ClassId = "8787B263-2E1F-11D7-8717-CFACDA721142";
    ~IDeptBook() override;
    virtual void showKSXX() = 0;
};

class IDoctorBook : public IBound {
public:
    static constexpr const char* ClassId = "3815C17C-2E20-11D7-8717-CFACDA721142";
    ~IDoctorBook() override;
    virtual void showYSXX() = 0;
};

class IFeeBook : public IBound {
public:
    static constexpr const char* ClassId = "B1A1E4D5-24DC-11D7-8717-8BEA10ED1A43";
    ~IFeeBook() override;
    virtual void showMZJFXM() = 0;
};

class ISupplierBook : public IBound {
public:
    static constexpr const char* ClassId = "F22E5CAA-231C-11D7-8717-E1999354CA42";
    ~ISupplierBook() override;
    virtual void showGHSzj() = 0;
    virtual void showGHScx() = 0;
};

class IDrugBook : public IBound {
public:
    static constexpr const char* ClassId = "ACF961D6-231C-11D7-8717-E1999354CA42";
    ~IDrugBook() override;
    virtual void showYPZLzj() = 0;
    virtual void showYPZLcx() = 0;
};

class IClinicOrders : public IBound {
public:
    static constexpr const char* ClassId = "5D3F0316-24DA-11D7-8717-8BEA10ED1A43";
    ~IClinicOrders() override;
    virtual void showCFzj() = 0;
    virtual void showCFcx() = 0;
};

class IWardOrders : public IBound {
public:
    static constexpr const char* ClassId = "2E8F0818-711B-11D7-8717-5254AB293121";
    ~IWardOrders() override;
    virtual void showCFzj(qint32 valueOfBY_NBBH) = 0;
    virtual void showCFcx() = 0;
    virtual void showBRSYCF(qint32 valueOfBY_NBBH) = 0;
    virtual void showCFzjA() = 0;
    virtual void showBRSYCF_YJZ(qint32 valueOfBY_NBBH) = 0;
};

class IWardAdmit : public IBound {
public:
    static constexpr const char* ClassId = "C7BAB29C-72B4-11D7-8717-5254AB293121";
    ~IWardAdmit() override;
    virtual void showZYBRCX() = 0;
    virtual void showZYBRDJ() = 0;
    virtual void showYJZZYBRCX() = 0;
};

class IBuyBook : public IBound {
public:
    static constexpr const char* ClassId = "FDC81090-2225-11D7-8717-8BB439360B43";
    ~IBuyBook() override;
    virtual void showJHDzj() = 0;
    virtual void showJHDcx() = 0;
};

class IPeriodClose : public IBound {
public:
    static constexpr const char* ClassId = "F1E28BD5-2672-11D7-8717-92AA8A81E142";
    ~IPeriodClose() override;
    virtual void showYJFS() = 0;
    virtual void showRJFS() = 0;
};

class IIncomeStats : public IBound {
public:
    static constexpr const char* ClassId = "CFF9E614-2D72-11D7-8717-95EDF4A50842";
    ~IIncomeStats() override;
    virtual void showYJ() = 0;
};

class IDrugSaleStats : public IBound {
public:
    static constexpr const char* ClassId = "6FC57C76-2CB3-11D7-8717-AF9B0F6FFB43";
    ~IDrugSaleStats() override;
    virtual void showYpxstj() = 0;
};

class IStockStats : public IBound {
public:
    static constexpr const char* ClassId = "F0109ABC-5BD5-11D7-8717-5254AB293121";
    ~IStockStats() override;
    virtual void showKCTJ() = 0;
};

// The opening-stock component of the setup desk.
class IStockInit : public IBound {
public:
    static constexpr const char* ClassId = "HIS.StockInit";
    ~IStockInit() override;
    virtual void showKCCSH() = 0;
};

// The data-file upgrade component of the database desk.
class IDatabaseUpgrade : public IComponent {
public:
    static constexpr const char* ClassId = "HIS.DatabaseUpgrade";
    ~IDatabaseUpgrade() override;
    virtual void ShowSJKSJ() = 0;
};

}  // namespace his::modules
