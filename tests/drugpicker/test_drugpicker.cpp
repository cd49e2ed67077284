// The drug dialog as both of its windows show it: the prescription's drug
// line dialog and the receipt's line dialog, on a long drug list: which
// drugs each search lists, every text shown whole, and the keyboard choice
// through the whole list.
#include "buysupport.h"
#include "clinicsupport.h"
#include "druglist.h"
#include "keptitems.h"

#include "suite.h"
#include "twips.h"

#include <QApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QScreen>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

using namespace his;
using namespace his::test;

namespace {

// Adds drugs to a data file before the dialog opens.
using DrugsAdded = std::function<void(db::Database&)>;

void addDrugRow(db::Database& db, int n, const QString& code, const QString& name, const QString& approval,
                const QString& maker)
{
    db.execute("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
               "VALUES (?, ?, ?, 10000, ?, 1, 1, ?)",
               {n, code, name, approval, maker});
    db.execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 50)", {n});
    db.execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)", {n});
}

// Drugs 11 to 10 + count: "ypN" codes, names "药品N", approval numbers and makers alike.
void addMany(db::Database& db, int count)
{
    db::Transaction t(db);
    for (int i = 1; i <= count; ++i)
        addDrugRow(db, 10 + i, QStringLiteral("yp%1").arg(i), QStringLiteral("药品%1").arg(i),
                   QStringLiteral("国药准字Z%1").arg(i), QStringLiteral("制药厂%1").arg(i % 7));
    t.commit();
}

// Opens the drug dialog of `desk` ("处方" the prescription's, "进货单" the
// receipt's) on the desk's data file with `added`, and runs `body` in it.
void inPicker(const QString& desk, const DrugsAdded& added, const std::function<void(QDialog*)>& body)
{
    if (desk == QStringLiteral("处方")) {
        Clinic env;
        added(*env.db);
        inModal([&] { env.module->showCFzj(); }, [&](QDialog* first) {
            fillPatient(first, QStringLiteral("张三"), QStringLiteral("30"));
            onModal([&](QDialog* sheet) { inModal([&] { click(sheet, "Command6"); }, body, "cfzj_zjyp"); });
            click(first, "CommandButton1");
        });
        QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
    } else {
        Buy env;
        added(*env.db);
        withNewReceipt(*env.module, QStringLiteral("JH-1"), [&](QDialog* sheet) {
            inModal([&] { click(sheet, "CommandButton1"); }, body, "jhd_zjyp");
        });
        QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
    }
}

// On the prescription desk's data file with `added`: the drug dialog of a
// new prescription's sheet, once for each of `bodies`, each in a sheet of
// its own left unsaved; before each opening but the first, `between` runs
// at another desk.
void inPrescriptionPickers(const DrugsAdded& added, const QList<std::function<void(QDialog*)>>& bodies,
                           const DrugsAdded& between)
{
    Clinic env;
    added(*env.db);
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        if (i > 0)
            between(*env.folder.open());
        inModal([&] { env.module->showCFzj(); }, [&](QDialog* first) {
            fillPatient(first, QStringLiteral("张三"), QStringLiteral("30"));
            onModal([&](QDialog* sheet) {
                inModal([&] { click(sheet, "Command6"); }, bodies[i], "cfzj_zjyp");
                click(sheet, "Command5");
            });
            click(first, "CommandButton1");
        });
    }
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
}

// The columns' widths a list of these texts needs: the widest text of each
// visible column or its heading, with 280 twips to spare.
QList<int> fittedWidths(QTreeView* list)
{
    QCoreApplication::processEvents();  // what the dialog does once it is painted
    const QAbstractItemModel* m = list->model();
    const QFontMetrics fm(list->font());
    QList<int> widths;
    for (int c = 1; c < m->columnCount(); ++c) {
        int widest = list->header()->fontMetrics().horizontalAdvance(m->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < m->rowCount(); ++r)
            widest = std::max(widest, fm.horizontalAdvance(m->index(r, c).data().toString()));
        widths << widest + ui::twips(280);
    }
    return widths;
}

QList<int> columnWidths(QTreeView* list)
{
    QCoreApplication::processEvents();
    QList<int> widths;
    for (int c = 1; c < list->model()->columnCount(); ++c)
        widths << list->header()->sectionSize(c);
    return widths;
}

QStringList namesListed(QAbstractItemView* list)
{
    QStringList names;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        names << list->model()->index(i, 1).data().toString();
    return names;
}

void search(QDialog* w, const QString& code)
{
    auto* box = control<QLineEdit>(w, "Text1");
    box->setText(code);
    QTest::keyClick(box, Qt::Key_Return);
}

// What the clerk finds in the prescription's drug dialog as it shows: every
// box's text, the stock caption, where the focus is, the list's length,
// chosen and current rows and scrolling, 增加(A), the window's place.
QStringList firstLook(QDialog* w)
{
    auto* list = control<QTreeView>(w, "ListView1");
    QStringList seen;
    for (const char* box : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8", "Text9"})
        seen << QStringLiteral("%1=%2").arg(QLatin1String(box), textOf(w, QLatin1String(box)));
    seen << QStringLiteral("Label_KC=") + control<QLabel>(w, "Label_KC")->text();
    seen << QStringLiteral("focus=") + (w->focusWidget() ? w->focusWidget()->objectName() : QString());
    seen << QStringLiteral("rows=%1").arg(list->model()->rowCount());
    seen << QStringLiteral("chosen=%1").arg(list->selectionModel()->selectedRows().size());
    seen << QStringLiteral("current=%1").arg(list->currentIndex().row());
    seen << QStringLiteral("scrolled=%1,%2").arg(list->verticalScrollBar()->value()).arg(list->horizontalScrollBar()->value());
    seen << QStringLiteral("add=%1").arg(control<QPushButton>(w, "CommandButton1")->isEnabled());
    seen << QStringLiteral("at=%1,%2").arg(w->x()).arg(w->y());
    return seen;
}

// The unit the generated drugs are sold in.
QString unitOf(db::Database& db) { return db.scalar("SELECT MC FROM K_ZSXSLDWB WHERE NBBH = 1").toString(); }

// Long enough for a clerk to look at a list's first screen (the dialog reads
// the rest of the drugs once it has been left alone a moment).
constexpr int LookingAtTheList = 1000;

}  // namespace

class TestDrugPicker : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void searchRules_data();
    void searchRules();
    void everyTextShownWhole_data();
    void everyTextShownWhole();
    void theBoxesStandApartInsideTheirFrames_data();
    void theBoxesStandApartInsideTheirFrames();
    void keyboardWalksTheWholeList_data();
    void keyboardWalksTheWholeList();
    void receiptListsOnEveryFocusButOnceAtOpening();
    void eachOpeningFitsTheDrugsOfItsOwnFile_data();
    void eachOpeningFitsTheDrugsOfItsOwnFile();
    void drugsOfAnotherDeskListedAtTheNextOpening_data();
    void drugsOfAnotherDeskListedAtTheNextOpening();
    void aCodeTypedAtOnceReadsNoMoreThanTheFirstScreen();
    void eachOpeningOfOneSheetStartsAsTheFirst();
    void anotherDesksChangeShownAtTheNextOpeningOfOneSheet();
    void theListLooksAsItsRowsArePainted();
    void theDialogLooksAsTheStylePaintsIt_data();
    void theDialogLooksAsTheStylePaintsIt();
};

void TestDrugPicker::searchRules_data()
{
    QTest::addColumn<QString>("desk");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    const QStringList every{"阿莫西林胶囊", "感冒素片", "维生素C片", "百分_药", "反斜\\药"};
    // The prescription's search finds the code anywhere in the pinyin code.
    QTest::newRow("处方 every drug") << "处方" << "" << every;
    QTest::newRow("处方 inside the code") << "处方" << "mx" << QStringList{"阿莫西林胶囊"};
    QTest::newRow("处方 at the start") << "处方" << "am" << QStringList{"阿莫西林胶囊"};
    QTest::newRow("处方 other case") << "处方" << "GMS" << QStringList{"感冒素片"};
    QTest::newRow("处方 underscore literally") << "处方" << "_" << QStringList{"百分_药"};
    QTest::newRow("处方 percent literally") << "处方" << "%" << QStringList{};
    QTest::newRow("处方 backslash literally") << "处方" << "\\" << QStringList{"反斜\\药"};
    QTest::newRow("处方 nothing found") << "处方" << "zzz" << QStringList{};
    // The receipt's finds it at the start only.
    QTest::newRow("进货单 every drug") << "进货单" << "" << QStringList{"阿莫西林胶囊", "氨茶碱片", "维生素C片", "百分_药", "反斜\\药"};
    QTest::newRow("进货单 inside the code") << "进货单" << "mx" << QStringList{};
    QTest::newRow("进货单 at the start") << "进货单" << "am" << QStringList{"阿莫西林胶囊", "氨茶碱片"};
    QTest::newRow("进货单 underscore literally") << "进货单" << "b_" << QStringList{"百分_药"};
    QTest::newRow("进货单 underscore is no wildcard") << "进货单" << "_" << QStringList{};
    QTest::newRow("进货单 backslash literally") << "进货单" << "f\\" << QStringList{"反斜\\药"};
}

// Each dialog's search: which drugs it lists, in the order of their numbers;
// 增加(A) of the prescription's only while the list shows a drug.
void TestDrugPicker::searchRules()
{
    QFETCH(QString, desk);
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    const auto added = [](db::Database& db) {
        addDrugRow(db, 5, "f\\y", "反斜\\药", "H5", "厂");
        addDrugRow(db, 4, "b_y", "百分_药", "H4", "厂");
    };
    QStringList seen;
    bool addEnabled = false;
    inPicker(desk, added, [&](QDialog* w) {
        search(w, typed);
        seen = namesListed(control<QAbstractItemView>(w, "ListView1"));
        addEnabled = control<QPushButton>(w, "CommandButton1")->isEnabled();
    });
    QCOMPARE(seen, names);
    if (desk == QStringLiteral("处方"))
        QCOMPARE(addEnabled, !names.isEmpty());
}

void TestDrugPicker::everyTextShownWhole_data()
{
    QTest::addColumn<QString>("desk");
    QTest::newRow("处方") << "处方";
    QTest::newRow("进货单") << "进货单";
}

// Every name, approval number and maker of a long list shows whole in its
// column once the clerk has looked at the list a moment, without scrolling
// it, also where the widest text is not the longest one (wide letters
// against many longer narrow ones), and every heading; the number stays
// hidden.
void TestDrugPicker::everyTextShownWhole()
{
    QFETCH(QString, desk);
    const auto added = [](db::Database& db) {
        addMany(db, 300);
        for (int i = 0; i < 30; ++i)
            addDrugRow(db, 400 + i, "xx", QStringLiteral("药"), QStringLiteral("illllllllllllllllllli%1").arg(i),
                       QStringLiteral("厂"));
        addDrugRow(db, 500, "zz", QStringLiteral("复方甘草酸苷注射液（进口分装）"), QStringLiteral("WWWWWWWWWWWWWWWWWWW"),
                   QStringLiteral("华北制药集团有限责任公司第二分厂"));
    };
    QStringList clipped;
    int rows = 0;
    inPicker(desk, added, [&](QDialog* w) {
        auto* list = control<QTreeView>(w, "ListView1");
        QHeaderView* header = list->header();
        const QFontMetrics fm(list->font());
        QTest::qWait(LookingAtTheList);
        // The widths as shown before any row beyond the first screen is asked for.
        QList<int> shown;
        for (int c = 0; c < header->count(); ++c)
            shown << header->sectionSize(c);
        rows = list->model()->rowCount();
        QVERIFY(list->isColumnHidden(0));
        for (int c = 1; c < header->count(); ++c) {
            const QString heading = list->model()->headerData(c, Qt::Horizontal).toString();
            if (header->fontMetrics().horizontalAdvance(heading) > shown[c])
                clipped << heading;
            for (int r = 0; r < rows; ++r) {
                const QString text = list->model()->index(r, c).data().toString();
                if (fm.horizontalAdvance(text) > shown[c])
                    clipped << text;
            }
        }
    });
    QCOMPARE(rows, 3 + 300 + 30 + 1);
    QCOMPARE(clipped, QStringList{});
}

void TestDrugPicker::theBoxesStandApartInsideTheirFrames_data()
{
    QTest::addColumn<QString>("desk");
    QTest::newRow("处方") << "处方";
    QTest::newRow("进货单") << "进货单";
}

// Every caption, box and button of the dialog that reaches into one of its
// frames lies whole inside it, and no two boxes overlap.
void TestDrugPicker::theBoxesStandApartInsideTheirFrames()
{
    QFETCH(QString, desk);
    QStringList crossing, overlapping;
    int frames = 0;
    inPicker(desk, [](db::Database&) {}, [&](QDialog* w) {
        QList<QWidget*> controls;
        QList<QFrame*> boxes;
        for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisible())
                continue;
            auto* frame = qobject_cast<QFrame*>(c);
            const bool isFrame = frame && c->metaObject() == &QFrame::staticMetaObject
                && c->objectName().startsWith(QLatin1String("Shape"));
            if (isFrame || qobject_cast<QGroupBox*>(c))
                boxes << static_cast<QFrame*>(c);
            else
                controls << c;
        }
        frames = int(boxes.size());
        for (QWidget* box : boxes) {
            for (QWidget* c : controls) {
                if (c->geometry().intersects(box->geometry()) && !box->geometry().contains(c->geometry()))
                    crossing << c->objectName() + QLatin1String(" crosses ") + box->objectName();
            }
        }
        for (int i = 0; i < controls.size(); ++i) {
            for (int j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls[i];
                QWidget* b = controls[j];
                const bool entries = (qobject_cast<QLineEdit*>(a) || qobject_cast<QDateEdit*>(a))
                    && (qobject_cast<QLineEdit*>(b) || qobject_cast<QDateEdit*>(b));
                if (entries && a->geometry().intersects(b->geometry()))
                    overlapping << a->objectName() + QLatin1String(" over ") + b->objectName();
            }
        }
    });
    QVERIFY(frames > 0);
    QCOMPARE(crossing.join(QLatin1String(", ")), QString());
    QCOMPARE(overlapping.join(QLatin1String(", ")), QString());
}

void TestDrugPicker::keyboardWalksTheWholeList_data()
{
    QTest::addColumn<QString>("desk");
    QTest::addColumn<int>("intoTheList");  // the key that takes the focus from the search box to the list
    QTest::newRow("处方") << "处方" << int(Qt::Key_Backtab);
    QTest::newRow("进货单") << "进货单" << int(Qt::Key_Tab);
}

// Through a list longer than the view: the focus coming in chooses the
// first drug, End the last, Page Up one a page above it, Home the first
// again; what is chosen is what the list highlights.
void TestDrugPicker::keyboardWalksTheWholeList()
{
    QFETCH(QString, desk);
    QFETCH(int, intoTheList);
    inPicker(desk, [](db::Database& db) { addMany(db, 500); }, [&](QDialog* w) {
        auto* list = control<QTreeView>(w, "ListView1");
        const QAbstractItemModel* drugs = list->model();
        QCOMPARE(drugs->rowCount(), 503);
        const auto chosenRow = [&] {
            const QModelIndexList rows = list->selectionModel()->selectedRows();
            return rows.size() == 1 ? rows.first().row() : -1;
        };
        QVERIFY(control<QLineEdit>(w, "Text1")->hasFocus());
        QTest::keyClick(w->focusWidget(), Qt::Key(intoTheList));
        QVERIFY(list->hasFocus());
        QCOMPARE(chosenRow(), 0);
        QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林胶囊"));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(chosenRow(), 502);
        QCOMPARE(textOf(w, "Text2"), QStringLiteral("药品500"));
        QCOMPARE(textOf(w, "Text3"), QStringLiteral("国药准字Z500"));
        QTest::keyClick(list, Qt::Key_PageUp);
        const int above = chosenRow();
        QVERIFY2(above > 0 && above < 502, qPrintable(QString::number(above)));
        QCOMPARE(textOf(w, "Text2"), drugs->index(above, 1).data().toString());
        QVERIFY(list->visualRect(drugs->index(above, 1)).intersects(list->viewport()->rect()));
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(chosenRow(), 0);
        QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林胶囊"));
    });
}

// Counts the fills of the receipt dialog's list from the moment it shows.
struct ReceiptFills : QObject {
    ReceiptFills() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show && o->objectName() == QLatin1String("jhd_zjyp") && !connected) {
            if (auto* list = o->findChild<QAbstractItemView*>(QStringLiteral("ListView1"))) {
                connected = true;
                connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { ++fills; });
            }
        }
        return false;
    }
    int fills = 0;
    bool connected = false;
};

// The receipt's dialog lists the drugs each time its search box takes the
// focus, but opening reads them once, not once for the showing and again
// for the focus it gives the box.
void TestDrugPicker::receiptListsOnEveryFocusButOnceAtOpening()
{
    ReceiptFills counted;
    inPicker(QStringLiteral("进货单"), [](db::Database& db) { addMany(db, 20); }, [&](QDialog* w) {
        auto* list = control<QAbstractItemView>(w, "ListView1");
        auto* search = control<QLineEdit>(w, "Text1");
        QTRY_VERIFY(search->hasFocus());
        QCoreApplication::processEvents();
        QCOMPARE(counted.fills, 1);
        QCOMPARE(list->model()->rowCount(), 23);
        // The box taking the focus again, its text unchanged: read again.
        control<QLineEdit>(w, "Text6")->setFocus();
        search->setFocus();
        QCOMPARE(counted.fills, 2);
        control<QLineEdit>(w, "Text6")->setFocus();
        search->setFocus();
        QCOMPARE(counted.fills, 3);
        QCOMPARE(list->model()->rowCount(), 23);
    });
    QVERIFY(counted.connected);
}

void TestDrugPicker::eachOpeningFitsTheDrugsOfItsOwnFile_data()
{
    QTest::addColumn<QString>("desk");
    QTest::newRow("处方") << "处方";
    QTest::newRow("进货单") << "进货单";
}

// The widths an opening finds for every drug serve the next opening's first
// screen; the list then fits its own drugs, neither the wider ones of the
// file opened before nor narrower than its own widest, which comes after
// the first screen.
void TestDrugPicker::eachOpeningFitsTheDrugsOfItsOwnFile()
{
    QFETCH(QString, desk);
    const auto wide = [](db::Database& db) {
        addMany(db, 100);
        addDrugRow(db, 900, "zz", QStringLiteral("复方甘草酸苷注射液（进口分装）复方甘草酸苷注射液"),
                   QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), QStringLiteral("华北制药集团有限责任公司第二分厂第三车间"));
    };
    const auto narrowFirst = [](db::Database& db) {
        addMany(db, 100);
        addDrugRow(db, 900, "zz", QStringLiteral("复方甘草酸苷注射液"), QStringLiteral("WWWWWWWWWWWW"),
                   QStringLiteral("华北制药集团有限责任公司"));
    };
    QList<int> before, widths, fitted;
    int rows = 0;
    inPicker(desk, wide, [&](QDialog* w) { before = fittedWidths(control<QTreeView>(w, "ListView1")); });
    inPicker(desk, narrowFirst, [&](QDialog* w) {
        auto* list = control<QTreeView>(w, "ListView1");
        fitted = fittedWidths(list);
        widths = columnWidths(list);
        rows = list->model()->rowCount();
    });
    QCOMPARE(rows, 3 + 100 + 1);
    QCOMPARE(widths, fitted);
    for (int c = 0; c < 3; ++c)
        QVERIFY2(fitted[c] < before[c], qPrintable(QString::number(c)));
    inPicker(desk, wide, [&](QDialog* w) {
        auto* list = control<QTreeView>(w, "ListView1");
        fitted = fittedWidths(list);
        widths = columnWidths(list);
    });
    QCOMPARE(widths, before);
    QCOMPARE(fitted, before);
}

void TestDrugPicker::drugsOfAnotherDeskListedAtTheNextOpening_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a wider drug added") << "INSERT";
    QTest::newRow("the widest drug deleted") << "DELETE";
    QTest::newRow("a drug renamed wider") << "UPDATE";
}

// Another desk adds, deletes or renames a drug after the list was shown:
// the next opening lists what is stored then, every text whole and the
// columns no wider than it needs; the keyboard still walks it to its end.
void TestDrugPicker::drugsOfAnotherDeskListedAtTheNextOpening()
{
    QFETCH(QString, change);
    const QString wider = QStringLiteral("复方甘草酸苷注射液（进口分装）第二种");
    const auto added = [](db::Database& db) {
        addMany(db, 100);
        addDrugRow(db, 800, "zz", QStringLiteral("复方甘草酸苷注射液"), QStringLiteral("H800"), QStringLiteral("厂"));
    };
    const auto between = [&](db::Database& db) {
        if (change == "INSERT")
            addDrugRow(db, 900, "zw", wider, QStringLiteral("H900"), QStringLiteral("厂"));
        else if (change == "DELETE")
            db.execute("DELETE FROM K_YPZLB WHERE NBBH = 800");
        else
            db.execute("UPDATE K_YPZLB SET YPMC = ? WHERE NBBH = 50", {wider});
    };
    QList<int> first, fitted, widths;
    QStringList names;
    QString last;
    inPrescriptionPickers(added, {[&](QDialog* w) { first = fittedWidths(control<QTreeView>(w, "ListView1")); },
                                  [&](QDialog* w) {
                                      auto* list = control<QTreeView>(w, "ListView1");
                                      fitted = fittedWidths(list);
                                      widths = columnWidths(list);
                                      names = namesListed(list);
                                      QTest::keyClick(w->focusWidget(), Qt::Key_Backtab);
                                      QVERIFY(list->hasFocus());
                                      QTest::keyClick(list, Qt::Key_End);
                                      last = textOf(w, "Text2");
                                  }},
                          between);
    QCOMPARE(widths, fitted);
    const int count = 3 + 100 + (change == "INSERT" ? 2 : change == "DELETE" ? 0 : 1);
    QCOMPARE(names.size(), count);
    QCOMPARE(names.contains(wider), change != "DELETE");
    QCOMPARE(names.contains(QStringLiteral("复方甘草酸苷注射液")), change != "DELETE");
    QCOMPARE(last, change == "INSERT" ? wider : change == "DELETE" ? QStringLiteral("药品100")
                                                                  : QStringLiteral("复方甘草酸苷注射液"));
    if (change == "DELETE")
        QVERIFY(fitted[0] < first[0]);
    else
        QVERIFY(fitted[0] > first[0]);
}

// A clerk who types a code as soon as the dialog shows never waits for the
// rest of a long list: the dialog opens with its first screen, the search
// reads the drugs found, and nothing more is read while the clerk thinks.
// Left alone instead, the list reads the rest by itself.
void TestDrugPicker::aCodeTypedAtOnceReadsNoMoreThanTheFirstScreen()
{
    Clinic env;
    addMany(*env.db, 500);
    qint64 afterSearch = 0, later = 0;
    int listedFirst = 0, listedRows = 0;
    bool restAtOpening = false, restLeftAlone = true;
    QStringList found;
    const auto opening = [&](const std::function<void(QDialog*)>& body) {
        inModal([&] { env.module->showCFzj(); }, [&](QDialog* first) {
            fillPatient(first, QStringLiteral("张三"), QStringLiteral("30"));
            onModal([&](QDialog* sheet) {
                inModal([&] { click(sheet, "Command6"); }, body, "cfzj_zjyp");
                click(sheet, "Command5");
            });
            click(first, "CommandButton1");
        });
    };
    const auto drugList = [](QDialog* w) {
        return qobject_cast<const drugpicker::DrugListModel*>(control<QTreeView>(w, "ListView1")->model());
    };
    // The first opening of a program reads every drug to learn their widths.
    opening([&](QDialog*) {});
    opening([&](QDialog* w) {
        const drugpicker::DrugListModel* drugs = drugList(w);
        QVERIFY(drugs);
        restAtOpening = drugs->restPending();
        listedFirst = int(drugs->firstRows().size());
        search(w, QStringLiteral("yp12"));
        afterSearch = env.db->statementsStarted();
        QTest::qWait(LookingAtTheList);
        later = env.db->statementsStarted();
        found = namesListed(control<QAbstractItemView>(w, "ListView1"));
    });
    opening([&](QDialog* w) {
        const drugpicker::DrugListModel* drugs = drugList(w);
        QVERIFY(drugs);
        QTRY_VERIFY(!drugs->restPending());
        restLeftAlone = drugs->restPending();
        listedRows = int(drugs->firstRows().size());
    });
    QVERIFY(restAtOpening);
    QVERIFY2(listedFirst < 100, qPrintable(QString::number(listedFirst)));
    QCOMPARE(later, afterSearch);
    QStringList expected{QStringLiteral("药品12")};
    for (int i = 120; i <= 129; ++i)
        expected << QStringLiteral("药品%1").arg(i);
    QCOMPARE(found, expected);
    QVERIFY(!restLeftAlone);
    QCOMPARE(listedRows, 3 + 500);
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
}

// The sheet's drug dialog, kept from one opening to the next, starts its
// second opening as it did the first: whatever the clerk typed, chose,
// scrolled or dragged in it, and the search box's undo, are gone; the
// keyboard again chooses the first drug. Each opening lists what is stored
// then, the stock less what this sheet's lines take.
void TestDrugPicker::eachOpeningOfOneSheetStartsAsTheFirst()
{
    Clinic env;
    addMany(*env.db, 500);
    QStringList first, second;
    QString chosenAgain, undone, stockAgain;
    QPointer<QDialog> firstWindow;
    bool sameWindow = false;
    withSheet(env, [&](QDialog* sheet) {
        inModal([&] { click(sheet, "Command6"); }, [&](QDialog* w) {
            firstWindow = w;
            first = firstLook(w);
            auto* list = control<QTreeView>(w, "ListView1");
            QTest::keyClick(w->focusWidget(), Qt::Key_Backtab);
            QTest::keyClick(list, Qt::Key_End);
            list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
            search(w, QStringLiteral("yp12"));
            clickIndex(list, list->model()->index(0, 1));
            type(w, "Text5", "3");
            click(w, "CommandButton1");  // a line of 药品12
            search(w, QStringLiteral("yp3"));
            clickIndex(list, list->model()->index(1, 1));
            type(w, "Text5", "4");
            // Dragged by its background, then left with 取消.
            QTest::mousePress(w, Qt::LeftButton, {}, QPoint(20, 250));
            QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(60, 290));
            click(w, "CommandButton2");
        }, "cfzj_zjyp");
        inModal([&] { click(sheet, "Command6"); }, [&](QDialog* w) {
            sameWindow = firstWindow == w;
            second = firstLook(w);
            auto* box = control<QLineEdit>(w, "Text1");
            QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
            undone = box->text();
            QTest::keyClick(box, Qt::Key_Backtab);
            chosenAgain = textOf(w, "Text2");
            search(w, QStringLiteral("yp12"));
            auto* list = control<QTreeView>(w, "ListView1");
            clickIndex(list, list->model()->index(0, 1));
            stockAgain = control<QLabel>(w, "Label_KC")->text();
        }, "cfzj_zjyp");
    });
    // The sheet keeps its drug dialog rather than making it again.
    QVERIFY(sameWindow);
    QCOMPARE(first.size(), 17);
    QCOMPARE(second, first);
    QCOMPARE(undone, QString());
    QCOMPARE(chosenAgain, QStringLiteral("阿莫西林胶囊"));
    QCOMPARE(stockAgain, QStringLiteral("库存数量为47") + unitOf(*env.db));
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
}

// On a server another desk changes a drug's stock and price, and adds a
// drug, while the sheet is open: its drug dialog's next opening lists the
// new drug and shows the stock and price stored then. (A data file's other
// desks cannot write while a sheet is open.)
void TestDrugPicker::anotherDesksChangeShownAtTheNextOpeningOfOneSheet()
{
    if (!onServer())
        QSKIP("a data file is written by one desk at a time: another desk waits for the sheet to close");
    Clinic env;
    addMany(*env.db, 100);
    QString stockBefore, priceBefore, stockAfter, priceAfter;
    QStringList names;
    const auto look = [&](QDialog* w, QString& stock, QString& price) {
        search(w, QStringLiteral("yp12"));
        auto* list = control<QTreeView>(w, "ListView1");
        clickIndex(list, list->model()->index(0, 1));
        stock = control<QLabel>(w, "Label_KC")->text();
        price = textOf(w, "Text7");
    };
    withSheet(env, [&](QDialog* sheet) {
        inModal([&] { click(sheet, "Command6"); }, [&](QDialog* w) { look(w, stockBefore, priceBefore); }, "cfzj_zjyp");
        {
            auto other = env.folder.open();
            other->execute("UPDATE K_KCB SET YPSL = 7 WHERE YPZL_NBBH = 22");
            other->execute("UPDATE K_YPZLB SET XSJG = 25000 WHERE NBBH = 22");
            addDrugRow(*other, 300, "xin", QStringLiteral("新到药品"), QStringLiteral("H300"), QStringLiteral("厂"));
        }
        inModal([&] { click(sheet, "Command6"); }, [&](QDialog* w) {
            names = namesListed(control<QTreeView>(w, "ListView1"));
            look(w, stockAfter, priceAfter);
        }, "cfzj_zjyp");
    });
    const QString unit = unitOf(*env.db);
    QCOMPARE(stockBefore, QStringLiteral("库存数量为50") + unit);
    QCOMPARE(priceBefore, QStringLiteral("1"));
    QVERIFY(names.contains(QStringLiteral("新到药品")));
    QCOMPARE(names.size(), 3 + 100 + 1);
    QCOMPARE(stockAfter, QStringLiteral("库存数量为7") + unit);
    QCOMPARE(priceAfter, QStringLiteral("2.5"));
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(QLatin1Char('\n'))));
}

// The prescription's drug list, whose rows are painted through their kept
// pictures, looks pixel for pixel as the plain rows of a list do: as it
// shows, with a drug chosen, and shown again from the kept pictures.
void TestDrugPicker::theListLooksAsItsRowsArePainted()
{
    QStringList differ;
    int compared = 0;
    inPicker(QStringLiteral("处方"), [](db::Database& db) { addMany(db, 30); }, [&](QDialog* w) {
        auto* list = control<QTreeView>(w, "ListView1");
        QAbstractItemDelegate* kept = list->itemDelegate();
        QVERIFY(dynamic_cast<ui::KeptItemDelegate*>(kept));
        QStyledItemDelegate plain;
        const auto look = [&](QAbstractItemDelegate* d) {
            list->setItemDelegate(d);
            QCoreApplication::processEvents();  // the list laid out as it is, its scroll bars set
            return list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto compare = [&](const QString& when) {
            const QImage painted = look(&plain);
            for (int i = 0; i < 2; ++i) {
                ++compared;
                if (look(kept) != painted)
                    differ << QStringLiteral("%1, %2").arg(when).arg(i);
            }
        };
        compare(QStringLiteral("as it shows"));
        clickIndex(list, list->model()->index(2, 1));
        compare(QStringLiteral("a drug chosen"));
        control<QLineEdit>(w, "Text5")->setFocus();
        compare(QStringLiteral("the list not focused"));
        search(w, QStringLiteral("yp1"));
        compare(QStringLiteral("a search"));
    });
    QCOMPARE(compared, 8);
    QCOMPARE(differ.join(QLatin1Char(';')), QString());
}

// Both drug dialogs, whose scroll bars, frame and search box are painted
// through kept pictures, look pixel for pixel in their windows as the style
// paints them: as they show, with a drug chosen, after a search.
void TestDrugPicker::theDialogLooksAsTheStylePaintsIt_data()
{
    QTest::addColumn<QString>("desk");
    QTest::newRow("prescription") << QStringLiteral("处方");
    QTest::newRow("receipt") << QStringLiteral("进货单");
}

void TestDrugPicker::theDialogLooksAsTheStylePaintsIt()
{
    QFETCH(QString, desk);
    QStringList differ;
    int compared = 0;
    inPicker(desk, [](db::Database& db) { addMany(db, 30); }, [&](QDialog* w) {
        auto* list = control<QTreeView>(w, "ListView1");
        QStyle* keptStyle = list->verticalScrollBar()->style();
        QVERIFY(keptStyle != QApplication::style());
        QList<QWidget*> kept;
        for (QWidget* child : w->findChildren<QWidget*>())
            if (child->style() == keptStyle)
                kept << child;
        QVERIFY(kept.contains(list->horizontalScrollBar()));
        QGroupBox* frame = w->findChild<QGroupBox*>(QStringLiteral("Frame1"));
        QCOMPARE(bool(frame), desk == QStringLiteral("处方"));
        QVERIFY(!frame || kept.contains(frame));
        QVERIFY(kept.contains(control<QLineEdit>(w, "Text1")));
        const auto look = [&](QStyle* style) {
            for (QWidget* child : kept)
                child->setStyle(style);
            w->repaint();
            return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto compare = [&](const QString& when) {
            const QImage painted = look(nullptr);
            for (int i = 0; i < 2; ++i) {
                ++compared;
                if (look(keptStyle) != painted)
                    differ << QStringLiteral("%1, %2").arg(when).arg(i);
            }
        };
        compare(QStringLiteral("as it shows"));
        clickIndex(list, list->model()->index(2, 1));
        compare(QStringLiteral("a drug chosen"));
        search(w, QStringLiteral("yp1"));
        compare(QStringLiteral("a search"));
    });
    QCOMPARE(compared, 6);
    QCOMPARE(differ.join(QLatin1Char(';')), QString());
}

QTEST_MAIN(TestDrugPicker)
#include "test_drugpicker.moc"
