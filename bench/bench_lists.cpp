// The lists as the clerk waits for them, on a generated data file
// (his_gendata) or a server database loaded from one (his_loadserver): the
// inpatient register, the settled list, the outpatient and the inpatient
// prescriptions (a day, a month and the year; every department, the first
// department, and its first doctor) and the drug list. Each is opened fresh
// through its query window and timed from the click on 确定 to its rows
// painted; beside it, in the same run, a bare read of the same rows written
// for the engine and a bare paint of them (see listfigures.h). Goal: each
// list within 2 times its bare read and paint. Run on a Release build,
// offscreen:
//
//   his_gendata y10.yy --years 10
//   bench_lists --data=y10.yy|postgresql://desk@host:port/db [--runs=N (5)]
//               [--only=TEXT] [--plans] [benchmark flags]
//
// A data file is copied into a program folder of its own first; a server
// database is used in place (nothing is written). --only keeps the lists
// whose name holds TEXT; --plans prints the engine's plan of each bare read.
// A run in which a window showed a message, or a list showed other rows or
// other sums than its bare read, measured something else: it prints why
// instead of the figures and fails.

#include "barepq.h"
#include "driver.h"
#include "listfigures.h"
#include "modules.h"
#include "registry.h"
#include "settings.h"
#include "widgets.h"

#include <QRadioButton>

#include <cstdio>

using namespace his;
using namespace his::bench;
using namespace his::test;

namespace {

constexpr int Patient = 600000;  // ms to wait for a window

db::Database& database() { return *lists().db; }

// ---------------------------------------------------------------- inpatients

// Deposits and charges of the inpatient `who`, by index, from his own rows.
QString depositsOf(const char* who)
{
    return QStringLiteral("(SELECT COALESCE(SUM(j.BCYJJE), 0) FROM M_BY_YJB AS j WHERE j.BY_NBBH = %1)")
        .arg(QLatin1String(who));
}
QString chargesOf(const char* who)
{
    return QStringLiteral("(SELECT COALESCE(SUM(l.YPJE), 0) FROM M_CF AS p JOIN M_CF_YPZLB AS l ON l.CF_NBBH = p.NBBH "
                          "WHERE p.BY_NBBH = %1) + (SELECT COALESCE(SUM(f.JE), 0) FROM M_CF AS p JOIN M_CF_JFXMB AS f "
                          "ON f.CF_NBBH = p.NBBH WHERE p.BY_NBBH = %1)")
        .arg(QLatin1String(who));
}
const QString PatientSums = depositsOf("b.NBBH") + QStringLiteral(", ") + chargesOf("b.NBBH");
const QString PatientJoins = QStringLiteral(
    " FROM M_BYB AS b LEFT JOIN M_KSXXB AS k ON k.NBBH = b.SSKS_NBBH LEFT JOIN sys_YHB AS u ON u.NBBH = b.YH_NBBH "
    "LEFT JOIN sys_YHB AS s ON s.NBBH = b.JZYH_NBBH WHERE b.SFZY = 1 AND b.SFJZ = ");

ListCase registerCase()
{
    ListCase c;
    c.name = "register";
    c.bare = {{QStringLiteral("SELECT b.NBBH, b.BYXM, b.BYXB, b.BYNL, b.JTZZ, b.LXFS, b.SZBF, k.KSMC, b.ZYRQ, b.CYRQ, ") +
                   PatientSums + QStringLiteral(", b.SFCY, b.SFJZ, u.YHM, s.YHM") + PatientJoins +
                   QStringLiteral("0 ORDER BY b.NBBH"),
               {}}};
    c.sums = {{11, {10}}, {12, {11}}};
    c.open = [](const std::function<void(QDialog*)>& list) {
        auto admit = createModule<modules::IWardAdmit>(3);
        openAndConfirm([&] { admit->showZYBRCX(); }, "Command1", list);
    };
    return c;
}

ListCase settledCase()
{
    ListCase c;
    c.name = "settled list";
    c.bare = {{QStringLiteral("SELECT b.NBBH, b.BYXM, b.BYXB, b.BYNL, b.JTZZ, b.LXFS, b.SZBF, k.KSMC, b.ZYRQ, b.CYRQ, "
                              "b.JZSJ, ") +
                   PatientSums + QStringLiteral(", b.SJZJE, u.YHM, s.YHM") + PatientJoins +
                   QStringLiteral("1 ORDER BY b.NBBH"),
               {}}};
    c.sums = {{12, {11}}, {13, {12}}, {14, {13}}};
    c.open = [](const std::function<void(QDialog*)>& list) {
        auto admit = createModule<modules::IWardAdmit>(3);
        openAndConfirm([&] { admit->showYJZZYBRCX(); }, "CommandButton1", list);
    };
    return c;
}

// ---------------------------------------------------------------- prescriptions


struct Choice {
    Span span;
    Whose whose;
};

// The conditions of a choice on M_CF AS c, with their values.
QString prescriptionsWhere(const Choice& ch, db::Params& params)
{
    QString where = periodCondition(database(), ch.span, params);
    if (ch.whose != Whose::Every) {
        where += QStringLiteral(" AND c.KSXX_NBBH = ?");
        params << firstDepartment(database());
    }
    if (ch.whose == Whose::Doctor) {
        where += QStringLiteral(" AND c.YSXX_NBBH = ?");
        params << firstDoctor(database());
    }
    return where;
}

const QString PrescriptionTotal = QStringLiteral(
    "(SELECT COALESCE(SUM(l.YPJE), 0) FROM M_CF_YPZLB AS l WHERE l.CF_NBBH = c.NBBH) + "
    "(SELECT COALESCE(SUM(f.JE), 0) FROM M_CF_JFXMB AS f WHERE f.CF_NBBH = c.NBBH)");

// The prescriptions of a choice with their patient, department, doctor and
// user, of outpatients (`inpatients` 0) or inpatients (1).
QString prescriptionsFrom(const Choice& ch, int inpatients)
{
    return QStringLiteral(" FROM ") + prescriptionsTable(database(), ch.whose) +
           QStringLiteral(" JOIN M_BYB AS b ON b.NBBH = c.BY_NBBH LEFT JOIN M_KSXXB AS k ON k.NBBH = c.KSXX_NBBH "
                          "LEFT JOIN M_YSXXB AS y ON y.NBBH = c.YSXX_NBBH LEFT JOIN sys_YHB AS u ON u.NBBH = "
                          "c.YH_NBBH WHERE b.SFZY = %1").arg(inpatients);
}

BareRead outpatientRead(const Choice& ch)
{
    BareRead r;
    const QString where = prescriptionsWhere(ch, r.params);
    r.sql = QStringLiteral("SELECT c.NBBH, b.BYXM, b.BYXB, b.BYNL, c.RQ, c.NF, c.YF, c.RF, k.KSMC, y.YSXM, ") +
            PrescriptionTotal + QStringLiteral(", c.SFJE, c.SKFS, u.YHM") + prescriptionsFrom(ch, 0) + where +
            QStringLiteral(" ORDER BY c.NBBH");
    return r;
}

BareRead inpatientRead(const Choice& ch)
{
    BareRead r;
    const QString where = prescriptionsWhere(ch, r.params);
    // Each row's share received needs its patient's charges.
    r.sql = QStringLiteral("SELECT c.NBBH, c.BY_NBBH, b.BYXM, b.SZBF, c.RQ, c.NF, c.YF, c.RF, k.KSMC, y.YSXM, ") +
            PrescriptionTotal + QStringLiteral(", b.SJZJE, ") +
            chargesOf("c.BY_NBBH") +
            QStringLiteral(", u.YHM") + prescriptionsFrom(ch, 1) + where + QStringLiteral(" ORDER BY c.NBBH");
    return r;
}

std::string choiceName(const char* list, const Choice& ch)
{
    static const char* const whose[] = {"", ", a department", ", a doctor"};
    return std::string(list) + ", " + spanName(ch.span) + whose[int(ch.whose)];
}

// The query's period option and rows for a choice, as a clerk sets them.
void choose(QDialog* query, const Choice& ch)
{
    control<QRadioButton>(query, spanOption(ch.span))->click();
    if (ch.whose != Whose::Every)
        chooseCombo(query, QStringLiteral("Combo1_0"), QStringLiteral("科室名称"));
    if (ch.whose == Whose::Doctor)
        chooseCombo(query, QStringLiteral("Combo1_1"), QStringLiteral("医生姓名"));
}

template <class Module>
void openPrescriptions(int system, const Choice& ch, const std::function<void(QDialog*)>& list)
{
    auto m = createModule<Module>(system);
    onModal([&](QDialog* query) {
        choose(query, ch);
        onModal(list, Patient);
        confirm(query, "CommandButton1");
    }, Patient);
    m->showCFcx();
}

void addPrescriptionCases(std::vector<ListCase>& cases)
{
    for (Span span : {Span::Day, Span::Month, Span::Year})
        for (Whose whose : {Whose::Every, Whose::Department, Whose::Doctor}) {
            const Choice ch{span, whose};
            ListCase out;
            out.name = choiceName("outpatient prescriptions", ch);
            out.bare = {outpatientRead(ch)};
            out.sums = {{9, {10}}, {10, {11}}};
            out.open = [ch](const std::function<void(QDialog*)>& list) {
                openPrescriptions<modules::IClinicOrders>(2, ch, list);
            };
            cases.push_back(out);
            ListCase in;
            in.name = choiceName("inpatient prescriptions", ch);
            in.bare = {inpatientRead(ch)};
            in.sums = {{9, {10}}};
            in.open = [ch](const std::function<void(QDialog*)>& list) {
                openPrescriptions<modules::IWardOrders>(3, ch, list);
            };
            cases.push_back(in);
        }
}

// ---------------------------------------------------------------- drugs

ListCase drugListCase()
{
    ListCase c;
    c.name = "drug list";
    c.bare = {{QStringLiteral("SELECT d.NBBH, d.YPMC, k.YPSL, u.MC, d.XSJG, g.MC, d.PZWH, d.SCDW FROM K_YPZLB AS d "
                              "LEFT JOIN K_KCB AS k ON k.YPZL_NBBH = d.NBBH LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = "
                              "d.ZSXSLDW_NBBH LEFT JOIN K_YPLBB AS g ON g.NBBH = d.YPLB_NBBH ORDER BY d.NBBH"),
               {}}};
    c.sums = {{3, {2}, false}, {5, {4}}};
    c.count = {{QStringLiteral("SELECT count(*) AS countOfnbbh FROM K_YPZLB"), {}}};
    c.open = [](const std::function<void(QDialog*)>& list) {
        auto book = createModule<modules::IDrugBook>(1);
        openAndConfirm([&] { book->showYPZLcx(); }, "CommandButton1", list);
    };
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    return runListBench("bench_lists", argc, argv, [] {
        std::vector<ListCase> all{registerCase(), settledCase()};
        addPrescriptionCases(all);
        all.push_back(drugListCase());
        return all;
    });
}
