/*
 * Declares the abstract interfaces through which a desk drives the libraries. Except for the
 * shared base IBound, each carries the ClassId that names its class to the registry, followed by
 * the calls its object answers. Where an interface has setDB, that call comes first: it hands over
 * the database and the numbers that later calls work under, and ModuleState::database() throws
 * DbError while no database is set. The calls are virtual, so a changed order or signature needs
 * libraries and desks rebuilt together.
 */
#pragma once

#include "db.h"
#include "componentids.h"
#include "registry.h"

#include <QString>

// The module objects of the seventeen libraries and of the system's own
// components, each created by its class identity through the registry.
// Members keep the order of each object's interface.
namespace his::modules {

using db::Database;

// Stands directly on IComponent because its setDB takes the user number alone, so it cannot be
// reached through an IBound pointer.
class IUserRights : public IComponent {
public:
    static constexpr const char* ClassId = classid::userrights;
    // Defined in modules.cpp, like the other destructors here; a new interface needs its
    // definition added there or it will not link.
    ~IUserRights() override;
    virtual void setDB(Database& dbTmp, qint32 YHnbbh) = 0;
    virtual void showYHQX() = 0;
};

// Its setDB has the same parameters as IBound's but is declared separately, so code that binds
// libraries through IBound does not cover this one.
class IDataKeeper : public IComponent {
public:
    static constexpr const char* ClassId = classid::datakeeper;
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

// Has no setDB: nothing in this interface passes it a database or a user.
class IAboutBox : public IComponent {
public:
    static constexpr const char* ClassId = classid::aboutbox;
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
    // Both numbers are qint32, so swapping them compiles silently: the system comes first, the
    // user second. ModuleState holds the database as a bare pointer, so the Database passed here
    // must outlive the library's use of it.
    virtual void setDB(Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) = 0;
};

class IHospitalBook : public IBound {
public:
    static constexpr const char* ClassId = classid::hospitalbook;
    ~IHospitalBook() override;
    virtual void showYYXX() = 0;
    virtual QString GetYYMC() = 0;
};

class IDeptBook : public IBound {
public:
    static constexpr const char* ClassId = classid::deptbook;
    ~IDeptBook() override;
    virtual void showKSXX() = 0;
};

class IDoctorBook : public IBound {
public:
    static constexpr const char* ClassId = classid::doctorbook;
    ~IDoctorBook() override;
    virtual void showYSXX() = 0;
};

class IFeeBook : public IBound {
public:
    static constexpr const char* ClassId = classid::feebook;
    ~IFeeBook() override;
    virtual void showMZJFXM() = 0;
};

class ISupplierBook : public IBound {
public:
    static constexpr const char* ClassId = classid::supplierbook;
    ~ISupplierBook() override;
    virtual void showGHSzj() = 0;
    virtual void showGHScx() = 0;
};

class IDrugBook : public IBound {
public:
    static constexpr const char* ClassId = classid::drugbook;
    ~IDrugBook() override;
    virtual void showYPZLzj() = 0;
    virtual void showYPZLcx() = 0;
};

class IClinicOrders : public IBound {
public:
    static constexpr const char* ClassId = classid::clinicorders;
    ~IClinicOrders() override;
    virtual void showCFzj() = 0;
    virtual void showCFcx() = 0;
};

class IWardOrders : public IBound {
public:
    static constexpr const char* ClassId = classid::wardorders;
    ~IWardOrders() override;
    // Unlike showCFzj of IClinicOrders, this one needs a number from the caller, as do the two
    // showBRSYCF methods; the interface has no setter for it, so it goes with each call.
    virtual void showCFzj(qint32 valueOfBY_NBBH) = 0;
    virtual void showCFcx() = 0;
    virtual void showBRSYCF(qint32 valueOfBY_NBBH) = 0;
    virtual void showCFzjA() = 0;
    virtual void showBRSYCF_YJZ(qint32 valueOfBY_NBBH) = 0;
};

class IWardAdmit : public IBound {
public:
    static constexpr const char* ClassId = classid::wardadmit;
    ~IWardAdmit() override;
    virtual void showZYBRCX() = 0;
    virtual void showZYBRDJ() = 0;
    virtual void showYJZZYBRCX() = 0;
};

class IBuyBook : public IBound {
public:
    static constexpr const char* ClassId = classid::buybook;
    ~IBuyBook() override;
    virtual void showJHDzj() = 0;
    virtual void showJHDcx() = 0;
};

class IPeriodClose : public IBound {
public:
    static constexpr const char* ClassId = classid::periodclose;
    ~IPeriodClose() override;
    virtual void showYJFS() = 0;
    virtual void showRJFS() = 0;
};

class IIncomeStats : public IBound {
public:
    static constexpr const char* ClassId = classid::incomestats;
    ~IIncomeStats() override;
    virtual void showYJ() = 0;
};

class IDrugSaleStats : public IBound {
public:
    static constexpr const char* ClassId = classid::drugsalestats;
    ~IDrugSaleStats() override;
    virtual void showYpxstj() = 0;
};

class IStockStats : public IBound {
public:
    static constexpr const char* ClassId = classid::stockstats;
    ~IStockStats() override;
    virtual void showKCTJ() = 0;
};

// The opening-stock component of the setup desk.
class IStockInit : public IBound {
public:
    static constexpr const char* ClassId = classid::StockInit;
    ~IStockInit() override;
    virtual void showKCCSH() = 0;
};

// The data-file upgrade component of the database desk.
class IDatabaseUpgrade : public IComponent {
public:
    // The interface declares no setDB, unlike IStockInit, so a caller cannot hand it a database.
    static constexpr const char* ClassId = classid::DatabaseUpgrade;
    ~IDatabaseUpgrade() override;
    virtual void ShowSJKSJ() = 0;
};

}  // namespace his::modules
