// The period closes and the single-use hand-over token with two connections
// at once, the order of their steps forced, on either engine: two closes at
// once, a close against a prescription open or being saved, one token handed
// in at two desks. Where one desk must wait for the other, the waiting desk
// runs on a thread of its own and the test checks that it still waits
// before the other desk ends.
#include "cfmodule.h"
#include "handover.h"
#include "period.h"
#include "receipt.h"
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

struct Office {
    Office()
    {
        auto db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = 12");
        db->execute("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                    "VALUES (1, 'p1', '阿莫西林胶囊', 123500, 'H1', 1, 1, '制药厂')");
        db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (1, 10)");
        db->execute("INSERT INTO K_GHSB (NBBH, PYM, MC) VALUES (1, 'hb', '华北制药')");
        patient = db->insert("M_BYB", {{"BYXM", QStringLiteral("张三")}, {"BYXB", 1}, {"BYNL", 30}});
    }
    std::unique_ptr<db::Database> desk() const
    {
        auto db = folder.open();
        db->setBusyTimeout(8000);
        return db;
    }
    period::Period committedPeriod() const
    {
        auto db = folder.open();
        db::Query q = db->query("SELECT NF, YF, RF FROM sys_NYB");
        q.next();
        return {int(q.integer("NF")), int(q.integer("YF")), int(q.integer("RF"))};
    }
    period::Period stampOf(qint64 cf) const
    {
        auto db = folder.open();
        db::Query q = db->query("SELECT NF, YF, RF FROM M_CF WHERE NBBH = ?", {cf});
        q.next();
        return {int(q.integer("NF")), int(q.integer("YF")), int(q.integer("RF"))};
    }
    // A new prescription's header as its first dialog writes it: stamped
    // with the period in force when it is added, read without a lock.
    qint64 newPrescription(db::Database& db) const
    {
        return db.insert("M_CF", {{"BY_NBBH", patient}, {"KSXX_NBBH", 1}, {"YSXX_NBBH", 1}, {"RQ", "2003-05-12"},
                                  {"NF", period::GetNF(db)}, {"YF", period::GetYF(db)}, {"RF", period::GetRF(db)},
                                  {"SKFS", 0}, {"SFJE", 0}, {"YH_NBBH", 1}});
    }

    ProgramFolder folder;
    qint64 patient = 0;
};

QString text(const period::Period& p)
{
    return QStringLiteral("%1-%2-%3").arg(p.nf).arg(p.yf).arg(p.rf);
}

}  // namespace

class TestCloseRules : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void twoClosesAtOnceTakeBothSteps_data();
    void twoClosesAtOnceTakeBothSteps();
    void theClosesRefuseOnWhatTheyRead();
    void aCloseFromAShownPeriodIsMadeOnce_data();
    void aCloseFromAShownPeriodIsMadeOnce();
    void aPrescriptionSavedAfterACloseLandsInTheNewDay();
    void aCloseWaitsForASaveUnderWay();
    void anEditedPrescriptionKeepsItsPeriod();
    void aReceiptSavedAfterACloseLandsInTheNewDay();
    void aTokenHandedInTwiceIsAcceptedOnce();
};

void TestCloseRules::twoClosesAtOnceTakeBothSteps_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("between");
    QTest::addColumn<QString>("end");
    QTest::newRow("日结 and 反日结") << int(period::Close::Day) << int(period::Close::ReverseDay) << "2003-5-13"
                                   << "2003-5-12";
    QTest::newRow("反日结 and 日结") << int(period::Close::ReverseDay) << int(period::Close::Day) << "2003-5-11"
                                   << "2003-5-12";
    QTest::newRow("月结 and 日结") << int(period::Close::Month) << int(period::Close::Day) << "2003-6--13"
                                 << "2003-6--14";
    QTest::newRow("日结 and 日结") << int(period::Close::Day) << int(period::Close::Day) << "2003-5-13"
                                 << "2003-5-14";
}

void TestCloseRules::twoClosesAtOnceTakeBothSteps()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, between);
    QFETCH(QString, end);
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    // A's close is written but not yet committed when B's begins: B waits,
    // then steps on from the period A left.
    db::Transaction ta(*a);
    period::Period moved;
    QCOMPARE(period::close(*a, period::Close(first), nullptr, &moved), period::Closed::Done);
    QCOMPARE(text(moved), between);
    auto other = elsewhere([&] {
        period::Period found, left;
        const period::Closed outcome = period::close(*b, period::Close(second), &found, &left);
        return std::make_tuple(outcome, found, left);
    });
    QVERIFY(stillWaiting(other));
    ta.commit();
    const auto [outcome, found, left] = other.get();
    QCOMPARE(outcome, period::Closed::Done);
    QCOMPARE(text(found), between);
    QCOMPARE(text(left), end);
    QCOMPARE(text(o.committedPeriod()), end);
}

void TestCloseRules::aCloseFromAShownPeriodIsMadeOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("between");
    QTest::newRow("月结 and 月结") << int(period::Close::Month) << int(period::Close::Month) << "2003-6--13";
    QTest::newRow("日结 and 日结") << int(period::Close::Day) << int(period::Close::Day) << "2003-5-13";
    QTest::newRow("日结 and 反日结") << int(period::Close::Day) << int(period::Close::ReverseDay) << "2003-5-13";
    QTest::newRow("反月结 and 月结") << int(period::Close::ReverseMonth) << int(period::Close::Month) << "2003-4-31";
}

void TestCloseRules::aCloseFromAShownPeriodIsMadeOnce()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, between);
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    // Both close windows showed day 12. A's close is written but not yet
    // committed when B's begins: B waits, then finds the period moved from
    // the one its clerk saw and writes nothing.
    const period::Period shown{2003, 5, 12};
    db::Transaction ta(*a);
    QCOMPARE(period::close(*a, period::Close(first), nullptr, nullptr, shown), period::Closed::Done);
    auto other = elsewhere([&] {
        period::Period found;
        const period::Closed outcome = period::close(*b, period::Close(second), &found, nullptr, shown);
        return std::make_pair(outcome, found);
    });
    QVERIFY(stillWaiting(other));
    ta.commit();
    const auto [outcome, found] = other.get();
    QCOMPARE(outcome, period::Closed::Moved);
    QCOMPARE(text(found), between);
    QCOMPARE(text(o.committedPeriod()), between);
}

void TestCloseRules::theClosesRefuseOnWhatTheyRead()
{
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    a->execute("UPDATE sys_NYB SET RF = 30");
    a->execute("UPDATE sys_CSKJQ SET CSNF = 2003, CSYF = 4");
    // A closes day 30 into 31 while B's daily close waits: B then finds the
    // month end and refuses, writing nothing.
    {
        db::Transaction ta(*a);
        QCOMPARE(period::close(*a, period::Close::Day), period::Closed::Done);
        auto other = elsewhere([&] { return period::close(*b, period::Close::Day); });
        QVERIFY(stillWaiting(other));
        ta.commit();
        QCOMPARE(other.get(), period::Closed::AtMonthEnd);
    }
    QCOMPARE(text(o.committedPeriod()), QStringLiteral("2003-5-31"));
    // Two reverse month closes from one month after the opening: the first
    // reaches the opening month, the second, waiting, is refused there.
    {
        db::Transaction ta(*a);
        QCOMPARE(period::close(*a, period::Close::ReverseMonth), period::Closed::Done);
        auto other = elsewhere([&] { return period::close(*b, period::Close::ReverseMonth); });
        QVERIFY(stillWaiting(other));
        ta.commit();
        QCOMPARE(other.get(), period::Closed::AtOpening);
    }
    QCOMPARE(text(o.committedPeriod()), QStringLiteral("2003-4-31"));
}

void TestCloseRules::aPrescriptionSavedAfterACloseLandsInTheNewDay()
{
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    // A has a new prescription open, added on day 12, a line on it.
    db::Transaction ta(*a);
    const qint64 cf = o.newPrescription(*a);
    QCOMPARE(prescription::addDrugLine(*a, cf, 1, 2, *Money::parse("24.7")), prescription::LineChange::Done);
    auto dayClose = elsewhere([&] { return period::close(*b, period::Close::Day); });
    if (onServer()) {
        // The open prescription holds nothing of the period: day 12 closes
        // at once, and A's save afterwards lands in day 13.
        QCOMPARE(dayClose.get(), period::Closed::Done);
        QCOMPARE(prescription::writeSave(*a, cf, {{1, 2}}, {}, true), prescription::Hold::Held);
        ta.commit();
        QCOMPARE(text(o.stampOf(cf)), QStringLiteral("2003-5-13"));
    } else {
        // The data file's one writer: the close waits for the open
        // prescription, which is saved in day 12 before the day closes.
        QVERIFY(stillWaiting(dayClose));
        QCOMPARE(prescription::writeSave(*a, cf, {{1, 2}}, {}, true), prescription::Hold::Held);
        ta.commit();
        QCOMPARE(dayClose.get(), period::Closed::Done);
        QCOMPARE(text(o.stampOf(cf)), QStringLiteral("2003-5-12"));
    }
    QCOMPARE(text(o.committedPeriod()), QStringLiteral("2003-5-13"));
}

void TestCloseRules::aCloseWaitsForASaveUnderWay()
{
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    // A's save has stamped its prescription with day 12 and not yet
    // committed: the close waits for it, so day 12 holds it when it closes.
    db::Transaction ta(*a);
    const qint64 cf = o.newPrescription(*a);
    QCOMPARE(prescription::addDrugLine(*a, cf, 1, 2, *Money::parse("24.7")), prescription::LineChange::Done);
    QCOMPARE(prescription::writeSave(*a, cf, {{1, 2}}, {}, true), prescription::Hold::Held);
    auto dayClose = elsewhere([&] { return period::close(*b, period::Close::Day); });
    QVERIFY(stillWaiting(dayClose));
    ta.commit();
    QCOMPARE(dayClose.get(), period::Closed::Done);
    QCOMPARE(text(o.stampOf(cf)), QStringLiteral("2003-5-12"));
    QCOMPARE(text(o.committedPeriod()), QStringLiteral("2003-5-13"));
}

void TestCloseRules::anEditedPrescriptionKeepsItsPeriod()
{
    Office o;
    auto a = o.desk();
    qint64 cf = 0;
    {
        db::Transaction t(*a);
        cf = o.newPrescription(*a);
        QCOMPARE(prescription::writeSave(*a, cf, {}, {}, true), prescription::Hold::Held);
        t.commit();
    }
    QCOMPARE(period::close(*a, period::Close::Day), period::Closed::Done);
    // Opened again and saved in day 13, it stays in the day it was made in.
    db::Transaction t(*a);
    QCOMPARE(prescription::addDrugLine(*a, cf, 1, 1, *Money::parse("12.35")), prescription::LineChange::Done);
    QCOMPARE(prescription::writeSave(*a, cf, {{1, 1}}), prescription::Hold::Held);
    t.commit();
    QCOMPARE(text(o.stampOf(cf)), QStringLiteral("2003-5-12"));
}

void TestCloseRules::aReceiptSavedAfterACloseLandsInTheNewDay()
{
    Office o;
    auto a = o.desk();
    auto b = o.desk();
    const qint64 number = a->takeNumber("K_JHJLB");
    // A has a new receipt open, added on day 12, with a line.
    db::Transaction ta(*a);
    receipt::Header h;
    h.NBBH = number;
    h.JHBH = QStringLiteral("JH-1");
    h.JHRQ = QStringLiteral("2003-05-12");
    h.GHS_NBBH = 1;
    h.user = 1;
    QCOMPARE(receipt::addHeader(*a, h), receipt::Added::Done);
    receipt::Line line;
    line.drug = 1;
    line.quantity = 5;
    line.amount = *Money::parse("50");
    QCOMPARE(receipt::addLine(*a, number, line), receipt::LineChange::Done);
    auto dayClose = elsewhere([&] { return period::close(*b, period::Close::Day); });
    if (onServer())
        QCOMPARE(dayClose.get(), period::Closed::Done);
    else
        QVERIFY(stillWaiting(dayClose));
    QVERIFY(receipt::writeSave(*a, number, {{1, 5}}, true));
    ta.commit();
    if (!onServer())
        QCOMPARE(dayClose.get(), period::Closed::Done);
    auto db = o.folder.open();
    db::Query q = db->query("SELECT NF, YF, RF FROM K_JHJLB WHERE NBBH = ?", {number});
    QVERIFY(q.next());
    // On the server the close came first: the receipt is in day 13. On the
    // data file the close waited for it: it is in day 12.
    QCOMPARE(q.integer("RF"), qint64(onServer() ? 13 : 12));
    QCOMPARE(q.integer("YF"), qint64(5));
    QCOMPARE(text(o.committedPeriod()), QStringLiteral("2003-5-13"));
}

void TestCloseRules::aTokenHandedInTwiceIsAcceptedOnce()
{
    Office o;
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 0));
    auto a = o.desk();
    auto b = o.desk();
    const QString token = handover::issue(*a, 5, now);
    // A has used the token and not yet committed; B hands in the same token
    // meanwhile: B waits, then finds it used.
    db::Transaction ta(*a);
    QVERIFY(handover::accept(*a, 5, token, now.addSecs(5)));
    auto other = elsewhere([&] { return handover::accept(*b, 5, token, now.addSecs(6)); });
    QVERIFY(stillWaiting(other));
    ta.commit();
    QVERIFY(!other.get());
    QCOMPARE(o.folder.open()->scalar("SELECT count(*) FROM sys_handover").toLongLong(), qint64(0));
}

QTEST_GUILESS_MAIN(TestCloseRules)

#include "test_closerules.moc"
