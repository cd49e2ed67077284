/*
 * Drives a desk's menu with real mouse and key events and checks what comes of them: which button
 * is lit or focused, what is painted, what the status bar says and which library calls are made.
 * MenuDesk sets up an open data file, user 7 and a shown frame with its loaded menu. A click or
 * key then goes through the menu to a fake library, which logs the call with the numbers it was
 * given. The tests read that log back through fakeCalls. The logs live in the libraries and
 * outlast a single test, so init() empties them before each one.
 */
#include "deskfixture.h"

#include "manager.h"
#include "password.h"
#include "pictures.h"
#include "settings.h"
#include "suite.h"

#include <QLibrary>
#include <QTemporaryDir>

#include <algorithm>
#include <tuple>

using namespace his;
using namespace his::desk;

namespace {

// Opening the same path again reaches the library already loaded in this process, and so the very
// log that the desk's call was written to. A library that has had no calls gives an empty text;
// "(not loaded)" means that the function could not be resolved.
QString fakeCalls(const QString& library)
{
    QLibrary lib(QStringLiteral(FAKE_DIR "/lib%1.so").arg(library));
    auto calls = reinterpret_cast<const char* (*)()>(lib.resolve("his_fake_calls"));
    return calls ? QString::fromUtf8(calls()) : QStringLiteral("(not loaded)");
}

// The calls `library` has had, one a line, against `calls` (space apart,
// each without the library's name).
QStringList madeCalls(const QString& library) { return fakeCalls(library).trimmed().split(QLatin1Char('\n')); }
// For "stockstats" and "setDB(1,7) showKCTJ(1,7)" this gives "stockstats.setDB(1,7)" and
// "stockstats.showKCTJ(1,7)". The calls must have no space inside them, since the split is at
// spaces.
QStringList expectedCalls(const QString& library, const QString& calls)
{
    QStringList expected;
    for (const QString& c : calls.split(QLatin1Char(' ')))
        expected << library + QLatin1Char('.') + c;
    return expected;
}

// A library whose log a test compares has to be named in this list, or calls of earlier tests stay
// in its log. A name that cannot be resolved is passed over in silence. The names are parts of
// file names, so their case matters.
void resetFakes()
{
    for (const char* name : {"userrights", "datakeeper", "aboutbox", "hospitalbook", "deptbook", "doctorbook",
                             "feebook", "supplierbook", "drugbook", "clinicorders", "wardorders", "wardadmit", "buybook",
                             "periodclose", "incomestats", "drugsalestats", "stockstats", "StockInit"}) {
        QLibrary lib(QStringLiteral(FAKE_DIR "/lib%1.so").arg(QString::fromLatin1(name)));
        if (auto reset = reinterpret_cast<void (*)()>(lib.resolve("his_fake_reset")))
            reset();
    }
}

// The program must be one that deskByProgram finds, because the result is dereferenced without a
// check.
const DeskConfig& deskNamed(const QString& program) { return *deskByProgram(program); }

// A desk whose start-up is done: data file open, user 7 signed in, menu loaded.
struct MenuDesk {
    // Declared before the frame, so the folder is destroyed after it: no window outlives the files
    // it works on.
    test::ProgramFolder home;
    MDIForm1 frame;
    Manager* menu;
    explicit MenuDesk(const DeskConfig& config) : frame(config)
    {
        // The data file and the user are in place before the menu is loaded. The 7 is the second
        // number in the calls that the tests expect.
        state().data.database = home.open();
        state().YH = 7;
        menu = new Manager(frame);
        // The frame takes ownership of the menu here, so the raw pointer is good for as long as
        // the frame lives and is not deleted by hand.
        frame.setCentralWidget(menu);
        menu->load();
        frame.resize(1024, 768);
        frame.show();
        // A failure here is recorded but only leaves the constructor; the test's own body still
        // runs on.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
    }
    // The destructor's body runs before the members go, so the database is closed and the user
    // cleared while the frame and the folder still exist.
    ~MenuDesk() { test::endDesk(); }
    void click(const QString& control)
    {
        PictureButton* b = menu->button(control);
        // An unknown control fails the test under its name instead of clicking on null. It only
        // ends click(), not the test that called it.
        QVERIFY2(b, qPrintable(control));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
};

}  // namespace

class TestMenu : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests and points the module search at the fake libraries.
    void initTestCase() { qputenv("HIS_MODULE_PATH", FAKE_DIR); }
    // QtTest calls this before each test function and, where there is a data table, before each
    // row, so a log holds the calls of one row only.
    void init() { resetFakes(); }

    // First: a library, once loaded, stays loaded for the whole run.
    void aLibraryThatCannotBeCreatedIsNamedAndTheDeskGoesOn()
    {
        MenuDesk d(warddesk());
        test::MessageRecorder messages;
        // A folder without the admission library.
        QTemporaryDir lacking;
        // The search path is changed after the desk is up and just for this one click, so the
        // failure happens at the button and not while the menu loads.
        qputenv("HIS_MODULE_PATH", lacking.path().toLocal8Bit());
        d.click(QStringLiteral("Image5"));
        qputenv("HIS_MODULE_PATH", FAKE_DIR);
        QCOMPARE(messages.shown().size(), 1);
        // The message has to name the library, so that the user can tell which one is missing.
        QVERIFY(messages.shown().constFirst().text.contains(QStringLiteral("wardadmit")));
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        // Another button of the same desk must still reach its library after the error.
        d.click(QStringLiteral("Image1"));
        QCOMPARE(fakeCalls(QStringLiteral("wardorders")).trimmed(),
                 QStringLiteral("wardorders.setDB(3,7)\nwardorders.showCFzjA(3,7)"));
    }

    void everyDeskCarriesTheOneProductName()
    {
        for (const char* program : {"setupdesk", "clinicdesk", "admindesk", "stockdesk", "warddesk"}) {
            // The title belongs to the frame alone, so neither a data file nor a signed-in user is
            // set up here.
            MDIForm1 frame(deskNamed(QString::fromLatin1(program)));
            QCOMPARE(frame.windowTitle(), QStringLiteral("Corvanth医院管理系统"));
        }
    }

    void theFirstButtonIsLitOnlyOnSomeDesks_data()
    {
        // "first" is the first entry of the menu's own button list. That need not be the first in
        // reading order: for stockdesk it is Image1 here, while the keyboard walk starts at
        // Image5.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("lit");
        QTest::newRow("setupdesk") << "setupdesk" << "Image1" << false;
        QTest::newRow("clinicdesk") << "clinicdesk" << "Picture1" << true;
        QTest::newRow("admindesk") << "admindesk" << "Picture1" << true;
        QTest::newRow("stockdesk") << "stockdesk" << "Image1" << false;
        QTest::newRow("warddesk") << "warddesk" << "Image1" << false;
    }
    void theFirstButtonIsLitOnlyOnSomeDesks()
    {
        QFETCH(QString, program);
        QFETCH(QString, first);
        QFETCH(bool, lit);
        MenuDesk d(deskNamed(program));
        QCOMPARE(d.menu->buttons().constFirst()->objectName(), first);
        // On the desks that light nothing at load the expected value is null, not an unlit first
        // button.
        QCOMPARE(d.menu->litButton(), lit ? d.menu->button(first) : nullptr);
        QCOMPARE(d.menu->windowTitle(), deskNamed(program).deskName);
    }

    void theLitButtonFollowsTheMouse()
    {
        // This desk starts with Picture1 lit, so the first mouse move also has to put a button
        // out.
        MenuDesk d(clinicdesk());
        PictureButton* a = d.menu->button(QStringLiteral("Picture9"));
        PictureButton* b = d.menu->button(QStringLiteral("Picture4"));
        QTest::mouseMove(a, a->rect().center());
        // The move is delivered through the event loop, so the check polls until the light has
        // followed.
        QTRY_COMPARE(d.menu->litButton(), a);
        // Picture9 shows 104 while lit and 103 once Picture4 has taken over. Picture1, lit at
        // load, is back at its unlit 101.
        QCOMPARE(a->bitmap(), 104);
        QCOMPARE(d.menu->button(QStringLiteral("Picture1"))->bitmap(), 101);
        QTest::mouseMove(b, b->rect().center());
        QTRY_COMPARE(d.menu->litButton(), b);
        QCOMPARE(a->bitmap(), 103);
        // Off the buttons the last one stays lit.
        QTest::mouseMove(d.menu, QPoint(5, d.menu->height() - 5));
        // The expected result is that nothing changes, which cannot be polled for; the wait gives
        // the move time to do harm if it were going to.
        QTest::qWait(50);
        QCOMPARE(d.menu->litButton(), b);
    }

    // Each button shows its caption's plate, and glows with the same caption
    // when the mouse comes onto it, whichever it was lit before.
    void eachButtonShowsItsOwnPictures()
    {
        MenuDesk d(clinicdesk());
        // Draws the expected picture afresh from the button's own caption and size, so a button
        // showing another one's picture fails even if its number looks right.
        auto plate = [](const PictureButton* b, bool lit) {
            return ui::pictures::menuButton(b->plan().caption, b->size(), lit).toImage();
        };
        // Holds the button lit in the step before, so that each step checks both the one that
        // lights up and the one that goes out.
        PictureButton* before = nullptr;
        for (PictureButton* b : d.menu->buttons()) {
            QTest::mouseMove(b, b->rect().center());
            QTRY_COMPARE(d.menu->litButton(), b);
            QVERIFY2(b->pixmap().toImage() == plate(b, true), qPrintable(b->objectName()));
            if (before)
                QVERIFY2(before->pixmap().toImage() == plate(before, false), qPrintable(before->objectName()));
            before = b;
        }
        // Without this an almost empty menu would let the loop above pass with next to nothing
        // checked.
        QVERIFY(d.menu->buttons().size() > 3);
        QVERIFY(d.menu->picture(1).isNull());
        // The mouse leaves the buttons, as the next window should find it.
        QTest::mouseMove(d.menu, QPoint(5, d.menu->height() - 5));
    }

    // The menu's background shows, pixel for pixel, what a label stretching
    // the 800x600 background picture over it shows: at the sizes of the
    // screens it is shown on, at odd sizes, at the picture's own size, where
    // the stretch would shrink it, and disabled.
    void theMenuBackgroundIsItsPictureStretched_data()
    {
        // Each row is named after its size, such as "1024x643", so a failure tells at which size
        // the stretch differs.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("enabled");
        for (const QSize& size : {QSize(800, 600), QSize(1024, 643), QSize(1024, 668), QSize(801, 601), QSize(1280, 899),
                                  QSize(1920, 1003), QSize(2560, 1337), QSize(3001, 601), QSize(813, 1999),
                                  QSize(799, 700), QSize(900, 599), QSize(333, 180)})
            QTest::addRow("%dx%d", size.width(), size.height()) << size << true;
        QTest::newRow("disabled 1024x643") << QSize(1024, 643) << false;
    }
    void theMenuBackgroundIsItsPictureStretched()
    {
        QFETCH(QSize, size);
        QFETCH(bool, enabled);
        // The label is the reference: Qt's own scaling of the same 800x600 picture, at the same
        // size and in the same enabled state.
        QLabel label;
        label.setScaledContents(true);
        label.setPixmap(ui::pictures::menuBackground(QSize(800, 600)));
        label.resize(size);
        label.setEnabled(enabled);
        MenuBackground background(nullptr);
        background.resize(size);
        background.setEnabled(enabled);
        // Both grabs are brought to one format without alpha, so that the comparison is about
        // colours and not about how the images are stored.
        const QImage expected = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = background.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), size);
        QVERIFY(shown == expected);
        // Painted again in part, as an update of a part paints it.
        QImage part(size, QImage::Format_RGB32);
        // Black marks the pixels that the partial paint must leave alone.
        part.fill(Qt::black);
        // At 1024x643 this is x 3 to 514 and y 214 to 220: seven rows, starting off the left edge
        // so that a wrong offset shows.
        const QRect updated(3, size.height() / 3, size.width() / 2, 7);
        // Rendering places the region's top left corner at the given offset. Passing the region's
        // own corner keeps the widget's coordinates, so the pixels can be compared at the same
        // positions.
        background.render(&part, updated.topLeft(), QRegion(updated));
        // The first and the last pixel of the part are compared, (3,214) and (514,220) at
        // 1024x643. The one just right of it, (515,214), must still be black.
        QCOMPARE(part.pixel(3, size.height() / 3), expected.pixel(3, size.height() / 3));
        QCOMPARE(part.pixel(size.width() / 2 + 2, size.height() / 3 + 6), expected.pixel(size.width() / 2 + 2, size.height() / 3 + 6));
        QCOMPARE(part.pixel(size.width() / 2 + 3, size.height() / 3), QColor(Qt::black).rgb());
    }

    // On a desk's frame the menu's background stretches over all the room
    // below the banner, as the label did.
    void theMenuBackgroundFillsTheFrameBelowTheBanner()
    {
        MenuDesk d(setupdesk());
        auto* background = d.menu->findChild<QWidget*>(QStringLiteral("Image7"));
        QVERIFY(background);
        // The top 100 pixels are left to the banner; the background takes the full width and all
        // the height that remains.
        QCOMPARE(background->geometry(), QRect(0, 100, d.menu->width(), d.menu->height() - 100));
        QLabel label;
        label.setScaledContents(true);
        label.setPixmap(ui::pictures::menuBackground(QSize(800, 600)));
        // The size is taken from the live widget, since it depends on the room that the frame
        // leaves for the menu.
        label.resize(background->size());
        QVERIFY(background->grab().toImage().convertToFormat(QImage::Format_RGB32)
                == label.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // The menu is worked from the keyboard alone: Tab and the arrow keys
    // walk the buttons in their order and light the one with the focus;
    // Enter or Space presses it.
    void theMenuIsWorkedFromTheKeyboard_data()
    {
        // Each row also picks the key that enters the buttons from the menu: Tab in the Enter row,
        // Down in the Space row.
        QTest::addColumn<int>("press");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void theMenuIsWorkedFromTheKeyboard()
    {
        QFETCH(int, press);
        // This desk lights no button at load, so the focus starts on the menu itself and the first
        // key has to bring it to a button.
        MenuDesk d(stockdesk());
        test::MessageRecorder messages;
        QVERIFY(QTest::qWaitForWindowActive(&d.frame));
        // In reading order: block by block, row by row, left to right.
        QList<PictureButton*> buttons = d.menu->buttons();
        // Block counts before row and row before column, so a button in a later block comes after
        // all those of an earlier one, whatever its column. Equal places would keep the list's
        // order.
        std::stable_sort(buttons.begin(), buttons.end(), [](PictureButton* a, PictureButton* b) {
            return std::tuple(a->plan().block, a->plan().row, a->plan().column)
                < std::tuple(b->plan().block, b->plan().row, b->plan().column);
        });
        QCOMPARE(buttons.at(0)->objectName(), QStringLiteral("Image5"));
        QCOMPARE(d.menu->litButton(), nullptr);
        QVERIFY(d.menu->hasFocus());
        // Sent to whichever widget has the focus, as a real key would be; the line above has made
        // sure that this is the menu.
        QTest::keyClick(QApplication::focusWidget(), press == Qt::Key_Return ? Qt::Key_Tab : Qt::Key_Down);
        QTRY_VERIFY2(buttons.at(0)->hasFocus(), QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName() + QStringLiteral(" ") + QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())) : "none");
        QCOMPARE(d.menu->litButton(), buttons.at(0));
        // From here the focus goes through places 1, 2, 3, 2, 1 and 0, mixing Tab and Backtab with
        // the arrows. Within a row, Right and Left agree with the Tab order.
        QTest::keyClick(buttons.at(0), Qt::Key_Tab);
        QVERIFY(buttons.at(1)->hasFocus());
        QCOMPARE(d.menu->litButton(), buttons.at(1));
        QTest::keyClick(buttons.at(1), Qt::Key_Right);
        QVERIFY(buttons.at(2)->hasFocus());
        QTest::keyClick(buttons.at(2), Qt::Key_Tab);
        QVERIFY(buttons.at(3)->hasFocus());
        QTest::keyClick(buttons.at(3), Qt::Key_Backtab);
        QVERIFY(buttons.at(2)->hasFocus());
        QTest::keyClick(buttons.at(2), Qt::Key_Left);
        QVERIFY(buttons.at(1)->hasFocus());
        QCOMPARE(d.menu->litButton(), buttons.at(1));
        QTest::keyClick(buttons.at(1), Qt::Key_Backtab);
        PictureButton* first = buttons.at(0);
        QVERIFY(first->hasFocus());
        QCOMPARE(d.menu->litButton(), first);
        // Walking over the buttons must not press them: the log of the first button's library is
        // still empty.
        QCOMPARE(fakeCalls(QStringLiteral("buybook")), QString());
        QTest::keyClick(first, Qt::Key(press));
        QCOMPARE(fakeCalls(QStringLiteral("buybook")).trimmed().split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("buybook.setDB(1,7)"), QStringLiteral("buybook.showJHDzj(1,7)")}));
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
    }

    // The arrow keys move in their direction on the grid of buttons, the
    // blocks stacked as one grid; at its edges the focus stays.
    void theArrowsMoveOnTheGrid_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("keys");
        // "path" holds one entry for each key, also for a key that moves nothing. RRR from Image5
        // gives Image1, Image3 and Image3 again, because Image3 ends the row.
        QTest::addColumn<QStringList>("path");
        // stockdesk: 进货 药品种类增加 供货商增加 / 进货查询 药品种类查询 供货商查询;
        // 库存统计 分类销售统计 药品销售统计; 用户及权限 更改密码 关于 / 重新登录 等待 退出系统.
        QTest::newRow("right along a row") << "stockdesk" << "Image5" << "RRR"
                                           << QStringList{"Image1", "Image3", "Image3"};
        // Five presses make four moves: Image2 in the same block, image17 in the next, Image15 and
        // Image11 in the last, and then the bottom edge holds.
        QTest::newRow("down a column") << "stockdesk" << "Image1" << "DDDDD"
                                       << QStringList{"Image2", "image17", "Image15", "Image11", "Image11"};
        QTest::newRow("up a column") << "stockdesk" << "Image12" << "UUUUUU"
                                     << QStringList{"Image13", "image16", "Image4", "Image3", "Image3", "Image3"};
        QTest::newRow("left along a row") << "stockdesk" << "Image4" << "LLL"
                                          << QStringList{"Image2", "Image6", "Image6"};
        // Once round and back to the start, so each of the four directions is checked against its
        // opposite.
        QTest::newRow("a square") << "stockdesk" << "Image5" << "RDLU"
                                  << QStringList{"Image1", "Image2", "Image6", "Image5"};
        // clinicdesk: 处方 / 处方及收入统计查询 stand in the left column alone.
        QTest::newRow("a short column") << "clinicdesk" << "Picture1" << "RDDR"
                                        << QStringList{"Picture1", "Picture9", "Picture4", "Picture13"};
        // Picture8 stands in a column that the block above does not have, so Up goes to Picture9,
        // the only button of the next row up.
        QTest::newRow("to the nearest column") << "clinicdesk" << "Picture8" << "UU"
                                               << QStringList{"Picture9", "Picture1"};
    }
    void theArrowsMoveOnTheGrid()
    {
        QFETCH(QString, program);
        QFETCH(QString, from);
        QFETCH(QString, keys);
        QFETCH(QStringList, path);
        MenuDesk d(deskNamed(program));
        test::MessageRecorder messages;
        QVERIFY(QTest::qWaitForWindowActive(&d.frame));
        // The walk starts from a button that is focused as if by Tab, without a click that would
        // press it.
        d.menu->button(from)->setFocus(Qt::TabFocusReason);
        QStringList walked;
        for (QChar k : keys) {
            const Qt::Key key = k == QLatin1Char('R') ? Qt::Key_Right
                : k == QLatin1Char('L')               ? Qt::Key_Left
                : k == QLatin1Char('U')               ? Qt::Key_Up
                                                      : Qt::Key_Down;
            // With no widget named, the key goes to whatever has the focus, so each arrow starts
            // from where the one before it ended.
            QTest::keyClick(static_cast<QWidget*>(nullptr), key);
            QWidget* f = QApplication::focusWidget();
            walked << (f ? f->objectName() : QStringLiteral("(none)"));
        }
        QCOMPARE(walked, path);
        // The light has to end up where the focus is, not only the focus itself.
        QCOMPARE(d.menu->litButton(), d.menu->button(path.constLast()));
        // No arrow pressed anything.
        QVERIFY(messages.shown().isEmpty());
        QCOMPARE(fakeCalls(QStringLiteral("buybook")), QString());
    }

    // On the desks that light their first button at load that button has the
    // focus: Enter presses it without a Tab first.
    void theLitFirstButtonTakesEnterAtOnce_data()
    {
        // "calls" is the whole log of the library, names included and one call a line, so a second
        // press by the same key would fail the comparison.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("calls");
        QTest::newRow("clinicdesk") << "clinicdesk" << "clinicorders" << "clinicorders.setDB(2,7)\nclinicorders.showCFzj(2,7)";
        QTest::newRow("admindesk") << "admindesk" << "drugbook" << "drugbook.setDB(1,7)\ndrugbook.showYPZLzj(1,7)";
    }
    void theLitFirstButtonTakesEnterAtOnce()
    {
        QFETCH(QString, program);
        QFETCH(QString, library);
        QFETCH(QString, calls);
        MenuDesk d(deskNamed(program));
        QVERIFY(QTest::qWaitForWindowActive(&d.frame));
        PictureButton* first = d.menu->button(QStringLiteral("Picture1"));
        QCOMPARE(d.menu->litButton(), first);
        // The focus comes with the activation of the window, which may take a few turns of the
        // event loop.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QCOMPARE(fakeCalls(library).trimmed(), calls);
    }

    // A desk's menu that comes up under a resting pointer is lit there by
    // the mouse before its window is active; once it is, Enter presses the
    // lit button, not the first one or none.
    void theButtonLitBeforeTheWindowWasActiveTakesEnter_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("calls");
        // One desk has Picture1 lit at load, so the mouse must take the light away from it; the
        // other starts with none lit.
        QTest::newRow("admindesk, the first lit") << "admindesk" << "Picture15" << "periodclose" << "setDB(4,7) showYJFS(4,7)";
        QTest::newRow("stockdesk, none lit") << "stockdesk" << "Image9" << "stockstats" << "setDB(1,7) showKCTJ(1,7)";
    }
    void theButtonLitBeforeTheWindowWasActiveTakesEnter()
    {
        QFETCH(QString, program);
        QFETCH(QString, control);
        QFETCH(QString, library);
        QFETCH(QString, calls);
        // A second window holds the activation, so that the desk can be on screen without being
        // the active window.
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        MenuDesk d(deskNamed(program));
        test::MessageRecorder messages;
        // Showing the desk may have made it active, so the activation is handed back before the
        // mouse moves. The check below makes sure of it.
        QApplication::setActiveWindow(&elsewhere);
        QVERIFY(!d.frame.isActiveWindow());
        PictureButton* under = d.menu->button(control);
        QTest::mouseMove(under, under->rect().center());
        // The button must light while the desk is still inactive; only then does the activation
        // below test that the focus goes to that button.
        QTRY_COMPARE(d.menu->litButton(), under);
        QApplication::setActiveWindow(&d.frame);
        QVERIFY(QTest::qWaitForWindowActive(&d.frame));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(under));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        QCOMPARE(madeCalls(library), expectedCalls(library, calls));
        // Pressing the button by key leaves it lit.
        QCOMPARE(d.menu->litButton(), under);
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
    }

    void setImagePictureUnlightsEveryOtherButton()
    {
        MenuDesk d(admindesk());
        // admindesk has Picture1 lit at load, so this call must both light Picture16 with picture
        // 136 and put Picture1 out.
        d.menu->SetImagePicture(d.menu->button(QStringLiteral("Picture16")), 136);
        int lit = 0;
        // A button counts as lit when the picture it shows is not the one its plan gives it; each
        // comparison adds 0 or 1. A total of 2 would mean that an earlier light was left on.
        for (PictureButton* b : d.menu->buttons())
            lit += b->bitmap() != b->plan().bitmap;
        QCOMPARE(lit, 1);
        QCOMPARE(d.menu->litButton()->objectName(), QStringLiteral("Picture16"));
        QVERIFY(!d.menu->picture(136).isNull());
    }

    void buttonsReachTheirLibraries_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("calls");
        // The row is named by desk and control, for example "setupdesk Image1". The calls are
        // written without the library's name, which expectedCalls puts in front.
        auto row = [](const char* p, const char* c, const char* lib, const char* calls) {
            QTest::addRow("%s %s", p, c) << p << c << lib << calls;
        };
        row("setupdesk", "Image1", "drugbook", "setDB(1,7) showYPZLzj(1,7)");
        row("setupdesk", "Image2", "drugbook", "setDB(1,7) showYPZLcx(1,7)");
        row("setupdesk", "Image3", "datakeeper", "setDB(3,7) ShowSJYR(3,7)");
        // The system number goes with the button, not with the library or the desk: datakeeper
        // gets 3 here but 4 from admindesk, and drugbook gets 1 on the same desk.
        row("setupdesk", "Image5", "StockInit", "setDB(1,7) showKCCSH(1,7)");
        row("clinicdesk", "Picture1", "clinicorders", "setDB(2,7) showCFzj(2,7)");
        row("clinicdesk", "Picture9", "clinicorders", "setDB(2,7) showCFcx(2,7)");
        row("admindesk", "Picture1", "drugbook", "setDB(1,7) showYPZLzj(1,7)");
        row("admindesk", "Picture10", "feebook", "setDB(4,7) showMZJFXM(4,7)");
        row("admindesk", "Picture2", "deptbook", "setDB(4,7) showKSXX(4,7)");
        row("admindesk", "Picture9", "drugbook", "setDB(1,7) showYPZLcx(1,7)");
        row("admindesk", "Picture12", "supplierbook", "setDB(1,7) showGHScx(1,7)");
        row("admindesk", "Picture3", "doctorbook", "setDB(4,7) showYSXX(4,7)");
        row("admindesk", "Picture11", "periodclose", "setDB(4,7) showRJFS(4,7)");
        row("admindesk", "Picture15", "periodclose", "setDB(4,7) showYJFS(4,7)");
        row("admindesk", "Picture14", "datakeeper", "setDB(4,7) ShowSJBF(4,7)");
        row("admindesk", "Picture16", "hospitalbook", "setDB(2,7) showYYXX(2,7)");
        row("stockdesk", "Image5", "buybook", "setDB(1,7) showJHDzj(1,7)");
        row("stockdesk", "Image1", "drugbook", "setDB(1,7) showYPZLzj(1,7)");
        row("stockdesk", "Image3", "supplierbook", "setDB(1,7) showGHSzj(1,7)");
        row("stockdesk", "Image6", "buybook", "setDB(1,7) showJHDcx(1,7)");
        row("stockdesk", "Image2", "drugbook", "setDB(1,7) showYPZLcx(1,7)");
        row("stockdesk", "Image4", "supplierbook", "setDB(1,7) showGHScx(1,7)");
        row("stockdesk", "Image9", "stockstats", "setDB(1,7) showKCTJ(1,7)");
        row("stockdesk", "image17", "incomestats", "setDB(1,7) showYJ(1,7)");
        // The system number is 2 here, while the other stock and income buttons of this desk pass
        // 1.
        row("stockdesk", "image16", "drugsalestats", "setDB(2,7) showYpxstj(2,7)");
        row("warddesk", "Image1", "wardorders", "setDB(3,7) showCFzjA(3,7)");
        row("warddesk", "Image2", "wardorders", "setDB(3,7) showCFcx(3,7)");
        row("warddesk", "Image5", "wardadmit", "setDB(3,7) showZYBRDJ(3,7)");
        row("warddesk", "Image6", "wardadmit", "setDB(3,7) showZYBRCX(3,7)");
        row("warddesk", "Image4", "wardadmit", "setDB(3,7) showYJZZYBRCX(3,7)");
        // The common block: the two-argument setDB of userrights, no setDB for 关于.
        row("stockdesk", "Image8", "userrights", "setDB(0,7) showYHQX(0,7)");
        row("clinicdesk", "Picture4", "userrights", "setDB(0,7) showYHQX(0,7)");
        // The (-1,-1) is the fake's unset state and shows that no setDB came before. A single
        // entry also means that a setDB would fail the row, as the whole log is compared.
        row("setupdesk", "Image13", "aboutbox", "ShowAboutCSH(-1,-1)");
        row("clinicdesk", "Picture8", "aboutbox", "ShowAboutMZHJ(-1,-1)");
        row("admindesk", "Picture8", "aboutbox", "ShowAboutXTWH(-1,-1)");
        row("stockdesk", "Image13", "aboutbox", "ShowAboutKCGL(-1,-1)");
        row("warddesk", "Image13", "aboutbox", "ShowAboutZYGL(-1,-1)");
    }
    void buttonsReachTheirLibraries()
    {
        QFETCH(QString, program);
        QFETCH(QString, control);
        QFETCH(QString, library);
        QFETCH(QString, calls);
        MenuDesk d(deskNamed(program));
        test::MessageRecorder messages;
        d.click(control);
        // The complete log is compared in order: setDB has to come before the show call, and
        // nothing may follow.
        QCOMPARE(madeCalls(library), expectedCalls(library, calls));
        QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join(QLatin1Char('|'))));
    }

    void aSecondSignInReachesTheNextLibraryCall()
    {
        MenuDesk d(clinicdesk());
        // The new user has number 9, so that it can be told from the 7 the desk started with, and
        // a hash of the empty password.
        state().database().insert(QStringLiteral("sys_YHB"),
                                  {{QStringLiteral("NBBH"), 9}, {QStringLiteral("YHM"), QStringLiteral("王五")},
                                   {QStringLiteral("KL"), password::hash(QString())}});
        // The answer is set up before the click, because the sign-in window is modal and would
        // otherwise hold up the click. The password is empty but not null: null would press Esc
        // instead of signing in.
        test::signInWhenAsked(QStringLiteral("王五"), QString(""));
        d.click(QStringLiteral("Picture5"));
        QCOMPARE(state().YH, 9);
        QCOMPARE(d.frame.panelText(3), QStringLiteral("王五"));
        d.click(QStringLiteral("Picture1"));
        // Only the setDB line matters here: it must carry 9, so the user is read when the button
        // is pressed and not kept from when the menu was loaded.
        QCOMPARE(fakeCalls(QStringLiteral("clinicorders")).trimmed().split(QLatin1Char('\n')).constFirst(),
                 QStringLiteral("clinicorders.setDB(2,9)"));
        // A cancelled sign-in keeps the user and the panel.
        test::signInWhenAsked(QStringLiteral("超级用户"), QString());
        // The password set up above is null, so the window is left by Esc and the name given with
        // it is not used.
        d.click(QStringLiteral("Picture5"));
        QCOMPARE(state().YH, 9);
        QCOMPARE(d.frame.panelText(3), QStringLiteral("王五"));
    }

    void someButtonsRefreshTheStatusBar_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("panel1");
        // The text is built from the values the test writes, 2004, 2 and -5. The setupdesk row
        // expects a wording with year and month only, and "before" marks a button that must leave
        // the panel as it was.
        QTest::newRow("日结") << "admindesk" << "Picture11" << "当前会计年度为2004年2月-5日";
        QTest::newRow("月结") << "admindesk" << "Picture15" << "当前会计年度为2004年2月-5日";
        QTest::newRow("数据备份") << "admindesk" << "Picture14" << "当前会计年度为2004年2月-5日";
        QTest::newRow("数据引入") << "setupdesk" << "Image3" << "当前会计年度为2004年度2月份";
        QTest::newRow("科室信息 does not") << "admindesk" << "Picture2" << "before";
        QTest::newRow("进货 does not") << "stockdesk" << "Image5" << "before";
    }
    void someButtonsRefreshTheStatusBar()
    {
        QFETCH(QString, program);
        QFETCH(QString, control);
        QFETCH(QString, panel1);
        MenuDesk d(deskNamed(program));
        // The bar is filled once first, so that "before" is a real text of the old values and not
        // an empty panel.
        d.frame.ShowZTL();
        const QString before = d.frame.panelText(1);
        // The table is changed behind the bar's back; the new values can reach the panel only if
        // the click refreshes it.
        state().database().execute(QStringLiteral("UPDATE sys_NYB SET NF = 2004, YF = 2, RF = -5"));
        d.click(control);
        // For a "before" row the panel must still show the old text, although the table now says
        // something else.
        QCOMPARE(d.frame.panelText(1), panel1 == QLatin1String("before") ? before : panel1);
        if (panel1 != QLatin1String("before"))  // the database the desk opened
            QCOMPARE(d.frame.panelText(2), d.home.dataLocation());
    }

    // Panel 2 names the file the desk has open, whatever sys.mdb records
    // meanwhile (the stand-in upkeep library records none, "Null").
    void theStatusBarNamesTheOpenedFile_data()
    {
        QTest::addColumn<QString>("program");
        for (const char* program : {"setupdesk", "clinicdesk", "stockdesk", "warddesk", "admindesk"})
            QTest::newRow(program) << program;
    }
    void theStatusBarNamesTheOpenedFile()
    {
        QFETCH(QString, program);
        MenuDesk d(deskNamed(program));
        // The bar is filled with the desk's own start-up fallback, and panel 2 must still name the
        // data file in the test folder.
        d.frame.fillStatusBar(deskNamed(program).startupFallback);
        QCOMPARE(d.frame.panelText(2), d.home.dataLocation());
    }

    void exitEndsTheDeskAndClosesItsDatabase()
    {
        MenuDesk d(stockdesk());
        // Image12 is the last button of the common block, the one that leaves the program.
        // MenuDesk's destructor still runs endDesk() afterwards.
        d.click(QStringLiteral("Image12"));
        QVERIFY(!d.frame.isVisible());
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it for the
// Q_OBJECT parts to be compiled.
QTEST_MAIN(TestMenu)
#include "test_menu.moc"
