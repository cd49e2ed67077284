// The benchmarks' data file generator: a small file of the real schema,
// the same for the same seed, its figures holding together.
#include "datagen.h"
#include "db.h"
#include "settings.h"
#include "suite.h"

#include <QTemporaryDir>
#include <QTest>

using namespace his;

namespace {

// Many queries below count the rows that break a rule, so there 0 means the rule holds.
qint64 count(db::Database& db, const char* sql) { return db.scalar(QString::fromUtf8(sql)).toLongLong(); }

}  // namespace

class TestDatagen : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void smallFileHoldsTogether()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db1.yy"));
        datagen::Options o;
        // Two years make the 24 months expected below.
        o.years = 2;
        o.scale = 0.01;
        // n carries the generator's own tallies; the queries that follow hold them against the
        // rows really stored in the reopened file.
        const auto n = datagen::generate(path, settings::databasePassword(), o);
        QCOMPARE(n.months, 24);
        auto db = db::Database::open(path, settings::databasePassword());
        QCOMPARE(count(*db, "SELECT count(*) FROM K_YPZLB"), n.drugs);
        QCOMPARE(count(*db, "SELECT count(*) FROM M_CF_YPZLB"), n.drugLines);
        QCOMPARE(count(*db, "SELECT count(*) FROM M_CF_JFXMB"), n.feeLines);
        QCOMPARE(count(*db, "SELECT count(*) FROM K_JHJLB"), n.receipts);
        QCOMPARE(count(*db, "SELECT count(*) FROM M_BY_YJB"), n.deposits);
        QCOMPARE(count(*db, "SELECT count(*) FROM M_BYB WHERE SFZY = 1"), n.inpatients);
        QCOMPARE(count(*db, "SELECT count(*) FROM M_BYB WHERE SFZY = 1 AND SFJZ = 0"), n.unsettled);
        QCOMPARE(count(*db, "SELECT count(*) FROM M_CF"), n.outpatientPrescriptions + n.inpatientPrescriptions);
        // These lower bounds keep the rules below from holding merely because there are hardly any
        // rows to break them.
        QVERIFY(n.outpatientPrescriptions > 3000);
        QVERIFY(n.inpatients > 40);
        // 24 months of periods, from the opening period on.
        QCOMPARE(count(*db, "SELECT count(*) FROM (SELECT DISTINCT NF, YF FROM M_CF)"), 24);
        // Year and month packed into one number: 2024 * 100 + 1 = 202401. Counting 24 months from
        // there ends in December 2025, which is why the next check expects 2025 * 10000 + 12 * 100
        // + 31 = 20251231.
        QCOMPARE(count(*db, "SELECT CSNF * 100 + CSYF FROM sys_CSKJQ"), 202401);
        QCOMPARE(count(*db, "SELECT NF * 10000 + YF * 100 + RF FROM sys_NYB"), 20251231);
        // Every line points at its prescription and drug; the amount is its quantity at the price.
        QCOMPARE(count(*db, "SELECT count(*) FROM M_CF_YPZLB l LEFT JOIN M_CF c ON c.NBBH = l.CF_NBBH "
                            "LEFT JOIN K_YPZLB d ON d.NBBH = l.YPZL_NBBH WHERE c.NBBH IS NULL OR d.NBBH IS NULL "
                            "OR l.YPJE <> l.YPSL * d.XSJG"), 0);
        // Current stock = opening + bought - issued, per drug.
        QCOMPARE(count(*db, "SELECT count(*) FROM K_KCB k JOIN K_KCB_CS s ON s.YPZL_NBBH = k.YPZL_NBBH "
                            "WHERE k.YPSL <> s.YPSL + (SELECT coalesce(sum(JHSL), 0) FROM K_JHJL_YPZLB WHERE YPZL_NBBH = k.YPZL_NBBH) "
                            "- (SELECT coalesce(sum(YPSL), 0) FROM M_CF_YPZLB WHERE YPZL_NBBH = k.YPZL_NBBH)"), 0);
        // A settled inpatient never paid more than was charged; most paid all.
        QCOMPARE(count(*db, "SELECT count(*) FROM M_BYB b WHERE SFJZ = 1 AND SJZJE > "
                            "(SELECT coalesce(sum(l.YPJE), 0) FROM M_CF c JOIN M_CF_YPZLB l ON l.CF_NBBH = c.NBBH WHERE c.BY_NBBH = b.NBBH) + "
                            "(SELECT coalesce(sum(l.JE), 0) FROM M_CF c JOIN M_CF_JFXMB l ON l.CF_NBBH = c.NBBH WHERE c.BY_NBBH = b.NBBH)"), 0);
        // The indexes of the schema are there again after the bulk load.
        QVERIFY(count(*db, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'M_CF_YPZLB_CF'") == 1);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    // Compares a digest of the contents instead of the files' bytes. Seed 7 runs twice under
    // different file names and must agree; seed 8 must differ, which also shows that the digest
    // reacts to the data.
    void sameSeedSameFile()
    {
        QTemporaryDir dir;
        auto figures = [&](const QString& name, std::uint64_t seed) {
            datagen::Options o;
            o.scale = 0.005;
            o.seed = seed;
            const QString path = dir.filePath(name);
            datagen::generate(path, settings::databasePassword(), o);
            auto db = db::Database::open(path, settings::databasePassword());
            // Weighting each amount by its row's number makes the sum notice amounts that changed
            // places: 5 and 7 on rows 1 and 2 give 19, swapped they give 17. In SQL a null part
            // makes the whole joined text null, so all three tables need values for the digest to
            // say anything.
            return db->scalar(QStringLiteral("SELECT (SELECT sum(YPJE * NBBH) FROM M_CF_YPZLB) || '/' || "
                                             "(SELECT group_concat(BYXM) FROM M_BYB) || '/' || (SELECT sum(JHJE) FROM K_JHJL_YPZLB)"))
                .toString();
        };
        const QString a = figures(QStringLiteral("a"), 7);
        QCOMPARE(figures(QStringLiteral("b"), 7), a);
        QVERIFY(figures(QStringLiteral("c"), 8) != a);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDatagen)
#include "test_datagen.moc"
