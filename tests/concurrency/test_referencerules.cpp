// The rows that other rows name, with two connections at once and the order
// of their steps forced, on either engine: a category or unit that a drug
// is being written with, a doctor that a new prescription names, a fee item
// of a fee line, a supplier of a receipt, a doctor's department. A row named
// by a write under way is not deleted under it; a write that comes after
// the row's deletion, or waits for a deletion under way, writes nothing.
// The hospital's one record, added back by two desks at once, stays one.
// Where one desk must wait for the other, the waiting desk runs on a thread
// of its own and the test checks that it still waits before the other desk
// ends.
#include "catalogue.h"
#include "cfmodule.h"
#include "elsewhere.h"
#include "inpatient.h"
#include "receipt.h"
#include "referencedata.h"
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

// The reference rows a clerk's write names, each with the write that names
// it and the deletion that is refused while it is named.
enum class Ref { Doctor, FeeItem, Supplier, Department, Registration };

// The deletion rules of the reference windows, as their libraries declare
// them.
reference::ReferencePattern pattern(const QString& table, QList<reference::InUseTest> inUse)
{
    reference::ReferencePattern p;
    p.table = table;
    p.inUse = std::move(inUse);
    return p;
}
const reference::ReferencePattern& doctors()
{
    static const reference::ReferencePattern p = [] {
        auto p = pattern("M_YSXXB", {{"SELECT 1 FROM M_CF WHERE YSXX_NBBH = ?", QStringLiteral("此医生已有处方的记录存在！")}});
        reference::OwnerPlan owner;
        owner.table = QStringLiteral("M_KSXXB");
        owner.linkColumn = QStringLiteral("M_KSXXB_NBBH");
        p.owner = owner;
        return p;
    }();
    return p;
}
const reference::ReferencePattern& departments()
{
    static const auto p = pattern("M_KSXXB", {{"SELECT 1 FROM M_YSXXB WHERE M_KSXXB_NBBH = ?", QStringLiteral("此科室已有医生存在！")},
                                              {"SELECT 1 FROM M_BYB WHERE SSKS_NBBH = ?", QStringLiteral("此科室已有住院病人存在！")}});
    return p;
}
const reference::ReferencePattern& feeItems()
{
    static const auto p =
        pattern("M_MZJFXMB", {{"SELECT 1 FROM M_CF_JFXMB WHERE MZJFXM_NBBH = ?", QStringLiteral("此交费项目已存在于某处方中！")}});
    return p;
}

// A department with its doctor, a second department without doctors, a fee
// item, a supplier, an outpatient and his saved prescription without lines.
struct Clinic {
    Clinic()
    {
        auto db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        department = db->insert("M_KSXXB", {{"PYM", "nk"}, {"KSMC", QStringLiteral("内科")}});
        emptyDepartment = db->insert("M_KSXXB", {{"PYM", "wk"}, {"KSMC", QStringLiteral("外科")}});
        doctor = db->insert("M_YSXXB", {{"PYM", "zys"}, {"YSXM", QStringLiteral("张医生")}, {"M_KSXXB_NBBH", department}});
        feeItem = db->insert("M_MZJFXMB", {{"PYM", "ghf"}, {"JFMC", QStringLiteral("挂号费")}});
        supplier = db->insert("K_GHSB", {{"PYM", "hb"}, {"MC", QStringLiteral("华北制药")}});
        patient = db->insert("M_BYB", {{"BYXM", QStringLiteral("张三")}, {"BYXB", 1}, {"BYNL", 30}});
        prescription = db->insert("M_CF", {{"BY_NBBH", patient}, {"KSXX_NBBH", department}, {"YSXX_NBBH", 0},
                                           {"RQ", "2003-05-01"}, {"NF", 2003}, {"YF", 5}, {"RF", -3}, {"SKFS", 2},
                                           {"SFJE", 0}, {"YH_NBBH", 1}});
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
    // The row `ref` names, and its table.
    qint64 key(Ref ref) const
    {
        switch (ref) {
        case Ref::Doctor: return doctor;
        case Ref::FeeItem: return feeItem;
        case Ref::Supplier: return supplier;
        case Ref::Department: return emptyDepartment;
        case Ref::Registration: return emptyDepartment;
        }
        return 0;
    }
    static QString table(Ref ref)
    {
        switch (ref) {
        case Ref::Doctor: return "M_YSXXB";
        case Ref::FeeItem: return "M_MZJFXMB";
        case Ref::Supplier: return "K_GHSB";
        case Ref::Department: return "M_KSXXB";
        case Ref::Registration: return "M_KSXXB";
        }
        return {};
    }
    // The clerk's write that names the row, inside `db`'s transaction: a
    // new prescription of the doctor, a fee line of the item, a new
    // receipt of the supplier, a new doctor of the department. False when
    // it was refused because the row is gone.
    bool write(db::Database& db, Ref ref) const
    {
        switch (ref) {
        case Ref::Doctor:
            return prescription::addPrescription(db, 100, patient, department, doctor, "2003-05-20", 1);
        case Ref::FeeItem: {
            const auto change = prescription::addFeeLine(db, prescription, feeItem, *Money::parse("5"));
            if (change != prescription::LineChange::Done && change != prescription::LineChange::FeeItemGone)
                throw std::logic_error("the fee line refused otherwise");
            return change == prescription::LineChange::Done;
        }
        case Ref::Supplier: {
            receipt::Header h;
            h.NBBH = 100;
            h.JHBH = QStringLiteral("J100");
            h.JHRQ = QStringLiteral("2003-05-20");
            h.GHS_NBBH = supplier;
            h.user = 1;
            const auto added = receipt::addHeader(db, h);
            if (added == receipt::Added::NumberTaken)
                throw std::logic_error("the receipt refused otherwise");
            return added == receipt::Added::Done;
        }
        case Ref::Department:
            return reference::addRow(db, doctors(), {{"PYM", "lys"}, {"YSXM", QStringLiteral("李医生")}}, emptyDepartment);
        case Ref::Registration: {
            inpatient::Registration r;
            r.patient = patient;
            r.name = QStringLiteral("张三");
            r.age = 30;
            r.department = emptyDepartment;
            r.date = QStringLiteral("2003-05-20");
            r.user = 1;
            return inpatient::writeRegistration(db, r) == inpatient::Registered::Written;
        }
        }
        return false;
    }
    // The deletion of the row: true when it was deleted, false when it was
    // refused as in use.
    bool remove(db::Database& db, Ref ref) const
    {
        switch (ref) {
        case Ref::Doctor: return reference::deleteUnlessInUse(db, doctors(), doctor).isEmpty();
        case Ref::FeeItem: return reference::deleteUnlessInUse(db, feeItems(), feeItem).isEmpty();
        case Ref::Supplier: return receipt::deleteSupplier(db, supplier) == receipt::SupplierDeletion::Deleted;
        case Ref::Department:
        case Ref::Registration: return reference::deleteUnlessInUse(db, departments(), emptyDepartment).isEmpty();
        }
        return false;
    }
    // The rows that name the row, committed.
    qint64 naming(Ref ref) const
    {
        switch (ref) {
        case Ref::Doctor: return committed("SELECT count(*) FROM M_CF WHERE YSXX_NBBH = ?", {doctor});
        case Ref::FeeItem: return committed("SELECT count(*) FROM M_CF_JFXMB WHERE MZJFXM_NBBH = ?", {feeItem});
        case Ref::Supplier: return committed("SELECT count(*) FROM K_JHJLB WHERE GHS_NBBH = ?", {supplier});
        case Ref::Department: return committed("SELECT count(*) FROM M_YSXXB WHERE M_KSXXB_NBBH = ?", {emptyDepartment});
        case Ref::Registration: return committed("SELECT count(*) FROM M_BYB WHERE SSKS_NBBH = ?", {emptyDepartment});
        }
        return 0;
    }
    qint64 there(Ref ref) const
    {
        return committed(QString("SELECT count(*) FROM %1 WHERE NBBH = ?").arg(table(ref)), {key(ref)});
    }

    ProgramFolder folder;
    qint64 department = 0, emptyDepartment = 0, doctor = 0, feeItem = 0, supplier = 0, patient = 0, prescription = 0;
};

void refsAndEnds()
{
    QTest::addColumn<Ref>("ref");
    QTest::addColumn<bool>("ends");
    const struct {
        Ref ref;
        const char* name;
    } refs[] = {{Ref::Doctor, "the doctor of a new prescription"},
                {Ref::FeeItem, "the fee item of a fee line"},
                {Ref::Supplier, "the supplier of a new receipt"},
                {Ref::Department, "the department of a new doctor"},
                {Ref::Registration, "the department of an inpatient's registration"}};
    for (const auto& r : refs)
        for (const bool ends : {true, false})
            QTest::addRow("%s, %s", r.name, ends ? "committed" : "rolled back") << r.ref << ends;
}

}  // namespace

Q_DECLARE_METATYPE(Ref)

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
    void aRowIsNotDeletedUnderAWriteNamingIt_data();
    void aRowIsNotDeletedUnderAWriteNamingIt();
    void aWriteWaitsForTheDeletionOfItsRowUnderWay_data();
    void aWriteWaitsForTheDeletionOfItsRowUnderWay();
    void aWriteOfARowDeletedBeforeIsRefused_data();
    void aWriteOfARowDeletedBeforeIsRefused();
    void aChangedHeaderOfADeletedRowIsRefused();
    void twoDesksAddingTheLostHospitalRecordLeaveOne_data();
    void twoDesksAddingTheLostHospitalRecordLeaveOne();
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

void TestReferenceRules::aRowIsNotDeletedUnderAWriteNamingIt_data() { refsAndEnds(); }

// A has written a row naming the reference row and not committed; B deletes
// the reference row meanwhile: B waits for A, then is refused when A
// committed, or deletes it when A rolled back.
void TestReferenceRules::aRowIsNotDeletedUnderAWriteNamingIt()
{
    QFETCH(Ref, ref);
    QFETCH(bool, ends);
    Clinic c;
    auto a = c.desk();
    auto b = c.desk();
    std::optional<db::Transaction> ta(std::in_place, *a);
    QVERIFY(c.write(*a, ref));
    auto deletion = elsewhere([&] { return c.remove(*b, ref); });
    QVERIFY(stillWaiting(deletion));
    if (ends)
        ta->commit();
    ta.reset();
    QCOMPARE(deletion.get(), !ends);
    QCOMPARE(c.there(ref), ends ? 1 : 0);
    QCOMPARE(c.naming(ref), ends ? 1 : 0);
}

void TestReferenceRules::aWriteWaitsForTheDeletionOfItsRowUnderWay_data() { refsAndEnds(); }

// B is deleting the reference row (locked and deleted, not committed) as A
// writes a row naming it: A waits for B, then writes nothing when B
// committed, or writes its row when B rolled back.
void TestReferenceRules::aWriteWaitsForTheDeletionOfItsRowUnderWay()
{
    QFETCH(Ref, ref);
    QFETCH(bool, ends);
    Clinic c;
    auto a = c.desk();
    auto b = c.desk();
    std::optional<db::Transaction> tb(std::in_place, *b);
    QVERIFY(b->queryLocked(QString("SELECT NBBH FROM %1 WHERE NBBH = ?").arg(Clinic::table(ref)), {c.key(ref)},
                           db::Database::Lock::Update)
                .next());
    b->execute(QString("DELETE FROM %1 WHERE NBBH = ?").arg(Clinic::table(ref)), {c.key(ref)});
    auto written = elsewhere([&] {
        db::Transaction ta(*a);
        const bool w = c.write(*a, ref);
        if (w)
            ta.commit();
        return w;
    });
    QVERIFY(stillWaiting(written));
    if (ends)
        tb->commit();
    tb.reset();
    QCOMPARE(written.get(), !ends);
    QCOMPARE(c.naming(ref), ends ? 0 : 1);
    QCOMPARE(c.there(ref), ends ? 0 : 1);
    // A fee line refused leaves its prescription's payment as it was.
    if (ref == Ref::FeeItem)
        QCOMPARE(c.committed("SELECT SKFS FROM M_CF WHERE NBBH = ?", {c.prescription}), ends ? 2 : 0);
}

void TestReferenceRules::aWriteOfARowDeletedBeforeIsRefused_data()
{
    QTest::addColumn<Ref>("ref");
    QTest::newRow("the doctor of a new prescription") << Ref::Doctor;
    QTest::newRow("the fee item of a fee line") << Ref::FeeItem;
    QTest::newRow("the supplier of a new receipt") << Ref::Supplier;
    QTest::newRow("the department of a new doctor") << Ref::Department;
    QTest::newRow("the department of an inpatient's registration") << Ref::Registration;
}

// The window's list was filled before another desk deleted the row: the
// write is refused and leaves nothing, and the deletion was allowed.
void TestReferenceRules::aWriteOfARowDeletedBeforeIsRefused()
{
    QFETCH(Ref, ref);
    Clinic c;
    auto a = c.desk();
    auto b = c.desk();
    QVERIFY(c.remove(*b, ref));
    QCOMPARE(c.there(ref), 0);
    db::Transaction ta(*a);
    QVERIFY(!c.write(*a, ref));
    ta.commit();
    QCOMPARE(c.naming(ref), 0);
    QCOMPARE(c.committed("SELECT count(*) FROM M_CF"), 1);
    QCOMPARE(c.committed("SELECT count(*) FROM K_JHJLB"), 0);
    QCOMPARE(c.committed("SELECT count(*) FROM M_YSXXB"), ref == Ref::Doctor ? 0 : 1);
}

// A prescription's details and a receipt's header changed to a doctor or
// supplier deleted meanwhile are refused and change nothing.
void TestReferenceRules::aChangedHeaderOfADeletedRowIsRefused()
{
    Clinic c;
    auto a = c.desk();
    const qint64 other = a->insert("M_YSXXB", {{"PYM", "wys"}, {"YSXM", QStringLiteral("王医生")}, {"M_KSXXB_NBBH", c.department}});
    const qint64 supplier = a->insert("K_GHSB", {{"PYM", "df"}, {"MC", QStringLiteral("东方医药")}});
    {
        db::Transaction t(*a);
        receipt::Header h;
        h.NBBH = 100;
        h.JHBH = QStringLiteral("J100");
        h.JHRQ = QStringLiteral("2003-05-20");
        h.GHS_NBBH = c.supplier;
        h.user = 1;
        QCOMPARE(receipt::addHeader(*a, h), receipt::Added::Done);
        t.commit();
    }
    QVERIFY(reference::deleteUnlessInUse(*a, doctors(), other).isEmpty());
    QCOMPARE(receipt::deleteSupplier(*a, supplier), receipt::SupplierDeletion::Deleted);
    QCOMPARE(receipt::deleteSupplier(*a, supplier), receipt::SupplierDeletion::Gone);
    QCOMPARE(receipt::deleteSupplier(*a, c.supplier), receipt::SupplierDeletion::InReceipts);
    QCOMPARE(prescription::changeHeader(*a, c.prescription, "2003-05-21", c.department, other),
             prescription::HeaderChange::DoctorGone);
    QCOMPARE(receipt::changeHeader(*a, 100, QStringLiteral("J101"), QStringLiteral("2003-05-21"), supplier),
             receipt::Renumbered::SupplierGone);
    QCOMPARE(c.committed("SELECT YSXX_NBBH FROM M_CF WHERE NBBH = ? AND RQ = '2003-05-01'", {c.prescription}), 0);
    QCOMPARE(c.committed("SELECT count(*) FROM K_JHJLB WHERE JHBH = 'J100' AND GHS_NBBH = ?", {c.supplier}), 1);
    // To a doctor and a supplier still there they are written.
    QCOMPARE(prescription::changeHeader(*a, c.prescription, "2003-05-21", c.department, c.doctor),
             prescription::HeaderChange::Done);
    QCOMPARE(c.committed("SELECT count(*) FROM M_CF WHERE YSXX_NBBH = ?", {c.doctor}), 1);
    QCOMPARE(prescription::changeHeader(*a, 999, "2003-05-21", c.department, c.doctor),
             prescription::HeaderChange::PrescriptionGone);
}

void TestReferenceRules::twoDesksAddingTheLostHospitalRecordLeaveOne_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("the record lost") << true;
    QTest::newRow("the record there") << false;
}

// 医院信息 saved at desk A and, before A's save has ended, at desk B, on a
// data file whose sys_yyxx has lost its record or has it. B waits for A and
// then writes over it: one record, with B's details, the name every printed
// title reads.
void TestReferenceRules::twoDesksAddingTheLostHospitalRecordLeaveOne()
{
    QFETCH(bool, lost);
    ProgramFolder folder;
    if (lost)
        folder.open()->execute("DELETE FROM sys_yyxx");
    const auto desk = [&] {
        auto db = folder.open();
        db->setBusyTimeout(8000);
        return db;
    };
    auto a = desk();
    auto b = desk();
    const auto details = [](const QString& name) {
        return db::Fields{{"YYMC", name}, {"DZ", QStringLiteral("%1路1号").arg(name)}, {"LXDH", ""}, {"YZBM", ""},
                          {"Email", ""}, {"FZRXM", ""}, {"FZRLXDH", ""}, {"SM", ""}};
    };
    {
        db::Transaction ta(*a);
        reference::saveHospitalRecord(*a, details(QStringLiteral("甲医院")));
        auto saving = elsewhere([&] { reference::saveHospitalRecord(*b, details(QStringLiteral("乙医院"))); });
        QVERIFY(stillWaiting(saving));
        ta.commit();
        saving.get();
    }
    QCOMPARE(a->transactionDepth(), 0);
    QCOMPARE(b->transactionDepth(), 0);
    auto check = folder.open();
    QCOMPARE(check->scalar("SELECT count(*) FROM sys_yyxx").toInt(), 1);
    QCOMPARE(check->scalar("SELECT YYMC FROM sys_yyxx").toString(), QStringLiteral("乙医院"));
    QCOMPARE(check->scalar("SELECT DZ FROM sys_yyxx").toString(), QStringLiteral("乙医院路1号"));
}

QTEST_GUILESS_MAIN(TestReferenceRules)

#include "test_referencerules.moc"
