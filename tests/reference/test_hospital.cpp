// The hospital information: its window and the name that heads printed sheets.
#include "modules.h"
#include "refsupport.h"
#include "registry.h"
#include "suite.h"

#include <QLabel>
#include <QPlainTextEdit>

using namespace his;

namespace {

// Drives the window that edits the hospital's row in sys_yyxx, then reads the table back to see
// what was saved or left alone. Each test builds an Env, which opens the data file, creates the
// module and gives it the connection; show() then runs the test's body in the open window. A
// failed QCOMPARE inside a body returns from that lambda only, so findings are carried out in
// captured locals and checked after show() returns. Those locals start with values that a body
// which did not run cannot pass off as a success.
struct Env {
    Env()
    {
        // The connection comes first because setDB() below hands it to the module. A missing
        // module ends the process through qFatal, as no test could run without one.
        db = folder.open();
        QString why;
        module = registry::create<modules::IHospitalBook>(QString::fromLatin1(modules::IHospitalBook::ClassId), &why);
        if (!module)
            qFatal("cannot create hospitalbook: %s", qPrintable(why));
        module->setDB(*db, 2, 1);
    }
    // Reads one column of the row with the lowest NBBH. The column name is put into the text
    // because SQL cannot bind an identifier. toString() makes NULL and empty text alike, and the
    // query needs the NBBH column, so tests about either matter query the table themselves.
    QString field(const QString& column)
    {
        return db->scalar(QString("SELECT %1 FROM sys_yyxx ORDER BY NBBH LIMIT 1").arg(column)).toString();
    }
    void show(std::function<void(QDialog*)> body)
    {
        test::inModal([&] { module->showYYXX(); }, body);
    }
    test::ProgramFolder folder;
    // Members are destroyed in reverse order: the module goes before the connection it was given,
    // and the connection before the folder whose file it has open. Keep this order when adding
    // members.
    std::unique_ptr<db::Database> db;
    test::MessageRecorder boxes;
    std::unique_ptr<modules::IHospitalBook> module;
};

// The order is that of the boxes: index i belongs to the box Text(i+1), so DZ at index 1 is Text2.
// typeAll() and the comparison loop in saveStoresTrimmedFields() depend on it.
const QStringList kColumns = {"YYMC", "DZ", "LXDH", "YZBM", "Email", "FZRXM", "FZRLXDH", "SM"};

// Needs eight values, one for each box. The eighth goes in separately because Text8 is a
// multi-line editor, not a line edit.
void typeAll(QDialog* w, const QStringList& values)
{
    for (int i = 0; i < 7; ++i)
        test::type(w, QString("Text%1").arg(i + 1), values.at(i));
    test::control<QPlainTextEdit>(w, "Text8")->setPlainText(values.at(7));
}

}  // namespace

// Each test makes its own Env and so its own data file and message recorder; none relies on
// another having run. Qt Test pairs a slot ending in _data with its test by name alone.
class TestHospital : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void saveStoresTrimmedFields();
    void leavingWithoutSaveChangesNothing_data();
    void leavingWithoutSaveChangesNothing();
    void nullFieldShowsEmptyAndSavesEmpty();
    void noLockWhileOpen();
    void failedSaveKeepsTheWindow();
    void theNotesTakeAtMost100CharactersFromAnInputMethod();
    void nameOfTheFirstRowOnly();
    void theWindowEditsTheFirstRowOnly();
    void aDataFileWithoutTheRowNumber();
    void withoutRow();
};

void TestHospital::saveStoresTrimmedFields()
{
    Env env;
    // Blanks stand in front, behind, on both sides or nowhere, and the notes hold a line break
    // that must survive inside the text.
    const QStringList typed = {"  仁爱医院 ", " 长安路1号", "010-1234 ", "100000", "a@b.cn", "  王五", "139", " 说明\n第二行 "};
    bool closed = false;
    env.show([&](QDialog* w) {
        QCOMPARE(w->objectName(), QStringLiteral("yyxx"));
        QCOMPARE(w->windowTitle(), QStringLiteral("医院信息"));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        typeAll(w, typed);
        test::click(w, "Command1");
        closed = !w->isVisible();
    });
    QVERIFY(closed);
    QVERIFY(env.boxes.texts().isEmpty());
    for (int i = 0; i < kColumns.size(); ++i) {
        // Only spaces are taken off, one by one. trimmed() would also drop line breaks and tabs at
        // the ends and so expect less than is asked here.
        QString expected = typed.at(i);
        while (expected.startsWith(' ')) expected.remove(0, 1);
        while (expected.endsWith(' ')) expected.chop(1);
        QCOMPARE(env.field(kColumns.at(i)), expected);
    }
    QCOMPARE(env.module->GetYYMC(), QStringLiteral("仁爱医院"));
    // The window shows what was saved the next time.
    QString shown;
    env.show([&](QDialog* w) { shown = test::textOf(w, "Text1"); });
    QCOMPARE(shown, QStringLiteral("仁爱医院"));
}

void TestHospital::leavingWithoutSaveChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    // The value is the name of the control to click, except "Esc", which names no control and
    // makes the test press the key.
    QTest::newRow("关闭(ESC)") << "Command2";
    QTest::newRow("close picture") << "CloseIcon";
    QTest::newRow("Esc") << "Esc";
}

void TestHospital::leavingWithoutSaveChangesNothing()
{
    QFETCH(QString, how);
    Env env;
    // Known old values let the test tell an unchanged field from an emptied one. DZ is left alone,
    // so it must still be empty at the end although "a" was typed into it.
    env.db->execute("UPDATE sys_yyxx SET YYMC = '旧名', SM = '旧说明'");
    bool closed = false;
    env.show([&](QDialog* w) {
        QCOMPARE(test::textOf(w, "Text1"), QStringLiteral("旧名"));
        typeAll(w, {"新名", "a", "b", "c", "d", "e", "f", "g"});
        if (how == "Esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (how == "CloseIcon")
            QTest::mouseClick(test::control<QLabel>(w, how), Qt::LeftButton);
        else
            test::click(w, how);
        closed = !w->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(env.field("YYMC"), QStringLiteral("旧名"));
    QCOMPARE(env.field("SM"), QStringLiteral("旧说明"));
    QCOMPARE(env.field("DZ"), QString());
}

void TestHospital::nullFieldShowsEmptyAndSavesEmpty()
{
    Env env;
    env.db->execute("UPDATE sys_yyxx SET DZ = NULL, YYMC = '某院'");
    QString shown = "?";
    env.show([&](QDialog* w) {
        shown = test::textOf(w, "Text2");
        test::click(w, "Command1");
    });
    QCOMPARE(shown, QString());
    // Read as a QVariant, since field() would show NULL and empty text as the same string.
    const QVariant dz = env.db->scalar("SELECT DZ FROM sys_yyxx");
    QVERIFY(!dz.isNull());
    QCOMPARE(dz.toString(), QString());
}

void TestHospital::noLockWhileOpen()
{
    // The window writes only when saved: while the clerk types, another desk
    // can still write the data file.
    Env env;
    // A second connection to the same folder plays the other desk. It is opened beforehand, so
    // that only its write falls into the time the window is open.
    auto other = env.folder.open();
    bool otherWrote = false;
    env.show([&](QDialog* w) {
        test::type(w, "Text1", "本院");
        otherWrote = other->tryExecute("UPDATE sys_yyxx SET LXDH = '120'");
        test::click(w, "Command1");
    });
    QVERIFY(otherWrote);
    QCOMPARE(env.field("YYMC"), QStringLiteral("本院"));
}

void TestHospital::failedSaveKeepsTheWindow()
{
    Env env;
    // Only UPDATE is refused, so the expected message also shows that saving an existing row goes
    // through an update.
    test::refuseWrites(*env.db, "refuse", "BEFORE", "UPDATE", "sys_yyxx", "只读数据文件");
    bool open = false;
    QString kept;
    env.show([&](QDialog* w) {
        test::type(w, "Text1", "新名");
        test::click(w, "Command1");
        open = w->isVisible();
        kept = test::textOf(w, "Text1");
    });
    QCOMPARE(env.boxes.texts(), QStringList{test::databaseFailed("只读数据文件")});
    QCOMPARE(env.boxes.shown().at(0).title, QStringLiteral("错误"));
    QVERIFY(open);
    QCOMPARE(kept, QStringLiteral("新名"));
    // A transaction left open by the failed save would take in whatever this connection writes
    // next.
    QCOMPARE(env.db->transactionDepth(), 0);
}

void TestHospital::theNotesTakeAtMost100CharactersFromAnInputMethod()
{
    Env env;
    QString shown;
    env.show([&](QDialog* w) {
        auto* notes = test::control<QPlainTextEdit>(w, "Text8");
        QVERIFY(notes);
        notes->setFocus();
        // The 150 characters arrive in one commit, not as key presses, so a limit that only counts
        // keys would let them through. 100 must remain.
        test::commitInput(notes, QString(150, QChar(u'字')));
        shown = notes->toPlainText();
        test::click(w, "Command1");
    });
    QCOMPARE(shown, QString(100, QChar(u'字')));
    QCOMPARE(env.field("SM"), shown);
}

void TestHospital::nameOfTheFirstRowOnly()
{
    Env env;
    env.db->execute("UPDATE sys_yyxx SET YYMC = '第一医院'");
    env.db->execute("INSERT INTO sys_yyxx (YYMC) VALUES ('第二医院')");
    QCOMPARE(env.module->GetYYMC(), QStringLiteral("第一医院"));
    // With the first row's name NULL the answer must be empty; falling through to the second row
    // would head sheets with the wrong name.
    env.db->execute("UPDATE sys_yyxx SET YYMC = NULL WHERE YYMC = '第一医院'");
    QCOMPARE(env.module->GetYYMC(), QString());
}

// A second row (the table should hold one) changes neither what the window
// shows nor what it saves: both are the first row's, which keeps its place
// however often it is saved.
void TestHospital::theWindowEditsTheFirstRowOnly()
{
    Env env;
    env.db->execute("UPDATE sys_yyxx SET YYMC = '第一医院', DZ = '一路'");
    env.db->execute("INSERT INTO sys_yyxx (YYMC, DZ) VALUES ('第二医院', '二路')");
    QString before = QStringLiteral("第一医院");
    // Two rounds are needed. If saving deleted and reinserted the row, it would land behind the
    // second one, and the next round would show 第二医院 instead of 改名医院.
    for (const QString name : {QStringLiteral("改名医院"), QStringLiteral("再改医院")}) {
        QString shown;
        env.show([&](QDialog* w) {
            shown = test::textOf(w, "Text1");
            test::type(w, "Text1", name);
            test::click(w, "Command1");
        });
        QCOMPARE(shown, before);
        QCOMPARE(env.module->GetYYMC(), name);
        QCOMPARE(env.db->scalar("SELECT count(*) FROM sys_yyxx WHERE YYMC = '第二医院' AND DZ = '二路'").toInt(), 1);
        QCOMPARE(env.db->scalar("SELECT count(*) FROM sys_yyxx").toInt(), 2);
        QCOMPARE(env.field("DZ"), QStringLiteral("一路"));
        before = name;
    }
}

// A data file made before sys_yyxx was numbered still shows, names and
// saves its one row.
void TestHospital::aDataFileWithoutTheRowNumber()
{
    Env env;
    // This table has no NBBH, so field() cannot be used here; the checks go through the module,
    // the window and a plain count.
    test::executeSchema(*env.db, "DROP TABLE sys_yyxx; "
                                 "CREATE TABLE sys_yyxx (YYMC TEXT, DZ TEXT, LXDH TEXT, YZBM TEXT, Email TEXT, "
                                 "FZRXM TEXT, FZRLXDH TEXT, SM TEXT); "
                                 "INSERT INTO sys_yyxx (YYMC, DZ) VALUES ('老医院', '老路');");
    QCOMPARE(env.module->GetYYMC(), QStringLiteral("老医院"));
    QString shown;
    env.show([&](QDialog* w) {
        shown = test::textOf(w, "Text2");
        test::type(w, "Text1", "新医院");
        test::click(w, "Command1");
    });
    QCOMPARE(shown, QStringLiteral("老路"));
    QVERIFY(env.boxes.shown().isEmpty());
    QCOMPARE(env.module->GetYYMC(), QStringLiteral("新医院"));
    QCOMPARE(env.db->scalar("SELECT count(*) FROM sys_yyxx").toInt(), 1);
}

void TestHospital::withoutRow()
{
    Env env;
    // With no row to update, saving has to insert one, trimmed like any other save. Before that
    // the name and the box are simply empty, not an error.
    env.db->execute("DELETE FROM sys_yyxx");
    QCOMPARE(env.module->GetYYMC(), QString());
    QString shown = "?";
    env.show([&](QDialog* w) {
        shown = test::textOf(w, "Text1");
        test::type(w, "Text1", " 补建医院 ");
        test::click(w, "Command1");
    });
    QCOMPARE(shown, QString());
    QCOMPARE(env.db->scalar("SELECT count(*) FROM sys_yyxx").toInt(), 1);
    QCOMPARE(env.module->GetYYMC(), QStringLiteral("补建医院"));
}

QTEST_MAIN(TestHospital)
#include "test_hospital.moc"
