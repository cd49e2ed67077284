// The suppliers: the add and change windows, the query and its list.
#include "modules.h"
#include "refsupport.h"
#include "registry.h"
#include "resultsheet.h"
#include "suite.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>

using namespace his;

namespace {

// Column names in the order of the window's boxes: index i is the column filled from Text(i+1), so
// SM at index 8 belongs to Text9. The add test compares typed values with the stored row by this
// index, so the order must not change.
const QStringList kColumns = {"PYM", "MC", "FZRXM", "DZ", "DH", "CZ", "SJ", "YZBM", "SM"};

// What a test starts from: a program folder, an open database, a recorder for message boxes and
// the supplier module joined to that database. Tests make their own Env, for each data row too, so
// rows and messages do not carry over from one to the next.
struct Env {
    Env()
    {
        // The members are already built when this body runs, so the recorder is in place before
        // the module is created.
        db = folder.open();
        QString why;
        // A failed creation leaves its reason in `why` and ends the whole run, since no test here
        // can do anything without the module.
        module = registry::create<modules::ISupplierBook>(QString::fromLatin1(modules::ISupplierBook::ClassId), &why);
        if (!module)
            qFatal("cannot create supplierbook: %s", qPrintable(why));
        // The desks may hand any system number: the supplier windows test system 1.
        module->setDB(*db, 2, 1);
    }
    qint64 supplier(const QString& code, const QString& name)
    {
        // Only the code and the name are given; the other columns stay at the table's defaults.
        // The returned id is the row's NBBH, which tests use to find or delete it.
        return db->insert("K_GHSB", {{"PYM", code}, {"MC", name}});
    }
    // Adds a user who holds just the listed functions of system 1 and makes it the module's
    // current user. A number that sys_GNB lacks under system 1 grants nothing and raises no error,
    // because the SELECT then yields no row.
    qint64 user(const QList<int>& functions)
    {
        const qint64 u = db->insert("sys_YHB", {{"YHM", "clerk"}, {"KL", ""}});
        for (int f : functions)
            db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT ?, NBBH FROM sys_GNB WHERE XTBH = 1 AND GNBH = ?",
                        {u, f});
        // System 4 is handed over on purpose while the grants above are for system 1: a right
        // looked up under the handed number would not be found.
        module->setDB(*db, 4, qint32(u));
        return u;
    }
    int rows() { return db->scalar("SELECT count(*) FROM K_GHSB").toInt(); }
    // The add window as the stock desk opens it.
    void showAdd(std::function<void(QDialog*)> body)
    {
        // Tests copy what they need out of the window inside `body` and mostly compare it after
        // this call.
        test::inModal([&] { module->showGHSzj(); }, body);
    }
    // The query window; with `typed`, asks and runs `list` in the result list.
    void query(bool byName, const QString& typed, std::function<void(ResultSheet*)> list)
    {
        // The nested handlers capture by copy, so the inner one does not depend on the locals of
        // the handler that set it up.
        test::inModal([&] { module->showGHScx(); }, [=](QDialog* w) {
            QCOMPARE(w->objectName(), QStringLiteral("ghscx"));
            test::control<QRadioButton>(w, byName ? "Option2" : "Option1")->setChecked(true);
            test::type(w, "Text1", typed);
            // The handler has to be set before the click on Command1, because that click opens the
            // result list as a modal window.
            test::onModal([=](QDialog* l) {
                auto* sheet = qobject_cast<ResultSheet*>(l);
                QVERIFY(sheet);
                // Both conditions are needed: "not filling" could also hold before the first fill
                // has begun, and the list would then be read empty.
                QTRY_VERIFY(sheet->filledOnce() && !sheet->filling());
                list(sheet);
            });
            test::click(w, "Command1");
        });
    }
    // Members are destroyed in reverse order: the module goes first, then the recorder, the
    // database and last the folder. The module therefore never outlives the database it was given.
    test::ProgramFolder folder;
    std::unique_ptr<db::Database> db;
    test::MessageRecorder boxes;
    std::unique_ptr<modules::ISupplierBook> module;
};

// Needs nine values, one for each box; `at` does not allow a shorter list.
void typeAll(QDialog* w, const QStringList& values)
{
    for (int i = 0; i < 8; ++i)
        test::type(w, QString("Text%1").arg(i + 1), values.at(i));
    // The notes are a multi-line box, so the text is set directly and replaces what was there,
    // without passing through the key handling that gives Enter another meaning.
    test::control<QPlainTextEdit>(w, "Text9")->setPlainText(values.at(8));
}

// Reads the nine boxes in the order typeAll fills them, so its result can be compared with the
// list that was typed, or cut with mid() to the first few.
QStringList boxesOf(QDialog* w)
{
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << test::textOf(w, QString("Text%1").arg(i + 1));
    out << test::control<QPlainTextEdit>(w, "Text9")->toPlainText();
    return out;
}

// The names listed, column 3 of the data rows (without the totals row).
QStringList listedNames(ResultSheet* list)
{
    QStringList out;
    // Rows count from 1: row 1 is the heading and the last row holds the totals, hence the start
    // at 2 and the "<". With two suppliers RowCount is 4 and rows 2 and 3 are read; with none it
    // is 2 and the result is empty.
    for (int r = 2; r < list->F1Book1->RowCount(); ++r)
        out << list->F1Book1->CellText(r, 3);
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot named X_data supplies the rows for X. A new
// test therefore has to be declared among these slots, and its data function must keep the
// matching name.
class TestSupplier : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void requiredFields_data();
    void requiredFields();
    void addStoresAsTypedAndStaysOpen();
    void uniqueName_data();
    void uniqueName();
    void aNameSavedMeanwhileIsRefused_data();
    void aNameSavedMeanwhileIsRefused();
    void enterWalksTheBoxes();
    void ctrlEnterBreaksALineInTheNotes();
    void theNotesTakeAtMost100Characters_data();
    void theNotesTakeAtMost100Characters();
    void change_data();
    void change();
    void changeOfAVanishedSupplier();
    void saveOfAVanishedSupplier();
    void query_data();
    void query();
    void theListShowsItsNumbersWhole();
    void deleteRefusedWhileAReceiptNamesIt();
    void deleteNeedsItsRight();
    void theQueryOpensInItsTextBox();
    void queryWindowNeedsItsRight();
    void printHandsTheSheetToThePreview();
};

// An empty message means that the save is accepted. Only a truly empty field is missing; blanks
// count as input. After an accepted save the focus is expected back in Text1, ready for the next
// supplier.
void TestSupplier::requiredFields_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no code") << "" << "甲厂" << "请输入'拼音码'" << "Text1";
    QTest::newRow("no name") << "jc" << "" << "请输入'供货商名称'" << "Text2";
    QTest::newRow("code of blanks is a code") << "   " << "甲厂" << "" << "Text1";
    QTest::newRow("name of blanks is a name") << "jc" << "  " << "" << "Text1";
}

void TestSupplier::requiredFields()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Env env;
    QString focused, selected;
    env.showAdd([&](QDialog* w) {
        QCOMPARE(w->objectName(), QStringLiteral("ghszj"));
        test::type(w, "Text1", code);
        test::type(w, "Text2", name);
        test::click(w, "Command1");
        focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        // The focused box is looked up again by its name as a line edit, which fits because the
        // expected boxes, Text1 and Text2, are both single-line.
        selected = test::control<QLineEdit>(w, focused)->selectedText();
    });
    QCOMPARE(env.boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(focused, focus);
    QVERIFY(selected.isEmpty());  // the box takes the focus without a selection
    if (message.isEmpty()) {
        QCOMPARE(env.rows(), 1);
        QCOMPARE(env.db->scalar("SELECT PYM FROM K_GHSB").toString(), code);  // blanks kept
        QCOMPARE(env.db->scalar("SELECT MC FROM K_GHSB").toString(), name);
    } else {
        // A refusal must leave the table empty, not just show its message.
        QCOMPARE(env.rows(), 0);
        QCOMPARE(env.boxes.shown().at(0).icon, ui::Icon::Error);
        QCOMPARE(env.boxes.shown().at(0).title, QStringLiteral("提示"));
    }
}

// The values carry leading, trailing and inner blanks and a line break, so any trimming on the way
// to the table would show up in the comparison.
void TestSupplier::addStoresAsTypedAndStaysOpen()
{
    Env env;
    const QStringList typed = {" jc ", " 甲厂 ", "张 三", "北京 ", "010", "011", "139", "100000", "备注\n两行"};
    QStringList after;
    bool open = false;
    env.showAdd([&](QDialog* w) {
        typeAll(w, typed);
        test::click(w, "Command1");
        after = boxesOf(w);
        open = w->isVisible();
    });
    QVERIFY(env.boxes.texts().isEmpty());
    QVERIFY(open);
    // After a save the window stays open with all nine boxes emptied, so that the next supplier
    // can be entered.
    QCOMPARE(after, QStringList(9, QString()));
    db::Query q = env.db->query("SELECT * FROM K_GHSB");
    QVERIFY(q.next());
    for (int i = 0; i < kColumns.size(); ++i)
        QCOMPARE(q.text(kColumns.at(i)), typed.at(i));
}

// Names are compared without regard to letter case, yet blanks count: "ACME 药业" clashes with "Acme
// 药业", while the same name with a blank at its end is accepted as a second supplier.
void TestSupplier::uniqueName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::newRow("same name") << "Acme 药业" << true;
    QTest::newRow("other letter case") << "ACME 药业" << true;
    QTest::newRow("a trailing blank is another name") << "Acme 药业 " << false;
}

void TestSupplier::uniqueName()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Env env;
    env.supplier("acme", "Acme 药业");
    QStringList kept;
    QString focused;
    env.showAdd([&](QDialog* w) {
        test::type(w, "Text1", "a2");
        test::type(w, "Text2", typed);
        test::type(w, "Text3", "某人");
        test::click(w, "Command1");
        // A refused save must keep what was typed, so the first three boxes are read back. For the
        // accepted row these values are not compared.
        kept = boxesOf(w).mid(0, 3);
        focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
    });
    if (refused) {
        // The message quotes the name as typed, not as stored: for "ACME 药业" it shows the capitals
        // although the table holds "Acme 药业".
        QCOMPARE(env.boxes.texts(), QStringList{QString("名称为'%1'的供货商已存在").arg(typed)});
        QCOMPARE(kept, (QStringList{"a2", typed, "某人"}));
        QCOMPARE(focused, QStringLiteral("Text2"));
        QCOMPARE(env.rows(), 1);
    } else {
        QVERIFY(env.boxes.texts().isEmpty());
        QCOMPARE(env.rows(), 2);
    }
}

// Another desk saves the name while this desk's save is under way, after
// the window has looked for it: refused as a name found before, on an
// addition and on a change, and nothing is written.
void TestSupplier::aNameSavedMeanwhileIsRefused_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("add") << true;
    QTest::newRow("change") << false;
}

void TestSupplier::aNameSavedMeanwhileIsRefused()
{
    QFETCH(bool, adding);
    Env env;
    const qint64 mine = env.supplier("jc", "金城");
    QString focused, box;
    bool open = false;
    // One save routine serves both windows, since the add and the change window use the same names
    // for their boxes and button.
    auto save = [&](QDialog* w) {
        test::type(w, "Text1", "a2");
        test::type(w, "Text2", "Acme 药业");
        // The other desk's write is set up before the click and finished after it, so that it
        // falls inside the save. It stores the name in capitals, so the late check has to ignore
        // letter case as the early one does.
        test::CommitsMidway other(env.folder, *env.db,
                                  [](db::Database& d) { d.insert("K_GHSB", {{"PYM", "ac"}, {"MC", "ACME 药业"}}); });
        test::click(w, "Command1");
        other.finish();
        open = w->isVisible();
        focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
        box = test::textOf(w, "Text2");
    };
    if (adding) {
        env.showAdd(save);
    } else {
        env.query(false, "", [&](ResultSheet* list) {
            // The change window opens from the cell click below, so its handler must be in place
            // first.
            test::onModal(save);
            test::clickCell(list->F1Book1, 2, 3, true);
            QTRY_VERIFY(!list->filling());
        });
    }
    QCOMPARE(env.boxes.texts(), QStringList{QStringLiteral("名称为'Acme 药业'的供货商已存在")});
    QVERIFY(open);
    QCOMPARE(focused, QStringLiteral("Text2"));
    QCOMPARE(box, QStringLiteral("Acme 药业"));
    QCOMPARE(env.rows(), 2);  // 金城 and the other desk's
    QCOMPARE(env.db->scalar("SELECT MC FROM K_GHSB WHERE NBBH = ?", {mine}).toString(), QStringLiteral("金城"));
    // The refused save must not leave a transaction open on this connection, or later writes would
    // end up inside it.
    QCOMPARE(env.db->transactionDepth(), 0);
}

void TestSupplier::enterWalksTheBoxes()
{
    Env env;
    QStringList walk;
    env.showAdd([&](QDialog* w) {
        test::control<QLineEdit>(w, "Text1")->setFocus();
        // Ten rounds for nine boxes and the button. The name is noted before Enter is pressed, so
        // the tenth round both records Command1 and presses it.
        for (int i = 0; i < 10; ++i) {
            QWidget* f = w->focusWidget();
            QVERIFY(f);
            walk << f->objectName();
            QTest::keyClick(f, Qt::Key_Return);
        }
    });
    QCOMPARE(walk, (QStringList{"Text1", "Text2", "Text3", "Text4", "Text5", "Text6", "Text7", "Text8", "Text9",
                                "Command1"}));
    QCOMPARE(env.db->scalar("SELECT count(*) FROM K_GHSB").toInt(), 0);
    // Enter on the save button pressed it: the empty code was refused.
    QCOMPARE(env.boxes.texts(), QStringList{"请输入'拼音码'"});
}

void TestSupplier::ctrlEnterBreaksALineInTheNotes()
{
    Env env;
    env.showAdd([&](QDialog* w) {
        auto* notes = test::control<QPlainTextEdit>(w, "Text9");
        notes->setFocus();
        QTest::keyClicks(notes, QStringLiteral("am"));
        // Enter alone moves to the next control, so a line break in the notes needs the Ctrl key.
        // The focus must stay in the box afterwards.
        QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(notes, QStringLiteral("pm"));
        QCOMPARE(notes->toPlainText(), QStringLiteral("am\npm"));
        QCOMPARE(w->focusWidget(), static_cast<QWidget*>(notes));
        // A plain Enter still walks on to the save button.
        QTest::keyClick(notes, Qt::Key_Return);
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("Command1"));
        QCOMPARE(notes->toPlainText(), QStringLiteral("am\npm"));
    });
}

// `how` picks the route by which the text arrives, since keys, paste and input method reach the
// box through different events and each has to respect the limit. Text beyond it is cut, not
// refused as a whole.
void TestSupplier::theNotesTakeAtMost100Characters_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("before");  // typed first, key by key
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("kept");
    const QString a99(99, QLatin1Char('a'));
    const QString a100(100, QLatin1Char('a'));
    QTest::newRow("typed") << "keys" << "" << QString(120, QLatin1Char('b')) << QString(100, QLatin1Char('b'));
    QTest::newRow("pasted") << "paste" << "" << QString(150, QChar(u'说')) << QString(100, QChar(u'说'));
    QTest::newRow("input method") << "ime" << "" << QString(150, QChar(u'字')) << QString(100, QChar(u'字'));
    QTest::newRow("input method into a full box") << "ime" << a100 << "字" << a100;
    QTest::newRow("input method, last room") << "ime" << a99 << "字词" << a99 + QStringLiteral("字");
    // This character takes two UTF-16 units. With 99 units in the box there is room for one, and
    // half a pair would be broken text, so the character is dropped whole and 99 remain.
    QTest::newRow("input method, no half character") << "ime" << a99 << QStringLiteral("\U00020000") << a99;
    // One key event brings three characters into a box with room for one: the first is kept and
    // the other two are dropped.
    QTest::newRow("one key, several characters") << "key" << a99 << "字词句" << a99 + QStringLiteral("字");
}

void TestSupplier::theNotesTakeAtMost100Characters()
{
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(QString, arriving);
    QFETCH(QString, kept);
    Env env;
    QString shown;
    env.showAdd([&](QDialog* w) {
        test::type(w, "Text1", "jc");
        test::type(w, "Text2", "甲厂");
        test::type(w, "Text3", "某人");
        auto* notes = test::control<QPlainTextEdit>(w, "Text9");
        QVERIFY(notes);
        notes->setFocus();
        QTest::keyClicks(notes, before);
        if (how == "keys") {
            QTest::keyClicks(notes, arriving);
        } else if (how == "paste") {
            QGuiApplication::clipboard()->setText(arriving);
            QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
        } else if (how == "ime") {
            test::commitInput(notes, arriving);
        } else {
            // keyClicks would send one event for each character, so a single press carrying the
            // whole text is built by hand.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, arriving);
            QApplication::sendEvent(notes, &press);
        }
        // Read before the save, because a successful addition empties the boxes.
        shown = notes->toPlainText();
        test::click(w, "Command1");
    });
    QCOMPARE(shown, kept);
    QVERIFY(env.boxes.texts().isEmpty());
    QCOMPARE(env.db->scalar("SELECT SM FROM K_GHSB").toString(), kept);
}

// The check for a taken name must leave out the supplier being changed, or saving it with its name
// untouched, or changed only in letter case, would be refused.
void TestSupplier::change_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("refused");
    QTest::newRow("name unchanged") << "甲厂" << false;
    QTest::newRow("another supplier's name") << "乙厂" << true;
    QTest::newRow("its own name in other case") << "甲厂 Co" << false;
    QTest::newRow("a new name") << " 丙厂" << false;
    QTest::newRow("no name") << "" << true;
}

void TestSupplier::change()
{
    QFETCH(QString, newName);
    QFETCH(bool, refused);
    Env env;
    // For the row "甲厂 Co" the supplier starts as "甲厂 co", so the change differs from the stored
    // name in letter case alone.
    const qint64 first = env.supplier("jc", newName == "甲厂 Co" ? "甲厂 co" : "甲厂");
    env.supplier("yc", "乙厂");
    QStringList loaded;
    bool open = false;
    QStringList namesAfter;
    env.query(false, "", [&](ResultSheet* list) {
        test::onModal([&](QDialog* w) {
            QCOMPARE(w->objectName(), QStringLiteral("ghsxg"));
            loaded = boxesOf(w).mid(0, 2);
            test::type(w, "Text2", newName);
            test::type(w, "Text5", "电话 ");
            test::click(w, "Command1");
            open = w->isVisible();
        });
        // Row 2 is the first data row, here the supplier "jc". With true as the last argument the
        // click itself opens the change window; without it a test has to press command4.
        test::clickCell(list->F1Book1, 2, 3, true);
        QTRY_VERIFY(!list->filling());
        namesAfter = listedNames(list);
    });
    QCOMPARE(loaded.at(0), QStringLiteral("jc"));
    if (refused) {
        QVERIFY(open);
        QCOMPARE(env.boxes.texts().size(), 1);
        // The phone was typed in the same window as the refused name, so an empty DH shows that no
        // part of the change was written.
        QCOMPARE(env.db->scalar("SELECT DH FROM K_GHSB WHERE NBBH = ?", {first}).toString(), QString());
    } else {
        QVERIFY(!open);
        QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(';')));
        QCOMPARE(env.db->scalar("SELECT MC FROM K_GHSB WHERE NBBH = ?", {first}).toString(), newName);
        QCOMPARE(env.db->scalar("SELECT DH FROM K_GHSB WHERE NBBH = ?", {first}).toString(), QStringLiteral("电话 "));
        QCOMPARE(namesAfter.at(0), newName);  // the list refilled after the window closed
    }
}

void TestSupplier::changeOfAVanishedSupplier()
{
    Env env;
    const qint64 gone = env.supplier("jc", "甲厂");
    bool changeShown = false;
    QStringList namesAfter;
    env.query(false, "", [&](ResultSheet* list) {
        // The list is already filled and goes on showing the deleted supplier. The change command
        // therefore has to look the row up again instead of relying on what the grid shows.
        env.db->execute("DELETE FROM K_GHSB WHERE NBBH = ?", {gone});
        test::clickCell(list->F1Book1, 2, 3);
        test::click(list, "command4");
        // The change window must not appear at all, so the visible top-level windows are searched
        // for its name.
        for (QWidget* w : QApplication::topLevelWidgets())
            changeShown |= w->objectName() == "ghsxg" && w->isVisible();
        QTRY_VERIFY(!list->filling());
        namesAfter = listedNames(list);
    });
    QCOMPARE(env.boxes.texts(), QStringList{"严重错误！不能找到此记录"});
    QCOMPARE(env.boxes.shown().at(0).title, QStringLiteral("错误"));
    QVERIFY(!changeShown);
    // The list was filled again after the message, and the vanished supplier is no longer in it.
    QVERIFY(namesAfter.isEmpty());
}

void TestSupplier::theListShowsItsNumbersWhole()
{
    Env env;
    env.db->execute("INSERT INTO K_GHSB (PYM, MC, DH, CZ, SJ, YZBM) VALUES "
                    "('hb', '华北医药', '0571-87654321-8', '0571-87654322-9', '13812345678', '310000')");
    env.query(false, "", [&](ResultSheet* list) {
        QCoreApplication::processEvents();  // the grid lays out its columns once its rows are published
        SheetGrid* g = list->F1Book1;
        // Measured with the grid's own font, as the width needed depends on the font the cells are
        // drawn in.
        const QFontMetrics fm(g->sheetFont());
        for (int c = 5; c <= 8; ++c) {
            // The width of the text plus 8 pixels of room; a narrower column would cut off the end
            // of the number.
            const int needed = fm.horizontalAdvance(g->CellText(2, c)) + 8;
            QVERIFY2(g->ColumnWidth(c) >= needed,
                     qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(g->ColumnWidth(c)).arg(needed)));
        }
    });
}

// Another desk deletes the supplier while its change window is open: 修改(E)
// says that the row no longer exists instead of closing as after a save.
void TestSupplier::saveOfAVanishedSupplier()
{
    Env env;
    const qint64 gone = env.supplier("jc", "甲厂");
    env.supplier("yc", "乙厂");
    bool open = true;
    QStringList namesAfter;
    env.query(false, "", [&](ResultSheet* list) {
        test::onModal([&](QDialog* w) {
            // A second connection to the same folder plays the other desk. It is a temporary, gone
            // at the end of the statement, so it holds nothing while this desk saves.
            env.folder.open()->execute("DELETE FROM K_GHSB WHERE NBBH = ?", {gone});
            test::type(w, "Text2", "丙厂");
            test::click(w, "Command1");
            open = w->isVisible();
        });
        test::clickCell(list->F1Book1, 2, 3, true);
        QTRY_VERIFY(!list->filling());
        namesAfter = listedNames(list);
    });
    QCOMPARE(env.boxes.texts(), QStringList{"严重错误！不能找到此记录"});
    QCOMPARE(env.boxes.shown().at(0).title, QStringLiteral("错误"));
    // Unlike a refused name, which keeps the window open for correction, a vanished row closes it,
    // since there is nothing left to change.
    QVERIFY(!open);
    // Only 乙厂 remains: the save must not bring the deleted supplier back as a new row.
    QCOMPARE(env.rows(), 1);
    QCOMPARE(namesAfter, QStringList{"乙厂"});
}

// The typed text is matched as a prefix, without regard to letter case, against the code or the
// name. As _ and % are wildcards in SQL LIKE, the rows "_" and "%" would find all four suppliers
// if they were passed on unescaped; they must find none. Results are expected in the order the
// suppliers were added.
void TestSupplier::query_data()
{
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("everything") << false << "" << QStringList{"华北医药", "华南药业", "百分_百", "100%纯"};
    QTest::newRow("code prefix") << false << "hn" << QStringList{"华南药业"};
    QTest::newRow("code prefix, other case") << false << "HB" << QStringList{"华北医药"};
    QTest::newRow("name prefix") << true << "华" << QStringList{"华北医药", "华南药业"};
    QTest::newRow("name is no code") << false << "华" << QStringList{};
    QTest::newRow("typed _ is literal") << true << "百分_" << QStringList{"百分_百"};
    QTest::newRow("typed _ matches no other letter") << true << "_" << QStringList{};
    QTest::newRow("typed % is literal") << true << "100%" << QStringList{"100%纯"};
    QTest::newRow("typed % matches no other text") << true << "%" << QStringList{};
    QTest::newRow("a trailing blank counts") << false << "hb " << QStringList{};
    QTest::newRow("a backslash is literal") << false << "b\\" << QStringList{"百分_百"};
}

void TestSupplier::query()
{
    QFETCH(bool, byName);
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    Env env;
    env.supplier("hbyy", "华北医药");
    env.supplier("hnyy", "华南药业");
    env.supplier("b\\f", "百分_百");
    env.supplier("100", "100%纯");
    QStringList names;
    QString totals;
    QString caption;
    env.query(byName, typed, [&](ResultSheet* list) {
        caption = list->windowTitle();
        names = listedNames(list);
        // The totals stand in the last row, column 2. That row exists even when nothing is found
        // and then counts 0.
        totals = list->F1Book1->CellText(list->F1Book1->RowCount(), 2);
    });
    QCOMPARE(caption, QStringLiteral("供货商查询_显示"));
    QCOMPARE(names, found);
    QCOMPARE(totals, QString("共%1个进货单位").arg(found.size()));
}

void TestSupplier::deleteRefusedWhileAReceiptNamesIt()
{
    Env env;
    const qint64 s = env.supplier("jc", "甲厂");
    const qint64 receipt = env.db->insert("K_JHJLB", {{"JHBH", "J001"}, {"GHS_NBBH", s}});
    // One answer is enough: the first click on Command5 below asks nothing, so the Yes goes to the
    // question of the second.
    env.boxes.answerNext(ui::Answer::Yes);
    env.query(false, "", [&](ResultSheet* list) {
        test::click(list, "Command5");  // the totals row is active after a fill: nothing
        test::clickCell(list->F1Book1, 2, 2);
        test::click(list, "Command5");
    });
    const QString inUse = QStringLiteral("存在该供货商的进货记录，\r\n请先删除该供货商的进货记录，再进行此操作！");
    // The order matters: the question comes first, and the receipts are looked for only after the
    // Yes.
    QCOMPARE(env.boxes.texts(), (QStringList{"确实要删除供货商 甲厂", inUse}));
    const ui::Message& ask = env.boxes.shown().at(0);
    QCOMPARE(ask.icon, ui::Icon::None);
    QCOMPARE(ask.title, QStringLiteral("提示"));
    QCOMPARE(ask.defaultAnswer, ui::Answer::No);
    QCOMPARE(env.boxes.shown().at(1).icon, ui::Icon::Error);
    QCOMPARE(env.rows(), 1);

    // Once its receipts are gone it can go; the totals row is never deleted.
    env.db->execute("DELETE FROM K_JHJLB WHERE NBBH = ?", {receipt});
    env.boxes.clear();
    QStringList names;
    env.boxes.answerNext(ui::Answer::Yes);
    env.query(false, "", [&](ResultSheet* list) {
        test::clickCell(list->F1Book1, 2, 2);
        test::click(list, "Command5");
        QTRY_VERIFY(!list->filling());
        names = listedNames(list);
        // The list is now empty, so its last row is the totals row. A deletion tried there must
        // not even ask, which the single message below confirms.
        list->F1Book1->setActiveRow(list->F1Book1->RowCount());
        test::click(list, "Command5");
    });
    QCOMPARE(env.boxes.texts(), QStringList{"确实要删除供货商 甲厂"});
    QCOMPARE(env.rows(), 0);
    QVERIFY(names.isEmpty());
}

void TestSupplier::deleteNeedsItsRight()
{
    Env env;
    env.supplier("jc", "甲厂");
    env.user({24});  // may query, may not delete
    env.query(false, "", [&](ResultSheet* list) {
        // No data row is active yet, but the message is still expected: the right is checked
        // before the row. A user who holds the right gets no message at all for the totals row.
        test::click(list, "Command5");
        list->F1Book1->setActiveRow(1);  // also with the heading active
        test::click(list, "Command5");
    });
    QCOMPARE(env.boxes.texts(), (QStringList{"该用户无此权限！", "该用户无此权限！"}));
    QCOMPARE(env.rows(), 1);
}

// The query opens in its text box: the code typed at once finds the
// supplier; Shift+Tab reaches the options.
void TestSupplier::theQueryOpensInItsTextBox()
{
    Env env;
    env.supplier("hb", "华北制药");
    env.supplier("jc", "甲厂");
    QStringList names;
    test::inModal([&] { env.module->showGHScx(); }, [&](QDialog* w) {
        // This asks for the focus of the whole application, where real keystrokes go, and not for
        // the one the window remembers.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Text1"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("jc"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(qobject_cast<QRadioButton*>(QApplication::focusWidget()));
        test::onModal([&](QDialog* l) {
            auto* sheet = qobject_cast<ResultSheet*>(l);
            QVERIFY(sheet);
            QTRY_VERIFY(sheet->filledOnce() && !sheet->filling());
            names = listedNames(sheet);
        });
        // No option is chosen here, so the search runs with the one set at opening. It finds 甲厂 by
        // "jc", which is its code and not the start of its name; moving the focus to the options
        // did not alter that.
        test::click(w, "Command1");
    });
    QCOMPARE(names, QStringList{QStringLiteral("甲厂")});
}

void TestSupplier::queryWindowNeedsItsRight()
{
    Env env;
    env.user({21, 23});  // everything but the query under system 1
    // A grant of the same function under the system the desk handed over
    // does not count: the supplier windows test system 1.
    env.db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 2, NBBH FROM sys_GNB WHERE XTBH = 4 AND GNBH = 21");
    // The grant copies from sys_GNB, so function 24 has to exist there under system 4 first, or
    // the next statement would add no row. Both grants go to user id 2, which has to be the clerk
    // added above for them to bear on this check.
    env.db->execute("INSERT INTO sys_GNB (XTBH, GNBH, GNMC) VALUES (4, 24, '试验')");
    env.db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 2, NBBH FROM sys_GNB WHERE XTBH = 4 AND GNBH = 24");
    test::expectNoModal([&] { env.module->showGHScx(); });
    QCOMPARE(env.boxes.texts(), QStringList{"该用户无此权限！"});
    QCOMPARE(env.boxes.shown().at(0).icon, ui::Icon::Error);
}

void TestSupplier::printHandsTheSheetToThePreview()
{
    Env env;
    env.supplier("jc", "甲厂");
    QWidget* previewOwner = nullptr;
    QString preview;
    env.query(false, "", [&](ResultSheet* list) {
        test::onModal([&](QDialog* d) {
            preview = d->objectName();
            previewOwner = d->parentWidget();
        });
        test::click(list, "Command1");
        // Compared inside the handler, while the list still exists. The preview must have the list
        // as its parent and not some other window.
        QCOMPARE(previewOwner, static_cast<QWidget*>(list));
    });
    QCOMPARE(preview, QStringLiteral("PrintPreviewDialog"));
}

// Supplies main() with a QApplication, which the windows need. The moc file is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestSupplier)
#include "test_supplier.moc"
