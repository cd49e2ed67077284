// What the clerks see of the stock, settlement and deletion rules, through
// the real windows: two desks in this one program, the outpatient library on
// one connection and the inpatient libraries on others, their windows open at
// once and their steps in a forced order.
#include "cf.h"
#include "cfmodule.h"
#include "stock.h"
#include "clinicsupport.h"
#include "sheetdriver.h"
#include "suite.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace his;
using namespace his::test;

namespace {

template <class I>
std::unique_ptr<I> library()
{
    QString why;
    auto m = registry::create<I>(QString::fromLatin1(I::ClassId), &why);
    if (!m)
        qFatal("cannot create %s: %s", I::ClassId, qPrintable(why));
    return m;
}

// The outpatient desk and the admission desk (settlement) on the clinic's
// connection; the ward's prescriptions on one of their own.
struct Desks : Clinic {
    Desks()
    {
        other = folder.open();
        ward->setDB(*other, 3, 1);
        admit->setDB(*db, 3, 1);
        // No desk waits the whole busy timeout for what the test can tell sooner.
        db->setBusyTimeout(500);
        other->setBusyTimeout(500);
    }
    // An admitted inpatient, discharged.
    qint64 inpatient(const char* name)
    {
        return db->insert("M_BYB", {{"BYXM", QString::fromUtf8(name)}, {"BYXB", 1}, {"BYNL", 40}, {"SSKS_NBBH", 1},
                                    {"ZYRQ", "2003-05-01"}, {"SFZY", 1}, {"YH_NBBH", 1}, {"SFCY", 1},
                                    {"CYRQ", "2003-05-09"}});
    }
    // A saved prescription of `patient` with `quantity` units of `drug`, its
    // stock taken.
    qint64 saved(qint64 patient, int drug, int quantity)
    {
        const qint64 cf = db->insert("M_CF", {{"BY_NBBH", patient}, {"KSXX_NBBH", 1}, {"YSXX_NBBH", 1},
                                              {"RQ", "2003-05-01"}, {"NF", 2003}, {"YF", 5}, {"RF", -3},
                                              {"SKFS", 2}, {"SFJE", 0}, {"YH_NBBH", 1}});
        db->execute("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (?, ?, ?, 0)", {cf, drug, quantity});
        db->execute("UPDATE K_KCB SET YPSL = YPSL - ? WHERE YPZL_NBBH = ?", {quantity, drug});
        return cf;
    }
    qint64 committedStock(int drug) { return committed(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = %1").arg(drug)); }

    std::unique_ptr<db::Database> other;
    std::unique_ptr<modules::IWardOrders> ward = library<modules::IWardOrders>();
    std::unique_ptr<modules::IWardAdmit> admit = library<modules::IWardAdmit>();
};

// A new outpatient prescription; `sheet` runs on its sheet.
void newPrescription(Desks& d, std::function<void(QDialog*)> sheet)
{
    onModal([&](QDialog* first) {
        fillPatient(first, "张三", "30");
        onModal(sheet);
        click(first, "CommandButton1");
    });
    d.module->showCFzj();
}

// A new prescription of inpatient `patient` at the ward's desk.
void newInpatientPrescription(Desks& d, qint64 patient, std::function<void(QDialog*)> sheet)
{
    onModal([&](QDialog* first) {
        onModal(sheet);
        click(first, "CommandButton1");
    });
    d.ward->showCFzj(qint32(patient));
}

// The inpatient's prescription on row 2 of his list, opened at the ward's desk.
void openInpatientPrescription(Desks& d, qint64 patient, bool settled, std::function<void(QDialog*)> sheet)
{
    bool opened = false;
    onModal([&](QDialog* list) {
        onModal([&](QDialog* s) {
            opened = true;
            sheet(s);
        });
        clickCell(control<SheetGrid>(list, "F1Book1"), 2, 2, true);
        click(list, "Command2");
    });
    if (settled)
        d.ward->showBRSYCF_YJZ(qint32(patient));
    else
        d.ward->showBRSYCF(qint32(patient));
    QVERIFY(opened);
}

// The drug lines the sheet shows: drug name and quantity.
QStringList drugLines(QDialog* sheet)
{
    QStringList out;
    SheetGrid* g = control<SheetGrid>(sheet, "F1Book1");
    for (int r = 2; r < g->RowCount(); ++r)
        out << g->CellText(r, 2) + QLatin1Char('|') + QString::number(g->CellNumber(r, 3));
    return out;
}

// Removes the drug line on row `row` of the sheet, answering Yes.
void removeLine(Desks& d, QDialog* sheet, int row)
{
    control<SheetGrid>(sheet, "F1Book1")->setActiveRow(row);
    d.boxes.answerNext(ui::Answer::Yes);
    click(sheet, "Command7");
}

// Settles the one inpatient of the admission desk's register (病人结账),
// nothing received; true when the settlement window closed settled.
bool settleAtTheRegister(Desks& d)
{
    bool settled = false;
    onModal([&](QDialog* query) {
        onModal([&](QDialog* list) {
            clickCell(control<SheetGrid>(list, "F1Book1"), 2, 2);
            onModal([&](QDialog* jz) {
                click(jz, "CommandButton3");
                settled = !jz->isVisible();
            });
            click(list, "Command9");
        });
        click(query, "Command1");
    });
    d.admit->showZYBRCX();
    return settled;
}

bool enabled(QWidget* w, const char* button)
{
    auto* b = control<QPushButton>(w, QString::fromLatin1(button));
    return b && b->isEnabled();
}

const QString kShortAmx = QStringLiteral("药品数量不足！\n“阿莫西林胶囊”的库存数量为%1%3，要减去%2%3。");

}  // namespace

class TestStockDesks : public Suite {
    Q_OBJECT
private Q_SLOTS:
    void aShortStockAtTheSaveKeepsTheSheet();
    void twoDesksSellTheLastUnits();
    void theDrugDialogCountsTheOpenLines();
    void aDeletedPrescriptionIsToldAtTheNextAction_data();
    void aDeletedPrescriptionIsToldAtTheNextAction();
    void aPrescriptionOfASettledInpatientIsNotSaved();
    void aDrugWithoutStockRowIsNoError();
    void theSettledViewHoldsNothing();
    void aDrugDeletedAtAnotherDeskIsToldAtItsLine();
    void aDrugAddedAtAnotherDeskMeanwhileIsRefusedAtItsLine();
};

void TestStockDesks::aShortStockAtTheSaveKeepsTheSheet()
{
    Desks d;
    const QString unit = d.db->scalar("SELECT MC FROM K_ZSXSLDWB WHERE NBBH = 1").toString();
    bool saved = false;
    newPrescription(d, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "8");
        QCOMPARE(drugLines(sheet), QStringList{"阿莫西林胶囊|8"});
        // Meanwhile another desk sells 7 of the 10: the open line holds no
        // stock row, so that desk does not wait. (On a data file the open
        // window has the file: the sale is made on its own connection.)
        db::Database& elsewhere = onServer() ? *d.other : *d.db;
        elsewhere.execute("UPDATE K_KCB SET YPSL = YPSL - 7 WHERE YPZL_NBBH = 1");
        payCash(sheet);
        click(sheet, "Command3");
        // Told which drug is short; the sheet stays with its line.
        QCOMPARE(d.boxes.texts(), QStringList{kShortAmx.arg(3).arg(8).arg(unit)});
        QVERIFY(sheet->isVisible());
        QCOMPARE(drugLines(sheet), QStringList{"阿莫西林胶囊|8"});
        // The clerk takes what is left and saves.
        removeLine(d, sheet, 2);
        drugLine(sheet, "amx", 0, "3");
        payCash(sheet);
        click(sheet, "Command3");
        saved = !sheet->isVisible();
    });
    QVERIFY(saved);
    QCOMPARE(d.boxes.texts(), (QStringList{kShortAmx.arg(3).arg(8).arg(unit), QStringLiteral("是否删除此药品？")}));
    QCOMPARE(d.committedStock(1), 0);
    QCOMPARE(d.committed("SELECT count(*) FROM M_CF_YPZLB WHERE YPZL_NBBH = 1 AND YPSL = 3"), 1);
}

void TestStockDesks::twoDesksSellTheLastUnits()
{
    Desks d;
    const qint64 p = d.inpatient("赵六");
    const QString unit = d.db->scalar("SELECT MC FROM K_ZSXSLDWB WHERE NBBH = 1").toString();
    bool outpatientSaved = true, inpatientSaved = false;
    newPrescription(d, [&](QDialog* a) {
        // Desk A has the last 10 on its open prescription.
        drugLine(a, "amx", 0, "10");
        if (onServer()) {
            // Desk B's dialog still shows 10: B takes them and saves first.
            newInpatientPrescription(d, p, [&](QDialog* b) {
                onModal([&](QDialog* w) {
                    addDrugLine(w, "amx", 0, "10");
                    QCOMPARE(control<QLabel>(w, "Label_KC")->text(), QStringLiteral("库存数量为10") + unit);
                });
                click(b, "Command6");
                click(b, "Command3");
                inpatientSaved = !b->isVisible();
            });
            QCOMPARE(d.boxes.texts(), QStringList{});
        } else {
            // On a data file desk A's window has the file: desk B cannot
            // begin, is told so and tries later.
            onModal([&](QDialog* first) {
                click(first, "CommandButton1");
                QVERIFY(first->isVisible());
                first->reject();
            });
            d.ward->showCFzj(qint32(p));
            QCOMPARE(d.boxes.texts(), QStringList{kDataFileBusy});
            d.boxes.clear();
        }
        payCash(a);
        click(a, "Command3");
        outpatientSaved = !a->isVisible();
        if (!outpatientSaved) {
            // A is told the stock is short and keeps the sheet; it closes it.
            QCOMPARE(d.boxes.texts(), QStringList{kShortAmx.arg(0).arg(10).arg(unit)});
            click(a, "Command5");
        }
    });
    QCOMPARE(outpatientSaved, !onServer());
    QCOMPARE(inpatientSaved, onServer());
    QCOMPARE(d.committedStock(1), 0);
    QCOMPARE(d.committed("SELECT sum(YPSL) FROM M_CF_YPZLB WHERE YPZL_NBBH = 1"), 10);
}

void TestStockDesks::theDrugDialogCountsTheOpenLines()
{
    Desks d;
    const QString unit = d.db->scalar("SELECT MC FROM K_ZSXSLDWB WHERE NBBH = 1").toString();
    bool saved = false;
    newPrescription(d, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "8");
        onModal([&](QDialog* w) {
            // The open line's 8 count though no stock is written yet.
            addDrugLine(w, "amx", 0, "3");
            QCOMPARE(control<QLabel>(w, "Label_KC")->text(), QStringLiteral("库存数量为2") + unit);
            w->reject();
        });
        click(sheet, "Command6");
        QCOMPARE(d.boxes.texts(), (QStringList{"药品数量不足！", "金额为零！是否继续？", "药品数量不足！"}));
        d.boxes.clear();
        QCOMPARE(d.committedStock(1), 10);
        // Removed, its units are there again: all 10 can be taken.
        removeLine(d, sheet, 2);
        drugLine(sheet, "amx", 0, "10");
        QCOMPARE(drugLines(sheet), QStringList{"阿莫西林胶囊|10"});
        payCash(sheet);
        click(sheet, "Command3");
        saved = !sheet->isVisible();
    });
    QVERIFY(saved);
    QCOMPARE(d.committedStock(1), 0);
}

void TestStockDesks::aDeletedPrescriptionIsToldAtTheNextAction_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("drugDialogBefore");  // the drug dialog opened and closed before
    QTest::newRow("保存(S)") << "Command3" << false;
    QTest::newRow("增加药品(A)") << "Command6" << false;
    QTest::newRow("增加药品(A), its dialog opened before") << "Command6" << true;
    QTest::newRow("增加交费(Z)") << "Command8" << false;
    QTest::newRow("处方信息") << "Command1" << false;
}

void TestStockDesks::aDeletedPrescriptionIsToldAtTheNextAction()
{
    QFETCH(QString, button);
    QFETCH(bool, drugDialogBefore);
    Desks d;
    const qint64 p = d.inpatient("赵六");
    const qint64 cf = d.saved(p, 1, 4);
    d.db->execute("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (?, 1, 50000)", {cf});
    bool closed = false;
    openInpatientPrescription(d, p, false, [&](QDialog* sheet) {
        QCOMPARE(drugLines(sheet), QStringList{"阿莫西林胶囊|4"});
        if (drugDialogBefore) {
            onModal([](QDialog* w) { w->reject(); });
            click(sheet, "Command6");
        }
        // Another desk deletes the prescription that this desk has open,
        // untouched (as that desk's list deletes it).
        prescription::Hold deleted = prescription::Hold::Gone;
        try {
            deleted = prescription::deletePrescription(*d.db, cf, true);
        } catch (const db::DbError& e) {
            // A data file: the open window has the file.
            QVERIFY(!onServer());
            QVERIFY(e.busy());
            return;
        }
        QVERIFY(onServer());
        QCOMPARE(deleted, prescription::Hold::Held);
        // The next action tells so, once, and the sheet closes: the dialog
        // the button opens never shows.
        expectNoModal([&] { click(sheet, button); });
        QTRY_VERIFY(!sheet->isVisible());
        closed = true;
    });
    if (onServer()) {
        QVERIFY(closed);
        QCOMPARE(d.boxes.texts(), QStringList{prescription::kPrescriptionGone});
        QCOMPARE(d.committed("SELECT count(*) FROM M_CF"), 0);
        QCOMPARE(d.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
        QCOMPARE(d.committedStock(1), 10);
    } else {
        QCOMPARE(d.committed("SELECT count(*) FROM M_CF"), 1);
        QCOMPARE(d.committedStock(1), 6);
    }
}

void TestStockDesks::aPrescriptionOfASettledInpatientIsNotSaved()
{
    Desks d;
    const qint64 p = d.inpatient("赵六");
    bool stayed = false, settled = false;
    newInpatientPrescription(d, p, [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "2");
        // Meanwhile the admission desk settles him, with nothing saved due.
        settled = settleAtTheRegister(d);
        click(sheet, "Command3");
        stayed = sheet->isVisible();
        if (stayed) {
            // The sheet shows him settled: only 整理打印 and 关闭 are left.
            QVERIFY(!enabled(sheet, "Command3"));
            QVERIFY(!enabled(sheet, "Command6"));
        }
    });
    if (onServer()) {
        // Settled at once; the prescription is refused and the sheet kept.
        QVERIFY(settled);
        QVERIFY(stayed);
        QCOMPARE(d.boxes.texts(), QStringList{QStringLiteral("拥有该处方的病人已结账！不能保存！")});
        QCOMPARE(d.committed("SELECT count(*) FROM M_CF"), 0);
        QCOMPARE(d.committedStock(1), 10);
    } else {
        // The open window has the data file: the settlement is refused.
        QVERIFY(!settled);
        QVERIFY(!stayed);
        QCOMPARE(d.boxes.texts(), QStringList{kDataFileBusy});
        QCOMPARE(d.committed("SELECT count(*) FROM M_CF"), 1);
        QCOMPARE(d.committedStock(1), 8);
    }
    QCOMPARE(d.committed("SELECT SFJZ FROM M_BYB WHERE SFZY = 1"), onServer() ? 1 : 0);
}

void TestStockDesks::aDrugWithoutStockRowIsNoError()
{
    Desks d;
    d.addDrug(4, "blg", "板蓝根冲剂", "10000", "国药准字H004", 0);
    d.db->execute("DELETE FROM K_KCB WHERE YPZL_NBBH = 4");
    const qint64 p = d.inpatient("赵六");
    const qint64 cf = d.saved(p, 4, 3);
    bool saved = false;
    openInpatientPrescription(d, p, false, [&](QDialog* sheet) {
        QCOMPARE(drugLines(sheet), QStringList{"板蓝根冲剂|3"});
        // Its saved line is removed and a returned one (a negative quantity)
        // added, with no stock row to change.
        removeLine(d, sheet, 2);
        drugLine(sheet, "blg", 0, "-2");
        QCOMPARE(drugLines(sheet), QStringList{"板蓝根冲剂|-2"});
        click(sheet, "Command3");
        saved = !sheet->isVisible();
    });
    QVERIFY(saved);
    QCOMPARE(d.boxes.texts(), QStringList{QStringLiteral("是否删除此药品？")});
    QCOMPARE(d.committed(QStringLiteral("SELECT YPSL FROM M_CF_YPZLB WHERE CF_NBBH = %1").arg(cf)), -2);
    QCOMPARE(d.committed("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = 4"), 0);
    // And the prescription is deleted like any other.
    QCOMPARE(prescription::deletePrescription(*d.db, cf, true), prescription::Hold::Held);
    QCOMPARE(d.committed("SELECT count(*) FROM M_CF"), 0);
}

void TestStockDesks::theSettledViewHoldsNothing()
{
    Desks d;
    const qint64 p = d.inpatient("赵六");
    d.saved(p, 1, 2);
    d.db->execute("UPDATE M_BYB SET SFJZ = 1, SJZJE = 0 WHERE NBBH = ?", {p});
    bool seen = false;
    openInpatientPrescription(d, p, true, [&](QDialog* sheet) {
        seen = true;
        QCOMPARE(drugLines(sheet), QStringList{"阿莫西林胶囊|2"});
        QVERIFY(!enabled(sheet, "Command6"));
        // While it is open another desk writes at once.
        d.db->execute("UPDATE K_KCB SET YPSL = YPSL + 5 WHERE YPZL_NBBH = 1");
        click(sheet, "Command5");
    });
    QVERIFY(seen);
    QCOMPARE(d.boxes.texts(), QStringList{});
    QCOMPARE(d.committedStock(1), 13);
}

// Another desk deletes the drug the clerk has chosen in the drug dialog,
// before he adds it: on a server the line is refused, the drug's deletion
// told, nothing of the line written and the dialog left open to choose
// another; on a data file the open sheet holds the file, the deletion is
// refused as busy and the line goes in.
void TestStockDesks::aDrugDeletedAtAnotherDeskIsToldAtItsLine()
{
    Desks d;
    QStringList lines;
    QString payment;
    bool stayed = false;
    newPrescription(d, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* search = control<QLineEdit>(w, "Text1");
            search->setText(QStringLiteral("amx"));
            QTest::keyClick(search, Qt::Key_Return);
            auto* list = control<QTreeView>(w, "ListView1");
            clickIndex(list, list->model()->index(0, 1));
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林胶囊"));
            bool deleted = false;
            try {
                deleted = stock::deleteDrug(*d.other, 1) == stock::DrugDeletion::Deleted;
            } catch (const db::DbError& e) {
                QVERIFY(!onServer());
                QVERIFY(e.busy());
            }
            QCOMPARE(deleted, onServer());
            type(w, "Text5", "2");
            click(w, "CommandButton1");
            stayed = w->isVisible();
            w->reject();
        });
        click(sheet, "Command6");
        lines = drugLines(sheet);
        payment = control<QLabel>(sheet, "SKZT")->text();
    });
    QVERIFY(stayed);
    QCOMPARE(payment, QStringLiteral("未收"));
    if (onServer()) {
        QCOMPARE(d.boxes.texts(), QStringList{QStringLiteral("该药品已被另一个工作台删除！")});
        QCOMPARE(lines, QStringList{});
        QCOMPARE(d.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 1"), 0);
    } else {
        QCOMPARE(d.boxes.texts(), QStringList{});
        QCOMPARE(lines, QStringList{"阿莫西林胶囊|2"});
        QCOMPARE(d.committed("SELECT count(*) FROM K_YPZLB WHERE NBBH = 1"), 1);
    }
    // The sheet was left unsaved: nothing of it is there.
    QCOMPARE(d.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
}

// Two desks have one inpatient's saved prescription open; the other desk
// adds 感冒素片 while this desk's line of it is under way, after the drug
// dialog has looked for it: the dialog refuses it as a drug the
// prescription has, and the prescription keeps one line of it.
void TestStockDesks::aDrugAddedAtAnotherDeskMeanwhileIsRefusedAtItsLine()
{
    if (!onServer())
        QSKIP("a data file's open sheet holds its one writer: no other desk writes meanwhile");
    Desks d;
    const qint64 patient = d.inpatient("赵六");
    d.db->execute("UPDATE M_BYB SET SFCY = 0 WHERE NBBH = ?", {patient});
    const qint64 cf = d.saved(patient, 1, 2);
    QStringList lines;
    bool stayed = false;
    openInpatientPrescription(d, patient, false, [&](QDialog* sheet) {
        onModal([&](QDialog* w) {
            auto* search = control<QLineEdit>(w, "Text1");
            search->setText(QStringLiteral("gmsu"));
            QTest::keyClick(search, Qt::Key_Return);
            auto* list = control<QTreeView>(w, "ListView1");
            clickIndex(list, list->model()->index(0, 1));
            type(w, "Text5", "3");
            test::CommitsMidway other(d.folder, *d.other, [cf](db::Database& db) {
                if (prescription::addDrugLine(db, cf, 2, 1, *Money::parse("3.3333")) != prescription::LineChange::Done)
                    throw std::runtime_error("the other desk's line was refused");
            });
            click(w, "CommandButton1");
            other.finish();
            stayed = w->isVisible();
            w->reject();
        });
        click(sheet, "Command6");
        lines = drugLines(sheet);
    });
    QVERIFY(stayed);
    QCOMPARE(d.boxes.texts(), QStringList{QStringLiteral("该处方已有此种药品！")});
    QCOMPARE(d.committed(QStringLiteral("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = %1 AND YPZL_NBBH = 2").arg(cf)),
             1);
    QCOMPARE(d.committed(QStringLiteral("SELECT YPSL FROM M_CF_YPZLB WHERE CF_NBBH = %1 AND YPZL_NBBH = 2").arg(cf)), 1);
    QCOMPARE(d.other->transactionDepth(), 0);
}

QTEST_MAIN(TestStockDesks)

#include "test_stockdesks.moc"
