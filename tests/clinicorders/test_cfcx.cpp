// The prescription query and its list: the period restriction, the rows'
// conditions, the list with its totals and panes, editing inside a
// transaction, and deleting with the stock returned.
#include "clinicsupport.h"
#include <QTableView>
#include <QScrollBar>

#include "cfcx.h"
#include "cfmodule.h"
#include "resultsheet.h"
#include "suite.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <optional>

using namespace his;
using namespace his::test;

namespace {

struct Seeded : Clinic {
    Seeded()
    {
        // name, NF, YF, RF, SKFS, SFJE, outpatient?
        add("甲", 2003, 5, 1, 1, "30", true);     // 1
        add("乙", 2003, 5, -3, 0, "0", true);     // 2
        add("丙", 2003, 4, 2, 2, "0", true);      // 3
        add("住院丁", 2003, 5, 1, 2, "0", false); // 4
        add("戊", 2002, 5, 1, 1, "5", true);      // 5
        // Prescription 1: 2 x drug 1 (24.7) and a fee of 5.3; stock as after it.
        db->execute("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (1, 1, 2, 247000)");
        db->execute("INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (1, 1, 53000)");
        db->execute("UPDATE K_KCB SET YPSL = 8 WHERE YPZL_NBBH = 1");
        // A clerk with the prescription rights of system 2 but no delete.
        db->execute("INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (3, '收费员', '')");
        db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 3, NBBH FROM sys_GNB "
                    "WHERE XTBH = 2 AND GNBH IN (11, 12)");
    }
    void add(const char* name, int nf, int yf, int rf, int skfs, const char* sfje, bool outpatient)
    {
        const qint64 by = db->insert("M_BYB", {{"BYXM", QString::fromUtf8(name)}, {"BYXB", 1}, {"BYNL", 40},
                                               {"SFZY", outpatient ? 0 : 1}});
        db->insert("M_CF", {{"BY_NBBH", by}, {"KSXX_NBBH", 1}, {"YSXX_NBBH", 2}, {"RQ", "2003-05-01"}, {"NF", nf},
                            {"YF", yf}, {"RF", rf}, {"SKFS", skfs}, {"SFJE", *Money::parse(sfje)}, {"YH_NBBH", 1}});
    }
};

// Opens the query, lets `setup` set its rows, runs 查询(F), and runs `list`
// on the result list.
void query(Clinic& env, std::function<void(prescription::cfcx*)> setup, std::function<void(QDialog*)> list)
{
    inModal([&] { env.module->showCFcx(); }, [&](QDialog* w) {
        auto* q = qobject_cast<prescription::cfcx*>(w);
        QVERIFY(q);
        setup(q);
        onModal(list);
        click(w, "CommandButton1");
    });
}

QStringList names(QDialog* list)
{
    SheetGrid* g = control<SheetGrid>(list, "F1Book1");
    QStringList out;
    for (int r = 2; r < g->RowCount(); ++r)
        out << g->CellText(r, 2);
    return out;
}

void setRow(prescription::cfcx* q, int i, const QString& field, const QString& op = {}, const QString& value = {},
            const QString& join = {})
{
    chooseCombo(q, QString("Combo1_%1").arg(i), field);
    if (!op.isEmpty())
        chooseCombo(q, QString("Combo3_%1").arg(i), op);
    if (!value.isEmpty())
        q->Text1(i)->setText(value);
    if (!join.isEmpty())
        chooseCombo(q, QString("Combo2_%1").arg(i - 1), join);
}

// The names along the window's order of Tab keys (or of Shift+Tab) from
// the widget with the focus, one per key: a sheet's view answers to its
// grid's name.
QStringList tabWalk(QWidget* window, int keys, bool back = false)
{
    QStringList out;
    for (int i = 0; i < keys; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        QString name = at ? at->objectName() : QStringLiteral("(none)");
        for (QWidget* w = at; w && w != window; w = w->parentWidget())
            if (qobject_cast<SheetGrid*>(w))
                name = w->objectName();
        out << name;
    }
    return out;
}

}  // namespace

class TestPrescriptionQuery : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void periods_data();
    void periods();
    void conditions_data();
    void conditions();
    void doctorRowAfterAnotherPickList_data();
    void doctorRowAfterAnotherPickList();
    void departmentMemory();
    void emptyList();
    void editAndSaveFromTheList();
    void busyFileAtDelete();
    void listRowsAndTotals();
    void theListUsesTheWidthItHas();
    void panesFollowSelection();
    void panesBeforeAChoice();
    void tabOrderOfTheList();
    void keysChooseRowsInTheList();
    void theListOpensWithTheKeysInIt();
    void paneFrameAndCaptions();
    void editByCreatorOnly();
    void aPrescriptionDeletedAtAnotherDeskIsTold_data();
    void aPrescriptionDeletedAtAnotherDeskIsTold();
    void editUnsavedRollsBack();
    void aSavedEditRefillsThePanes();
    void aPaymentAfterAnotherDesksChangeIsTakenAgain();
    void deleteReturnsStock();
    void deleteRefusedWhenTheStockNoLongerCoversIt();
    void deleteNeedsRight();
    void queryNeedsRight();
};

void TestPrescriptionQuery::periods_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("day");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("month (default)") << 1 << 0 << QStringList{"甲", "乙"};
    QTest::newRow("year") << 0 << 0 << QStringList{"甲", "乙", "丙"};
    QTest::newRow("negative day") << 2 << -3 << QStringList{"乙"};
    QTest::newRow("day") << 2 << 1 << QStringList{"甲"};
}

void TestPrescriptionQuery::periods()
{
    QFETCH(int, option);
    QFETCH(int, day);
    QFETCH(QStringList, found);
    Seeded env;
    QStringList got;
    query(env, [&](prescription::cfcx* q) {
        QCOMPARE(control<QLabel>(q, "Label4")->text(), QStringLiteral("当前会计期为2003年度5月份-3日"));
        QVERIFY(control<QRadioButton>(q, "OptionButton1_1")->isChecked());
        control<QRadioButton>(q, QString("OptionButton1_%1").arg(option))->click();
        if (option == 2)
            control<QSpinBox>(q, "UpDown3")->setValue(day);
        QCOMPARE(control<QSpinBox>(q, "UpDown3")->isVisible(), option == 2);
    }, [&](QDialog* list) {
        QCOMPARE(list->windowTitle(), QStringLiteral("处方查询_显示"));
        got = names(list);
    });
    QCOMPARE(got, found);
}

void TestPrescriptionQuery::conditions_data()
{
    QTest::addColumn<QStringList>("rows");  // field|operator|value|join per row, from row 1
    QTest::addColumn<QStringList>("found");
    QTest::newRow("name or name") << QStringList{"病员姓名|等于|甲|", "病员姓名|等于|乙|或"} << QStringList{"甲", "乙"};
    QTest::newRow("name begins with") << QStringList{"病员姓名|好像|乙|"} << QStringList{"乙"};
    QTest::newRow("typed quote is data") << QStringList{"病员姓名|等于|甲' or '1'='1|"} << QStringList{};
    QTest::newRow("amount received in yuan") << QStringList{"实收金额|大于|29.99|"} << QStringList{"甲"};
    QTest::newRow("payment cash") << QStringList{"收款状态|||"} << QStringList{"甲"};
    QTest::newRow("doctor before any department") << QStringList{"病员姓名|||", "医生姓名|||"} << QStringList{"甲", "乙"};
    // The period and outpatient restriction holds for every 或 row: 戊 is of
    // another year, 住院丁 an inpatient of this month.
    QTest::newRow("or rows of another period and an inpatient")
        << QStringList{"病员姓名|等于|戊|", "病员姓名|等于|住院丁|或"} << QStringList{};
    QTest::newRow("or row beside one of this period")
        << QStringList{"病员姓名|等于|甲|", "病员姓名|等于|戊|或", "病员姓名|等于|住院丁|或"} << QStringList{"甲"};
    QTest::newRow("number") << QStringList{"处方编号|等于|2|"} << QStringList{"乙"};
}

void TestPrescriptionQuery::conditions()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, found);
    Seeded env;
    QStringList got;
    query(env, [&](prescription::cfcx* q) {
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList p = rows[i].split('|');
            setRow(q, i, p[0], p[1], p[2], p[3]);
        }
    }, [&](QDialog* list) { got = names(list); });
    QCOMPARE(got, found);
}

// A row turned from another pick-list field to 医生姓名 while no department is
// remembered: its list holds no doctor and it yields no condition.
void TestPrescriptionQuery::doctorRowAfterAnotherPickList_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("收款状态") << "收款状态";
    QTest::newRow("操作员") << "操作员";
}

void TestPrescriptionQuery::doctorRowAfterAnotherPickList()
{
    QFETCH(QString, before);
    Seeded env;
    QStringList got;
    int entries = -1;
    query(env, [&](prescription::cfcx* q) {
        setRow(q, 0, "病员姓名", "等于", "甲");
        setRow(q, 1, before);
        setRow(q, 1, "医生姓名");
        entries = q->Combo4(1)->count();
    }, [&](QDialog* list) { got = names(list); });
    QCOMPARE(entries, 0);
    QCOMPARE(got, QStringList{"甲"});
}

void TestPrescriptionQuery::departmentMemory()
{
    Seeded env;
    inModal([&] { env.module->showCFcx(); }, [&](QDialog* w) {
        auto* q = qobject_cast<prescription::cfcx*>(w);
        setRow(q, 0, "科室名称");
        QCOMPARE(q->Combo4(0)->currentText(), QStringLiteral("内科"));
        QCOMPARE(q->rememberedDepartment(), 1);
        setRow(q, 1, "医生姓名");
        QCOMPARE(q->Combo4(1)->count(), 2);
        QCOMPARE(q->Combo4(1)->currentText(), QStringLiteral("张医生"));
        chooseCombo(q, "Combo4_0", "儿科");
        QCOMPARE(q->rememberedDepartment(), 3);
        QCOMPARE(q->Combo4(1)->count(), 2);  // not refilled
        setRow(q, 2, "操作员");
        QCOMPARE(q->Combo4(2)->currentText(), QStringLiteral("超级用户"));
        setRow(q, 3, "收款状态");
        QCOMPARE(q->Combo4(3)->count(), 2);
    });
}

void TestPrescriptionQuery::listRowsAndTotals()
{
    Seeded env;
    query(env, [&](prescription::cfcx* q) { control<QRadioButton>(q, "OptionButton1_0")->click(); },
          [&](QDialog* list) {
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        QCOMPARE(sheetRows(g, 12),
                 (QStringList{"1|甲|男|40|2003年05月01日|2003年5月1日|内科|李医生|30|30|已收|超级用户",
                              "2|乙|男|40|2003年05月01日|2003年5月-3日|内科|李医生|0|0|欠费|超级用户",
                              "3|丙|男|40|2003年05月01日|2003年4月2日|内科|李医生|0|0|欠费|超级用户",
                              "|共3张处方||||||合计：|30|30||"}));
        QCOMPARE(g->CellFormula(5, 9), QStringLiteral("SUM(I2:I4)"));
        QCOMPARE(g->CellFormat(3, 11).FontColor, QColor(255, 0, 0));
        QCOMPARE(g->CellFormat(4, 11).FontColor, QColor(255, 0, 0));
        QVERIFY(g->CellFormat(2, 11).FontColor != QColor(255, 0, 0));
        // Edit and delete do nothing on the heading and the totals row.
        g->setActiveRow(5);
        env.boxes.clear();
        click(list, "Command5");
        click(list, "command4");
        QVERIFY(env.boxes.texts().isEmpty());
    });
    QCOMPARE(env.count("M_CF"), 5);
}

// At 1024x768 the list and its panes take the window's width, so that every
// column, 收款状态 and 操作员 too, shows without a horizontal scroll.
void TestPrescriptionQuery::theListUsesTheWidthItHas()
{
    Seeded env;
    query(env, [&](prescription::cfcx* q) { control<QRadioButton>(q, "OptionButton1_0")->click(); },
          [&](QDialog* list) {
        list->showNormal();
        list->setGeometry(0, 0, 1024, 738);
        QTRY_COMPARE(list->width(), 1024);
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        QTest::qWait(50);
        QVERIFY2(g->width() >= 1024 - 20, qPrintable(QString::number(g->width())));
        QVERIFY(g->geometry().right() < list->width());
        for (const char* pane : {"F1Book2", "F1Book3"}) {
            SheetGrid* p = control<SheetGrid>(list, pane);
            QVERIFY2(p->width() >= 1024 - 50, qPrintable(QStringLiteral("%1 %2").arg(pane).arg(p->width())));
        }
        QTableView* v = g->view();
        QCOMPARE(v->horizontalScrollBar()->maximum(), 0);
        // The payment state and the clerk, the last two columns, show whole.
        QCOMPARE(g->CellText(1, 12), QStringLiteral("操作员"));
        for (int c : {10, 11})
            QVERIFY2(v->columnViewportPosition(c) >= 0
                         && v->columnViewportPosition(c) + v->columnWidth(c) <= v->viewport()->width(),
                     qPrintable(QStringLiteral("column %1 at %2+%3 of %4").arg(c + 1).arg(v->columnViewportPosition(c))
                                    .arg(v->columnWidth(c)).arg(v->viewport()->width())));
    });
}

// No prescription matches: the heading and the totals row counting none.
void TestPrescriptionQuery::emptyList()
{
    Seeded env;
    query(env, [&](prescription::cfcx* q) { setRow(q, 0, "病员姓名", "等于", "无此人"); }, [&](QDialog* list) {
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        QCOMPARE(g->RowCount(), 2);
        QCOMPARE(sheetRows(g, 12), QStringList{"|共0张处方||||||合计：|0|0||"});
        QVERIFY(g->CellFormula(2, 9).isEmpty());
        QVERIFY(g->CellFormula(2, 10).isEmpty());
        g->setActiveRow(2);
        click(list, "command4");
        env.boxes.answerNext(ui::Answer::Ok);
        click(list, "Command5");
    });
    QVERIFY(env.boxes.texts().isEmpty());
    QCOMPARE(env.count("M_CF"), 5);
}

// Editing from the list inside its transaction: a line added, paid and saved
// is committed, stock included, and the list shows the new total.
void TestPrescriptionQuery::editAndSaveFromTheList()
{
    Seeded env;
    QString totalAfter, stateAfter;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        g->setActiveRow(3);  // 乙, unpaid, no lines
        onModal([&](QDialog* sheet) {
            QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("乙"));
            drugLine(sheet, "gm", 0, "3");
            feeLine(sheet, "化验费", "0.0001");
            payCash(sheet);
            click(sheet, "Command3");
        });
        click(list, "command4");
        totalAfter = g->CellText(3, 9);
        stateAfter = g->CellText(3, 11);
    });
    QCOMPARE(totalAfter, QStringLiteral("10"));  // 3 x 3.3333 + 0.0001, exactly
    QCOMPARE(stateAfter, QStringLiteral("已收"));
    QCOMPARE(env.db->transactionDepth(), 0);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 2"), 97);
    QCOMPARE(env.committed("SELECT SFJE FROM M_CF WHERE NBBH = 2"), 100000);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = 2"), 1);
    QCOMPARE(env.committed("SELECT JE FROM M_CF_JFXMB WHERE CF_NBBH = 2"), 1);
}

// Another desk holds the write lock at the delete: nothing of the
// prescription goes, its stock is not returned, and the list stays.
void TestPrescriptionQuery::busyFileAtDelete()
{
    Seeded env;
    env.db->setBusyTimeout(50);
    auto other = env.folder.open();
    QStringList after;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        control<SheetGrid>(list, "F1Book1")->setActiveRow(2);
        std::optional<test::HeldWriteLock> held(std::in_place, *other);
        env.boxes.answerNext(ui::Answer::Ok);
        click(list, "Command5");
        held.reset();
        after = names(list);
    });
    QCOMPARE(after, (QStringList{"甲", "乙"}));
    QCOMPARE(env.boxes.shown().size(), 2);  // the question, then the busy file
    QCOMPARE(env.boxes.shown().at(1).icon, ui::Icon::Error);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE NBBH = 1"), 1);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = 1"), 1);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_JFXMB WHERE CF_NBBH = 1"), 1);
    QCOMPARE(env.committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1"), 8);
    QCOMPARE(env.db->transactionDepth(), 0);
}

void TestPrescriptionQuery::panesFollowSelection()
{
    Seeded env;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        clickCell(g, 2, 2);
        QCOMPARE(sheetRows(control<SheetGrid>(list, "F1Book2"), 5),
                 (QStringList{"1|阿莫西林胶囊|2|片|24.7", "||总金额||24.7"}));
        QCOMPARE(sheetRows(control<SheetGrid>(list, "F1Book3"), 3), (QStringList{"1|挂号费|5.3", "|总金额|5.3"}));
        clickCell(g, 4, 2);  // the totals row: empty panes
        QCOMPARE(sheetRows(control<SheetGrid>(list, "F1Book2"), 5), QStringList{"||总金额||0"});
    });
}

// Until a prescription is chosen the panes hold no table views, and the
// window looks as it does with their views made, empty.
void TestPrescriptionQuery::panesBeforeAChoice()
{
    Seeded env;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        QTest::qWait(20);
        auto* drugs = control<SheetGrid>(list, "F1Book2");
        auto* fees = control<SheetGrid>(list, "F1Book3");
        QVERIFY(!drugs->findChild<QTableView*>());
        QVERIFY(!fees->findChild<QTableView*>());
        const QImage empty = list->grab().toImage();
        QVERIFY(drugs->view() && fees->view());
        QTest::qWait(20);
        QCOMPARE(list->grab().toImage(), empty);
        // A prescription chosen fills them.
        clickCell(control<SheetGrid>(list, "F1Book1"), 2, 2);
        QCOMPARE(sheetRows(drugs, 5), (QStringList{"1|阿莫西林胶囊|2|片|24.7", "||总金额||24.7"}));
        QVERIFY(list->grab().toImage() != empty);
    });
}

// The list opens with the keys in it, whenever the window manager makes the
// window active: the window holds its focus in the sheet before it becomes
// active (made active after the fill, it would otherwise give it to its
// first button), and once filled the focus shows on the sheet's first cell,
// where Down chooses the first prescription, as after a Tab into the list.
void TestPrescriptionQuery::theListOpensWithTheKeysInIt()
{
    Seeded env;
    struct AtActivation : QObject {
        bool seen = false;
        QWidget* focus = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (!seen && e->type() == QEvent::WindowActivate && o->objectName() == QLatin1String("cfcx_xs")) {
                seen = true;
                focus = static_cast<QWidget*>(o)->focusWidget();
            }
            return false;
        }
    } atActivation;
    qApp->installEventFilter(&atActivation);
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        qApp->removeEventFilter(&atActivation);
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        SheetGrid* drugs = control<SheetGrid>(list, "F1Book2");
        QVERIFY(atActivation.seen);
        QVERIFY2(atActivation.focus && (atActivation.focus == g || g->isAncestorOf(atActivation.focus)),
                 qPrintable(atActivation.focus ? atActivation.focus->objectName() : QStringLiteral("no focus")));
        QTableView* v = g->view();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v));
        QCOMPARE(g->ActiveRow(), 1);
        QVERIFY(v->viewport()->rect().intersects(v->visualRect(v->currentIndex())));
        QVERIFY(!static_cast<ResultSheet*>(list)->selectedRecord());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(g->ActiveRow(), 2);
        QCOMPARE(sheetRows(drugs, 5), (QStringList{"1|阿莫西林胶囊|2|片|24.7", "||总金额||24.7"}));
        // Opened by a double click and closed unsaved, the prescription
        // leaves the list filled anew with the focus still in it: the
        // prescription chosen stays chosen and in sight, and Down goes on.
        onModal([&](QDialog* sheet) { click(sheet, "Command5"); });
        doubleClickCell(g, 2, 2);
        // The window system makes the list active again.
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v));
        QCOMPARE(g->ActiveRow(), 2);
        QVERIFY(v->viewport()->rect().intersects(v->visualRect(v->currentIndex())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(g->ActiveRow(), 3);
    });
}

// The Tab keys walk the buttons, the list and its panes in one order, before
// a prescription is chosen and after, and Shift+Tab walks it back.
void TestPrescriptionQuery::tabOrderOfTheList()
{
    Seeded env;
    const QStringList order{"Command5", "Command6", "Command1", "Command2", "F1Book1", "F1Book2", "F1Book3", "command4"};
    QStringList back;
    for (qsizetype i = order.size() - 2; i >= 0; --i)
        back << order.at(i);
    back << order.last();
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        auto* first = control<QPushButton>(list, "command4");
        first->setFocus(Qt::TabFocusReason);
        QCOMPARE(tabWalk(list, int(order.size())), order);
        QCOMPARE(tabWalk(list, int(order.size()), true), back);
        // A prescription chosen and its panes filled: the same order.
        clickCell(control<SheetGrid>(list, "F1Book1"), 2, 2);
        first->setFocus(Qt::TabFocusReason);
        QCOMPARE(tabWalk(list, int(order.size())), order);
        QCOMPARE(tabWalk(list, int(order.size()), true), back);
    });
}

// Tabbed into from the buttons, the list shows where the focus is, and
// Down and Up choose its rows as clicks do, the panes following; a row
// chosen with the mouse stays chosen when the focus comes back by the keys.
void TestPrescriptionQuery::keysChooseRowsInTheList()
{
    Seeded env;
    query(env, [](prescription::cfcx* q) { control<QRadioButton>(q, "OptionButton1_0")->click(); },
          [&](QDialog* dialog) {
        auto* list = qobject_cast<ResultSheet*>(dialog);
        QVERIFY(list);
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        SheetGrid* drugs = control<SheetGrid>(list, "F1Book2");
        SheetGrid* fees = control<SheetGrid>(list, "F1Book3");
        QTableView* v = g->view();
        const QStringList noDrugs{"||总金额||0"}, noFees{"|总金额|0"};
        const QStringList drugsOf1{"1|阿莫西林胶囊|2|片|24.7", "||总金额||24.7"}, feesOf1{"1|挂号费|5.3", "|总金额|5.3"};
        auto focusShows = [&] {
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v));
            const QModelIndex at = v->currentIndex();
            QVERIFY(at.isValid());
            QVERIFY(!v->isColumnHidden(at.column()));
            QVERIFY2(v->viewport()->rect().intersects(v->visualRect(at)),
                     qPrintable(QStringLiteral("row %1 at %2").arg(at.row() + 1).arg(v->visualRect(at).top())));
        };
        control<QPushButton>(list, "Command2")->setFocus(Qt::TabFocusReason);
        QCOMPARE(tabWalk(list, 1), QStringList{"F1Book1"});
        focusShows();
        // Nothing is chosen by the focus alone.
        QVERIFY(!list->selectedRecord());
        QCOMPARE(drugs->RowCount(), 0);
        QCOMPARE(fees->RowCount(), 0);

        struct Step { Qt::Key key; int row; QStringList drugs, fees; };
        const Step steps[] = {
            {Qt::Key_Down, 2, drugsOf1, feesOf1},
            {Qt::Key_Down, 3, noDrugs, noFees},
            {Qt::Key_Down, 4, noDrugs, noFees},
            {Qt::Key_Up, 3, noDrugs, noFees},
            {Qt::Key_Up, 2, drugsOf1, feesOf1},
        };
        for (const Step& s : steps) {
            QTest::keyClick(QApplication::focusWidget(), s.key);
            QCOMPARE(g->ActiveRow(), s.row);
            focusShows();
            QCOMPARE(v->currentIndex().row(), s.row - 1);
            QVERIFY(v->selectionModel()->isSelected(v->currentIndex()));
            qint32 key = 0;
            QVERIFY(list->selectedRecord(&key));
            QCOMPARE(key, s.row - 1);
            QCOMPARE(sheetRows(drugs, 5), s.drugs);
            QCOMPARE(sheetRows(fees, 3), s.fees);
        }

        // Chosen with the mouse, left by Tab and come back to by Shift+Tab.
        clickCell(g, 4, 2);
        QCOMPARE(g->ActiveRow(), 4);
        QCOMPARE(tabWalk(list, 1), QStringList{"F1Book2"});
        QCOMPARE(tabWalk(list, 1, true), QStringList{"F1Book1"});
        QCOMPARE(g->ActiveRow(), 4);
        focusShows();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(g->ActiveRow(), 3);
        QCOMPARE(sheetRows(drugs, 5), noDrugs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(g->ActiveRow(), 2);
        QCOMPARE(sheetRows(drugs, 5), drugsOf1);
    });
}

// The panes' frame and captions look as their style sheets drew them, the
// window carrying no style sheet of its own.
void TestPrescriptionQuery::paneFrameAndCaptions()
{
    Seeded env;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        QTest::qWait(20);
        auto* shape = control<QFrame>(list, "Shape1");
        const QList<QLabel*> captions{control<QLabel>(list, "Label13"), control<QLabel>(list, "Label14")};
        QVERIFY(shape->styleSheet().isEmpty());
        for (QLabel* caption : captions)
            QVERIFY(caption->styleSheet().isEmpty());
        for (const QSize& size : {shape->size(), QSize(400, 300), QSize(30, 21)}) {
            shape->resize(size);
            const QImage shown = list->grab().toImage();
            QFrame drawn(list);
            drawn.setObjectName(QStringLiteral("Shape1"));
            drawn.setStyleSheet(QStringLiteral("#Shape1 { border: 1px solid blue; border-radius: 8px; }"));
            drawn.setGeometry(shape->geometry());
            drawn.stackUnder(shape);
            drawn.show();
            shape->hide();
            for (QLabel* caption : captions)
                caption->setStyleSheet(QStringLiteral("color: blue;"));
            QTest::qWait(10);
            QCOMPARE(list->grab().toImage(), shown);
            shape->show();
            for (QLabel* caption : captions)
                caption->setStyleSheet(QString());
        }
    });
}

void TestPrescriptionQuery::editByCreatorOnly()
{
    Seeded env;
    env.module->setDB(*env.db, 2, 3);
    bool refused = false;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        control<SheetGrid>(list, "F1Book1")->setActiveRow(2);
        expectNoModal([&] { click(list, "command4"); });
        refused = !QTest::currentTestFailed();
    });
    QVERIFY(refused);
    QCOMPARE(env.boxes.texts(),
             QStringList{"该用户无权修改此张处方！只有创建该张处方的操作员或超级用户才能进行此操作！"});
}

void TestPrescriptionQuery::aPrescriptionDeletedAtAnotherDeskIsTold_data()
{
    QTest::addColumn<int>("user");
    QTest::newRow("its creator") << 3;
    QTest::newRow("the super user") << 1;
}

// 甲's prescription is deleted at another desk while the list shows it:
// 修改 tells the clerk so, opens no sheet, and the list no longer shows it.
void TestPrescriptionQuery::aPrescriptionDeletedAtAnotherDeskIsTold()
{
    QFETCH(int, user);
    Seeded env;
    env.db->execute("UPDATE M_CF SET YH_NBBH = 3 WHERE NBBH = 1");
    env.module->setDB(*env.db, 2, user);
    QStringList before, after;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        auto* sheet = qobject_cast<ResultSheet*>(list);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->filledOnce() && !sheet->filling());
        before = names(list);
        QCOMPARE(prescription::deletePrescription(*env.folder.open(), 1, false), prescription::Hold::Held);
        control<SheetGrid>(list, "F1Book1")->setActiveRow(2);
        expectNoModal([&] { click(list, "command4"); });
        after = names(list);
    });
    QCOMPARE(before, (QStringList{"甲", "乙"}));
    QCOMPARE(env.boxes.texts(), QStringList{"该处方已被另一个工作台删除！"});
    QCOMPARE(after, QStringList{"乙"});
    QCOMPARE(env.db->transactionDepth(), 0);
}

void TestPrescriptionQuery::editUnsavedRollsBack()
{
    Seeded env;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        g->setActiveRow(2);
        onModal([&](QDialog* sheet) {
            QCOMPARE(headerValue(sheet, "BYXM"), QStringLiteral("甲"));
            QCOMPARE(env.db->transactionDepth(), 1);
            SheetGrid* drugs = control<SheetGrid>(sheet, "F1Book1");
            drugs->setActiveRow(2);
            env.boxes.answerNext(ui::Answer::Yes);
            click(sheet, "Command7");
            // The line's units count as back at once; the save would give them back.
            QCOMPARE(shownStock(sheet, "amx"), 10);
            QCOMPARE(headerValue(sheet, "SKZT"), QStringLiteral("未收"));
            click(sheet, "Command5");
        });
        click(list, "command4");
        // Refilled with the old values.
        QCOMPARE(g->CellText(2, 11), QStringLiteral("已收"));
        QCOMPARE(g->CellText(2, 9), QStringLiteral("30"));
    });
    QCOMPARE(env.stock(1), 8);
    QCOMPARE(env.count("M_CF_YPZLB"), 1);
    QCOMPARE(env.db->scalar("SELECT SKFS FROM M_CF WHERE NBBH = 1").toInt(), 1);
    QCOMPARE(env.db->transactionDepth(), 0);
}

// 甲's prescription is open at two desks; this desk's 收款 shows 30, and
// meanwhile the other desk adds a drug and takes 40 for it. 确定(A) says so,
// shows the prescription as it now stands and writes nothing: the other
// desk's payment stands.
void TestPrescriptionQuery::aPaymentAfterAnotherDesksChangeIsTakenAgain()
{
    if (!onServer())
        QSKIP("a data file is held by the open sheet: no other desk writes meanwhile");
    Seeded env;
    QStringList shown;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        control<SheetGrid>(list, "F1Book1")->setActiveRow(2);
        onModal([&](QDialog* sheet) {
            inModal([&] { click(sheet, "Command2"); }, [&](QDialog* w) {
                shown << textOf(w, "Text1") + "|" + textOf(w, "Text2");
                auto other = env.folder.open();
                db::Transaction t(*other);
                QCOMPARE(prescription::addDrugLine(*other, 1, 2, 1, *Money::parse("10")),
                         prescription::LineChange::Done);
                other->execute("UPDATE M_CF SET SKFS = 1, SFJE = ? WHERE NBBH = 1", {*Money::parse("40")});
                t.commit();
                click(w, "CommandButton1");
                QVERIFY(w->isVisible());
                shown << textOf(w, "Text1") + "|" + textOf(w, "Text2") + "|" + textOf(w, "Text3");
                click(w, "CommandButton2");
            }, "sk");
            shown << headerValue(sheet, "YSJE") + "|" + headerValue(sheet, "SFJE");
            click(sheet, "Command5");
        });
        click(list, "command4");
    });
    QCOMPARE(env.boxes.texts(), QStringList{"该处方已被另一个工作台修改！请重新收款。"});
    QCOMPARE(shown, (QStringList{"30|30", "40|40|40", "40|40"}));
    QCOMPARE(env.db->scalar("SELECT SFJE FROM M_CF WHERE NBBH = 1").toLongLong(), Money::parse("40")->raw());
    QCOMPARE(env.db->scalar("SELECT SKFS FROM M_CF WHERE NBBH = 1").toInt(), 1);
}

void TestPrescriptionQuery::aSavedEditRefillsThePanes()
{
    Seeded env;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        SheetGrid* g = control<SheetGrid>(list, "F1Book1");
        clickCell(g, 2, 2);
        QCOMPARE(sheetRows(control<SheetGrid>(list, "F1Book2"), 5),
                 (QStringList{"1|阿莫西林胶囊|2|片|24.7", "||总金额||24.7"}));
        onModal([&](QDialog* sheet) {
            control<SheetGrid>(sheet, "F1Book1")->setActiveRow(2);
            env.boxes.answerNext(ui::Answer::Yes);
            click(sheet, "Command7");  // the drug line goes
            onModal([&](QDialog* payment) { click(payment, "CommandButton1"); });
            click(sheet, "Command2");
            click(sheet, "Command3");  // 保存
        });
        click(list, "command4");
        QCOMPARE(env.count("M_CF_YPZLB"), 0);
        QCOMPARE(g->CellText(2, 2), QStringLiteral("甲"));
        QCOMPARE(sheetRows(control<SheetGrid>(list, "F1Book2"), 5), QStringList{"||总金额||0"});
        QCOMPARE(sheetRows(control<SheetGrid>(list, "F1Book3"), 3), (QStringList{"1|挂号费|5.3", "|总金额|5.3"}));
    });
}

void TestPrescriptionQuery::deleteReturnsStock()
{
    Seeded env;
    QStringList after;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        control<SheetGrid>(list, "F1Book1")->setActiveRow(2);
        env.boxes.answerNext(ui::Answer::Cancel);
        click(list, "Command5");
        QCOMPARE(env.count("M_CF"), 5);
        env.boxes.answerNext(ui::Answer::Ok);
        click(list, "Command5");
        after = names(list);
    });
    QCOMPARE(after, QStringList{"乙"});
    QCOMPARE(env.boxes.shown().first().text, QStringLiteral("确实要删除此处方！"));
    QCOMPARE(env.boxes.shown().first().defaultAnswer, ui::Answer::Cancel);
    QCOMPARE(env.stock(1), 10);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE NBBH = 1"), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_JFXMB"), 0);
    QCOMPARE(env.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '甲'"), 1);
}

// A line of a negative quantity raised its drug's stock; the deletion would
// take that back, but the units have been sold meanwhile: the clerk is told
// which drug falls short, and nothing is deleted.
void TestPrescriptionQuery::deleteRefusedWhenTheStockNoLongerCoversIt()
{
    Seeded env;
    env.db->execute("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL, YPJE) VALUES (2, 2, -5, -166665)");
    env.db->execute("UPDATE K_KCB SET YPSL = 3 WHERE YPZL_NBBH = 2");
    QStringList after;
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        auto* sheet = qobject_cast<ResultSheet*>(list);
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->filledOnce() && !sheet->filling());
        QCOMPARE(names(list), (QStringList{"甲", "乙"}));
        control<SheetGrid>(list, "F1Book1")->setActiveRow(3);
        env.boxes.answerNext(ui::Answer::Ok);
        click(list, "Command5");
        after = names(list);
    });
    QCOMPARE(after, (QStringList{"甲", "乙"}));
    const QStringList texts = env.boxes.texts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.at(0), QStringLiteral("确实要删除此处方！"));
    QVERIFY2(texts.at(1).startsWith(QStringLiteral("药品数量不足！\n“感冒素片”的库存数量为3")), qPrintable(texts.at(1)));
    QCOMPARE(env.boxes.shown().at(1).title, QStringLiteral("提示"));
    QCOMPARE(env.stock(2), 3);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF WHERE NBBH = 2"), 1);
    QCOMPARE(env.committed("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = 2"), 1);
}

void TestPrescriptionQuery::deleteNeedsRight()
{
    Seeded env;
    env.module->setDB(*env.db, 2, 3);
    query(env, [](prescription::cfcx*) {}, [&](QDialog* list) {
        control<SheetGrid>(list, "F1Book1")->setActiveRow(1);  // the right is tested first
        click(list, "Command5");
    });
    QCOMPARE(env.boxes.texts(), QStringList{"该用户无此权限！"});
    QCOMPARE(env.count("M_CF"), 5);
}

void TestPrescriptionQuery::queryNeedsRight()
{
    Seeded env;
    env.module->setDB(*env.db, 2, 2);
    expectNoModal([&] { env.module->showCFcx(); });
    QCOMPARE(env.boxes.texts(), QStringList{"该用户无此权限！"});
}

QTEST_MAIN(TestPrescriptionQuery)
#include "test_cfcx.moc"
