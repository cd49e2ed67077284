// The lists that show per-row sums read them with their rows; on a small
// generated hospital every row shows what the per-patient and
// per-prescription functions give for it, and the rows are those of the
// plain reads.

#include "cfmodule.h"
#include "condition.h"
#include "datagen.h"
#include "serverload.h"
#include "driver.h"
#include "inpatient.h"
#include "modules.h"
#include "registry.h"
#include "resultsheet.h"
#include "settings.h"
#include "sheetdriver.h"
#include "sheetgrid.h"
#include "testsupport.h"

#include <QFile>
#include <QProgressBar>
#include <QtTest>

#include <algorithm>

using namespace his;
using namespace his::test;

namespace {

template <class Module>
std::unique_ptr<Module> create(db::Database& db, int system)
{
    QString why;
    auto m = registry::create<Module>(QString::fromLatin1(Module::ClassId), &why);
    if (!m)
        qFatal("cannot create %s: %s", Module::ClassId, qPrintable(why));
    m->setDB(db, system, 1);
    return m;
}

// A year of a small hospital (its last month December 2025, the current
// period), with a few inpatients made to show the edge cases: unsettled
// ones, one without any line, one whose settling user is gone.
struct Generated {
    Generated()
    {
        const QString path = folder.dataFilePath();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        datagen::Options o;
        o.scale = 0.01;
        datagen::generate(path, settings::databasePassword(), o);
        // On a server the generated file's rows are carried into the
        // folder's server database, by its owner.
        if (onServer())
            serverload::copyIntoServer(*db::Database::open(path, settings::databasePassword(), db::Database::OpenMode::ReadOnly),
                                       settings::ownerAddress(folder.dataLocation()), settings::databaseOwnerPassword());
        db = folder.open();
        db->execute("UPDATE M_BYB SET SFJZ = 0, SFCY = NBBH % 2 WHERE SFZY = 1 AND NBBH % 3 = 0");
        bare = db->insert("M_BYB", {{"BYXM", "无费用"}, {"SFZY", 1}, {"SFJZ", 1}, {"SJZJE", 0}, {"JZYH_NBBH", 2}});
        db->execute("INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, YH_NBBH) VALUES (?, -5000, 1)", {bare});
        db->execute("UPDATE M_BYB SET JZYH_NBBH = 999 WHERE NBBH = (SELECT max(NBBH) FROM M_BYB WHERE SFZY = 1 AND SFJZ = 1 AND NBBH <> ?)",
                    {bare});
    }
    QList<qint64> numbers(const QString& sql)
    {
        QList<qint64> out;
        auto q = db->query(sql);
        while (q.next())
            out << q.value(0).toLongLong();
        return out;
    }

    ProgramFolder folder;
    std::unique_ptr<db::Database> db;
    MessageRecorder boxes;
    qint64 bare = 0;
};

SheetGrid* grid(QDialog* w) { return w->findChild<SheetGrid*>(QStringLiteral("F1Book1")); }

QList<qint64> keys(SheetGrid* g)
{
    QList<qint64> out;
    for (int r = 2; r < g->RowCount(); ++r)
        out << qint64(g->CellNumber(r, 1));
    return out;
}

// Opens the name dialog of an inpatient list with an empty name and runs `body` on the list.
void inpatientList(const std::function<void()>& show, const char* ok, const std::function<void(QDialog*)>& body)
{
    bool listed = false;
    inModal([&] { show(); }, [&](QDialog* query) {
        onModal([&](QDialog* list) {
            listed = true;
            body(list);
        });
        click(query, QString::fromLatin1(ok));
    });
    QVERIFY2(listed, "the list did not show");
}

// Opens a prescription query with its default period (the current month) or the year.
void prescriptionList(const std::function<void()>& show, bool wholeYear, const std::function<void(QDialog*)>& body)
{
    bool listed = false;
    inModal([&] { show(); }, [&](QDialog* query) {
        if (wholeYear)
            control<QAbstractButton>(query, "OptionButton1_0")->click();
        onModal([&](QDialog* list) {
            listed = true;
            body(list);
        });
        click(query, "CommandButton1");
    });
    QVERIFY2(listed, "the list did not show");
}

// The statements a refill of the list starts, whatever the number of rows.
qint64 statementsOfARefill(db::Database& db, QDialog* list)
{
    auto* sheet = qobject_cast<ResultSheet*>(list);
    if (!sheet)
        qFatal("not a result sheet: %s", qPrintable(list->objectName()));
    const qint64 before = db.statementsStarted();
    sheet->refill();
    return db.statementsStarted() - before;
}

// How this engine plans `sql`: the detail lines of EXPLAIN QUERY PLAN.
QStringList plan(db::Database& db, const QString& sql, const db::Params& params = {})
{
    QStringList out;
    auto q = db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    while (q.next())
        out << q.value(3).toString();
    return out;
}

// A plan line that reads a whole big table or one of its indexes from end
// to end (SQLite 3.15 writes "SCAN TABLE x ...", later ones "SCAN x ...").
QString fullScan(const QStringList& lines)
{
    for (const QString& l : lines) {
        for (const char* table : {"M_BYB", "M_CF", "M_CF_YPZLB", "M_CF_JFXMB", "M_BY_YJB"}) {
            const QString t = QString::fromLatin1(table);
            for (const QString& scan : {QStringLiteral("SCAN TABLE ") + t, QStringLiteral("SCAN ") + t})
                if (l == scan || l.startsWith(scan + QLatin1Char(' ')))
                    return l;
        }
    }
    return {};
}

}  // namespace

class TestListSums : public his::test::Suite {
    Q_OBJECT
    std::unique_ptr<Generated> m_shared;  // for the plans, made once
private Q_SLOTS:
    void cleanupTestCase() { m_shared.reset(); }

    void registerRowsShowThePatientsTotals()
    {
        Generated env;
        auto admit = create<modules::IWardAdmit>(*env.db, 3);
        const QList<qint64> expected = env.numbers("SELECT NBBH FROM M_BYB WHERE SFZY = 1 AND SFJZ = 0 ORDER BY NBBH");
        QVERIFY(expected.size() >= 5);
        inpatientList([&] { admit->showZYBRCX(); }, "Command1", [&](QDialog* list) {
            SheetGrid* g = grid(list);
            QCOMPARE(keys(g), expected);
            int charged = 0;
            for (int r = 2; r < g->RowCount(); ++r) {
                const qint64 p = qint64(g->CellNumber(r, 1));
                QCOMPARE(g->CellMoney(r, 11), inpatient::GetSumOfYJJE(*env.db, p));
                QCOMPARE(g->CellMoney(r, 12), inpatient::GetSumOfFY(*env.db, p));
                const qint64 settler = env.db->scalar("SELECT JZYH_NBBH FROM M_BYB WHERE NBBH = ?", {p}).toLongLong();
                QCOMPARE(g->CellText(r, 16), inpatient::GetYHM(*env.db, settler));
                charged += g->CellMoney(r, 12).isZero() ? 0 : 1;
            }
            QVERIFY(charged >= 5);
            // The rows and their sums in one read (and its count), not reads per row.
            QVERIFY2(statementsOfARefill(*env.db, list) < 12, "the register reads per row");
        });
    }

    void settledRowsShowTotalsShareAndUser()
    {
        Generated env;
        auto admit = create<modules::IWardAdmit>(*env.db, 3);
        const QList<qint64> expected = env.numbers("SELECT NBBH FROM M_BYB WHERE SFZY = 1 AND SFJZ = 1 ORDER BY NBBH");
        QVERIFY(expected.size() >= 10);
        QVERIFY(expected.contains(env.bare));
        inpatientList([&] { admit->showYJZZYBRCX(); }, "CommandButton1", [&](QDialog* list) {
            SheetGrid* g = grid(list);
            QCOMPARE(keys(g), expected);
            QStringList users;
            for (int r = 2; r < g->RowCount(); ++r) {
                const qint64 p = qint64(g->CellNumber(r, 1));
                const Money charged = inpatient::GetSumOfFY(*env.db, p);
                QCOMPARE(g->CellMoney(r, 12), inpatient::GetSumOfYJJE(*env.db, p));
                QCOMPARE(g->CellMoney(r, 13), charged);
                const qint64 settler =
                    env.db->scalar("SELECT JZYH_NBBH FROM M_BYB WHERE NBBH = ?", {p}).toLongLong();
                QCOMPARE(g->CellText(r, 17), inpatient::GetYHM(*env.db, settler));
                users << g->CellText(r, 17);
                if (p == env.bare) {
                    QVERIFY(charged.isZero());
                    QCOMPARE(g->CellText(r, 15), QString());
                    QCOMPARE(g->CellMoney(r, 12), Money::fromRaw(-5000));
                }
            }
            QVERIFY(users.contains(QString()));  // the user who is gone
            QVERIFY(std::any_of(users.begin(), users.end(), [](const QString& u) { return !u.isEmpty(); }));
            QVERIFY2(statementsOfARefill(*env.db, list) < 12, "the settled list reads per row");
        });
    }

    // A refill paints what it shows once: the list with its rows and totals,
    // not also its template and the states in between; the deposit sheet
    // where the panel lies over it and then with the selected patient's
    // payments, not also as an empty template.
    void aRefillPaintsEachSheetOnce_data()
    {
        QTest::addColumn<bool>("settled");
        QTest::newRow("register") << false;
        QTest::newRow("settled list") << true;
    }
    void aRefillPaintsEachSheetOnce()
    {
        QFETCH(bool, settled);
        Generated env;
        auto admit = create<modules::IWardAdmit>(*env.db, 3);
        auto show = [&] {
            if (settled)
                admit->showYJZZYBRCX();
            else
                admit->showZYBRCX();
        };
        inpatientList(show, settled ? "CommandButton1" : "Command1", [&](QDialog* list) {
            auto* sheet = qobject_cast<ResultSheet*>(list);
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->listReady());
            SheetGrid* deposits = list->findChild<SheetGrid*>(QStringLiteral("F1Book2"));
            QVERIFY(deposits);
            // One slice for the whole fill, as on a fast machine.
            sheet->fill().setTimeSlice(60000);
            QTest::qWait(50);
            SheetPaints listPaints(grid(list)), depositPaints(deposits);
            sheet->refill();
            QTest::qWait(50);
            QVERIFY(grid(list)->RowCount() > 3);
            QCOMPARE(listPaints.count, 1);
            QVERIFY2(depositPaints.count >= 1 && depositPaints.count <= 2, qPrintable(QString::number(depositPaints.count)));
        });
    }

    void prescriptionListRowsShowTheirTotals()
    {
        Generated env;
        auto clinic = create<modules::IClinicOrders>(*env.db, 2);
        const QList<qint64> expected = env.numbers(
            "SELECT c.NBBH FROM M_CF c JOIN M_BYB b ON b.NBBH = c.BY_NBBH WHERE b.SFZY = 0 AND c.NF = 2025 ORDER BY c.NBBH");
        QVERIFY(expected.size() > 1000);
        prescriptionList([&] { clinic->showCFcx(); }, true, [&](QDialog* list) {
            SheetGrid* g = grid(list);
            QCOMPARE(keys(g), expected);
            for (int r = 2; r < g->RowCount(); ++r)
                QCOMPARE(g->CellMoney(r, 9), prescription::GetCFZJE(*env.db, qint64(g->CellNumber(r, 1))));
            // The bar counted the rows to come: one more than the list holds.
            QCOMPARE(list->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->maximum(), expected.size() + 1);
            QVERIFY2(statementsOfARefill(*env.db, list) < 12, "the prescription list reads per row");
        });
    }

    void inpatientPrescriptionRowsShowTotalsAndShares()
    {
        Generated env;
        auto ward = create<modules::IWardOrders>(*env.db, 3);
        const QList<qint64> expected = env.numbers(
            "SELECT c.NBBH FROM M_CF c JOIN M_BYB b ON b.NBBH = c.BY_NBBH WHERE b.SFZY = 1 AND c.NF = 2025 AND c.YF = 12 "
            "ORDER BY c.NBBH");
        QVERIFY(expected.size() >= 10);
        prescriptionList([&] { ward->showCFcx(); }, false, [&](QDialog* list) {
            SheetGrid* g = grid(list);
            QCOMPARE(keys(g), expected);
            int shared = 0;
            for (int r = 2; r < g->RowCount(); ++r) {
                const qint64 cf = qint64(g->CellNumber(r, 1));
                const qint64 p = g->CellText(r, 2).toLongLong();
                const Money total = prescription::GetCFZJE(*env.db, cf);
                const Money charged = inpatient::GetSumOfFY(*env.db, p);
                const Money received =
                    Money::fromRaw(env.db->scalar("SELECT SJZJE FROM M_BYB WHERE NBBH = ?", {p}).toLongLong());
                const double share = charged.isZero() ? 0.0 : double(received.raw()) / double(charged.raw());
                QCOMPARE(g->CellMoney(r, 9), total);
                QCOMPARE(g->CellNumber(r, 10), share);
                shared += share > 0 ? 1 : 0;
            }
            QVERIFY(shared > 0);
            QCOMPARE(list->findChild<QProgressBar*>(QStringLiteral("ProgressBar1"))->maximum(), expected.size() + 1);
            QVERIFY2(statementsOfARefill(*env.db, list) < 12, "the inpatient prescription list reads per row");
        });
    }

    // Every read of the lists and of the per-patient sums reaches its rows
    // by index: none reads a whole table of prescriptions, lines, patients
    // or deposits (EXPLAIN QUERY PLAN of the engine in use).
    void readsUseIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<db::Params>("params");
        const db::Params one{qint64(5)};
        QTest::newRow("drug sum of a patient") << "SELECT Sum(YPJE) FROM M_CF_YPZLB_CX WHERE BY_NBBH = ?" << one;
        QTest::newRow("fee sum of a patient") << "SELECT Sum(JE) FROM M_CF_JFXMB_CX WHERE BY_NBBH = ?" << one;
        QTest::newRow("drug lines of a prescription") << "SELECT * FROM M_CF_YPZLB_CX WHERE CF_NBBH = ? ORDER BY NBBH" << one;
        QTest::newRow("fee lines of a prescription") << "SELECT * FROM M_CF_JFXMB_CX WHERE CF_NBBH = ? ORDER BY NBBH" << one;
        QTest::newRow("lines of a patient") << "SELECT * FROM M_CF_YPZLB_CX WHERE CF_NBBH IN (SELECT NBBH FROM M_CF WHERE BY_NBBH = ?) ORDER BY NBBH" << one;
        const QString inpatients = QStringLiteral("SELECT v.*, ") + inpatient::sumOfYJJEColumns(QStringLiteral("v.NBBH")) +
                                   QStringLiteral(", ") + inpatient::sumOfFYColumns(QStringLiteral("v.NBBH")) +
                                   QStringLiteral(", ") + inpatient::yhmColumns(QStringLiteral("v.JZYH_NBBH")) +
                                   QStringLiteral(" FROM M_BYB_CX AS v WHERE SFJZ = ? AND BYXM LIKE ? ESCAPE '\\' ORDER BY NBBH");
        QTest::newRow("register") << inpatients << db::Params{0, QStringLiteral("%")};
        QTest::newRow("settled list") << inpatients << db::Params{1, QStringLiteral("%")};
        QTest::newRow("their count") << "SELECT COUNT(*) FROM M_BYB_CX WHERE SFJZ = 1 AND BYXM LIKE ? ESCAPE '\\'"
                                     << db::Params{QStringLiteral("%")};
        QTest::newRow("prescriptions of a month") << QStringLiteral("SELECT v.*, ") + prescription::cfzjeColumns(QStringLiteral("v.NBBH")) +
                                                         QStringLiteral(", ") + inpatient::sumOfFYColumns(QStringLiteral("v.BY_NBBH")) +
                                                         QStringLiteral(" FROM M_CF_CX AS v WHERE SFZY = 1 AND NF = 2025 AND YF = 12 ORDER BY NBBH")
                                                  << db::Params{};
        // A department's or a doctor's prescriptions of a month: found by
        // the index of the department's (doctor's) periods, not among all
        // the years of that department.
        for (const char* whose : {"KSXX_NBBH", "YSXX_NBBH"}) {
            QTest::newRow(qPrintable(QStringLiteral("prescriptions of a month of one %1").arg(QLatin1String(whose))))
                << QStringLiteral("SELECT v.* FROM M_CF_CX AS v WHERE (\"%1\" = ?) and SFZY = 0 and NF = ? and YF = ? "
                                  "ORDER BY NBBH").arg(QLatin1String(whose))
                << db::Params{1, 2025, 12};
        }
    }
    void readsUseIndexes()
    {
        QFETCH(QString, sql);
        QFETCH(db::Params, params);
        if (test::onServer())
            QSKIP("the plans read here are the embedded engine's (EXPLAIN QUERY PLAN)");
        if (!m_shared)
            m_shared = std::make_unique<Generated>();
        const QStringList lines = plan(*m_shared->db, sql, params);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(fullScan(lines).isEmpty(), qPrintable(lines.join(QStringLiteral(" | "))));
        if (sql.contains(QLatin1String("\"KSXX_NBBH\" =")) || sql.contains(QLatin1String("\"YSXX_NBBH\" ="))) {
            const bool byPeriod = std::any_of(lines.begin(), lines.end(), [](const QString& l) {
                return l.contains(QLatin1String("M_CF")) && l.contains(QLatin1String("NF=?")) && l.contains(QLatin1String("YF=?"));
            });
            QVERIFY2(byPeriod, qPrintable(lines.join(QStringLiteral(" | "))));
        }
    }

    // The sums of the functions themselves equal those of the line views
    // they replace for every inpatient and prescription of the file.
    void functionsAgreeWithTheLineViews()
    {
        Generated env;
        auto viewSum = [&](const char* sql, qint64 key) {
            return Money::fromRaw(env.db->scalar(QString::fromLatin1(sql), {key}).toLongLong());
        };
        const QList<qint64> patients = env.numbers("SELECT NBBH FROM M_BYB WHERE SFZY = 1");
        QVERIFY(patients.size() > 20);
        for (qint64 p : patients)
            QCOMPARE(inpatient::GetSumOfFY(*env.db, p),
                     viewSum("SELECT Sum(YPJE) FROM M_CF_YPZLB_CX WHERE BY_NBBH = ?", p) +
                         viewSum("SELECT Sum(JE) FROM M_CF_JFXMB_CX WHERE BY_NBBH = ?", p));
        const QList<qint64> prescriptions = env.numbers("SELECT NBBH FROM M_CF WHERE NBBH % 7 = 0");
        for (qint64 cf : prescriptions)
            QCOMPARE(prescription::GetCFZJE(*env.db, cf),
                     viewSum("SELECT Sum(YPJE) FROM M_CF_YPZLB_CX WHERE CF_NBBH = ?", cf) +
                         viewSum("SELECT Sum(JE) FROM M_CF_JFXMB_CX WHERE CF_NBBH = ?", cf));
    }
};

QTEST_MAIN(TestListSums)
#include "test_listsums.moc"
