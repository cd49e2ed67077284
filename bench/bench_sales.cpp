// The drug sales (药品销售统计: a day, a month, the year) and the income of
// the outpatient departments (门诊科室收入统计: a day, a month, the year; by
// the first department and by its first doctor) as the clerk waits for
// them: opened fresh through their windows and timed from the click that
// makes the list (统计, the chooser's 确定) to its rows painted, beside a bare
// grouped read of the same rows written for the engine and a bare paint of
// them, in the same run (see listfigures.h). Goal: within 2 times the bare
// read and paint.
//
//   bench_sales --data=FILE|SERVER [--runs=N (5)] [--only=TEXT] [--plans] [benchmark flags]
//
// Rows and sums are held against the bare read's: one row per drug sold and
// the quantities sold; one row per drug and fee item and the amounts.

#include "driver.h"
#include "listfigures.h"
#include "modules.h"
#include "registry.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

using namespace his;
using namespace his::bench;
using namespace his::test;

namespace {

constexpr int Patient = 3600 * 1000;  // ms to wait for a window

ListCase salesCase(Span span)
{
    ListCase c;
    c.name = std::string("drug sales, ") + spanName(span);
    BareRead r;
    const QString where = periodCondition(*lists().db, span, r.params).mid(5);  // without the first " AND "
    r.sql = QStringLiteral("SELECT g.YPZL_NBBH, d.YPMC, g.SOLD, k.YPSL, u.MC FROM (SELECT l.YPZL_NBBH AS YPZL_NBBH, "
                           "SUM(l.YPSL) AS SOLD FROM M_CF AS c JOIN M_CF_YPZLB AS l ON l.CF_NBBH = c.NBBH WHERE ") +
            where +
            QStringLiteral(" GROUP BY l.YPZL_NBBH) AS g LEFT JOIN K_YPZLB AS d ON d.NBBH = g.YPZL_NBBH LEFT JOIN "
                           "K_KCB AS k ON k.YPZL_NBBH = g.YPZL_NBBH LEFT JOIN K_ZSXSLDWB AS u ON u.NBBH = "
                           "d.ZSXSLDW_NBBH ORDER BY g.YPZL_NBBH");
    c.bare = {r};
    c.frameRows = 3;
    c.sums = {{3, {2}, false}};
    c.open = [span](const std::function<void(QDialog*)>& list) {
        auto m = createModule<modules::IDrugSaleStats>(2);
        onModal([&](QDialog* w) {
            control<QRadioButton>(w, spanOption(span))->click();
            onModal(list, Patient);
            confirm(w, "CommandButton1");  // 统计(T)
        }, Patient);
        m->showYpxstj();
    };
    return c;
}

// The drugs' and the fee items' groups of the prescriptions of the first
// department (or its first doctor) in the period, each row as wide as a
// drug's: number, name, unit, quantity, amount.
QList<BareRead> incomeReads(Span span, bool doctor)
{
    db::Database& db = *lists().db;
    db::Params params;
    QString where = periodCondition(db, span, params).mid(5);
    where += doctor ? QStringLiteral(" AND c.YSXX_NBBH = ?") : QStringLiteral(" AND c.KSXX_NBBH = ?");
    params << (doctor ? firstDoctor(db) : firstDepartment(db));
    const QString table = prescriptionsTable(db, doctor ? Whose::Doctor : Whose::Department);
    const QString drugs =
        QStringLiteral("SELECT g.YPZL_NBBH, d.YPMC, u.MC, g.SOLD, g.AMOUNT FROM (SELECT l.YPZL_NBBH AS YPZL_NBBH, "
                       "SUM(l.YPSL) AS SOLD, SUM(l.YPJE) AS AMOUNT FROM ") +
        table + QStringLiteral(" JOIN M_CF_YPZLB AS l ON l.CF_NBBH = c.NBBH WHERE ") +
        where +
        QStringLiteral(" GROUP BY l.YPZL_NBBH) AS g LEFT JOIN K_YPZLB AS d ON d.NBBH = g.YPZL_NBBH LEFT JOIN "
                       "K_ZSXSLDWB AS u ON u.NBBH = d.ZSXSLDW_NBBH ORDER BY g.YPZL_NBBH");
    const QString fees =
        QStringLiteral("SELECT g.MZJFXM_NBBH, f.JFMC, '' AS MC, 0 AS SOLD, g.AMOUNT FROM (SELECT j.MZJFXM_NBBH AS "
                       "MZJFXM_NBBH, SUM(j.JE) AS AMOUNT FROM ") +
        table + QStringLiteral(" JOIN M_CF_JFXMB AS j ON j.CF_NBBH = c.NBBH WHERE ") +
        where +
        QStringLiteral(" GROUP BY j.MZJFXM_NBBH) AS g LEFT JOIN M_MZJFXMB AS f ON f.NBBH = g.MZJFXM_NBBH "
                       "ORDER BY g.MZJFXM_NBBH");
    return {{drugs, params}, {fees, params}};
}

ListCase incomeCase(Span span, bool doctor)
{
    ListCase c;
    c.name = std::string("income, ") + spanName(span) + (doctor ? ", a doctor" : ", a department");
    c.bare = incomeReads(span, doctor);
    c.frameRows = 5;  // two heading rows and three totals
    c.sums = {{5, {4}}};
    c.open = [span, doctor](const std::function<void(QDialog*)>& list) {
        auto m = createModule<modules::IIncomeStats>(1);
        onModal([&](QDialog* w) {
            control<QRadioButton>(w, spanOption(span))->click();
            onModal([&](QDialog* chooser) {
                // The first department, and its first doctor, are chosen as it opens.
                onModal(list, Patient);
                confirm(chooser, "CommandButton1");
            }, Patient);
            QTest::mouseClick(control<QLabel>(w, doctor ? "Label1_1" : "Label1_0"), Qt::LeftButton);
            click(w, "CommandButton1");
        }, Patient);
        m->showYJ();
    };
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    return runListBench("bench_sales", argc, argv, [] {
        std::vector<ListCase> all;
        for (Span span : {Span::Day, Span::Month, Span::Year})
            all.push_back(salesCase(span));
        for (Span span : {Span::Day, Span::Month, Span::Year})
            for (bool doctor : {false, true})
                all.push_back(incomeCase(span, doctor));
        return all;
    });
}
