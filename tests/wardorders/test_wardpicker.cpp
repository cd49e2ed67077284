// The inpatient picker of a new inpatient prescription (住院病人): it lists
// the admitted inpatients not yet settled, and 确定(A) or a double click
// opens a new prescription only for a row of an inpatient, never for the
// heading or the count row.

#include "driver.h"
#include "modules.h"
#include "registry.h"
#include "sheetgrid.h"
#include "testsupport.h"

#include <QTableView>
#include <QtTest>

using namespace his;

namespace {

constexpr qint32 kInpatientSystem = 3;
constexpr qint32 kSuperUser = 1;

void admit(db::Database& db, const QString& name, const QString& ward, int discharged, int settled)
{
    db.execute(QStringLiteral("INSERT INTO M_BYB (BYXM, SZBF, ZYRQ, SFZY, SFCY, SFJZ) VALUES (?, ?, ?, 1, ?, ?)"),
               {name, ward, QStringLiteral("2026-12-01"), discharged, settled});
}

qint64 prescriptions(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("SELECT COUNT(*) AS N FROM M_CF"));
    return q.next() ? q.integer(QStringLiteral("N")) : -1;
}

}  // namespace

class TestWardPicker : public test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void onlyARowOfAnInpatientOpensAPrescription_data();
    void onlyARowOfAnInpatientOpensAPrescription();
};

void TestWardPicker::onlyARowOfAnInpatientOpensAPrescription_data()
{
    QTest::addColumn<bool>("withInpatients");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("count");
    QTest::newRow("nobody to choose") << false << 2 << QStringLiteral("共0个住院病人");
    QTest::newRow("a discharged and an admitted inpatient") << true << 4 << QStringLiteral("共2个住院病人");
}

void TestWardPicker::onlyARowOfAnInpatientOpensAPrescription()
{
    QFETCH(bool, withInpatients);
    QFETCH(int, rows);
    QFETCH(QString, count);

    test::ProgramFolder folder;
    test::MessageRecorder boxes;
    auto db = folder.open();
    if (withInpatients) {
        admit(*db, QStringLiteral("张三"), QStringLiteral("一病区"), 0, 0);
        admit(*db, QStringLiteral("李四"), QStringLiteral("二病区"), 1, 0);
        admit(*db, QStringLiteral("王五"), QStringLiteral("三病区"), 1, 1);  // settled: not listed
    }
    auto orders = registry::create<modules::IWardOrders>(QString::fromLatin1(modules::IWardOrders::ClassId));
    QVERIFY(orders);
    orders->setDB(*db, kInpatientSystem, kSuperUser);

    test::inModal([&] { orders->showCFzjA(); }, [&](QDialog* picker) {
        auto* grid = test::control<SheetGrid>(picker, QStringLiteral("F1Book1"));
        QVERIFY(grid);
        QCOMPARE(grid->RowCount(), rows);
        QCOMPARE(grid->CellText(rows, 2), count);
        if (withInpatients) {
            QCOMPARE(grid->CellText(2, 2), QStringLiteral("张三"));
            QCOMPARE(grid->CellText(3, 2), QStringLiteral("李四"));
            QCOMPARE(grid->CellText(3, 3), QStringLiteral("二病区"));
        }

        // The count row is the active one once the list is filled: 确定(A)
        // does nothing on it, and neither does a double click on it or on
        // the heading.
        QCOMPARE(grid->ActiveRow(), rows);
        test::expectNoModal([&] { test::click(picker, QStringLiteral("CommandButton1")); });
        QVERIFY(picker->isVisible());
        QTableView* view = grid->view();
        for (int row : {rows, 1}) {
            test::expectNoModal([&] { test::doubleClickIndex(view, view->model()->index(row - 1, 1)); });
            QVERIFY2(picker->isVisible(), qPrintable(QStringLiteral("row %1 closed the picker").arg(row)));
            QCOMPARE(grid->ActiveRow(), row);
        }
    }, "zybr");
    QVERIFY(boxes.shown().isEmpty());
    QCOMPARE(prescriptions(*db), 0);
}

QTEST_MAIN(TestWardPicker)
#include "test_wardpicker.moc"
