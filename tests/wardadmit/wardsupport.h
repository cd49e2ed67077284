/*
 * Builds a small hospital in a data file, creates the admission module through the registry and
 * binds it to the same connection the helpers write through. Rows hang on one another: a deposit
 * or prescription needs the id patient returned, a drug or fee line the id of the prescription.
 * The committed readers open a second connection for each call, so they do not see what the first
 * one still holds in an open transaction.
 */
#pragma once

// A data file with two departments and a user without grants, and the
// admission library bound to it under system 3.

#include "modules.h"
#include "registry.h"
#include "testsupport.h"

namespace his::test {

struct Ward {
    explicit Ward(qint32 user = 1)
    {
        db = folder.open();
        db->execute("UPDATE sys_yyxx SET YYMC = '仁爱医院'");
        db->execute("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (1, 'nk', '内科'), (2, 'wk', '外科')");
        db->execute("INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (2, '无权用户', '')");
        QString why;
        module = registry::create<modules::IWardAdmit>(QString::fromLatin1(modules::IWardAdmit::ClassId), &why);
        if (!module)
            qFatal("cannot create wardadmit: %s", qPrintable(why));
        module->setDB(*db, 3, user);
    }
    // An inpatient row as the admission leaves it.
    qint64 patient(const QString& name, int sfcy = 0, int sfjz = 0, int sfzy = 1)
    {
        // A discharged patient gets a discharge date with the flag; otherwise the date stays null.
        return db->insert("M_BYB", {{"BYXM", name}, {"BYXB", 1}, {"BYNL", 40}, {"SSKS_NBBH", 1}, {"ZYRQ", "2003-05-01"},
                                    {"SFZY", sfzy}, {"YH_NBBH", 1}, {"SFCY", sfcy}, {"CYRQ", sfcy ? "2003-05-09" : QVariant()},
                                    {"SFJZ", sfjz}});
    }
    void pay(qint64 p, qint64 raw) { db->execute("INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, YH_NBBH) VALUES (?, ?, 1)", {p, raw}); }
    qint64 prescription(qint64 p) { return db->insert("M_CF", {{"BY_NBBH", p}, {"SKFS", 2}}); }
    void drug(qint64 cf, qint64 quantity, qint64 raw)
    {
        db->execute("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, 1, ?, ?)", {cf, quantity, raw});
    }
    void fee(qint64 cf, qint64 raw) { db->execute("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, 1, ?)", {cf, raw}); }
    qint64 committed(const QString& sql, const db::Params& p = {})
    {
        auto other = folder.open();
        return other->scalar(sql, p).toLongLong();
    }
    QString committedText(const QString& sql, const db::Params& p = {})
    {
        auto other = folder.open();
        return other->scalar(sql, p).toString();
    }

    // Members are destroyed from the last to the first: the module goes before the connection it
    // was bound to, and the connection before the folder holding its data file.
    ProgramFolder folder;
    std::unique_ptr<db::Database> db;
    MessageRecorder boxes;
    std::unique_ptr<modules::IWardAdmit> module;
};

}  // namespace his::test
