// The rules of purchase receipts with two connections at once, the order of
// their steps forced, on either engine: two new receipts open at once, one
// number typed at two desks, a receipt's stock written at its save, a
// receipt deleted while another desk edits it, a drug deleted under an
// unsaved receipt line. Where one desk must wait for the other, the waiting
// desk runs on a thread of its own and the test checks that it still waits
// before the other desk ends.
#include "receipt.h"
#include "stock.h"
#include "elsewhere.h"
#include "suite.h"
#include "testsupport.h"

#include <QtTest>

#include <chrono>
#include <future>

using namespace his;
using namespace his::test;
using namespace std::chrono_literals;

namespace {

// Drugs 1 to 3 with 10 units each and supplier 1.
struct Storeroom {
    Storeroom()
    {
        auto db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        db->execute("INSERT INTO K_GHSB (NBBH, PYM, MC) VALUES (1, 'hb', '华北制药')");
        const char* names[] = {"阿莫西林胶囊", "感冒素片", "维生素C片"};
        for (int n = 1; n <= 3; ++n) {
            db->execute(QString("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                                "VALUES (%1, 'p%1', ?, 123500, 'H%1', 1, 1, '制药厂')").arg(n),
                        {QString::fromUtf8(names[n - 1])});
            db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 10)", {n});
        }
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
    qint64 stock(int drug) const { return committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?", {drug}); }
    // A new receipt's header as its first dialog adds it, inside `db`'s
    // transaction.
    static receipt::Added open(db::Database& db, qint64 number, const QString& JHBH)
    {
        receipt::Header h;
        h.NBBH = number;
        h.JHBH = JHBH;
        h.JHRQ = QStringLiteral("2003-05-20");
        h.GHS_NBBH = 1;
        h.user = 1;
        return receipt::addHeader(db, h);
    }
    static receipt::Line line(qint64 drug, qint64 quantity)
    {
        receipt::Line l;
        l.drug = drug;
        l.quantity = quantity;
        l.amount = Money::fromRaw(10000) * quantity;
        return l;
    }
    // A saved receipt with one line per (drug, quantity), its stock raised.
    qint64 saved(const QString& JHBH, const stock::Lines& lines) const
    {
        auto db = folder.open();
        const qint64 number = db->takeNumber("K_JHJLB");
        db::Transaction t(*db);
        if (open(*db, number, JHBH) != receipt::Added::Done)
            qFatal("receipt not added");
        for (const stock::Line& l : lines)
            if (receipt::addLine(*db, number, line(l.drug, l.quantity)) != receipt::LineChange::Done)
                qFatal("line not added");
        if (!receipt::writeSave(*db, number, lines, true))
            qFatal("receipt not saved");
        t.commit();
        return number;
    }

    ProgramFolder folder;
};

}  // namespace

class TestReceiptRules : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void twoNewReceiptsAreOpenAtOnce();
    void oneNumberAtTwoDesksIsSavedOnce();
    void aReceiptRaisesTheStockOnlyAtItsSave();
    void aRemovedLineIsTakenBackOnlyWhileTheStockCoversIt();
    void aDeleteWaitsForAnEditAndTakesBackWhatItSaved();
    void anEditFindsItsReceiptDeleted();
    void aReceiptIsNotDeletedWhenItsStockIsSold();
    void aDrugIsNotDeletedUnderAnOpenReceiptLine_data();
    void aDrugIsNotDeletedUnderAnOpenReceiptLine();
};

void TestReceiptRules::twoNewReceiptsAreOpenAtOnce()
{
    Storeroom s;
    auto a = s.desk();
    auto b = s.desk();
    const qint64 numberA = a->takeNumber("K_JHJLB");
    const qint64 numberB = b->takeNumber("K_JHJLB");
    // A has a new receipt open with a line.
    db::Transaction ta(*a);
    QCOMPARE(Storeroom::open(*a, numberA, "JH-1"), receipt::Added::Done);
    QCOMPARE(receipt::addLine(*a, numberA, Storeroom::line(1, 5)), receipt::LineChange::Done);
    // B opens another one meanwhile, saves it and notes its number.
    auto other = elsewhere([&] {
        db::Transaction tb(*b);
        if (Storeroom::open(*b, numberB, "JH-2") != receipt::Added::Done)
            return false;
        if (receipt::addLine(*b, numberB, Storeroom::line(1, 3)) != receipt::LineChange::Done)
            return false;
        if (!receipt::writeSave(*b, numberB, {{1, 3}}, true))
            return false;
        tb.commit();
        receipt::noteNumber(*b, "JH-2");
        return true;
    });
    if (onServer()) {
        // Nothing of A's open receipt holds B: B is through before A saves.
        QVERIFY(other.wait_for(5s) == std::future_status::ready);
        QVERIFY(other.get());
        QCOMPARE(s.stock(1), 13);
        QCOMPARE(s.committed("SELECT count(*) FROM K_JHJLB"), 1);
    } else {
        // The data file's one writer: B waits for A.
        QVERIFY(stillWaiting(other));
    }
    QVERIFY(receipt::writeSave(*a, numberA, {{1, 5}}, true));
    ta.commit();
    receipt::noteNumber(*a, "JH-1");
    if (!onServer())
        QVERIFY(other.get());
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJLB"), 2);
    QCOMPARE(s.committed("SELECT count(DISTINCT JHBH) FROM K_JHJLB"), 2);
    QCOMPARE(s.stock(1), 18);
    // Each number noted after its commit; on the server A's came last.
    const QString hint = s.folder.open()->scalar("SELECT JHBH FROM K_JHJLB_JHBH").toString();
    if (onServer())
        QCOMPARE(hint, QStringLiteral("JH-1"));
    else
        QVERIFY2(hint == "JH-1" || hint == "JH-2", qPrintable(hint));
}

void TestReceiptRules::oneNumberAtTwoDesksIsSavedOnce()
{
    Storeroom s;
    auto a = s.desk();
    auto b = s.desk();
    const qint64 numberA = a->takeNumber("K_JHJLB");
    const qint64 numberB = b->takeNumber("K_JHJLB");
    db::Transaction ta(*a);
    QCOMPARE(Storeroom::open(*a, numberA, "JH-7"), receipt::Added::Done);
    // B types the same number (in other letters) while A's receipt is open:
    // B waits for A, and is refused once A saved.
    auto other = elsewhere([&] {
        db::Transaction tb(*b);
        return Storeroom::open(*b, numberB, "jh-7");
    });
    QVERIFY(stillWaiting(other));
    QVERIFY(receipt::writeSave(*a, numberA, {}, true));
    ta.commit();
    QCOMPARE(other.get(), receipt::Added::NumberTaken);
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJLB"), 1);
    // A number another receipt has is refused to a header edit as well.
    const qint64 second = s.saved("JH-8", {});
    QCOMPARE(receipt::changeHeader(*b, second, "JH-7", "2003-05-21", 1), receipt::Renumbered::NumberTaken);
    QCOMPARE(receipt::changeHeader(*b, second, "JH-8", "2003-05-21", 1), receipt::Renumbered::Done);
    QCOMPARE(receipt::changeHeader(*b, 4242, "JH-9", "2003-05-21", 1), receipt::Renumbered::Gone);
}

void TestReceiptRules::aReceiptRaisesTheStockOnlyAtItsSave()
{
    Storeroom s;
    auto a = s.desk();
    auto b = s.desk();
    const qint64 number = a->takeNumber("K_JHJLB");
    // A's open receipt has a line of 5 units of drug 1.
    db::Transaction ta(*a);
    QCOMPARE(Storeroom::open(*a, number, "JH-3"), receipt::Added::Done);
    QCOMPARE(receipt::addLine(*a, number, Storeroom::line(1, 5)), receipt::LineChange::Done);
    QCOMPARE(receipt::addLine(*a, number, Storeroom::line(1, 2)), receipt::LineChange::Duplicate);
    // B sells all 10 units meanwhile: its take does not wait for A's clerk.
    auto sale = elsewhere([&] {
        db::Transaction tb(*b);
        stock::take(*b, {{1, 10}});
        tb.commit();
        return true;
    });
    if (onServer()) {
        QVERIFY(sale.wait_for(5s) == std::future_status::ready);
        QVERIFY(sale.get());
        QCOMPARE(s.stock(1), 0);
    } else {
        QVERIFY(stillWaiting(sale));
    }
    QVERIFY(receipt::writeSave(*a, number, {{1, 5}}, true));
    ta.commit();
    if (!onServer())
        QVERIFY(sale.get());
    QCOMPARE(s.stock(1), 5);
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJL_YPZLB"), 1);
}

void TestReceiptRules::aRemovedLineIsTakenBackOnlyWhileTheStockCoversIt()
{
    Storeroom s;
    const qint64 number = s.saved("JH-4", {{1, 8}, {2, 4}});
    QCOMPARE(s.stock(1), 18);
    auto a = s.desk();
    auto b = s.desk();
    // A removes the line of drug 1 from the saved receipt.
    db::Transaction ta(*a);
    const qint64 lineOfDrug1 =
        a->scalar("SELECT NBBH FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ? AND YPZL_NBBH = 1", {number}).toLongLong();
    stock::Line removed;
    QCOMPARE(receipt::removeLine(*a, number, lineOfDrug1, &removed), receipt::LineChange::Done);
    QCOMPARE(removed.drug, qint64(1));
    QCOMPARE(removed.quantity, qint64(8));
    // B sells 15 of them meanwhile, without waiting for A's clerk.
    auto sale = elsewhere([&] {
        db::Transaction tb(*b);
        stock::take(*b, {{1, 15}});
        tb.commit();
        return true;
    });
    if (!onServer()) {
        QVERIFY(stillWaiting(sale));
        ta.rollback();
        QVERIFY(sale.get());
        // Removed again after the sale, on the data file as on the server.
        db::Transaction again(*a);
        QCOMPARE(receipt::removeLine(*a, number, lineOfDrug1, &removed), receipt::LineChange::Done);
        QVERIFY_THROWS_EXCEPTION(stock::ShortStock, receipt::writeSave(*a, number, stock::negated({removed}), false));
        again.rollback();
    } else {
        QVERIFY(sale.wait_for(5s) == std::future_status::ready);
        QVERIFY(sale.get());
        // The 8 the line brought are no longer there: the save is refused,
        // naming the drug, and writes nothing.
        try {
            receipt::writeSave(*a, number, stock::negated({removed}), false);
            QFAIL("saved");
        } catch (const stock::ShortStock& e) {
            QCOMPARE(e.drug(), qint64(1));
            QCOMPARE(e.stock(), qint64(3));
            QCOMPARE(e.wanted(), qint64(8));
        }
        ta.rollback();
    }
    QCOMPARE(s.stock(1), 3);
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ?", {number}), 2);
    // Drug 2's line goes while its 4 are there, and takes them back.
    db::Transaction t(*a);
    const qint64 lineOfDrug2 =
        a->scalar("SELECT NBBH FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ? AND YPZL_NBBH = 2", {number}).toLongLong();
    QCOMPARE(receipt::removeLine(*a, number, lineOfDrug2, &removed), receipt::LineChange::Done);
    QVERIFY(receipt::writeSave(*a, number, stock::negated({removed}), false));
    t.commit();
    QCOMPARE(s.stock(2), 10);
}

void TestReceiptRules::aDeleteWaitsForAnEditAndTakesBackWhatItSaved()
{
    Storeroom s;
    const qint64 number = s.saved("JH-5", {{1, 3}});
    QCOMPARE(s.stock(1), 13);
    auto a = s.desk();
    auto b = s.desk();
    // A edits the receipt: a new line of drug 2.
    db::Transaction ta(*a);
    QCOMPARE(receipt::addLine(*a, number, Storeroom::line(2, 4)), receipt::LineChange::Done);
    // B deletes it meanwhile: the delete waits for the edit.
    auto deletion = elsewhere([&] { return receipt::deleteReceipt(*b, number); });
    QVERIFY(stillWaiting(deletion));
    QVERIFY(receipt::writeSave(*a, number, {{2, 4}}, false));
    ta.commit();
    QCOMPARE(deletion.get(), receipt::Deletion::Deleted);
    // Nothing of the receipt is left, and every unit it brought is gone.
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJLB"), 0);
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJL_YPZLB"), 0);
    QCOMPARE(s.stock(1), 10);
    QCOMPARE(s.stock(2), 10);
}

void TestReceiptRules::anEditFindsItsReceiptDeleted()
{
    Storeroom s;
    const qint64 number = s.saved("JH-6", {{1, 3}});
    auto a = s.desk();
    auto b = s.desk();
    // A has the receipt open and has not changed it yet.
    db::Transaction ta(*a);
    auto deletion = elsewhere([&] { return receipt::deleteReceipt(*b, number); });
    if (onServer()) {
        // Nothing held: the delete goes through; A's next change and its
        // save find the receipt gone and write nothing.
        QCOMPARE(deletion.get(), receipt::Deletion::Deleted);
        QCOMPARE(receipt::addLine(*a, number, Storeroom::line(2, 4)), receipt::LineChange::ReceiptGone);
        stock::Line removed;
        QCOMPARE(receipt::removeLine(*a, number, 1, &removed), receipt::LineChange::ReceiptGone);
        QVERIFY(!receipt::writeSave(*a, number, {{2, 4}}, false));
        ta.rollback();
    } else {
        // The data file's one writer: the delete waits for the open window.
        QVERIFY(stillWaiting(deletion));
        ta.rollback();
        QCOMPARE(deletion.get(), receipt::Deletion::Deleted);
    }
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJL_YPZLB"), 0);
    QCOMPARE(s.stock(1), 10);
    QCOMPARE(s.stock(2), 10);
    QCOMPARE(receipt::deleteReceipt(*a, number), receipt::Deletion::Gone);
}

void TestReceiptRules::aReceiptIsNotDeletedWhenItsStockIsSold()
{
    Storeroom s;
    const qint64 number = s.saved("JH-7", {{1, 8}, {2, 2}});
    auto a = s.desk();
    stock::take(*a, {{1, 15}});
    QCOMPARE(receipt::deleteReceipt(*a, number), receipt::Deletion::ShortStock);
    QCOMPARE(s.committed("SELECT count(*) FROM K_JHJL_YPZLB"), 2);
    QCOMPARE(s.stock(1), 3);
    QCOMPARE(s.stock(2), 12);
}

void TestReceiptRules::aDrugIsNotDeletedUnderAnOpenReceiptLine_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("the line is saved") << true;
    QTest::newRow("the line is abandoned") << false;
}

void TestReceiptRules::aDrugIsNotDeletedUnderAnOpenReceiptLine()
{
    QFETCH(bool, saved);
    Storeroom s;
    auto a = s.desk();
    auto b = s.desk();
    const qint64 number = a->takeNumber("K_JHJLB");
    // A has an unsaved receipt line of drug 3; B deletes the drug meanwhile.
    db::Transaction ta(*a);
    QCOMPARE(Storeroom::open(*a, number, "JH-8"), receipt::Added::Done);
    QCOMPARE(receipt::addLine(*a, number, Storeroom::line(3, 2)), receipt::LineChange::Done);
    auto deletion = elsewhere([&] { return stock::deleteDrug(*b, 3); });
    QVERIFY(stillWaiting(deletion));
    if (saved) {
        QVERIFY(receipt::writeSave(*a, number, {{3, 2}}, true));
        ta.commit();
        QCOMPARE(deletion.get(), stock::DrugDeletion::InReceipts);
        QCOMPARE(s.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 3"), 1);
        QCOMPARE(s.stock(3), 12);
    } else {
        ta.rollback();
        QCOMPARE(deletion.get(), stock::DrugDeletion::Deleted);
        QCOMPARE(s.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 3"), 0);
        // A line of a deleted drug is refused.
        db::Transaction again(*a);
        QCOMPARE(Storeroom::open(*a, number, "JH-8"), receipt::Added::Done);
        QCOMPARE(receipt::addLine(*a, number, Storeroom::line(3, 2)), receipt::LineChange::DrugGone);
    }
}

QTEST_GUILESS_MAIN(TestReceiptRules)

#include "test_receiptrules.moc"
