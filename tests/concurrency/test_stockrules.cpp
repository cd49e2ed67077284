// The rules that keep stock, settlements and deletions right with several
// desks at once, each with two connections and the order of their steps
// forced: the functions every window calls, on either engine. Where one desk
// must wait for the other, the waiting desk runs on a thread of its own and
// the test checks that it is still waiting before the other desk ends.
#include "cfmodule.h"
#include "inpatient.h"
#include "stock.h"
#include "elsewhere.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace his;
using namespace his::test;
using namespace std::chrono_literals;

namespace {

// Drugs 1 to 3 with 10 units each, drug 4 without a stock row, an inpatient
// and an outpatient.
struct Stockroom {
    Stockroom()
    {
        auto db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        const char* names[] = {"阿莫西林胶囊", "感冒素片", "维生素C片", "板蓝根冲剂"};
        for (int n = 1; n <= 4; ++n) {
            db->execute(QString("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                                "VALUES (%1, 'p%1', ?, 123500, 'H%1', 1, 1, '制药厂')").arg(n),
                        {QString::fromUtf8(names[n - 1])});
            if (n < 4)
                db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 10)", {n});
        }
        inpatient = db->insert("M_BYB", {{"BYXM", QStringLiteral("赵六")}, {"BYXB", 1}, {"BYNL", 40}, {"SFZY", 1}});
        outpatient = db->insert("M_BYB", {{"BYXM", QStringLiteral("张三")}, {"BYXB", 1}, {"BYNL", 30}});
    }
    std::unique_ptr<db::Database> desk() const { return folder.open(); }
    qint64 committed(const QString& sql, const db::Params& p = {}) const
    {
        return folder.open()->scalar(sql, p).toLongLong();
    }
    qint64 stock(int drug) const { return committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?", {drug}); }
    // A prescription header of `patient`, written on `db`.
    static qint64 prescription(db::Database& db, qint64 patient)
    {
        return db.insert("M_CF", {{"BY_NBBH", patient}, {"KSXX_NBBH", 1}, {"YSXX_NBBH", 1}, {"RQ", "2003-05-01"},
                                  {"NF", 2003}, {"YF", 5}, {"RF", -3}, {"SKFS", 2}, {"SFJE", 0}, {"YH_NBBH", 1}});
    }
    // A saved prescription with one drug line whose stock is taken.
    qint64 savedPrescription(qint64 patient, int drug, int quantity) const
    {
        auto db = folder.open();
        db::Transaction t(*db);
        const qint64 cf = prescription(*db, patient);
        db->insert("M_CF_YPZLB", {{"CF_NBBH", cf}, {"YPZL_NBBH", drug}, {"YPSL", quantity},
                                  {"YPJE", Money::fromRaw(123500) * quantity}});
        stock::take(*db, {{drug, quantity}});
        t.commit();
        return cf;
    }

    ProgramFolder folder;
    qint64 inpatient = 0;
    qint64 outpatient = 0;
};

const QString kWhen = QStringLiteral("2003-05-20 10:00:00");

}  // namespace

class TestStockRules : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void twoTakesNeverSellTheSameUnits();
    void aTakeGivesBackNegativeQuantities();
    void linesInOppositeOrderNeverDeadlock();
    void aDrugWithoutStockRowKeepsNoStock();
    void aSettlementWaitsForASaveUnderWay();
    void aSaveAfterTheSettlementIsRefused();
    void aDepositAfterTheSettlementIsRefused();
    void aSecondDischargeWaitsAndIsRefused();
    void aRegistrationAfterTheSettlementIsRefused();
    void twoDepositsNeverAddUpBeyondTheRange();
    void aDeleteWaitsForAnEditAndGivesBackWhatItSaved();
    void anEditFindsItsPrescriptionDeleted();
    void aSecondLineOfOneDrugOrFeeWaitsAndIsRefused_data();
    void aSecondLineOfOneDrugOrFeeWaitsAndIsRefused();
    void aDrugIsNotDeletedUnderAnOpenLine_data();
    void aDrugIsNotDeletedUnderAnOpenLine();
    void aDrugIsDeletedWithItsStockRows();
    void aLineWaitsForADeletionOfItsDrugUnderWay_data();
    void aLineWaitsForADeletionOfItsDrugUnderWay();
    void aPaymentStandsOnlyOnThePrescriptionItWasShown_data();
    void aPaymentStandsOnlyOnThePrescriptionItWasShown();
};

void TestStockRules::twoTakesNeverSellTheSameUnits()
{
    Stockroom s;
    auto a = s.desk();
    auto b = s.desk();
    db::Transaction ta(*a);
    stock::take(*a, {{1, 8}});
    // B takes 8 of the same drug while A's take is not yet committed: it
    // waits for A and then finds 2.
    auto other = elsewhere([&] {
        db::Transaction tb(*b);
        try {
            stock::take(*b, {{1, 8}});
        } catch (const stock::ShortStock& e) {
            return e;
        }
        tb.commit();
        return stock::ShortStock(0, {}, {}, 0, 0);
    });
    QVERIFY(stillWaiting(other));
    ta.commit();
    const stock::ShortStock refused = other.get();
    QCOMPARE(refused.drug(), qint64(1));
    QCOMPARE(refused.stock(), qint64(2));
    QCOMPARE(refused.wanted(), qint64(8));
    QCOMPARE(refused.message(), QStringLiteral("药品数量不足！\n“阿莫西林胶囊”的库存数量为2片，要减去8片。"));
    QCOMPARE(s.stock(1), 2);
    // The last units go once, and then none is left to take.
    stock::take(*b, {{1, 2}});
    QVERIFY_THROWS_EXCEPTION(stock::ShortStock, stock::take(*a, {{1, 1}}));
    QCOMPARE(s.stock(1), 0);
}

void TestStockRules::aTakeGivesBackNegativeQuantities()
{
    Stockroom s;
    auto a = s.desk();
    // One quantity per drug: the lines of a drug add up, a drug at 0 is left
    // out, and the drugs come in number order.
    const stock::Lines lines = stock::byDrug({{3, 2}, {1, 4}, {3, -2}, {2, -5}, {1, 1}});
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).drug, qint64(1));
    QCOMPARE(lines.at(0).quantity, qint64(5));
    QCOMPARE(lines.at(1).drug, qint64(2));
    QCOMPARE(lines.at(1).quantity, qint64(-5));
    stock::take(*a, lines);
    QCOMPARE(s.stock(1), 5);
    QCOMPARE(s.stock(2), 15);
    stock::give(*a, {{1, 5}, {2, -5}});
    QCOMPARE(s.stock(1), 10);
    QCOMPARE(s.stock(2), 10);
    // A refusal leaves none of the set's takes, also those before it.
    try {
        stock::take(*a, {{1, 3}, {2, 11}, {3, 1}});
        QFAIL("taken");
    } catch (const stock::ShortStock& e) {
        QCOMPARE(e.drug(), qint64(2));
    }
    QCOMPARE(s.stock(1), 10);
    QCOMPARE(s.stock(2), 10);
    QCOMPARE(s.stock(3), 10);
}

void TestStockRules::linesInOppositeOrderNeverDeadlock()
{
    Stockroom s;
    {
        auto db = s.desk();
        db->execute("UPDATE K_KCB SET YPSL = 1000");
    }
    // Two desks save prescriptions of the same three drugs, written in
    // opposite orders, again and again: the rows are always taken in drug
    // order, so neither ever waits for the other in a circle.
    std::atomic<int> refused{0};
    QStringList errors;
    std::mutex errorsMutex;
    auto save = [&](stock::Lines lines) {
        auto db = s.desk();
        for (int i = 0; i < 25; ++i) {
            try {
                db::Transaction t(*db);
                stock::take(*db, lines);
                std::this_thread::sleep_for(3ms);
                t.commit();
            } catch (const std::exception& e) {
                ++refused;
                std::lock_guard lock(errorsMutex);
                errors << QString::fromUtf8(e.what());
            }
        }
    };
    auto one = elsewhere([&] { save({{1, 1}, {2, 1}, {3, 1}}); });
    auto two = elsewhere([&] { save({{3, 1}, {2, 1}, {1, 1}}); });
    one.get();
    two.get();
    QVERIFY2(refused == 0, qPrintable(errors.join(" / ")));
    QCOMPARE(s.stock(1), 950);
    QCOMPARE(s.stock(2), 950);
    QCOMPARE(s.stock(3), 950);
}

void TestStockRules::aDrugWithoutStockRowKeepsNoStock()
{
    Stockroom s;
    auto a = s.desk();
    // Drug 4 has no stock row: taking or giving it changes nothing and is
    // no error, and no row is made for it.
    stock::take(*a, {{4, 3}, {1, 2}});
    stock::give(*a, {{4, 7}});
    QCOMPARE(s.committed("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = 4"), 0);
    QCOMPARE(s.stock(1), 8);
    // Its line is removed and its prescription deleted like any other.
    const qint64 cf = s.savedPrescription(s.outpatient, 4, 5);
    {
        db::Transaction t(*a);
        const qint64 line = a->scalar("SELECT NBBH FROM M_CF_YPZLB WHERE CF_NBBH = ?", {cf}).toLongLong();
        stock::Line removed;
        QCOMPARE(prescription::removeDrugLine(*a, cf, line, &removed), prescription::LineChange::Done);
        QCOMPARE(removed.drug, qint64(4));
        QCOMPARE(removed.quantity, qint64(5));
        QCOMPARE(prescription::writeSave(*a, cf, stock::negated({removed})), prescription::Hold::Held);
        t.commit();
    }
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
    const qint64 other = s.savedPrescription(s.outpatient, 4, 2);
    QCOMPARE(prescription::deletePrescription(*a, other, false), prescription::Hold::Held);
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF WHERE NBBH = ?", {other}), 0);
    QCOMPARE(s.committed("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = 4"), 0);
}

void TestStockRules::aSettlementWaitsForASaveUnderWay()
{
    Stockroom s;
    auto a = s.desk();
    auto b = s.desk();
    // A writes a prescription of 2 units (24.70) for the inpatient and is
    // saving it: the save holds his row until its commit.
    db::Transaction ta(*a);
    const qint64 cf = Stockroom::prescription(*a, s.inpatient);
    QCOMPARE(prescription::addDrugLine(*a, cf, 1, 2, *Money::parse("24.7")), prescription::LineChange::Done);
    QCOMPARE(prescription::writeSave(*a, cf, {{1, 2}}), prescription::Hold::Held);
    auto settlement = elsewhere([&] {
        Money due;
        const inpatient::Settlement outcome = inpatient::settle(*b, s.inpatient, Money(), 1, kWhen, &due);
        return std::make_pair(outcome, due);
    });
    QVERIFY(stillWaiting(settlement));
    ta.commit();
    const auto [outcome, due] = settlement.get();
    QCOMPARE(outcome, inpatient::Settlement::Settled);
    // The settlement counted the prescription saved before it.
    QCOMPARE(due, *Money::parse("24.7"));
    QCOMPARE(s.committed("SELECT SFJZ FROM M_BYB WHERE NBBH = ?", {s.inpatient}), 1);
    QCOMPARE(s.stock(1), 8);
    // Settled once: a second settlement is refused and writes nothing.
    Money again;
    QCOMPARE(inpatient::settle(*a, s.inpatient, *Money::parse("24.7"), 1, kWhen, &again),
             inpatient::Settlement::AlreadySettled);
    QCOMPARE(s.committed("SELECT SJZJE FROM M_BYB WHERE NBBH = ?", {s.inpatient}), 0);
}

// A settles the inpatient while B's clerk confirms a deposit of his: B
// waits for A and is refused, so no money is taken that no settlement will
// ever count.
void TestStockRules::aDepositAfterTheSettlementIsRefused()
{
    Stockroom s;
    auto a = s.desk();
    auto b = s.desk();
    db::Transaction ta(*a);
    Money due;
    QCOMPARE(inpatient::settle(*a, s.inpatient, Money(), 1, kWhen, &due), inpatient::Settlement::Settled);
    auto deposit = elsewhere([&] { return inpatient::addDeposit(*b, s.inpatient, *Money::parse("100"), 1, kWhen); });
    QVERIFY(stillWaiting(deposit));
    ta.commit();
    QCOMPARE(deposit.get(), inpatient::Deposit::Settled);
    QCOMPARE(s.committed("SELECT count(*) FROM M_BY_YJB"), 0);
    QCOMPARE(b->transactionDepth(), 0);
}

// Two desks discharge one inpatient at once, each with a date of its own:
// the second waits for the first and is refused, and his discharge date is
// the first desk's. A settled inpatient is never discharged again either.
void TestStockRules::aSecondDischargeWaitsAndIsRefused()
{
    Stockroom s;
    auto a = s.desk();
    auto b = s.desk();
    db::Transaction ta(*a);
    QCOMPARE(inpatient::discharge(*a, s.inpatient, QDate(2003, 5, 18)), inpatient::Discharge::Discharged);
    auto second = elsewhere([&] { return inpatient::discharge(*b, s.inpatient, QDate(2003, 5, 21)); });
    QVERIFY(stillWaiting(second));
    ta.commit();
    QCOMPARE(second.get(), inpatient::Discharge::AlreadyDischarged);
    QCOMPARE(s.committed("SELECT SFCY FROM M_BYB WHERE NBBH = ?", {s.inpatient}), 1);
    QCOMPARE(s.desk()->scalar("SELECT CYRQ FROM M_BYB WHERE NBBH = ?", {s.inpatient}).toString(),
             QStringLiteral("2003-05-18"));
    Money due;
    QCOMPARE(inpatient::settle(*a, s.inpatient, Money(), 1, kWhen, &due), inpatient::Settlement::Settled);
    QCOMPARE(inpatient::discharge(*b, s.inpatient, QDate(2003, 5, 22)), inpatient::Discharge::AlreadyDischarged);
    QCOMPARE(s.desk()->scalar("SELECT CYRQ FROM M_BYB WHERE NBBH = ?", {s.inpatient}).toString(),
             QStringLiteral("2003-05-18"));
    QCOMPARE(b->transactionDepth(), 0);
}

// A settles the inpatient while B's clerk saves an edit of his
// registration: B waits for A and is refused, and he keeps the registration
// he was settled with. Before the settlement the edit is written.
void TestStockRules::aRegistrationAfterTheSettlementIsRefused()
{
    Stockroom s;
    s.desk()->execute("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (1, 'nk', ?)", {QStringLiteral("内科")});
    auto a = s.desk();
    auto b = s.desk();
    inpatient::Registration r;
    r.patient = s.inpatient;
    r.name = QStringLiteral("赵六六");
    r.sex = 1;
    r.age = 41;
    r.department = 1;
    r.date = QStringLiteral("2003-05-02");
    r.user = 1;
    QCOMPARE(inpatient::writeRegistration(*b, r), inpatient::Registered::Written);
    QCOMPARE(s.committed("SELECT count(*) FROM M_BYB WHERE BYXM = ?", {QStringLiteral("赵六六")}), 1);
    db::Transaction ta(*a);
    Money due;
    QCOMPARE(inpatient::settle(*a, s.inpatient, Money(), 1, kWhen, &due), inpatient::Settlement::Settled);
    r.name = QStringLiteral("改名");
    auto edit = elsewhere([&] { return inpatient::writeRegistration(*b, r); });
    QVERIFY(stillWaiting(edit));
    ta.commit();
    QCOMPARE(edit.get(), inpatient::Registered::Settled);
    QCOMPARE(s.committed("SELECT count(*) FROM M_BYB WHERE BYXM = ?", {QStringLiteral("赵六六")}), 1);
    QCOMPARE(s.committed("SELECT SFJZ FROM M_BYB WHERE NBBH = ?", {s.inpatient}), 1);
    QCOMPARE(b->transactionDepth(), 0);
}

// Two deposits of one inpatient at once, each within the range with what
// was paid before but not both: the second waits for the first and is
// refused, and his deposits still add up to an amount.
void TestStockRules::twoDepositsNeverAddUpBeyondTheRange()
{
    Stockroom s;
    s.desk()->execute("INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, SJ, YH_NBBH) VALUES (?, ?, ?, 1)",
                      {s.inpatient, qint64(INT64_MAX - 10), kWhen});
    auto a = s.desk();
    auto b = s.desk();
    db::Transaction ta(*a);
    QCOMPARE(inpatient::addDeposit(*a, s.inpatient, Money::fromRaw(6), 1, kWhen), inpatient::Deposit::Added);
    auto deposit = elsewhere([&] { return inpatient::addDeposit(*b, s.inpatient, Money::fromRaw(6), 1, kWhen); });
    QVERIFY(stillWaiting(deposit));
    ta.commit();
    QCOMPARE(deposit.get(), inpatient::Deposit::BeyondRange);
    QCOMPARE(s.committed("SELECT count(*) FROM M_BY_YJB"), 2);
    QCOMPARE(inpatient::GetSumOfYJJE(*b, s.inpatient).raw(), qint64(INT64_MAX - 4));
    // What is left of the range is still taken.
    QCOMPARE(inpatient::addDeposit(*b, s.inpatient, Money::fromRaw(4), 1, kWhen), inpatient::Deposit::Added);
}

void TestStockRules::aSaveAfterTheSettlementIsRefused()
{
    Stockroom s;
    auto a = s.desk();
    auto b = s.desk();
    b->setBusyTimeout(8000);
    // A has a prescription of the inpatient open, with a line not yet saved.
    db::Transaction ta(*a);
    const qint64 cf = Stockroom::prescription(*a, s.inpatient);
    QCOMPARE(prescription::addDrugLine(*a, cf, 1, 2, *Money::parse("24.7")), prescription::LineChange::Done);
    auto settlement = elsewhere([&] {
        Money due;
        const inpatient::Settlement outcome = inpatient::settle(*b, s.inpatient, Money(), 1, kWhen, &due);
        return std::make_pair(outcome, due);
    });
    if (onServer()) {
        // The open prescription holds nothing of his: he is settled at once,
        // with nothing due, and the prescription is then refused.
        const auto [outcome, due] = settlement.get();
        QCOMPARE(outcome, inpatient::Settlement::Settled);
        QCOMPARE(due, Money());
        QCOMPARE(prescription::writeSave(*a, cf, {{1, 2}}), prescription::Hold::Settled);
        ta.rollback();
        QCOMPARE(s.committed("SELECT count(*) FROM M_CF WHERE BY_NBBH = ?", {s.inpatient}), 0);
        QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
        QCOMPARE(s.stock(1), 10);
    } else {
        // The data file's one writer: the settlement waits for the open
        // prescription, and counts it once it is saved.
        QVERIFY(stillWaiting(settlement));
        QCOMPARE(prescription::writeSave(*a, cf, {{1, 2}}), prescription::Hold::Held);
        ta.commit();
        const auto [outcome, due] = settlement.get();
        QCOMPARE(outcome, inpatient::Settlement::Settled);
        QCOMPARE(due, *Money::parse("24.7"));
        QCOMPARE(s.stock(1), 8);
    }
    QCOMPARE(s.committed("SELECT SFJZ FROM M_BYB WHERE NBBH = ?", {s.inpatient}), 1);
    // Whatever was saved was due at the settlement: nothing is left over.
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB l JOIN M_CF c ON c.NBBH = l.CF_NBBH "
                         "WHERE c.BY_NBBH = ?", {s.inpatient}),
             onServer() ? 0 : 1);
}

void TestStockRules::aDeleteWaitsForAnEditAndGivesBackWhatItSaved()
{
    Stockroom s;
    const qint64 cf = s.savedPrescription(s.outpatient, 1, 3);
    QCOMPARE(s.stock(1), 7);
    auto a = s.desk();
    auto b = s.desk();
    b->setBusyTimeout(8000);
    // A edits the prescription: a new line of drug 2.
    db::Transaction ta(*a);
    QCOMPARE(prescription::addDrugLine(*a, cf, 2, 4, *Money::parse("49.4")), prescription::LineChange::Done);
    // B deletes it meanwhile: the delete waits for the edit.
    auto deletion = elsewhere([&] { return prescription::deletePrescription(*b, cf, false); });
    QVERIFY(stillWaiting(deletion));
    QCOMPARE(prescription::writeSave(*a, cf, {{2, 4}}), prescription::Hold::Held);
    ta.commit();
    QCOMPARE(deletion.get(), prescription::Hold::Held);
    // Nothing of the prescription is left, and every unit is back.
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF WHERE NBBH = ?", {cf}), 0);
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
    QCOMPARE(s.stock(1), 10);
    QCOMPARE(s.stock(2), 10);
}

void TestStockRules::anEditFindsItsPrescriptionDeleted()
{
    Stockroom s;
    const qint64 cf = s.savedPrescription(s.outpatient, 1, 3);
    auto a = s.desk();
    auto b = s.desk();
    b->setBusyTimeout(8000);
    // A has the prescription open and has not changed it yet.
    db::Transaction ta(*a);
    QVERIFY(prescription::prescriptionExists(*a, cf));
    auto deletion = elsewhere([&] { return prescription::deletePrescription(*b, cf, false); });
    if (onServer()) {
        // Nothing held: the delete goes through; A's next change and its
        // save find the prescription gone and write nothing.
        QCOMPARE(deletion.get(), prescription::Hold::Held);
        QVERIFY(!prescription::prescriptionExists(*a, cf));
        QCOMPARE(prescription::addDrugLine(*a, cf, 2, 4, *Money::parse("49.4")),
                 prescription::LineChange::PrescriptionGone);
        stock::Line removed;
        QCOMPARE(prescription::removeDrugLine(*a, cf, 1, &removed), prescription::LineChange::PrescriptionGone);
        QCOMPARE(prescription::writeSave(*a, cf, {{2, 4}}), prescription::Hold::Gone);
        ta.rollback();
    } else {
        // The data file's one writer: the delete waits for the open window.
        QVERIFY(stillWaiting(deletion));
        ta.rollback();
        QCOMPARE(deletion.get(), prescription::Hold::Held);
    }
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF"), 0);
    QCOMPARE(s.stock(1), 10);
    QCOMPARE(s.stock(2), 10);
    // A prescription already gone is gone for the next delete too.
    QCOMPARE(prescription::deletePrescription(*a, cf, false), prescription::Hold::Gone);
}

// Two desks add one drug, or one fee item, to one saved prescription at
// the same moment: the second waits for the first's line and is refused,
// and the prescription keeps one line of it.
void TestStockRules::aSecondLineOfOneDrugOrFeeWaitsAndIsRefused_data()
{
    QTest::addColumn<bool>("fee");
    QTest::newRow("drug") << false;
    QTest::newRow("fee item") << true;
}

void TestStockRules::aSecondLineOfOneDrugOrFeeWaitsAndIsRefused()
{
    QFETCH(bool, fee);
    Stockroom s;
    const qint64 cf = s.savedPrescription(s.outpatient, 1, 3);
    const qint64 item = s.desk()->insert("M_MZJFXMB", {{"PYM", "ghf"}, {"JFMC", QStringLiteral("挂号费")}});
    auto a = s.desk();
    auto b = s.desk();
    b->setBusyTimeout(8000);
    const auto add = [&](db::Database& d) {
        return fee ? prescription::addFeeLine(d, cf, item, *Money::parse("1.5"))
                   : prescription::addDrugLine(d, cf, 2, 1, *Money::parse("12.35"));
    };
    db::Transaction ta(*a);
    QCOMPARE(add(*a), prescription::LineChange::Done);
    auto second = elsewhere([&] { return add(*b); });
    QVERIFY(stillWaiting(second));
    ta.commit();
    QCOMPARE(second.get(), prescription::LineChange::Duplicate);
    const QString lines = fee ? "SELECT count(*) FROM M_CF_JFXMB WHERE CF_NBBH = ? AND MZJFXM_NBBH = ?"
                              : "SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = ?";
    QCOMPARE(s.committed(lines, {cf, fee ? item : 2}), 1);
    QCOMPARE(b->transactionDepth(), 0);
    // The drug saved with the prescription is refused too; another is taken.
    QCOMPARE(prescription::addDrugLine(*b, cf, 1, 1, *Money::parse("12.35")), prescription::LineChange::Duplicate);
    QCOMPARE(prescription::addDrugLine(*b, cf, 3, 1, *Money::parse("12.35")), prescription::LineChange::Done);
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = ?", {cf}), fee ? 2 : 3);
}

void TestStockRules::aDrugIsNotDeletedUnderAnOpenLine_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("the line is saved") << true;
    QTest::newRow("the line is abandoned") << false;
}

void TestStockRules::aDrugIsNotDeletedUnderAnOpenLine()
{
    QFETCH(bool, saved);
    Stockroom s;
    auto a = s.desk();
    auto b = s.desk();
    b->setBusyTimeout(8000);
    // A has an unsaved line of drug 3; B deletes the drug meanwhile.
    db::Transaction ta(*a);
    const qint64 cf = Stockroom::prescription(*a, s.outpatient);
    QCOMPARE(prescription::addDrugLine(*a, cf, 3, 1, *Money::parse("12.35")), prescription::LineChange::Done);
    auto deletion = elsewhere([&] { return stock::deleteDrug(*b, 3); });
    QVERIFY(stillWaiting(deletion));
    if (saved) {
        QCOMPARE(prescription::writeSave(*a, cf, {{3, 1}}), prescription::Hold::Held);
        ta.commit();
        QCOMPARE(deletion.get(), stock::DrugDeletion::InPrescriptions);
        QCOMPARE(s.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 3"), 1);
        QCOMPARE(s.stock(3), 9);
    } else {
        ta.rollback();
        QCOMPARE(deletion.get(), stock::DrugDeletion::Deleted);
        QCOMPARE(s.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 3"), 0);
        // A line of a deleted drug is refused.
        db::Transaction again(*a);
        const qint64 next = Stockroom::prescription(*a, s.outpatient);
        QCOMPARE(prescription::addDrugLine(*a, next, 3, 1, *Money::parse("12.35")),
                 prescription::LineChange::DrugGone);
    }
}

void TestStockRules::aDrugIsDeletedWithItsStockRows()
{
    Stockroom s;
    auto a = s.desk();
    a->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (2, 0, 0)");
    QCOMPARE(stock::deleteDrug(*a, 2), stock::DrugDeletion::Deleted);
    QCOMPARE(s.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 2"), 0);
    QCOMPARE(s.committed("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = 2"), 0);
    QCOMPARE(s.committed("SELECT count(*) FROM K_KCB_CS WHERE YPZL_NBBH = 2"), 0);
    QCOMPARE(stock::deleteDrug(*a, 2), stock::DrugDeletion::Gone);
    s.savedPrescription(s.outpatient, 1, 1);
    QCOMPARE(stock::deleteDrug(*a, 1), stock::DrugDeletion::InPrescriptions);
    QCOMPARE(s.committed("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = 1"), 1);
}

void TestStockRules::aLineWaitsForADeletionOfItsDrugUnderWay_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("the deletion commits") << true;
    QTest::newRow("the deletion rolls back") << false;
}

// B is deleting drug 3 (its row locked and deleted, not committed) as A
// adds a line of it: A waits for B (on a server at the line's write, on a
// file at its transaction's start) and is then judged on what B left: the
// drug gone and nothing of the line written, the header's payment as it
// was; or the line added.
void TestStockRules::aLineWaitsForADeletionOfItsDrugUnderWay()
{
    QFETCH(bool, deleted);
    Stockroom s;
    qint64 cf = 0;
    {
        auto db = s.desk();
        cf = Stockroom::prescription(*db, s.outpatient);
    }
    auto a = s.desk();
    auto b = s.desk();
    a->setBusyTimeout(8000);
    std::optional<db::Transaction> tb(std::in_place, *b);
    QVERIFY(b->queryLocked("SELECT NBBH FROM K_YPZLB WHERE NBBH = ?", {3}, db::Database::Lock::Update).next());
    b->execute("DELETE FROM K_YPZLB WHERE NBBH = 3");
    auto line = elsewhere([&] {
        db::Transaction ta(*a);
        const auto change = prescription::addDrugLine(*a, cf, 3, 1, *Money::parse("12.35"));
        ta.commit();
        return change;
    });
    QVERIFY(stillWaiting(line));
    if (deleted)
        tb->commit();
    tb.reset();
    QCOMPARE(line.get(), deleted ? prescription::LineChange::DrugGone : prescription::LineChange::Done);
    QCOMPARE(s.committed("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = 3", {cf}), deleted ? 0 : 1);
    QCOMPARE(s.committed("SELECT SKFS FROM M_CF WHERE NBBH = ?", {cf}), deleted ? 2 : 0);
    QCOMPARE(s.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 3"), deleted ? 0 : 1);
}

void TestStockRules::aPaymentStandsOnlyOnThePrescriptionItWasShown_data()
{
    QTest::addColumn<QString>("other");  // what the other desk does after this desk's window read the prescription
    QTest::addColumn<bool>("underWay");  // this desk pays while the other's change is not yet committed
    QTest::addColumn<int>("outcome");    // PaymentChange
    QTest::addColumn<bool>("inSheet");   // this desk pays inside its sheet's transaction (a server's only)
    QTest::newRow("nothing") << "" << false << int(prescription::PaymentChange::Done) << false;
    QTest::newRow("nothing, in the sheet") << "" << false << int(prescription::PaymentChange::Done) << true;
    QTest::newRow("a line added and paid, committed") << "line" << false << int(prescription::PaymentChange::Changed) << false;
    QTest::newRow("a line added and paid, under way") << "line" << true << int(prescription::PaymentChange::Changed) << false;
    QTest::newRow("a line added and paid the same amount, under way")
        << "line same" << true << int(prescription::PaymentChange::Changed) << false;
    QTest::newRow("a line added and paid the same amount, under way, in the sheet")
        << "line same" << true << int(prescription::PaymentChange::Changed) << true;
    QTest::newRow("paid there, committed") << "pay" << false << int(prescription::PaymentChange::Changed) << false;
    QTest::newRow("paid there, under way") << "pay" << true << int(prescription::PaymentChange::Changed) << false;
    QTest::newRow("deleted there") << "delete" << false << int(prescription::PaymentChange::Gone) << false;
}

// Two desks have one saved prescription open; this desk's payment window
// read its total and payment, then the other desk changes them. The payment
// is recorded only on the prescription as the window showed it: else
// nothing is written and the other desk's payment stands.
void TestStockRules::aPaymentStandsOnlyOnThePrescriptionItWasShown()
{
    QFETCH(QString, other);
    QFETCH(bool, underWay);
    QFETCH(int, outcome);
    QFETCH(bool, inSheet);
    if (inSheet && !onServer())
        QSKIP("a data file is held by the open sheet: no other desk writes meanwhile");
    Stockroom s;
    const qint64 cf = s.savedPrescription(s.outpatient, 1, 2);  // 24.7, on account
    auto a = s.desk();
    auto b = s.desk();
    b->setBusyTimeout(8000);
    std::optional<db::Transaction> sheet;
    if (inSheet)
        sheet.emplace(*b);
    const std::optional<prescription::Payment> seen = prescription::paymentOf(*b, cf);
    QVERIFY(seen);
    QCOMPARE(seen->total, *Money::parse("24.7"));
    std::optional<db::Transaction> ta;
    ta.emplace(*a);
    if (other.startsWith("line")) {
        QCOMPARE(prescription::addDrugLine(*a, cf, 2, 1, *Money::parse("12.35")), prescription::LineChange::Done);
        // The other clerk pays the new total, or keeps it on account.
        a->execute("UPDATE M_CF SET SKFS = ?, SFJE = ? WHERE NBBH = ?",
                   {other == "line" ? 1 : 2, other == "line" ? *Money::parse("37.05") : Money(), cf});
    } else if (other == "pay") {
        a->execute("UPDATE M_CF SET SKFS = 1, SFJE = ? WHERE NBBH = ?", {*Money::parse("24.7"), cf});
    } else if (other == "delete") {
        QCOMPARE(prescription::deletePrescription(*a, cf, false), prescription::Hold::Held);
    }
    const auto payHere = [&] { return prescription::pay(*b, cf, *seen, 1, *Money::parse("25")); };
    prescription::PaymentChange change;
    if (underWay) {
        auto paying = elsewhere(payHere);
        QVERIFY(stillWaiting(paying));
        ta->commit();
        change = paying.get();
    } else {
        ta->commit();
        change = payHere();
    }
    QCOMPARE(int(change), outcome);
    if (sheet)
        sheet->commit();
    const qint64 skfs = s.committed("SELECT SKFS FROM M_CF WHERE NBBH = ?", {cf});
    const qint64 sfje = s.committed("SELECT SFJE FROM M_CF WHERE NBBH = ?", {cf});
    if (other.isEmpty()) {
        QCOMPARE(skfs, 1);
        QCOMPARE(sfje, Money::parse("25")->raw());
    } else if (other == "line") {
        QCOMPARE(skfs, 1);
        QCOMPARE(sfje, Money::parse("37.05")->raw());
    } else if (other == "line same") {
        QCOMPARE(skfs, 2);
        QCOMPARE(sfje, 0);
    } else if (other == "pay") {
        QCOMPARE(skfs, 1);
        QCOMPARE(sfje, Money::parse("24.7")->raw());
    }
    QCOMPARE(b->transactionDepth(), 0);
}

QTEST_GUILESS_MAIN(TestStockRules)

#include "test_stockrules.moc"
