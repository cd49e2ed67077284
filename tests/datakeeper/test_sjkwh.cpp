/*
 * Drives the data file upkeep window as a user would, by pointer, click and key, and checks what
 * it shows, asks and writes. Each test prepares a DataFileFolder, queues the file dialog's answer
 * where one is needed, then opens the window through inModal, whose second callback acts on it.
 * Results are copied into locals inside that callback and compared mostly after the window has
 * closed. Labels are addressed by an index from 0 to 3, which also selects the operation: backup,
 * import, choice, new data file.
 */
#include "driver.h"
#include "suite.h"
#include "twips.h"
#include "upkeepsupport.h"

#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace his;
using his::test::FileAnswers;

namespace {

// Searches all descendants of w, so the label may sit in a nested container; gives null when none
// has that name.
QLabel* label(QWidget* w, int i) { return w->findChild<QLabel*>(QStringLiteral("Label1_%1").arg(i)); }

// Both signs are required: a bold label without the box frame counts as unlit. l must not be null.
bool lit(QLabel* l) { return l->font().bold() && l->frameShape() == QFrame::Box; }

}  // namespace

// Qt Test runs the private slots in order of declaration and calls a slot once for each row that
// its _data partner adds.
class TestSjkwh : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theWindowAndItsLabels();
    void labels_data();
    void labels();
    void closing_data();
    void closing();
    void labelsWorkFromTheKeyboard_data();
    void labelsWorkFromTheKeyboard();
};

void TestSjkwh::theWindowAndItsLabels()
{
    test::DataFileFolder home;
    test::MessageRecorder recorder;
    // These are filled in the callback and compared later, since a failing QCOMPARE returns only
    // from the function or lambda it stands in.
    QString title;
    QSize size;
    QStringList captions;
    QString closeCaption;
    QList<bool> afterFirst, afterSecond, afterLeaving;
    bool modal = false;
    test::inModal([&] { test::dataKeeper()->showSJKWH(); }, [&](QWidget* w) {
        // The guard closes the window however the callback is left, so an early return cannot
        // leave it open.
        auto done = qScopeGuard([w] { w->close(); });
        title = w->windowTitle();
        size = w->size();
        modal = w->isModal() && !w->parentWidget();
        for (int i = 0; i < 4; ++i)
            captions << (label(w, i) ? label(w, i)->text() : QString());
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("CommandButton1")))
            closeCaption = b->text();
        // Takes the highlight of all four labels at once, so the comparisons also catch a second
        // label that stayed lit.
        auto state = [&] {
            QList<bool> out;
            for (int i = 0; i < 4; ++i)
                out << lit(label(w, i));
            return out;
        };
        test::moveMouseOver(label(w, 2));
        afterFirst = state();
        test::moveMouseOver(label(w, 0));
        afterSecond = state();
        // sendEvent delivers the event before it returns, so the label has handled the leave when
        // the pointer moves on to the window's own surface.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label(w, 0), &leave);
        test::moveMouseOver(w);
        afterLeaving = state();
    });

    QCOMPARE(title, QStringLiteral("数据库维护"));
    QCOMPARE(size, ui::twipsSize(6120, 2790));
    QVERIFY(modal);
    QCOMPARE(captions, (QStringList{QStringLiteral("数据库备份"), QStringLiteral("数据引入"),
                                    QStringLiteral("选择数据库"), QStringLiteral("新建数据库")}));
    QCOMPARE(closeCaption, QStringLiteral("关闭(ESC)"));
    QCOMPARE(afterFirst, (QList<bool>{false, false, true, false}));
    QCOMPARE(afterSecond, (QList<bool>{true, false, false, false}));
    // Leaving the labels keeps the last one lit.
    QCOMPARE(afterLeaving, (QList<bool>{true, false, false, false}));
    // Hovering alone must bring up no message.
    QCOMPARE(recorder.texts(), QStringList());
}

// chosen: "" cancels, "new" (a new file), "valid" (another data file),
// "other version"; noSettings removes sys.mdb once the window shows.
void TestSjkwh::labels_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("noSettings");
    QTest::addColumn<QStringList>("messages");
    // True when the chosen path must become the recorded one; otherwise the folder's own data file
    // must still be recorded.
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("fileMade");

    QTest::newRow("backup") << 0 << "new" << false << QStringList{QStringLiteral("数据库备份成功！")} << false
                            << true;
    QTest::newRow("backup cancelled") << 0 << "" << false << QStringList() << false << false;
    QTest::newRow("import cancelled") << 1 << "" << false << QStringList() << false << false;
    QTest::newRow("choice") << 2 << "valid" << false
                            << QStringList{QStringLiteral("注意：程序重新启动后该操作才有效！")} << true << false;
    QTest::newRow("choice of another version")
        << 2 << "other version" << false
        << QStringList{QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！！")} << false << false;
    QTest::newRow("choice without a settings database") << 2 << "valid" << true << QStringList() << false << false;
    // The window's operation reports only the creation, and the recorded path stays; ShowXJSJK
    // called directly also makes the new file current.
    QTest::newRow("new data file, not made current")
        << 3 << "new" << false << QStringList{QStringLiteral("数据库建立成功！")} << false << true;
    QTest::newRow("new data file cancelled") << 3 << "" << false << QStringList() << false << false;
}

void TestSjkwh::labels()
{
    QFETCH(int, index);
    QFETCH(QString, chosen);
    QFETCH(bool, noSettings);
    QFETCH(QStringList, messages);
    QFETCH(bool, recorded);
    QFETCH(bool, fileMade);

    test::DataFileFolder home;
    // Stays empty for a cancelled row, and is then queued as the dialog's answer.
    QString file;
    if (chosen == QLatin1String("new"))
        file = home.file(QStringLiteral("新.yy"));
    else if (chosen == QLatin1String("valid"))
        test::ProgramFolder::makeDataFile(file = home.file(QStringLiteral("其他.yy")));
    else if (chosen == QLatin1String("other version"))
        test::makeOtherVersion(file = home.file(QStringLiteral("旧版.yy")));
    const QString sys = home.file(QStringLiteral("sys.mdb"));
    // Kept so that sys.mdb can be put back after a row that removes it.
    const QByteArray settings = test::bytesOf(sys);

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(file);
    bool stillOpen = false;
    test::inModal([&] { test::dataKeeper()->showSJKWH(); }, [&](QWidget* w) {
        auto done = qScopeGuard([w] { w->close(); });
        if (noSettings)
            QFile::remove(sys);
        QTest::mouseClick(label(w, index), Qt::LeftButton);
        // Has to be read before the guard closes the window.
        stillOpen = w->isVisible();
    });

    QCOMPARE(recorder.texts(), messages);
    QVERIFY(stillOpen);
    // Put back before recordedPath() is asked, so the check sees the settings as they were before
    // the click.
    if (noSettings)
        test::writeBytes(sys, settings);
    QCOMPARE(test::recordedPath(), recorded ? file : home.dataFilePath());
    if (fileMade)
        QVERIFY(QFileInfo::exists(file));
    else if (chosen == QLatin1String("new"))
        QVERIFY(!QFileInfo::exists(file));
    // A new data file must equal the empty one, mdb, byte for byte; a backup is only checked for
    // existence here.
    if (index == 3 && fileMade)
        QCOMPARE(test::bytesOf(file), test::bytesOf(home.file(QStringLiteral("mdb"))));
}

void TestSjkwh::closing_data()
{
    // The object name of the widget to click.
    QTest::addColumn<QString>("control");
    QTest::newRow("关闭(ESC)") << "CommandButton1";
    QTest::newRow("close picture") << "CloseIcon";
}

void TestSjkwh::closing()
{
    QFETCH(QString, control);
    test::DataFileFolder home;
    bool found = false;
    bool closed = false;
    test::inModal([&] { test::dataKeeper()->showSJKWH(); }, [&](QWidget* w) {
        // Looked up as a plain QWidget, so the control need not be a push button.
        QWidget* c = w->findChild<QWidget*>(control);
        found = c;
        if (c)
            QTest::mouseClick(c, Qt::LeftButton);
        // Read before the close() below, which would otherwise make the check pass even if the
        // click did nothing.
        closed = !w->isVisible();
        w->close();
    });
    QVERIFY(found);
    QVERIFY(closed);
}

// The keyboard alone works the labels: the window opens with the focus on
// 关闭(ESC) and no label highlighted, Tab walks the four labels, the one with
// the focus shows the highlight the mouse gives it, and Enter or Space runs
// its operation as a click does.
void TestSjkwh::labelsWorkFromTheKeyboard_data()
{
    QTest::addColumn<QList<int>>("walk");  // keys from the opening
    // Keys are passed as int because Qt Test requires the inserted type to match the column's.
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("index");        // the label reached
    QTest::addColumn<bool>("save");        // its operation asks for a file to save, else to open
    QTest::addColumn<QStringList>("messages");
    const int tab = Qt::Key_Tab;
    QTest::newRow("backup, Enter") << QList<int>{tab} << int(Qt::Key_Return) << 0 << true
                                   << QStringList{QStringLiteral("数据库备份成功！")};
    // Two Tabs from the close button: the first reaches label 0, the second label 1.
    QTest::newRow("import, Space") << QList<int>{tab, tab} << int(Qt::Key_Space) << 1 << false << QStringList();
    QTest::newRow("choice, keypad Enter")
        << QList<int>{tab, tab, tab} << int(Qt::Key_Enter) << 2 << false << QStringList();
    // One step back from the close button lands on label 3, the last of the four.
    QTest::newRow("new data file, back from the close button")
        << QList<int>{int(Qt::Key_Backtab)} << int(Qt::Key_Return) << 3 << true
        << QStringList{QStringLiteral("数据库建立成功！")};
}

void TestSjkwh::labelsWorkFromTheKeyboard()
{
    QFETCH(QList<int>, walk);
    QFETCH(int, press);
    QFETCH(int, index);
    QFETCH(bool, save);
    QFETCH(QStringList, messages);
    test::DataFileFolder home;
    const QString file = home.file(QStringLiteral("新.yy"));
    test::MessageRecorder recorder;
    FileAnswers files;
    // The rows that open a file queue no answer; they expect the request itself and no message.
    if (save)
        files.answer(file);
    QString openedOn;
    QList<bool> atOpening, reached;
    bool stillOpen = false;
    auto state = [](QWidget* w) {
        QList<bool> out;
        for (int i = 0; i < 4; ++i)
            out << lit(label(w, i));
        return out;
    };
    test::inModal([&] { test::dataKeeper()->showSJKWH(); }, [&](QWidget* w) {
        auto done = qScopeGuard([w] { w->close(); });
        // Read before any key is sent, as the first Tab moves the focus.
        openedOn = test::focusName();
        atOpening = state(w);
        for (int key : walk)
            test::pressKey(key);
        // On a failure this leaves only the callback, before the operation key is pressed; the
        // guard still closes the window.
        QCOMPARE(test::focusName(), QStringLiteral("Label1_%1").arg(index));
        reached = state(w);
        test::pressKey(press);
        stillOpen = w->isVisible();
    });
    QCOMPARE(openedOn, QStringLiteral("CommandButton1"));
    QCOMPARE(atOpening, (QList<bool>{false, false, false, false}));
    // For index 2 this becomes {false, false, true, false}: the focused label lit and the other
    // three not.
    QList<bool> expected{false, false, false, false};
    expected[index] = true;
    QCOMPARE(reached, expected);
    QVERIFY(stillOpen);
    // Exactly one request shows that the key ran the operation once, and that walking over the
    // other labels started none.
    QCOMPARE(files.asked.size(), 1);
    // Compares two booleans, so a row with save false fails if a save dialog was requested.
    QCOMPARE(files.asked.constFirst().kind == ui::FileRequest::Kind::Save, save);
    QCOMPARE(recorder.texts(), messages);
    if (index == 0)
        QVERIFY(QFileInfo::exists(file));
    if (index == 3)
        QCOMPARE(test::bytesOf(file), test::bytesOf(home.file(QStringLiteral("mdb"))));
}

// Supplies main(); the .moc include after it is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestSjkwh)
#include "test_sjkwh.moc"
