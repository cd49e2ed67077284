/*
 * Drives the about box through its real widgets and checks what each desk shows, how the title
 * fits its picture, and how the three picture buttons answer mouse and keyboard. The tests open
 * the box modally and act on it from a callback, which saves what it sees in locals for comparison
 * once the box has closed. Each test makes its own program folder first, and files the box should
 * find are written there before it opens. The number of the picture is state outside the window,
 * so it has to be set or read at the right moment.
 */
#include "driver.h"
#include "frmabout.h"
#include "settings.h"
#include "messagebox.h"
#include "modules.h"
#include "pictures.h"
#include "registry.h"
#include "suite.h"
#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QtTest>

using namespace his;

namespace {
// A failed QVERIFY leaves only this helper, so the calling callback runs on with the test already
// marked as failed.
void click(QWidget* w, const char* name)
{
    auto* target = w->findChild<QLabel*>(QString::fromLatin1(name));
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
}

// A key as the clerk presses it: to the widget with the focus.
void press(int key)
{
    // The focus is looked up anew for each key, so a walk of several keys follows the focus from
    // button to button.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the focus");
    QTest::keyClick(focus, Qt::Key(key));
}

// Pairs a label's object name with the caption its picture is drawn from. The caption must match
// the box's own, as litButton redraws the picture from it and compares the pixels.
struct Buttons {
    const char* name;
    const char* caption;
};
const Buttons kButtons[] = {{"Image2", "关闭"}, {"Image4", "帮助"}, {"Image3", "系统信息"}};

// Which of the three picture buttons shows itself lit; every other must show
// its unlit picture. Empty when none is lit, "?" when a picture is neither.
QString litButton(QWidget* w)
{
    // Names are appended, so two lit buttons give "Image2Image4", which equals no single expected
    // name and fails the comparison.
    QString lit;
    for (const Buttons& b : kButtons) {
        auto* label = w->findChild<QLabel*>(QString::fromLatin1(b.name));
        if (!label)
            return QStringLiteral("?");
        const QImage shown = label->pixmap().toImage();
        const QString caption = QString::fromUtf8(b.caption);
        if (shown == ui::pictures::menuButton(caption, label->size(), true).toImage())
            lit += QString::fromLatin1(b.name);
        else if (shown != ui::pictures::menuButton(caption, label->size(), false).toImage())
            return QStringLiteral("?");
    }
    return lit;
}

// Gives an empty name when nothing has the focus, so a caller can keep polling while the box is
// becoming active again.
QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}
}  // namespace

class TestAboutBox : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void eachDeskShowsItsPictureAndTheVersion_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("picture");
        QTest::newRow("setup") << "ShowAboutCSH" << 101;
        QTest::newRow("stock") << "ShowAboutKCGL" << 102;
        QTest::newRow("outpatient") << "ShowAboutMZHJ" << 103;
        QTest::newRow("inpatient") << "ShowAboutZYGL" << 104;
        QTest::newRow("maintenance") << "ShowAboutXTWH" << 105;
    }
    void eachDeskShowsItsPictureAndTheVersion()
    {
        QFETCH(QString, member);
        QFETCH(int, picture);
        test::ProgramFolder home;
        auto sys = db::Database::open(home.file(QStringLiteral("sys.mdb")), settings::databasePassword());
        // Major 1, minor 0 and revision 5 must appear as 1.0.05: only the revision is padded to
        // two digits.
        sys->execute(QStringLiteral("UPDATE Volume SET AppMajor = 1, AppMinor = 0, AppRevision = 5"));
        sys->close();
        auto about = registry::create<modules::IAboutBox>(QString::fromLatin1(modules::IAboutBox::ClassId));
        QVERIFY(about);
        QString version;
        int shown = 0;
        // Set up before the member is called, since the box exists only while that call runs.
        // Label and picture number are therefore copied out before the click that closes it.
        test::onModal([&](QWidget* w) {
            version = w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
            shown = aboutbox::pictureNumber();
            click(w, "Image2");
        });
        // A name without a branch of its own ends in ShowAboutXTWH, so a new desk needs a branch
        // here as well as a data row.
        if (member == QLatin1String("ShowAboutCSH")) about->ShowAboutCSH();
        else if (member == QLatin1String("ShowAboutKCGL")) about->ShowAboutKCGL();
        else if (member == QLatin1String("ShowAboutMZHJ")) about->ShowAboutMZHJ();
        else if (member == QLatin1String("ShowAboutZYGL")) about->ShowAboutZYGL();
        else about->ShowAboutXTWH();
        QCOMPARE(version, QStringLiteral("版本：1.0.05"));
        QCOMPARE(shown, picture);
    }

    // The system's name on each desk's picture ends before the picture does.
    void theTitleFitsThePicture_data()
    {
        QTest::addColumn<int>("picture");
        for (int n = 101; n <= 105; ++n)
            QTest::addRow("%d", n) << n;
    }
    void theTitleFitsThePicture()
    {
        QFETCH(int, picture);
        test::ProgramFolder home;
        // Must come before the window is constructed: the window is never shown, so the picture
        // examined is the one its constructor put in place.
        aboutbox::pictureNumber() = picture;
        aboutbox::frmAbout window;
        const QImage image = window.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage();
        QCOMPARE(image.size(), QSize(400, 300));
        // The title is white on a blue ground that is nowhere near white.
        int whiteAtTheEdge = 0;
        // Looks at the upper half of the last eight columns: rows 0 to 149 and x from 392 to 399
        // in a picture of 400 by 300.
        for (int y = 0; y < image.height() / 2; ++y)
            for (int x = image.width() - 8; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                    ++whiteAtTheEdge;
            }
        QCOMPARE(whiteAtTheEdge, 0);
    }

    void withoutTheSystemInformationToolItSaysSoAndStaysOpen()
    {
        test::ProgramFolder home;
        test::MessageRecorder messages;
        aboutbox::frmAbout window;
        bool stillOpen = false;
        test::inModal([&] { window.exec(); }, [&](QWidget* w) {
            click(w, "Image3");
            // Read between the two clicks, as the click on Image1 closes the box and lets exec
            // return.
            stillOpen = w->isVisible();
            click(w, "Image1");  // the picture closes it
        });
        QVERIFY(stillOpen);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("此时系统信息不可用")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::None);
    }

    // The keyboard alone works the box: it opens on 关闭, Tab and the arrow
    // keys walk the three buttons, the one with the focus is lit, and Enter
    // or Space presses it.
    void theButtonsWorkFromTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("walk");
        QTest::addColumn<QString>("reached");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("closes");
        const QList<int> none;
        QTest::newRow("close, Enter") << none << "Image2" << "Return" << QStringList() << true;
        QTest::newRow("close, Space") << none << "Image2" << "Space" << QStringList() << true;
        QTest::newRow("help by Tab")
            << QList<int>{Qt::Key_Tab} << "Image4" << "Return" << QStringList() << false;
        QTest::newRow("system information by arrows")
            << QList<int>{Qt::Key_Right, Qt::Key_Right} << "Image3" << "Return"
            << QStringList{QStringLiteral("此时系统信息不可用")} << false;
        QTest::newRow("system information, keypad Enter")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab} << "Image3" << "Enter"
            << QStringList{QStringLiteral("此时系统信息不可用")} << false;
        // The focus goes from Image2 to Image4, Image3, back to Image4 and then Image2, so both
        // backward keys are tried.
        QTest::newRow("back to close")
            << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Left, Qt::Key_Backtab} << "Image2" << "Return"
            << QStringList() << true;
        // The first Left stays on Image2, two Rights reach Image3 and the third Right stays there;
        // wrapping round would end on another button.
        QTest::newRow("arrows stop at the ends")
            << QList<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right} << "Image3" << "Space"
            << QStringList{QStringLiteral("此时系统信息不可用")} << false;
    }
    void theButtonsWorkFromTheKeyboard()
    {
        QFETCH(QList<int>, walk);
        QFETCH(QString, reached);
        // This local hides the helper of the same name, which is why the calls below are written
        // ::press.
        QFETCH(QString, press);
        QFETCH(QStringList, messages);
        QFETCH(bool, closes);
        test::ProgramFolder home;
        // The rows that reach Image4 expect the help window, so its file is in the folder before
        // the box opens.
        QFile help(home.file(QStringLiteral("deskhelp.chm")));
        QVERIFY(help.open(QIODevice::WriteOnly));
        help.write("<p>help</p>");
        help.close();
        test::MessageRecorder recorder;
        aboutbox::frmAbout window;
        bool helpShown = false;
        bool stillOpen = false;
        test::inModal([&] { window.exec(); }, [&](QWidget* w) {
            // The starting state is checked before any key, which also covers the rows with an
            // empty walk.
            QCOMPARE(focusName(), QStringLiteral("Image2"));
            QCOMPARE(litButton(w), QStringLiteral("Image2"));
            for (int key : walk)
                ::press(key);
            QCOMPARE(focusName(), reached);
            QCOMPARE(litButton(w), reached);
            // Qt tells the main Enter key (Key_Return) from the keypad's (Key_Enter), so the rows
            // name them separately; any other word means Space.
            const int key = press == QLatin1String("Return") ? Qt::Key_Return
                            : press == QLatin1String("Enter") ? Qt::Key_Enter
                                                              : Qt::Key_Space;
            if (reached == QLatin1String("Image4")) {
                // Help opens as a second modal window inside the box's own callback, so the key
                // press needs a nested inModal.
                test::inModal([&] { ::press(key); }, [&](QWidget* help) {
                    helpShown = help->objectName() == QLatin1String("deskhelp");
                });
                // The window manager makes the box active again once the
                // help closes; this platform leaves that to the test.
                w->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(w));
            } else {
                ::press(key);
            }
            stillOpen = w->isVisible();
            if (stillOpen) {
                // Pressed and still open: the same button has the focus
                // again once the box is active again.
                QTRY_COMPARE(focusName(), reached);
                QCOMPARE(litButton(w), reached);
                // Escape ends exec for the rows whose button leaves the box open; stillOpen was
                // saved before this.
                QTest::keyClick(w, Qt::Key_Escape);
            }
        });
        QCOMPARE(stillOpen, !closes);
        QCOMPARE(helpShown, reached == QLatin1String("Image4"));
        QCOMPARE(recorder.texts(), messages);
    }

    void theSystemInformationToolIsFoundThroughTheRegistry()
    {
        test::ProgramFolder home;
        QSettings s(home.file(QStringLiteral("registry.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Shared Tools/MSINFO/PATH"),
                   QStringLiteral("/usr/bin/msinfo"));
        // Writes the pending value to the ini file at once, while s still exists, so that a
        // separate reader of the file can find it.
        s.sync();
        test::LaunchRecorder launches;
        test::MessageRecorder messages;
        aboutbox::frmAbout window;
        // Called directly on a window that is never shown; success means exactly one launch, with
        // the path from the settings, and no message.
        window.StartSysInfo();
        QCOMPARE(launches.launched().size(), 1);
        QCOMPARE(launches.launched().constFirst().program, QStringLiteral("/usr/bin/msinfo"));
        QVERIFY(messages.shown().isEmpty());
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
