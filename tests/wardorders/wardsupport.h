#pragma once

// The prescription data file of the outpatient tests with inpatients on
// record, and the inpatient-prescription library bound to it (system 3).

#include "clinicsupport.h"

namespace his::test {

struct Ward : Clinic {
    Ward()
    {
        QString why;
        ward = registry::create<modules::IWardOrders>(QString::fromLatin1(modules::IWardOrders::ClassId), &why);
        if (!ward)
            qFatal("cannot create wardorders: %s", qPrintable(why));
        ward->setDB(*db, 3, 1);
        // A nurse with every right of the inpatient desk but `without`.
        db->execute("INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (3, '护士', '')");
    }
    // An admitted inpatient; settled with `received` when given.
    qint64 inpatient(const char* name, const char* ward, int department = 1, const char* received = nullptr,
                     bool admitted = true)
    {
        return db->insert("M_BYB", {{"BYXM", QString::fromUtf8(name)}, {"BYXB", 1}, {"BYNL", 40},
                                    {"SZBF", QString::fromUtf8(ward)}, {"SSKS_NBBH", department},
                                    {"SFZY", admitted ? 1 : 0}, {"SFJZ", received ? 1 : 0},
                                    {"SJZJE", received ? *Money::parse(QString::fromLatin1(received)) : Money()}});
    }
    // A stored prescription of the inpatient, on account.
    qint64 prescription(qint64 patient, int creator = 1, int nf = 2003, int yf = 5, int rf = 1)
    {
        return db->insert("M_CF", {{"BY_NBBH", patient}, {"KSXX_NBBH", 1}, {"YSXX_NBBH", 2}, {"RQ", "2003-05-01"},
                                   {"NF", nf}, {"YF", yf}, {"RF", rf}, {"SKFS", 2}, {"SFJE", 0}, {"YH_NBBH", creator}});
    }
    void drug(qint64 cf, int drug, int quantity, const char* amount)
    {
        db->execute("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, ?, ?, ?)",
                    {cf, drug, quantity, *Money::parse(QString::fromLatin1(amount))});
    }
    void fee(qint64 cf, int item, const char* amount)
    {
        db->execute("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, ?, ?)",
                    {cf, item, *Money::parse(QString::fromLatin1(amount))});
    }
    void deposit(qint64 patient, const char* amount)
    {
        db->execute("INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, YH_NBBH) VALUES (?, ?, 1)",
                    {patient, *Money::parse(QString::fromLatin1(amount))});
    }
    // Signs user 3 in with every function of system 3 but `without`.
    void nurseWithout(int without)
    {
        db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 3, NBBH FROM sys_GNB WHERE XTBH = 3 AND GNBH <> ?",
                    {without});
        ward->setDB(*db, 3, 3);
    }

    std::unique_ptr<modules::IWardOrders> ward;
};

}  // namespace his::test
