// The rows that other rows name, with two connections at once and the order
// of their steps forced, on either engine: a category or unit that a drug
// is being written with. A row named
// by a write under way is not deleted under it; a write that comes after
// the row's deletion, or waits for a deletion under way, writes nothing.
// Where one desk must wait for the other, the waiting desk runs on a thread
// of its own and the test checks that it still waits before the other desk
// ends.
#include "catalogue.h"
#include "elsewhere.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

#include <future>
#include <optional>

using namespace his;
using namespace his::test;

namespace {

// Drug 1 of the built-in category 1 and unit 1; an ordinary category
// 抗菌素 and an ordinary unit 丸 that no drug names yet.
struct Catalogue {
    Catalogue()
    {
        auto db = folder.open();
        db->execute("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                    "VALUES (1, 'amxl', '阿莫西林胶囊', 123500, 'H1', 1, 1, '制药厂')");
        category = db->insert("K_YPLBB", {{"MC", QStringLiteral("抗菌素")}});
        unit = db->insert("K_ZSXSLDWB", {{"MC", QStringLiteral("丸")}});
    }
    std::unique_ptr<db::Database> desk() const
    {
        auto db = folder.open();
        db->setBusyTimeout(8000);
        return db;
    }
    qint64 committed(const QString& sql, const db::Params& p = {}) const
    {
        return folder.open()->scalar(sql, p).toLongLong();
    }
    static db::Fields fields(const QString& approval)
    {
        return {{"PYM", "kjs"}, {"YPMC", QStringLiteral("头孢拉定胶囊")}, {"PZWH", approval},
                {"XSJG", 25000}, {"YXQ", "2"}, {"SCDW", QStringLiteral("制药厂")}};
    }
    // The drug dialog's write: a new drug (approval number H2) or drug 1
    // changed, naming `category` and `unit`.
    static catalogue::DrugWrite write(db::Database& db, bool adding, qint64 category, qint64 unit)
    {
        if (!adding)
            return catalogue::changeDrug(db, 1, fields("H1"), category, unit);
        qint64 drug = 0;
        const auto w = catalogue::addDrug(db, fields("H2"), category, unit, &drug);
        if (w == catalogue::DrugWrite::Done && drug <= 1)
            throw std::logic_error("no new number");
        return w;
    }
    // How many drugs name `category` and `unit`.
    qint64 drugsNaming(qint64 category, qint64 unit) const
    {
        return committed("SELECT count(*) FROM K_YPZLB WHERE YPLB_NBBH = ? AND ZSXSLDW_NBBH = ?", {category, unit});
    }

    ProgramFolder folder;
    qint64 category = 0;
    qint64 unit = 0;
};

}  // namespace

class TestReferenceRules : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void anEntryIsNotDeletedUnderADrugBeingWritten_data();
    void anEntryIsNotDeletedUnderADrugBeingWritten();
    void aDrugWaitsForTheDeletionOfItsEntryUnderWay_data();
    void aDrugWaitsForTheDeletionOfItsEntryUnderWay();
    void aDrugOfAnEntryDeletedBeforeIsRefused_data();
    void aDrugOfAnEntryDeletedBeforeIsRefused();
    void anEntryIsDeletedOnlyWhileNoDrugNamesIt();
};

namespace {
void writesAndEntries()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("units");
    QTest::addColumn<bool>("ends");
    for (const bool adding : {true, false})
        for (const bool units : {false, true})
            for (const bool ends : {true, false})
                QTest::addRow("%s, %s, %s", adding ? "a new drug" : "a drug changed", units ? "its unit" : "its category",
                              ends ? "committed" : "rolled back")
                    << adding << units << ends;
}
}  // namespace

void TestReferenceRules::anEntryIsNotDeletedUnderADrugBeingWritten_data() { writesAndEntries(); }

// A writes a drug that names the new entry and has not committed; B deletes
// the entry meanwhile: B waits for A and is then judged on what A left.
void TestReferenceRules::anEntryIsNotDeletedUnderADrugBeingWritten()
{
    QFETCH(bool, adding);
    QFETCH(bool, units);
    QFETCH(bool, ends);
    Catalogue c;
    auto a = c.desk();
    auto b = c.desk();
    const qint64 category = units ? 1 : c.category;
    const qint64 unit = units ? c.unit : 1;
    const catalogue::List list = units ? catalogue::units() : catalogue::categories();
    const qint64 entry = units ? c.unit : c.category;
    std::optional<db::Transaction> ta(std::in_place, *a);
    QCOMPARE(Catalogue::write(*a, adding, category, unit), catalogue::DrugWrite::Done);
    auto deletion = elsewhere([&] { return catalogue::deleteEntry(*b, list, entry); });
    QVERIFY(stillWaiting(deletion));
    if (ends)
        ta->commit();
    ta.reset();
    QCOMPARE(deletion.get(), ends ? catalogue::EntryDeletion::InUse : catalogue::EntryDeletion::Deleted);
    QCOMPARE(c.committed(QString("SELECT count(*) FROM %1 WHERE NBBH = ?").arg(list.table), {entry}), ends ? 1 : 0);
    QCOMPARE(c.drugsNaming(category, unit), ends ? 1 : 0);
    QCOMPARE(c.committed("SELECT count(*) FROM K_YPZLB"), adding && ends ? 2 : 1);
}

void TestReferenceRules::aDrugWaitsForTheDeletionOfItsEntryUnderWay_data() { writesAndEntries(); }

// B is deleting the entry (its row locked and deleted, not committed) as A
// writes a drug naming it: A waits for B (on a server at the entry's hold,
// on a file at its transaction's start) and is then refused with nothing
// written, or writes its drug when B rolled back.
void TestReferenceRules::aDrugWaitsForTheDeletionOfItsEntryUnderWay()
{
    QFETCH(bool, adding);
    QFETCH(bool, units);
    QFETCH(bool, ends);
    Catalogue c;
    auto a = c.desk();
    auto b = c.desk();
    const qint64 category = units ? 1 : c.category;
    const qint64 unit = units ? c.unit : 1;
    const catalogue::List list = units ? catalogue::units() : catalogue::categories();
    const qint64 entry = units ? c.unit : c.category;
    std::optional<db::Transaction> tb(std::in_place, *b);
    QVERIFY(b->queryLocked(QString("SELECT NBBH FROM %1 WHERE NBBH = ?").arg(list.table), {entry},
                           db::Database::Lock::Update)
                .next());
    b->execute(QString("DELETE FROM %1 WHERE NBBH = ?").arg(list.table), {entry});
    auto written = elsewhere([&] {
        db::Transaction ta(*a);
        const auto w = Catalogue::write(*a, adding, category, unit);
        if (w == catalogue::DrugWrite::Done)
            ta.commit();
        return w;
    });
    QVERIFY(stillWaiting(written));
    if (ends)
        tb->commit();
    tb.reset();
    const auto gone = units ? catalogue::DrugWrite::UnitGone : catalogue::DrugWrite::CategoryGone;
    QCOMPARE(written.get(), ends ? gone : catalogue::DrugWrite::Done);
    QCOMPARE(c.drugsNaming(category, unit), ends ? 0 : 1);
    QCOMPARE(c.committed("SELECT count(*) FROM K_YPZLB"), adding && !ends ? 2 : 1);
    // Drug 1 as it was when refused.
    QCOMPARE(c.drugsNaming(1, 1), adding || ends ? 1 : 0);
}

void TestReferenceRules::aDrugOfAnEntryDeletedBeforeIsRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<bool>("units");
    for (const bool adding : {true, false})
        for (const bool units : {false, true})
            QTest::addRow("%s, %s", adding ? "a new drug" : "a drug changed", units ? "its unit" : "its category")
                << adding << units;
}

// The drug window's list was filled before another desk deleted the entry:
// the write is refused and writes nothing, neither the drug nor its change.
void TestReferenceRules::aDrugOfAnEntryDeletedBeforeIsRefused()
{
    QFETCH(bool, adding);
    QFETCH(bool, units);
    Catalogue c;
    auto a = c.desk();
    auto b = c.desk();
    const catalogue::List list = units ? catalogue::units() : catalogue::categories();
    QCOMPARE(catalogue::deleteEntry(*b, list, units ? c.unit : c.category), catalogue::EntryDeletion::Deleted);
    db::Transaction ta(*a);
    QCOMPARE(Catalogue::write(*a, adding, units ? 1 : c.category, units ? c.unit : 1),
             units ? catalogue::DrugWrite::UnitGone : catalogue::DrugWrite::CategoryGone);
    ta.commit();
    QCOMPARE(c.committed("SELECT count(*) FROM K_YPZLB"), 1);
    QCOMPARE(c.drugsNaming(1, 1), 1);
    QCOMPARE(c.committed("SELECT count(*) FROM K_YPZLB WHERE PYM = 'amxl' AND XSJG = 123500"), 1);
}

void TestReferenceRules::anEntryIsDeletedOnlyWhileNoDrugNamesIt()
{
    Catalogue c;
    auto a = c.desk();
    QCOMPARE(catalogue::deleteEntry(*a, catalogue::categories(), 1), catalogue::EntryDeletion::BuiltIn);
    db::Transaction t(*a);
    QCOMPARE(Catalogue::write(*a, false, c.category, c.unit), catalogue::DrugWrite::Done);
    t.commit();
    QCOMPARE(catalogue::deleteEntry(*a, catalogue::categories(), c.category), catalogue::EntryDeletion::InUse);
    QCOMPARE(catalogue::deleteEntry(*a, catalogue::units(), c.unit), catalogue::EntryDeletion::InUse);
    a->execute("UPDATE K_YPZLB SET YPLB_NBBH = 1, ZSXSLDW_NBBH = 1");
    QCOMPARE(catalogue::deleteEntry(*a, catalogue::categories(), c.category), catalogue::EntryDeletion::Deleted);
    QCOMPARE(catalogue::deleteEntry(*a, catalogue::categories(), c.category), catalogue::EntryDeletion::Gone);
    QCOMPARE(catalogue::deleteEntry(*a, catalogue::units(), c.unit), catalogue::EntryDeletion::Deleted);
    // A change of a drug deleted meanwhile writes nothing.
    a->execute("DELETE FROM K_YPZLB");
    db::Transaction again(*a);
    QCOMPARE(Catalogue::write(*a, false, 1, 1), catalogue::DrugWrite::DrugGone);
}

QTEST_GUILESS_MAIN(TestReferenceRules)

#include "test_referencerules.moc"
