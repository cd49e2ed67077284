// The departments, doctors and fee-items windows, driven as the clerk drives
// them: one table of the three windows, one test per behaviour.
#include "modules.h"
#include "refsupport.h"
#include "registry.h"
#include "suite.h"

#include <QApplication>
#include <QLineEdit>

using namespace his;

namespace {

// Runs the same behaviour tests over three list windows that differ only in the data kept here:
// module, table, control names, messages and rights. A data function yields an index, Env turns it
// into a plan with a module and a data file, and showList() opens the list and runs the test's
// body in it. Inside the body, onModal() must be given its handler before the click that opens a
// dialog, because the click does not return until that modal dialog ends. The last tests cover
// what only the doctors window has, its second sheet of departments.
struct WindowPlan {
    QString classId;
    // A plain function pointer, so the lambdas in plans() may capture nothing. Their dynamic_cast
    // to a reference throws if the module does not offer the interface.
    void (*show)(modules::IBound&);
    QString table, nameColumn;
    QString list, add, change;
    QString nameBox;
    QString emptyName;
    // Filled with the name as typed, without outer blanks, not with the spelling already stored.
    QString nameTaken;  // %1: the name
    // Function numbers as found in sys_GNB.GNBH. rights() grants one of the two at a time, so they
    // must differ for the test to mean anything.
    int rightEdit, rightDelete;
    // When empty, the row is deleted at once without a question, and the tests then expect one
    // message fewer.
    QString confirm;    // empty: none
    // True when a row must point to a department; Env then inserts one before the test adds rows.
    bool owner;
};

// The position in this list is the `which` of every data function: 0 departments, 1 doctors, 2 fee
// items. kTags and the captions in hiddenCharactersRefusedBlanksTrimmed() follow the same order,
// so a new window has to be added in all of them, and the loops up to 3 changed. The list is
// static because Env keeps a reference into it.
const QList<WindowPlan>& plans()
{
    static const QList<WindowPlan> s = {
        {QString::fromLatin1(modules::IDeptBook::ClassId),
         [](modules::IBound& m) { dynamic_cast<modules::IDeptBook&>(m).showKSXX(); },
         "M_KSXXB", "KSMC", "ksxx", "kszj", "ksxg", "Text2", "科室名称不能为空！",
         "已存在科室名称为%1的科室!\r\n请重新输入科室名称", 21, 22, "是否删除此科室！", false},
        {QString::fromLatin1(modules::IDoctorBook::ClassId),
         [](modules::IBound& m) { dynamic_cast<modules::IDoctorBook&>(m).showYSXX(); },
         "M_YSXXB", "YSXM", "ysxx", "yszj", "ysxg", "Text2", "医生姓名不能为空！",
         "已存在医生姓名为%1的医生!\r\n请重新输入医生姓名", 31, 32, "是否删除该医生！", true},
        {QString::fromLatin1(modules::IFeeBook::ClassId),
         [](modules::IBound& m) { dynamic_cast<modules::IFeeBook&>(m).showMZJFXM(); },
         "M_MZJFXMB", "JFMC", "mzjfxm", "mzjfxmzj", "mzjfxmxg", "Text2", "交费项目名称不能为空！",
         "已存在交费项目名称为%1的交费项目！\r\n请重新输入交费项目名称", 42, 45, "", false},
    };
    return s;
}

// Used only to name the data rows, in the order of plans().
const char* const kTags[] = {"departments", "doctors", "fee items"};

// One window's world: a program folder, its data file, the message boxes and
// the library's module object.
struct Env {
    explicit Env(int which) : plan(plans().at(which))
    {
        // The folder's data file is opened before the module is made, but the module gets the
        // connection only in showList(), where the user is known.
        db = folder.open();
        QString why;
        // createObject() gives up its object through release(), and reset() takes it over under
        // the interface type. A failed creation or a cast to the wrong type both leave null, which
        // ends the process with the reason.
        module.reset(dynamic_cast<modules::IBound*>(registry::createObject(plan.classId, &why).release()));
        if (!module)
            qFatal("cannot create the module: %s", qPrintable(why));
        // Leaves one department in the table before a doctors test begins. Tests that count
        // department rows or sheet lines have to reckon with it.
        if (plan.owner)
            dept = db->insert("M_KSXXB", {{"PYM", "nk"}, {"KSMC", "内科"}, {"FZR", ""}});
    }

    qint64 insert(const QString& code, const QString& name) { return insertInto(*db, code, name); }
    // The same row written on another desk's connection.
    qint64 insertInto(db::Database& on, const QString& code, const QString& name) const
    {
        // The tables have different columns, so the row is built per table. A doctor is put into
        // the department Env made; without that number he would belong to none and the list by
        // department would not show him.
        if (plan.table == "M_KSXXB")
            return on.insert(plan.table, {{"PYM", code}, {"KSMC", name}, {"FZR", ""}});
        if (plan.table == "M_YSXXB")
            return on.insert(plan.table, {{"PYM", code}, {"YSXM", name}, {"M_KSXXB_NBBH", dept}});
        return on.insert(plan.table, {{"PYM", code}, {"JFMC", name}});
    }
    int rows() { return db->scalar("SELECT count(*) FROM " + plan.table).toInt(); }
    // Gives an empty string when the row is gone, which the delete and rights tests use as the
    // sign of a deletion. It is only a clear sign because the tests give their rows names.
    QString nameOf(qint64 nbbh)
    {
        return db->scalar(QString("SELECT %1 FROM %2 WHERE NBBH = ?").arg(plan.nameColumn, plan.table), {nbbh}).toString();
    }
    // Creates a user who holds just the listed functions. The INSERT ... SELECT turns a function
    // number into the row number of sys_GNB within system 4, the same 4 that showList() passes on.
    // A number not found there inserts nothing and raises no error, so the user would silently
    // lack the right.
    qint64 user(const QList<int>& functions)
    {
        const qint64 u = db->insert("sys_YHB", {{"YHM", "clerk"}, {"KL", ""}});
        for (int f : functions)
            db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT ?, NBBH FROM sys_GNB WHERE XTBH = 4 AND GNBH = ?",
                        {u, f});
        return u;
    }
    // Opens the list as the desk's button does and runs `body` in it.
    void showList(std::function<void(QDialog*)> body, qint64 yh = 1)
    {
        // Set again at each opening, so one Env can show the list to different users. Tests that
        // do not care about rights run as user 1.
        module->setDB(*db, 4, qint32(yh));
        test::inModal([&] { plan.show(*module); }, body);
    }

    const WindowPlan& plan;
    test::ProgramFolder folder;
    // Declared after the folder and before the module, so that on destruction the module goes
    // first, then the connection, then the folder.
    std::unique_ptr<db::Database> db;
    test::MessageRecorder boxes;
    std::unique_ptr<modules::IBound> module;
    // Stays 0 for the windows whose rows need no department.
    qint64 dept = 0;
};

// The main sheet has the same name in all three windows. The doctors window holds F1Book2 besides,
// which is why its tests fetch that one themselves.
SheetGrid* listSheet(QDialog* list) { return test::control<SheetGrid>(list, "F1Book1"); }

}  // namespace

// Tests come with a data slot that spreads them over the windows. Those that need nothing but the
// window index call addTrimsAndStaysOpen_data() from their own, so a column added there reaches
// them too.
class TestReference : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void requiredFields_data();
    void requiredFields();
    void uniqueName_data();
    void uniqueName();
    void aNameSavedMeanwhileIsRefused_data();
    void aNameSavedMeanwhileIsRefused();
    void hiddenCharactersRefusedBlanksTrimmed_data();
    void hiddenCharactersRefusedBlanksTrimmed();
    void addTrimsAndStaysOpen_data();
    void addTrimsAndStaysOpen();
    void changeDialog_data();
    void changeDialog();
    void changeOfAVanishedRow_data();
    void changeOfAVanishedRow();
    void doubleClickOpensTheRow_data();
    void doubleClickOpensTheRow();
    void inUseRefusals_data();
    void inUseRefusals();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void rights_data();
    void rights();
    void refusedWriteKeepsTheBoxes_data();
    void refusedWriteKeepsTheBoxes();
    void emptyTable_data();
    void emptyTable();
    void printHandsTheSheetToThePreview_data();
    void printHandsTheSheetToThePreview();
    void longFeeItemNamesShowWhole();
    void unloadableTemplateIsTold_data();
    void unloadableTemplateIsTold();
    void doctorsByDepartment();
    void doctorsWithoutDepartments();
    void changingADoctorKeepsHisDepartment();
    void keyboardChoosesTheDepartment();
};

// ---------------------------------------------------------------- input test

void TestReference::longFeeItemNamesShowWhole()
{
    Env env(2);
    env.insert("jmsy", "静脉输液及一次性输液器材料使用费");
    env.showList([&](QDialog* list) {
        QCoreApplication::processEvents();  // the grid lays out its columns once its rows are published
        SheetGrid* g = listSheet(list);
        QVERIFY(g);
        // Row 1 is the heading, so row 2 is the first record; column 3 holds the name, after
        // number and code. The 8 pixels leave room beside the text.
        const int needed = QFontMetrics(g->sheetFont()).horizontalAdvance(g->CellText(2, 3)) + 8;
        QVERIFY2(g->ColumnWidth(3) >= needed, qPrintable(QStringLiteral("%1 < %2").arg(g->ColumnWidth(3)).arg(needed)));
        // The whole row is in sight, without a horizontal scroll bar.
        const int rowWidth = g->ColumnWidth(1) + g->ColumnWidth(2) + g->ColumnWidth(3);
        // The vertical scroll bar's width is counted in as if it were shown, so that the three
        // columns still fit when the list grows long enough to need it.
        QVERIFY2(rowWidth + g->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 <= g->width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(rowWidth).arg(g->width())));
    });
}

void TestReference::requiredFields_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("codeMissing");
    // Each case leaves exactly one field missing, so exactly one message can be expected. A field
    // of nothing but blanks counts as missing.
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: no code", kTags[w]) << w << "" << "甲" << true;
        QTest::addRow("%s: code of blanks", kTags[w]) << w << "   " << "甲" << true;
        QTest::addRow("%s: no name", kTags[w]) << w << "jia" << "" << false;
        QTest::addRow("%s: name of blanks", kTags[w]) << w << "jia" << "   " << false;
    }
}

void TestReference::requiredFields()
{
    QFETCH(int, which);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(bool, codeMissing);
    Env env(which);
    const int before = env.rows();
    QString focused;
    bool stillOpen = false;
    env.showList([&](QDialog* list) {
        // The handler is set before the button is clicked: the click stays inside the dialog's own
        // event loop, and code after it runs only once the dialog has ended.
        test::onModal([&](QDialog* dialog) {
            QCOMPARE(dialog->objectName(), env.plan.add);
            test::type(dialog, "Text1", code);
            test::type(dialog, "Text2", name);
            test::click(dialog, "CommandButton1");
            // Without a focused widget the name stays empty, so the test fails in the comparison
            // below instead of crashing here.
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            stillOpen = dialog->isVisible();
        });
        test::click(list, "CommandButton1");
    });
    QCOMPARE(env.boxes.texts(), QStringList{codeMissing ? QStringLiteral("拼音码不能为空！") : env.plan.emptyName});
    QCOMPARE(env.boxes.shown().at(0).icon, ui::Icon::Error);
    QCOMPARE(env.boxes.shown().at(0).title, QStringLiteral("提示"));
    // The cursor must wait in the box that has to be filled in, so the clerk can type on at once.
    QCOMPARE(focused, codeMissing ? QStringLiteral("Text1") : env.plan.nameBox);
    QVERIFY(stillOpen);
    QCOMPARE(env.rows(), before);
}

void TestReference::uniqueName_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("typed");
    // Latin letters are used because Chinese names have no letter case to differ in.
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: same name", kTags[w]) << w << "Ophth";
        QTest::addRow("%s: other letter case", kTags[w]) << w << "OPHTH";
        QTest::addRow("%s: with blanks around", kTags[w]) << w << "  Ophth  ";
    }
}

void TestReference::uniqueName()
{
    QFETCH(int, which);
    QFETCH(QString, typed);
    Env env(which);
    env.insert("yk", "Ophth");
    const int before = env.rows();
    QString focused, selected, nameBox;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text1", "x");
            test::type(dialog, "Text2", typed);
            test::click(dialog, "CommandButton1");
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            auto* box = test::control<QLineEdit>(dialog, env.plan.nameBox);
            // The whole name must be selected, so that the next key replaces it.
            selected = box->selectedText();
            nameBox = box->text();
        });
        test::click(list, "CommandButton1");
    });
    const QString trimmed = typed.trimmed();
    // The message repeats what was typed: for "OPHTH" it says OPHTH although the table holds
    // Ophth. The box loses its outer blanks as well, so "  Ophth  " is left as "Ophth".
    QCOMPARE(env.boxes.texts(), QStringList{env.plan.nameTaken.arg(trimmed)});
    QCOMPARE(focused, env.plan.nameBox);
    QCOMPARE(nameBox, trimmed);
    QCOMPARE(selected, trimmed);
    QCOMPARE(env.rows(), before);
}

// Another desk saves the name while this desk's save is under way, after
// the window has looked for it: the window refuses it as a name found
// before, on an addition and on a change, and writes nothing.
void TestReference::aNameSavedMeanwhileIsRefused_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("adding");
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: add", kTags[w]) << w << true;
        QTest::addRow("%s: change", kTags[w]) << w << false;
    }
}

void TestReference::aNameSavedMeanwhileIsRefused()
{
    QFETCH(int, which);
    QFETCH(bool, adding);
    Env env(which);
    const qint64 alpha = env.insert("a", "Alpha");
    QString focused, nameBox;
    bool stillOpen = false;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text1", "yk");
            test::type(dialog, "Text2", "Ophth");
            // Made after typing and just before the click, so its write falls into this save. The
            // other desk writes OPHTH against the typed Ophth, so the late refusal has to ignore
            // letter case just as the early one does. The write goes through the connection handed
            // to the lambda, not through env.db.
            test::CommitsMidway other(env.folder, *env.db,
                                      [&](db::Database& d) { env.insertInto(d, "yk", "OPHTH"); });
            test::click(dialog, "CommandButton1");
            // Finished before the window is examined, so the checks on rows below see the other
            // desk's write as settled.
            other.finish();
            stillOpen = dialog->isVisible();
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            nameBox = test::textOf(dialog, env.plan.nameBox);
        });
        test::click(list, adding ? "CommandButton1" : "CommandButton2");  // the first row is the active one
    });
    QCOMPARE(env.boxes.texts(), QStringList{env.plan.nameTaken.arg("Ophth")});
    QVERIFY(stillOpen);
    QCOMPARE(focused, env.plan.nameBox);
    QCOMPARE(nameBox, QStringLiteral("Ophth"));
    QCOMPARE(env.rows(), 2);  // Alpha and the other desk's OPHTH
    QCOMPARE(env.nameOf(alpha), QStringLiteral("Alpha"));
    // The refused save must have closed its transaction; otherwise the connection would go on
    // inside it.
    QCOMPARE(env.db->transactionDepth(), 0);
}

// Code and name: control and invisible characters are refused where they
// were typed; blanks of every kind are trimmed.
void TestReference::hiddenCharactersRefusedBlanksTrimmed_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusedBox");  // empty: stored
    // The tab and the line break stand at the end, where trimming would remove them unnoticed.
    // That they are refused shows that the check looks at the text before it is trimmed.
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: tab in the code", kTags[w]) << w << "jia\t" << "甲" << "Text1";
        // The escape \x1b ends at the j only because j is no hexadecimal digit. A code starting
        // with a to f or a digit would be swallowed into the escape.
        QTest::addRow("%s: escape in the code", kTags[w]) << w << "\x1bjia" << "甲" << "Text1";
        QTest::addRow("%s: zero-width space in the name", kTags[w]) << w << "jia" << "甲\u200b" << "Text2";
        QTest::addRow("%s: line break in the name", kTags[w]) << w << "jia" << "甲\r\n" << "Text2";
        // U+3000 in front of the code, U+00A0 and U+3000 after the name: both go, and 'jia' and
        // '甲' are stored.
        QTest::addRow("%s: ideographic and no-break blanks", kTags[w]) << w << "\u3000jia" << "甲\u00a0\u3000" << "";
    }
}

void TestReference::hiddenCharactersRefusedBlanksTrimmed()
{
    QFETCH(int, which);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, refusedBox);
    Env env(which);
    const int before = env.rows();
    QString focused;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text1", code);
            test::type(dialog, "Text2", name);
            test::click(dialog, "CommandButton1");
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            test::click(dialog, "CommandButton2");
        });
        test::click(list, "CommandButton1");
    });
    if (refusedBox.isEmpty()) {
        QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(';')));
        QCOMPARE(env.rows(), before + 1);
        // Compares in SQL with the exact texts, so a blank left at either end would give 0.
        QCOMPARE(env.db->scalar(QString("SELECT count(*) FROM %1 WHERE PYM = 'jia' AND %2 = '甲'")
                                    .arg(env.plan.table, env.plan.nameColumn)).toInt(), 1);
        return;
    }
    QCOMPARE(env.boxes.texts().size(), 1);
    const QString message = env.boxes.texts().constFirst();
    // In the order of plans(). The code has the same caption in every window, so only the name
    // needs the lookup.
    const char* const names[] = {"科室名称", "医生姓名", "交费项目名称"};
    const QString caption = refusedBox == "Text1" ? QStringLiteral("拼音码") : QString::fromUtf8(names[which]);
    QCOMPARE(message, QStringLiteral("'%1'中不能有制表符、换行符或看不见的字符！").arg(caption));
    QCOMPARE(env.boxes.shown().at(0).icon, ui::Icon::Error);
    QCOMPARE(focused, refusedBox);
    QCOMPARE(env.rows(), before);
}

void TestReference::addTrimsAndStaysOpen_data()
{
    QTest::addColumn<int>("which");
    for (int w = 0; w < 3; ++w)
        QTest::addRow("%s", kTags[w]) << w;
}

void TestReference::addTrimsAndStaysOpen()
{
    QFETCH(int, which);
    Env env(which);
    const bool departments = env.plan.table == "M_KSXXB";
    QStringList afterFirst, afterSecond;
    QString focused;
    QStringList boxesAfter;
    bool stillOpen = false;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text1", "  py1 ");
            test::type(dialog, "Text2", " 第一 ");
            // Only departments have a third box to fill in. Its blanks are kept as typed, which
            // the last check confirms: code and name are trimmed, FZR is not.
            if (departments)
                test::type(dialog, "Text3", " 张 三 ");
            test::click(dialog, "CommandButton1");
            // Read while the add dialog is still open: the list behind it must already show the
            // new row.
            afterFirst = test::sheetRows(listSheet(list), 3);
            boxesAfter = {test::textOf(dialog, "Text1"), test::textOf(dialog, "Text2")};
            if (departments)
                boxesAfter << test::textOf(dialog, "Text3");
            focused = dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString();
            // The second record goes in without reopening the dialog, which is the reason it stays
            // open and empties its boxes with the cursor back in the first.
            test::type(dialog, "Text1", "py2");
            test::type(dialog, "Text2", "第二");
            test::click(dialog, "CommandButton1");
            afterSecond = test::sheetRows(listSheet(list), 3);
            stillOpen = dialog->isVisible();
        });
        test::click(list, "CommandButton1");
    });
    QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(';')));
    QVERIFY(stillOpen);
    QCOMPARE(focused, QStringLiteral("Text1"));
    for (const QString& b : boxesAfter)
        QCOMPARE(b, QString());
    QCOMPARE(afterFirst.size(), 1);
    // sheetRows() joins the cells with '|', beginning with the row's number. Matching the end
    // alone keeps the test free of which number the table gave.
    QVERIFY2(afterFirst.at(0).endsWith("|py1|第一"), qPrintable(afterFirst.at(0)));
    QCOMPARE(afterSecond.size(), 2);
    QCOMPARE(env.db->scalar(QString("SELECT count(*) FROM %1 WHERE PYM = 'py1' AND %2 = '第一'")
                                .arg(env.plan.table, env.plan.nameColumn)).toInt(), 1);
    if (departments)
        QCOMPARE(env.db->scalar("SELECT FZR FROM M_KSXXB WHERE KSMC = '第一'").toString(), QStringLiteral(" 张 三 "));
}

// ---------------------------------------------------------------- change dialog

void TestReference::changeDialog_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("refused");
    // The row being changed must not count as its own duplicate. "ALPHA" is therefore accepted for
    // Alpha, while "beta" is refused because it matches the other row, Beta. " Gamma " must be
    // stored as Gamma.
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: name unchanged", kTags[w]) << w << "Alpha" << false;
        QTest::addRow("%s: another row's name", kTags[w]) << w << "Beta" << true;
        QTest::addRow("%s: another row's name in other case", kTags[w]) << w << "beta" << true;
        QTest::addRow("%s: its own name in other case", kTags[w]) << w << "ALPHA" << false;
        QTest::addRow("%s: a new name", kTags[w]) << w << " Gamma " << false;
    }
}

void TestReference::changeDialog()
{
    QFETCH(int, which);
    QFETCH(QString, newName);
    QFETCH(bool, refused);
    Env env(which);
    const qint64 alpha = env.insert("a", "Alpha");
    env.insert("b", "Beta");
    QString loadedName, dialogName;
    bool stillOpen = false;
    QStringList listAfter;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            dialogName = dialog->objectName();
            loadedName = test::textOf(dialog, "Text2");
            test::type(dialog, "Text1", " aa ");
            test::type(dialog, "Text2", newName);
            test::click(dialog, "CommandButton1");
            // Unlike the add dialog, this one closes after a successful save and stays only when
            // the name was refused.
            stillOpen = dialog->isVisible();
        });
        test::click(list, "CommandButton2");  // the first row is the active one
        listAfter = test::sheetRows(listSheet(list), 3);
    });
    QCOMPARE(dialogName, env.plan.change);
    QCOMPARE(loadedName, QStringLiteral("Alpha"));
    if (refused) {
        // newName can be used as it is, since none of the refused cases has blanks around it.
        QCOMPARE(env.boxes.texts(), QStringList{env.plan.nameTaken.arg(newName)});
        QVERIFY(stillOpen);
        QCOMPARE(env.nameOf(alpha), QStringLiteral("Alpha"));
    } else {
        QVERIFY2(env.boxes.texts().isEmpty(), qPrintable(env.boxes.texts().join(';')));
        QVERIFY(!stillOpen);
        QCOMPARE(env.nameOf(alpha), newName.trimmed());
        QCOMPARE(env.db->scalar(QString("SELECT PYM FROM %1 WHERE NBBH = ?").arg(env.plan.table), {alpha}).toString(),
                 QStringLiteral("aa"));
        // The list shows the change when the dialog is gone.
        QVERIFY2(listAfter.at(0).endsWith("|aa|" + newName.trimmed()), qPrintable(listAfter.join(';')));
    }
}

// Another desk deletes the row while its change dialog is open: saving says
// so instead of reporting a change that never happened.
void TestReference::changeOfAVanishedRow_data() { addTrimsAndStaysOpen_data(); }

void TestReference::changeOfAVanishedRow()
{
    QFETCH(int, which);
    Env env(which);
    const qint64 alpha = env.insert("a", "Alpha");
    env.insert("b", "Beta");
    bool stillOpen = true;
    QStringList listAfter;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            // The dialog has already loaded Alpha when the row goes. The connection made here
            // lasts only for this statement, so it holds nothing on the file when the save
            // follows.
            env.folder.open()->execute("DELETE FROM " + env.plan.table + " WHERE NBBH = ?", {alpha});
            test::type(dialog, "Text2", "Gamma");
            test::click(dialog, "CommandButton1");
            stillOpen = dialog->isVisible();
        });
        test::click(list, "CommandButton2");  // the first row is the active one
        listAfter = test::sheetRows(listSheet(list), 3);
    });
    QCOMPARE(env.boxes.texts(), QStringList{"严重错误！不能找到此记录"});
    QCOMPARE(env.boxes.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(env.boxes.shown().first().icon, ui::Icon::Error);
    // Every other refusal leaves the dialog open to correct the entry. Here nothing is left to
    // change, so it closes, and the list has to drop the vanished row too.
    QVERIFY(!stillOpen);
    QCOMPARE(env.rows(), 1);
    QCOMPARE(listAfter.size(), 1);
    QVERIFY2(listAfter.at(0).endsWith("|b|Beta"), qPrintable(listAfter.join(';')));
}

void TestReference::doubleClickOpensTheRow_data() { addTrimsAndStaysOpen_data(); }

void TestReference::doubleClickOpensTheRow()
{
    QFETCH(int, which);
    Env env(which);
    env.insert("a", "Alpha");
    env.insert("b", "Beta");
    QString loaded;
    bool headingTried = false;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) { loaded = test::textOf(dialog, "Text2"); });
        // Row 3 is the second record, as row 1 is the heading. The list opens with the first
        // record active, so loading Beta shows that the double click chose its own row and not the
        // active one.
        test::clickCell(listSheet(list), 3, 2, true);
        // On the heading row nothing opens.
        test::expectNoModal([&] { test::clickCell(listSheet(list), 1, 2, true); });
        // Set last, so it stays false if the body did not get through the heading click.
        headingTried = true;
    });
    QCOMPARE(loaded, QStringLiteral("Beta"));
    QVERIFY(headingTried);
}

// ---------------------------------------------------------------- delete

void TestReference::inUseRefusals_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("setup");  // statements with ? for the row's number
    QTest::addColumn<QStringList>("messages");
    // Each statement takes the row's number as its single parameter. The test splits the setup at
    // ';', so no text inside a statement may contain one.
    const QString doctor = "INSERT INTO M_YSXXB (PYM, YSXM, M_KSXXB_NBBH) VALUES ('ys', '某医生', ?)";
    const QString patient = "INSERT INTO M_BYB (BYXM, SSKS_NBBH, SFZY) VALUES ('某病人', ?, 1)";
    const QString doctorsMsg = "此科室已有医生存在！\r\n请先删除此科室的医生信息再进行此操作";
    const QString patientsMsg = "此科室已有住院病人存在！\r\n请先删除此科室的住院病人再进行此操作";
    QTest::newRow("departments: a doctor") << 0 << doctor << QStringList{doctorsMsg};
    QTest::newRow("departments: an inpatient") << 0 << patient << QStringList{patientsMsg};
    // Both reasons are reported, one box after the other, doctors first. A check that stopped at
    // the first reason would fail here.
    QTest::newRow("departments: both") << 0 << doctor + ";" + patient << QStringList{doctorsMsg, patientsMsg};
    QTest::newRow("doctors: a prescription") << 1 << "INSERT INTO M_CF (YSXX_NBBH, SKFS, SFJE) VALUES (?, 0, 0)"
                                             << QStringList{"此医生已有处方的记录存在！\r\n请先删除此医生的所有处方再进行此操作！"};
    QTest::newRow("fee items: a fee line") << 2 << "INSERT INTO M_CF_JFXMB (CF_NBBH, MZJFXM_NBBH, JE) VALUES (1, ?, 50000)"
                                           << QStringList{"此交费项目已存在于某处方中！\r\n如有必要，请先删除存在此项目的处方，再进行此操作。"};
}

void TestReference::inUseRefusals()
{
    QFETCH(int, which);
    QFETCH(QString, setup);
    QFETCH(QStringList, messages);
    Env env(which);
    const qint64 row = env.insert("a", "Alpha");
    for (const QString& statement : setup.split(';'))
        env.db->execute(statement, {row});
    env.showList([&](QDialog* list) { test::click(list, "CommandButton3"); });
    QCOMPARE(env.boxes.texts(), messages);  // and no confirmation after them
    for (const ui::Message& m : env.boxes.shown()) {
        QCOMPARE(m.icon, ui::Icon::Error);
        QCOMPARE(m.title, QStringLiteral("提示"));
    }
    // The row must still be there, as a refusal on the screen alone would not prove that nothing
    // was deleted.
    QCOMPARE(env.nameOf(row), QStringLiteral("Alpha"));
}

void TestReference::deleteConfirmation_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("yes");
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: answered No", kTags[w]) << w << false;
        QTest::addRow("%s: answered Yes", kTags[w]) << w << true;
    }
}

void TestReference::deleteConfirmation()
{
    QFETCH(int, which);
    QFETCH(bool, yes);
    Env env(which);
    const qint64 alpha = env.insert("a", "Alpha");
    env.insert("b", "Beta");
    QStringList listAfter;
    // Queued before the list opens, because the question comes up within the click on the delete
    // button. For fee items, which are deleted unasked, no question uses it.
    env.boxes.answerNext(yes ? ui::Answer::Yes : ui::Answer::No);
    env.showList([&](QDialog* list) {
        test::click(list, "CommandButton3");
        listAfter = test::sheetRows(listSheet(list), 3);
    });
    const bool asks = !env.plan.confirm.isEmpty();
    if (asks) {
        QCOMPARE(env.boxes.texts(), QStringList{env.plan.confirm});
        const ui::Message& m = env.boxes.shown().at(0);
        QCOMPARE(m.title, QStringLiteral("提示！"));
        QCOMPARE(m.icon, ui::Icon::Warning);
        QCOMPARE(m.buttons, ui::Buttons::YesNo);
        // No is the default, so pressing Enter without reading deletes nothing.
        QCOMPARE(m.defaultAnswer, ui::Answer::No);
    } else {
        QVERIFY(env.boxes.texts().isEmpty());
    }
    // A window that does not ask deletes in either case: for fee items "answered No" gives yes =
    // false and asks = false, so gone is true and one row remains of two.
    const bool gone = yes || !asks;
    QCOMPARE(env.nameOf(alpha).isEmpty(), gone);
    QCOMPARE(listAfter.size(), gone ? 1 : 2);
    if (gone)  // the list is rebuilt with its first row active
        QVERIFY(listAfter.at(0).endsWith("|b|Beta"));
}

// ---------------------------------------------------------------- rights

void TestReference::rights_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("mayEdit");
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s: delete only", kTags[w]) << w << false;
        QTest::addRow("%s: add and change only", kTags[w]) << w << true;
    }
}

void TestReference::rights()
{
    QFETCH(int, which);
    QFETCH(bool, mayEdit);
    Env env(which);
    const qint64 alpha = env.insert("a", "Alpha");
    // The clerk gets just one of the two rights, so the test shows both that it suffices for its
    // own buttons and that it does not open the others.
    const qint64 clerk = env.user({mayEdit ? env.plan.rightEdit : env.plan.rightDelete});
    QStringList opened;
    int messagesAfterAdd = 0, messagesAfterChange = 0;
    bool listOpen = false;
    env.showList(
        [&](QDialog* list) {
            auto record = [&](QDialog* d) { opened << d->objectName(); };
            // Only set when a dialog is expected. Otherwise the handler would find no dialog at
            // this click and could catch a later one.
            if (mayEdit)
                test::onModal(record);
            test::click(list, "CommandButton1");
            // Counted after each button, so that a refusal can be put down to the button that
            // caused it.
            messagesAfterAdd = int(env.boxes.shown().size());
            if (mayEdit)
                test::onModal(record);
            test::click(list, "CommandButton2");
            messagesAfterChange = int(env.boxes.shown().size());
            env.boxes.answerNext(ui::Answer::Yes);
            test::click(list, "CommandButton3");
            listOpen = list->isVisible();
        },
        clerk);
    const QString refusal = QStringLiteral("该用户无此权限！");
    QVERIFY(listOpen);
    if (mayEdit) {
        QCOMPARE(opened, (QStringList{env.plan.add, env.plan.change}));
        QCOMPARE(messagesAfterChange, 0);
        // One refusal in all: adding and changing passed without a message, and deleting was
        // stopped before any question.
        QCOMPARE(env.boxes.texts(), QStringList{refusal});  // the delete button
        QCOMPARE(env.nameOf(alpha), QStringLiteral("Alpha"));
    } else {
        QVERIFY(opened.isEmpty());  // refused dialogs never show
        QCOMPARE(messagesAfterAdd, 1);
        QCOMPARE(messagesAfterChange, 2);
        // Only the first two texts are compared, because windows that confirm a deletion add their
        // question as a third.
        QCOMPARE(env.boxes.texts().mid(0, 2), (QStringList{refusal, refusal}));
        QCOMPARE(env.boxes.shown().at(0).icon, ui::Icon::Error);
        QVERIFY(env.nameOf(alpha).isEmpty());  // but the delete went through
    }
}

// ---------------------------------------------------------------- failures

void TestReference::refusedWriteKeepsTheBoxes_data() { addTrimsAndStaysOpen_data(); }

void TestReference::refusedWriteKeepsTheBoxes()
{
    QFETCH(int, which);
    Env env(which);
    const qint64 alpha = env.insert("a", "Alpha");
    // Set up after Env and the insert above, which would otherwise be refused themselves. Each
    // kind of write gets a refusal under its own name, such as refuse_INSERT.
    for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        test::refuseWrites(*env.db, QString("refuse_%1").arg(op), "BEFORE", op, env.plan.table, "磁盘写保护");
    QStringList addBoxes, changeBoxes;
    bool addOpen = false, changeOpen = false;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text1", "py");
            test::type(dialog, "Text2", "新的");
            test::click(dialog, "CommandButton1");
            addBoxes = {test::textOf(dialog, "Text1"), test::textOf(dialog, "Text2")};
            addOpen = dialog->isVisible();
        });
        test::click(list, "CommandButton1");
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text2", "改名");
            test::click(dialog, "CommandButton1");
            changeBoxes = {test::textOf(dialog, "Text1"), test::textOf(dialog, "Text2")};
            changeOpen = dialog->isVisible();
        });
        test::click(list, "CommandButton2");
        // The answer has to be Yes to get past the question to the refused write. Fee items reach
        // it without being asked.
        env.boxes.answerNext(ui::Answer::Yes);
        test::click(list, "CommandButton3");
    });
    const QString refused = test::databaseFailed(QStringLiteral("磁盘写保护"));
    // In the order of the clicks: adding, changing, the question where there is one, deleting.
    // That makes four texts for departments and doctors and three for fee items.
    QStringList expected{refused, refused};
    if (!env.plan.confirm.isEmpty())
        expected << env.plan.confirm;
    expected << refused;
    QCOMPARE(env.boxes.texts(), expected);
    QCOMPARE(env.boxes.shown().at(0).title, QStringLiteral("错误"));
    // A successful save would have emptied these boxes; after a failure the clerk must not have to
    // type again. The change dialog likewise keeps the loaded code "a" beside the new name.
    QCOMPARE(addBoxes, (QStringList{"py", "新的"}));
    QVERIFY(addOpen);
    QCOMPARE(changeBoxes, (QStringList{"a", "改名"}));
    QVERIFY(changeOpen);
    QCOMPARE(env.rows(), 1);
    QCOMPARE(env.nameOf(alpha), QStringLiteral("Alpha"));
}

void TestReference::emptyTable_data() { addTrimsAndStaysOpen_data(); }

void TestReference::emptyTable()
{
    QFETCH(int, which);
    Env env(which);
    int rowCount = -1;
    bool dialogShown = false;
    env.showList([&](QDialog* list) {
        // RowCount() includes the heading, so an empty list has 1 row. The starting value -1
        // cannot be taken for that.
        rowCount = listSheet(list)->RowCount();
        QCOMPARE(listSheet(list)->CellText(1, 2), QStringLiteral("拼音码"));
        // Change, double click and delete are tried in turn with no record to act on. None may
        // open a dialog, show a message or take the heading for a record.
        test::click(list, "CommandButton2");
        test::clickCell(listSheet(list), 1, 2, true);
        test::click(list, "CommandButton3");
        // Looks through the application's windows because a change dialog that did appear would
        // not belong to the list sheet. The name from the plan tells it apart from the list
        // itself.
        for (QWidget* w : QApplication::topLevelWidgets())
            dialogShown |= w->isVisible() && w->objectName() == env.plan.change;
    });
    QCOMPARE(rowCount, 1);
    QVERIFY(!dialogShown);
    QVERIFY(env.boxes.texts().isEmpty());  // the delete found no row to ask about
}

void TestReference::printHandsTheSheetToThePreview_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("withRows");
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s", kTags[w]) << w << true;
        QTest::addRow("%s: empty list", kTags[w]) << w << false;
    }
}

void TestReference::printHandsTheSheetToThePreview()
{
    QFETCH(int, which);
    QFETCH(bool, withRows);
    Env env(which);
    if (withRows)
        env.insert("a", "Alpha");
    QString preview;
    QWidget* owner = nullptr;
    QWidget* list = nullptr;
    int rowsAfter = -1;
    env.showList([&](QDialog* l) {
        list = l;
        test::onModal([&](QDialog* d) {
            // Taken while the preview is open. The owner is kept as a pointer and later only
            // compared with the list, not used, as the windows may be gone by then.
            preview = d->objectName();
            owner = d->parentWidget();
        });
        test::click(l, "CommandButton5");
        rowsAfter = listSheet(l)->RowCount();
    });
    QCOMPARE(preview, QStringLiteral("PrintPreviewDialog"));
    QCOMPARE(owner, list);  // the preview of the list's own sheet
    // One heading row, plus the record when there is one: printing must not add to or clear the
    // sheet on the screen.
    QCOMPARE(rowsAfter, withRows ? 2 : 1);  // the sheet as it was shown
    QVERIFY(env.boxes.texts().isEmpty());
}

void TestReference::unloadableTemplateIsTold_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("text");  // empty: no such file
    QTest::addColumn<QString>("reason");
    QTest::newRow("departments") << 0 << "科室信息.vts" << QByteArray() << "无法打开";
    // A row count far beyond any sheet must be refused with its line number, not acted on.
    QTest::newRow("doctors") << 1 << "医生信息.vts" << QByteArray("sheet rows=2000000000\n") << "第 1 行";
    QTest::newRow("doctors' departments") << 1 << "科室信息.vts" << QByteArray("# 科室\nmerge A1:ZZZ99999\n") << "第 2 行";
    QTest::newRow("fee items") << 2 << "门诊交费项目.vts" << QByteArray("cell A999999999 x\n") << "第 1 行";
}

// A list whose template cannot be loaded names it once, though the list
// fills again after every change; its rows are shown all the same, to be
// added to and closed.
void TestReference::unloadableTemplateIsTold()
{
    QFETCH(int, which);
    QFETCH(QString, name);
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    Env env(which);
    env.insert("a", "Alpha");
    // Done before the list opens, as the template is wanted when the sheet is first filled.
    env.folder.spoilTemplate(name, text);
    QStringList before, after;
    bool closed = false;
    env.showList([&](QDialog* list) {
        before = test::sheetRows(listSheet(list), 3);
        test::onModal([&](QDialog* dialog) {
            test::type(dialog, "Text1", "b");
            test::type(dialog, "Text2", "Beta");
            if (env.plan.table == "M_KSXXB")
                test::type(dialog, "Text3", "李");
            test::click(dialog, "CommandButton1");
        });
        test::click(list, "CommandButton1");
        // The addition has filled the list a second time with the template still unusable. The
        // rows must be complete, and the check below would notice a second report.
        after = test::sheetRows(listSheet(list), 3);
        test::click(list, "CommandButton4");
        closed = !list->isVisible();
    });
    QVERIFY2(test::reportsUnloadableTemplate(env.boxes, name, reason), qPrintable(env.boxes.texts().join('\n')));
    QCOMPARE(before.size(), 1);
    QVERIFY2(before.at(0).endsWith("|a|Alpha"), qPrintable(before.at(0)));
    QCOMPARE(after.size(), 2);
    QVERIFY2(after.at(1).endsWith("|b|Beta"), qPrintable(after.join(';')));
    QVERIFY(closed);
}

// ---------------------------------------------------------------- doctors

void TestReference::doctorsByDepartment()
{
    Env env(1);  // 内科 is department env.dept
    // The doctors are inserted mixed, surgery, internal, surgery, so that a list in order of entry
    // can be told from one ordered by department.
    const qint64 surgery = env.db->insert("M_KSXXB", {{"PYM", "wk"}, {"KSMC", "外科"}, {"FZR", "李"}});
    env.db->insert("M_YSXXB", {{"PYM", "z"}, {"YSXM", "张外"}, {"M_KSXXB_NBBH", surgery}});
    env.db->insert("M_YSXXB", {{"PYM", "w"}, {"YSXM", "王内"}, {"M_KSXXB_NBBH", env.dept}});
    env.db->insert("M_YSXXB", {{"PYM", "l"}, {"YSXM", "刘外"}, {"M_KSXXB_NBBH", surgery}});

    QStringList departments, first, surgeons, all, afterHeading;
    QString shownDepartment;
    bool departmentBoxEnabled = true;
    int modalsForAll = 0;
    env.showList([&](QDialog* list) {
        SheetGrid* depts = test::control<SheetGrid>(list, "F1Book2");
        SheetGrid* doctors = listSheet(list);
        departments = test::sheetRows(depts, 3);
        // Read before any click: the first department is chosen when the window opens, so only its
        // one doctor is listed.
        first = test::sheetRows(doctors, 4);
        // Row 3 is the second department, below the heading and 内科.
        test::clickCell(depts, 3, 2);
        surgeons = test::sheetRows(doctors, 4);
        test::onModal([&](QDialog* dialog) {
            shownDepartment = test::textOf(dialog, "Text3");
            // The department is shown but cannot be edited; the new doctor goes to the one chosen
            // on the sheet. The name also has to remain after the save, when the other boxes are
            // emptied for the next entry.
            departmentBoxEnabled = test::control<QLineEdit>(dialog, "Text3")->isEnabled();
            test::type(dialog, "Text1", "x");
            test::type(dialog, "Text2", "新外");
            test::click(dialog, "CommandButton1");
            QCOMPARE(test::textOf(dialog, "Text3"), QStringLiteral("外科"));
        });
        test::click(list, "CommandButton1");
        // Row 4 follows the heading and the two departments. It carries number 0 and no code, so
        // it chooses all doctors but is no department one could be added to.
        test::clickCell(depts, 4, 3);  // 所有科室
        all = test::sheetRows(doctors, 4);
        test::click(list, "CommandButton1");  // nothing: no real department chosen
        for (QWidget* w : QApplication::topLevelWidgets())
            modalsForAll += w->isVisible() && w->objectName() == "yszj";
        test::clickCell(depts, 1, 2);  // the heading leaves everything as it was
        afterHeading = test::sheetRows(doctors, 4);
    });
    QCOMPARE(departments, (QStringList{QString("%1|nk|内科").arg(env.dept), QString("%1|wk|外科").arg(surgery),
                                       "0||所有科室"}));
    QCOMPARE(first.size(), 1);
    QVERIFY(first.at(0).endsWith("|w|王内|内科"));
    QCOMPARE(surgeons.size(), 2);
    QVERIFY(surgeons.at(0).endsWith("|z|张外|外科"));
    QVERIFY(surgeons.at(1).endsWith("|l|刘外|外科"));
    QCOMPARE(shownDepartment, QStringLiteral("外科"));
    QVERIFY(!departmentBoxEnabled);
    QCOMPARE(env.db->scalar("SELECT M_KSXXB_NBBH FROM M_YSXXB WHERE YSXM = '新外'").toLongLong(), surgery);
    // Three surgeons, counting the one just added, and 王内, who comes first although he was entered
    // second.
    QCOMPARE(all.size(), 4);  // ordered by department
    QVERIFY(all.at(0).endsWith("|王内|内科"));
    QVERIFY(all.at(1).endsWith("|张外|外科"));
    QVERIFY(all.at(3).endsWith("|新外|外科"));
    QCOMPARE(modalsForAll, 0);
    QCOMPARE(afterHeading, all);
    QVERIFY(env.boxes.texts().isEmpty());
}

void TestReference::doctorsWithoutDepartments()
{
    Env env(1);
    // Removes the department that Env made for this window. Without one there is also no line for
    // all departments, so the sheet is left with its heading alone.
    env.db->execute("DELETE FROM M_KSXXB");
    int deptRows = -1, doctorRows = -1;
    bool dialogShown = false;
    env.showList([&](QDialog* list) {
        deptRows = test::control<SheetGrid>(list, "F1Book2")->RowCount();
        doctorRows = listSheet(list)->RowCount();
        // Both buttons must do nothing and say nothing: adding lacks a department, changing lacks
        // a doctor.
        test::click(list, "CommandButton1");
        test::click(list, "CommandButton2");
        for (QWidget* w : QApplication::topLevelWidgets())
            dialogShown |= w->isVisible() && (w->objectName() == "yszj" || w->objectName() == "ysxg");
    });
    QCOMPARE(deptRows, 1);  // no row 所有科室 either
    QCOMPARE(doctorRows, 1);
    QVERIFY(!dialogShown);
    QVERIFY(env.boxes.texts().isEmpty());
}

void TestReference::changingADoctorKeepsHisDepartment()
{
    Env env(1);
    const qint64 doctor = env.insert("z", "张");
    // A second, real department is needed, so that a save which looked up the typed name would
    // find it and move the doctor. Otherwise the check at the end could pass by chance.
    env.db->insert("M_KSXXB", {{"PYM", "wk"}, {"KSMC", "外科"}, {"FZR", ""}});
    QString shown;
    env.showList([&](QDialog* list) {
        test::onModal([&](QDialog* dialog) {
            shown = test::textOf(dialog, "Text3");
            test::type(dialog, "Text3", "外科");  // shown only: never saved
            test::type(dialog, "Text2", "张大");
            test::click(dialog, "CommandButton1");
        });
        test::click(list, "CommandButton2");
    });
    QCOMPARE(shown, QStringLiteral("内科"));
    QCOMPARE(env.nameOf(doctor), QStringLiteral("张大"));
    // The number must still be that of 内科, although the name 外科 stood in the box when the doctor
    // was saved.
    QCOMPARE(env.db->scalar("SELECT M_KSXXB_NBBH FROM M_YSXXB WHERE NBBH = ?", {doctor}).toLongLong(), env.dept);
}

// Moving on the department sheet with the arrow keys chooses the department
// as a click does: its doctors are shown, 增加(A) adds to it, and the doctor
// added is listed.
void TestReference::keyboardChoosesTheDepartment()
{
    Env env(1);  // 内科 is department env.dept
    const qint64 surgery = env.db->insert("M_KSXXB", {{"PYM", "wk"}, {"KSMC", "外科"}, {"FZR", ""}});
    env.db->insert("M_YSXXB", {{"PYM", "w"}, {"YSXM", "王内"}, {"M_KSXXB_NBBH", env.dept}});
    env.db->insert("M_YSXXB", {{"PYM", "z"}, {"YSXM", "张外"}, {"M_KSXXB_NBBH", surgery}});
    QStringList afterDown, afterAdd, afterUp;
    QString shownDepartment;
    env.showList([&](QDialog* list) {
        SheetGrid* depts = test::control<SheetGrid>(list, "F1Book2");
        // The keys are sent to the sheet's inner view, so the focus is set there and not on the
        // SheetGrid around it.
        depts->view()->setFocus();
        // From row 2, the first department, to row 3, the second. No click takes part, so the
        // doctors can only have followed the move of the active row.
        QTest::keyClick(depts->view(), Qt::Key_Down);
        QCOMPARE(depts->ActiveRow(), 3);
        afterDown = test::sheetRows(listSheet(list), 4);
        test::onModal([&](QDialog* dialog) {
            shownDepartment = test::textOf(dialog, "Text3");
            test::type(dialog, "Text1", "x");
            test::type(dialog, "Text2", "新外");
            test::click(dialog, "CommandButton1");
        });
        test::click(list, "CommandButton1");
        afterAdd = test::sheetRows(listSheet(list), 4);
        // The add button and its dialog have taken the focus in between, so it is given back
        // before the next key. Up then leads from row 3 to row 2, and the list must shrink to 王内
        // again.
        depts->view()->setFocus();
        QTest::keyClick(depts->view(), Qt::Key_Up);
        afterUp = test::sheetRows(listSheet(list), 4);
    });
    QCOMPARE(afterDown.size(), 1);
    QVERIFY2(afterDown.at(0).endsWith("|张外|外科"), qPrintable(afterDown.join(';')));
    QCOMPARE(shownDepartment, QStringLiteral("外科"));
    QCOMPARE(env.db->scalar("SELECT M_KSXXB_NBBH FROM M_YSXXB WHERE YSXM = '新外'").toLongLong(), surgery);
    // 张外 and the new doctor: the chosen department outlasts the dialog and the refilling of the
    // list.
    QCOMPARE(afterAdd.size(), 2);
    QVERIFY2(afterAdd.at(1).endsWith("|新外|外科"), qPrintable(afterAdd.join(';')));
    QCOMPARE(afterUp.size(), 1);
    QVERIFY2(afterUp.at(0).endsWith("|王内|内科"), qPrintable(afterUp.join(';')));
}

QTEST_MAIN(TestReference)
#include "test_reference.moc"
