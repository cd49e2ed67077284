/*
 * Drives the window for opening stock: it loads the drugs from the data file, the test types
 * quantities and unit costs into columns 5 and 6, and a save writes both to K_KCB_CS and the
 * quantity also to K_KCB. The windows work on the connection in the module's shared state, so the
 * fixture that sets it has to be built before any window. Some tests call the save directly,
 * others click the button to see whether the window closes. A second connection plays another desk
 * whose changes fall between load and save.
 */
#include "modules.h"
#include "registry.h"
#include "stock.h"
#include "stockinit.h"
#include "suite.h"
#include "testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace his;

namespace {

// The order of the members matters: the folder must exist before the database is opened from it,
// and destruction in reverse closes the database first. The shared state keeps only a plain
// pointer to that database, so each test declares this before its windows.
struct Drugs {
    test::ProgramFolder home;
    std::unique_ptr<db::Database> db = home.open();
    qint64 a = 0, b = 0;
    Drugs()
    {
        auto add = [this](const char* code, const char* name, const char* pzwh) {
            const qint64 id = db->insert(QStringLiteral("K_YPZLB"),
                                         {{QStringLiteral("PYM"), QString::fromUtf8(code)},
                                          {QStringLiteral("YPMC"), QString::fromUtf8(name)},
                                          {QStringLiteral("XSJG"), Money::fromYuan(3)},
                                          {QStringLiteral("PZWH"), QString::fromUtf8(pzwh)},
                                          {QStringLiteral("YPLB_NBBH"), 1},
                                          {QStringLiteral("ZSXSLDW_NBBH"), 1}});
            // Both stock tables get a row of zeros for each drug, so a later value other than 0
            // was put there by the test or by a save.
            db->execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 0)"), {id});
            db->execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)"), {id});
            return id;
        };
        a = add("AMXL", "阿莫西林胶囊", "H001");
        b = add("BLGKL", "板蓝根颗粒", "Z002");
        stockinit::state() = {db.get(), 1, 1};
    }
    // Gives opening quantity, opening cost in ten-thousandths and current quantity in one text:
    // 120 at 2.35 reads as 120 23500 120. The drug needs a row in both stock tables, because the
    // query joins them.
    QString stock(qint64 drug) const
    {
        db::Query q = db->query(QStringLiteral("SELECT c.YPSL, c.YPDJ, k.YPSL FROM K_KCB_CS c JOIN K_KCB k "
                                               "ON k.YPZL_NBBH = c.YPZL_NBBH WHERE c.YPZL_NBBH = ?"),
                                {drug});
        q.next();
        return QStringLiteral("%1 %2 %3").arg(q.value(0).toLongLong()).arg(q.value(1).toLongLong()).arg(q.value(2).toLongLong());
    }
};

// Sets the cell directly, with no editor involved, so a bad value gets in and is judged only by
// the save. The window must be loaded first, as the cell has to exist.
void type(QTableWidget* t, int row, int col, const QString& text) { t->item(row, col)->setText(text); }

// Goes through the real button so that the outcome for the window is tested too: closed as
// accepted, or kept open after a refusal.
void clickSave(stockinit::kccsh& window)
{
    auto* save = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    QVERIFY(save);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
}

}  // namespace

class TestStockInit : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theComponentIsCreatedByItsClassIdentity()
    {
        QString why;
        QVERIFY2(registry::create<modules::IStockInit>(QString::fromLatin1(modules::IStockInit::ClassId), &why),
                 qPrintable(why));
    }

    void savingWritesOpeningAndCurrentStock()
    {
        Drugs d;
        stockinit::kccsh window;
        window.load();
        QCOMPARE(window.table()->rowCount(), 2);
        QCOMPARE(window.table()->item(0, 2)->text(), QStringLiteral("阿莫西林胶囊"));
        type(window.table(), 0, 5, QStringLiteral("120"));
        type(window.table(), 0, 6, QStringLiteral("2.35"));
        // The spaces around the quantity are tolerated and 7 is stored.
        type(window.table(), 1, 5, QStringLiteral(" 7 "));
        // The smallest cost that can be stored, one ten-thousandth, comes back as 1.
        type(window.table(), 1, 6, QStringLiteral("0.0001"));
        QVERIFY(window.save());
        QCOMPARE(d.stock(d.a), QStringLiteral("120 23500 120"));
        QCOMPARE(d.stock(d.b), QStringLiteral("7 1 7"));
        // The window shows what was stored when opened again.
        stockinit::kccsh again;
        again.load();
        QCOMPARE(again.table()->item(0, 6)->text(), QStringLiteral("2.35"));
    }

    // The window opens in the first drug's opening quantity; typing fills
    // it, and Tab walks the quantities and costs alone, row after row.
    void theKeysWalkTheStockCellsAlone()
    {
        Drugs d;
        stockinit::kccsh window;
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget* t = window.table();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t));
        QCOMPARE(t->currentRow(), 0);
        QCOMPARE(t->currentColumn(), 5);
        // The focus is looked up at each key, because typing opens an editor in the cell and the
        // keys must then reach the editor and not the table.
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        for (const char c : {'1', '2', '0'})
            QTest::keyClick(QApplication::focusWidget(), c);
        press(Qt::Key_Tab);
        // Tab has to store the typed text before it moves on; read from the cell, it proves that
        // the editor handed it over.
        QCOMPARE(t->item(0, 5)->text(), QStringLiteral("120"));
        QCOMPARE(t->currentColumn(), 6);
        // From the cost in the first row the next stop is the quantity in the second, past the
        // columns in front of it.
        press(Qt::Key_Tab);
        QCOMPARE(t->currentRow(), 1);
        QCOMPARE(t->currentColumn(), 5);
        press(Qt::Key_Backtab);
        QCOMPARE(t->currentRow(), 0);
        QCOMPARE(t->currentColumn(), 6);
    }

    // A drug deleted at another desk while the window stood open gets no
    // stock rows back at the save; the others are saved.
    void aDrugDeletedMeanwhileGetsNoStockRows()
    {
        Drugs d;
        stockinit::kccsh window;
        window.load();
        QCOMPARE(window.table()->rowCount(), 2);
        type(window.table(), 0, 5, QStringLiteral("120"));
        // The drug to be deleted needs a typed value as well. A save passes over untouched drugs,
        // so without it the test would prove nothing.
        type(window.table(), 1, 5, QStringLiteral("7"));
        QCOMPARE(stock::deleteDrug(*d.home.open(), d.b), stock::DrugDeletion::Deleted);
        QVERIFY(window.save());
        QCOMPARE(d.stock(d.a), QStringLiteral("120 0 120"));
        // Counted table by table, since the joined read above needs a row in both.
        QCOMPARE(d.db->scalar(QStringLiteral("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = ?"), {d.b}).toInt(), 0);
        QCOMPARE(d.db->scalar(QStringLiteral("SELECT count(*) FROM K_KCB_CS WHERE YPZL_NBBH = ?"), {d.b}).toInt(), 0);
        // A save that left its transaction open would hold its locks against the other desks.
        QCOMPARE(d.db->transactionDepth(), 0);
    }

    // Two setup desks enter the opening stock at once, each its own drugs:
    // the later save writes only the drug typed in its window, not the
    // other drug as its window read it.
    void twoWindowsSaveOnlyTheDrugsTypedInThem()
    {
        Drugs d;
        auto other = d.home.open();
        stockinit::kccsh mine;
        mine.load();
        // All windows share this state, so it is turned to the other desk's connection before that
        // window is made, and back again before the first one saves.
        stockinit::state() = {other.get(), 1, 1};
        stockinit::kccsh theirs;
        theirs.load();
        type(theirs.table(), 0, 5, QStringLiteral("120"));
        type(theirs.table(), 0, 6, QStringLiteral("2.35"));
        clickSave(theirs);
        QCOMPARE(theirs.result(), int(QDialog::Accepted));
        stockinit::state() = {d.db.get(), 1, 1};
        // This window still holds the 0 it read for the first drug. Writing every row would put
        // that 0 over the 120 saved by the other desk.
        type(mine.table(), 1, 5, QStringLiteral("7"));
        clickSave(mine);
        QCOMPARE(mine.result(), int(QDialog::Accepted));
        QCOMPARE(d.stock(d.a), QStringLiteral("120 23500 120"));
        QCOMPARE(d.stock(d.b), QStringLiteral("7 0 7"));
    }

    // Another desk ends setup, and a working desk sells, while the window
    // stands open: 保存(S) says so, writes nothing and keeps the window.
    void nothingIsSavedOnceSetupHasEndedElsewhere()
    {
        Drugs d;
        test::MessageRecorder messages;
        stockinit::kccsh window;
        window.load();
        window.show();
        type(window.table(), 0, 5, QStringLiteral("120"));
        {
            auto other = d.home.open();
            other->execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
            other->execute(QStringLiteral("UPDATE K_KCB SET YPSL = 55 WHERE YPZL_NBBH = ?"), {d.a});
        }
        clickSave(window);
        QVERIFY(window.isVisible());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("该数据库已经结束初始化，不能再进行此操作！")});
        // The typed 120 reached neither table, and the 55 left by the other desk still stands. A
        // save would have made the current stock 120 and lost the sales.
        QCOMPARE(d.stock(d.a), QStringLiteral("0 0 55"));
        QCOMPARE(d.db->transactionDepth(), 0);
    }

    void unacceptableValuesAreRefusedAndNothingIsWritten_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("negative quantity") << 5 << "-1" << "期初数量应为不小于0的整数！";
        QTest::newRow("part quantity") << 5 << "1.5" << "期初数量应为不小于0的整数！";
        QTest::newRow("letters") << 5 << "abc" << "期初数量应为不小于0的整数！";
        QTest::newRow("empty quantity") << 5 << "" << "期初数量应为不小于0的整数！";
        QTest::newRow("negative cost") << 6 << "-0.5" << "期初单价应为不小于0的数！";
        QTest::newRow("cost with separator") << 6 << "1,000" << "期初单价应为不小于0的数！";
    }
    void unacceptableValuesAreRefusedAndNothingIsWritten()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Drugs d;
        test::MessageRecorder messages;
        stockinit::kccsh window;
        window.load();
        // The first row is acceptable and comes before the bad one. That it is not stored either
        // shows that one bad cell stops the whole save.
        type(window.table(), 0, 5, QStringLiteral("5"));
        type(window.table(), 1, column, text);
        QVERIFY(!window.save());
        QCOMPARE(messages.texts(), QStringList{message});
        // The refused cell becomes the current one, so the user lands on the value to correct.
        QCOMPARE(window.table()->currentRow(), 1);
        QCOMPARE(window.table()->currentColumn(), column);
        QCOMPARE(d.stock(d.a), QStringLiteral("0 0 0"));
    }
};

QTEST_MAIN(TestStockInit)
#include "test_stockinit.moc"
