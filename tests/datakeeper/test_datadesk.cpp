#include "datamanager.h"
#include "manager.h"
#include "pictures.h"
#include "suite.h"
#include "upkeepsupport.h"

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QFile>
#include <QtTest>

using namespace his;
using his::test::FileAnswers;

namespace {

QString location(const datadesk::Manager& m) { return m.findChild<QLabel*>(QStringLiteral("Label1"))->text(); }

void hover(QWidget* w)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Shows the desk as the active window, as at its start.
bool showActive(datadesk::Manager& m)
{
    m.show();
    m.activateWindow();
    return QTest::qWaitForWindowActive(&m);
}

QString lit(const datadesk::Manager& m) { return m.litButton() ? m.litButton()->objectName() : QString(); }

void setRecordedPath(const QString& path)
{
    auto sys = db::Database::open(settings::programFile(QStringLiteral("sys.mdb")), settings::databasePassword());
    sys->execute(QStringLiteral("UPDATE Volume SET CurrentDBPath = ?"), {path});
}

}  // namespace

class TestDatadesk : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theWindow();
    void locationLabel_data();
    void locationLabel();
    void theLocationReadAheadIsWhatTheFirstShowingWrites_data();
    void theLocationReadAheadIsWhatTheFirstShowingWrites();
    void aLocationNotReadAheadIsReadAtTheFirstShowing();
    void choiceRewritesTheLabel_data();
    void choiceRewritesTheLabel();
    void newDataFileRewritesTheLabel();
    void compactionAndUpgradeLeaveTheLabel();
    void theFirstButtonIsLitAtEachActivation();
    void exit_data();
    void exit();
    void escapeDoesNotCloseTheWindow();
    void theButtonsAreWorkedFromTheKeyboard();
    void eachButtonShowsItsOwnPictures();
};

void TestDatadesk::theWindow()
{
    test::DataFileFolder home;
    datadesk::Manager m;
    QCOMPARE(m.windowTitle(), QStringLiteral("数据库管理"));
    QVERIFY(m.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m.findChild<QWidget*>(QStringLiteral("CloseIcon")));
    QStringList captions;
    for (const char* name : {"Picture1", "Picture2", "Picture3", "Picture5", "Picture4"}) {
        desk::PictureButton* b = m.button(QString::fromLatin1(name));
        QVERIFY2(b, name);
        captions << b->plan().caption;
        QCOMPARE(b->size(), QSize(170, 40));
    }
    QCOMPARE(captions, (QStringList{QStringLiteral("选择数据库"), QStringLiteral("数据库升级"),
                                    QStringLiteral("新建数据库"), QStringLiteral("整理数据库"),
                                    QStringLiteral("退出系统")}));
    // Before it shows, the label has its design-time text.
    QCOMPARE(location(m), QStringLiteral("当前数据库位置："));
    // Moving over a button lights it and puts the others out.
    m.show();
    hover(m.button(QStringLiteral("Picture5")));
    QCOMPARE(lit(m), QStringLiteral("Picture5"));
    QCOMPARE(m.button(QStringLiteral("Picture5"))->bitmap(), 110);
    hover(m.button(QStringLiteral("Picture2")));
    QCOMPARE(lit(m), QStringLiteral("Picture2"));
    QCOMPARE(m.button(QStringLiteral("Picture5"))->bitmap(), 109);
}

void TestDatadesk::locationLabel_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::newRow("a recorded data file") << true;
    QTest::newRow("none recorded") << false;
}

void TestDatadesk::locationLabel()
{
    QFETCH(bool, recorded);
    test::ProgramFolder home(recorded ? test::ProgramFolder::DataFile::RecordedFile
                                      : test::ProgramFolder::DataFile::NotRecorded);
    datadesk::Manager m;
    m.show();
    QCOMPARE(location(m), recorded ? QStringLiteral("当前数据库位置：") + home.dataFilePath()
                                   : QStringLiteral("没有指定当前数据库！"));
    QCOMPARE(lit(m), QStringLiteral("Picture1"));
}

// The place read beside the desk's start is the one the first showing
// writes; each later activation reads it again.
void TestDatadesk::theLocationReadAheadIsWhatTheFirstShowingWrites_data()
{
    QTest::addColumn<bool>("recorded");
    QTest::newRow("a recorded data file") << true;
    QTest::newRow("none recorded") << false;
}

void TestDatadesk::theLocationReadAheadIsWhatTheFirstShowingWrites()
{
    QFETCH(bool, recorded);
    test::ProgramFolder home(recorded ? test::ProgramFolder::DataFile::RecordedFile
                                      : test::ProgramFolder::DataFile::NotRecorded);
    std::future<std::optional<QString>> ahead = datadesk::readLocationAhead();
    QVERIFY(ahead.valid());
    ahead.wait();
    // Changed after it was read and before the window shows: the window
    // shows what was read.
    const QString elsewhere = home.file(QStringLiteral("别处.yy"));
    setRecordedPath(elsewhere);
    datadesk::Manager m;
    m.takeLocationReadAhead(std::move(ahead));
    test::MessageRecorder messages;
    QVERIFY(showActive(m));
    QCOMPARE(location(m), recorded ? QStringLiteral("当前数据库位置：") + home.dataFilePath()
                                   : QStringLiteral("没有指定当前数据库！"));
    QCOMPARE(lit(m), QStringLiteral("Picture1"));
    QVERIFY(messages.shown().isEmpty());

    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&m);
    QCOMPARE(location(m), QStringLiteral("当前数据库位置：") + elsewhere);
}

// Where the read beside the start found nothing, the first showing reads the
// place itself and reports what refuses it, as without a read ahead.
void TestDatadesk::aLocationNotReadAheadIsReadAtTheFirstShowing()
{
    test::ProgramFolder home;
    QFile sys(settings::programFile(QStringLiteral("sys.mdb")));
    QVERIFY(sys.open(QIODevice::ReadOnly));
    const QByteArray settingsFile = sys.readAll();
    sys.close();
    auto spoil = [&](bool spoilt) {
        QVERIFY(sys.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sys.write(spoilt ? QByteArray(8192, 'x') : settingsFile);
        sys.close();
    };
    {
        // The settings file refused beside the start, read at the showing.
        spoil(true);
        std::future<std::optional<QString>> ahead = datadesk::readLocationAhead();
        QVERIFY(ahead.valid());
        ahead.wait();
        spoil(false);
        test::MessageRecorder messages;
        datadesk::Manager m;
        m.takeLocationReadAhead(std::move(ahead));
        m.show();
        QCOMPARE(location(m), QStringLiteral("当前数据库位置：") + home.dataLocation());
        QVERIFY(messages.shown().isEmpty());
    }
    {
        // Refused at the showing too: reported there, the label as it was.
        std::promise<std::optional<QString>> none;
        none.set_value(std::nullopt);
        spoil(true);
        test::MessageRecorder messages;
        datadesk::Manager m;
        m.takeLocationReadAhead(none.get_future());
        m.show();
        spoil(false);
        QCOMPARE(location(m), QStringLiteral("当前数据库位置："));
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
    }
}

void TestDatadesk::choiceRewritesTheLabel_data()
{
    QTest::addColumn<QString>("chosen");  // "" cancels
    QTest::addColumn<bool>("changes");
    QTest::newRow("cancelled") << QString() << false;
    QTest::newRow("another data file") << "valid" << true;
    QTest::newRow("another version") << "other version" << false;
}

void TestDatadesk::choiceRewritesTheLabel()
{
    QFETCH(QString, chosen);
    QFETCH(bool, changes);
    test::DataFileFolder home;
    QString file;
    if (chosen == QLatin1String("valid"))
        test::ProgramFolder::makeDataFile(file = home.file(QStringLiteral("其他.yy")));
    else if (chosen == QLatin1String("other version"))
        test::makeOtherVersion(file = home.file(QStringLiteral("旧版.yy")));
    datadesk::Manager m;
    m.show();
    const QString before = location(m);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(file);
    QTest::mouseClick(m.button(QStringLiteral("Picture1")), Qt::LeftButton);
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(location(m), changes ? QStringLiteral("当前数据库位置：") + file : before);
    QCOMPARE(before, QStringLiteral("当前数据库位置：") + home.dataFilePath());
}

void TestDatadesk::newDataFileRewritesTheLabel()
{
    test::ProgramFolder home(test::ProgramFolder::DataFile::NotRecorded);
    datadesk::Manager m;
    m.show();
    QCOMPARE(location(m), QStringLiteral("没有指定当前数据库！"));
    test::MessageRecorder recorder;
    FileAnswers files;
    const QString file = home.file(QStringLiteral("新库.yy"));
    files.answer(file);
    QTest::mouseClick(m.button(QStringLiteral("Picture3")), Qt::LeftButton);
    QCOMPARE(recorder.texts(), QStringList{QStringLiteral("数据库建立成功并已将其置为当前数据库！")});
    QCOMPARE(location(m), QStringLiteral("当前数据库位置：") + file);
    // Its user's alone, as the data file made at the first start.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                         | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

// Only 选择数据库, 新建数据库 and the activation rewrite the label.
void TestDatadesk::compactionAndUpgradeLeaveTheLabel()
{
    test::DataFileFolder home;
    datadesk::Manager m;
    m.show();
    const QString before = location(m);
    setRecordedPath(home.file(QStringLiteral("别处.yy")));
    test::MessageRecorder recorder;
    FileAnswers files;
    QTest::mouseClick(m.button(QStringLiteral("Picture5")), Qt::LeftButton);
    QTest::mouseClick(m.button(QStringLiteral("Picture2")), Qt::LeftButton);
    QCOMPARE(files.asked.size(), 2);  // each asked for its file, and was cancelled
    QCOMPARE(files.asked.at(1).caption, QStringLiteral("数据库升级"));
    QCOMPARE(recorder.texts(), QStringList());
    QCOMPARE(location(m), before);
}

void TestDatadesk::theFirstButtonIsLitAtEachActivation()
{
    test::DataFileFolder home;
    datadesk::Manager m;
    QVERIFY(showActive(m));
    QCOMPARE(lit(m), QStringLiteral("Picture1"));

    // A window of the desk's own (a message box, a file dialog) coming and
    // going is no activation.
    hover(m.button(QStringLiteral("Picture5")));
    {
        QDialog box;
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
    }
    m.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m));
    QCOMPARE(lit(m), QStringLiteral("Picture5"));

    // Coming back from another program is (the window system takes the
    // activation away from the desk and hands it back).
    const QString elsewhere = home.file(QStringLiteral("别处.yy"));
    setRecordedPath(elsewhere);
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!m.isActiveWindow());
    QApplication::setActiveWindow(&m);
    QVERIFY(m.isActiveWindow());
    QCOMPARE(lit(m), QStringLiteral("Picture1"));
    QCOMPARE(location(m), QStringLiteral("当前数据库位置：") + elsewhere);
}

void TestDatadesk::exit_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("退出系统") << "Picture4";
    QTest::newRow("close picture") << "CloseIcon";
}

void TestDatadesk::exit()
{
    QFETCH(QString, control);
    test::DataFileFolder home;
    datadesk::Manager m;
    m.show();
    QTest::mouseClick(m.findChild<QWidget*>(control), Qt::LeftButton);
    QVERIFY(!m.isVisible());
}

// Only the close picture and 退出系统 end the database desk.
void TestDatadesk::escapeDoesNotCloseTheWindow()
{
    test::DataFileFolder home;
    datadesk::Manager m;
    m.show();
    QVERIFY(QTest::qWaitForWindowActive(&m));
    QTest::keyClick(&m, Qt::Key_Escape);
    QVERIFY(m.isVisible());
    QTest::keyClick(m.focusWidget() ? m.focusWidget() : &m, Qt::Key_Escape);
    QVERIFY(m.isVisible());
}

// The lit button is the one that has the focus, whether the mouse, Tab or an
// arrow key brought it there; Enter presses it.
void TestDatadesk::theButtonsAreWorkedFromTheKeyboard()
{
    test::DataFileFolder home;
    datadesk::Manager m;
    QVERIFY(showActive(m));
    QCOMPARE(lit(m), QStringLiteral("Picture1"));
    QVERIFY(m.button(QStringLiteral("Picture1"))->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(lit(m), QStringLiteral("Picture2"));
    QVERIFY(m.button(QStringLiteral("Picture2"))->hasFocus());
    // The arrows move in their direction on the two columns of buttons.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(lit(m), QStringLiteral("Picture5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(lit(m), QStringLiteral("Picture4"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(lit(m), QStringLiteral("Picture5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(lit(m), QStringLiteral("Picture3"));
    hover(m.button(QStringLiteral("Picture5")));
    QCOMPARE(lit(m), QStringLiteral("Picture5"));
    QVERIFY(m.button(QStringLiteral("Picture5"))->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(lit(m), QStringLiteral("Picture2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(lit(m), QStringLiteral("Picture3"));
    // 新建数据库 asks for the new file; cancelled.
    FileAnswers files;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.at(0).kind, ui::FileRequest::Kind::Save);
    QVERIFY(m.isVisible());
}

// Each button shows its caption's plate, and glows with the same caption
// when the mouse comes onto it, whichever it was lit before.
void TestDatadesk::eachButtonShowsItsOwnPictures()
{
    test::DataFileFolder home;
    datadesk::Manager m;
    QVERIFY(showActive(m));
    auto plate = [](const desk::PictureButton* b, bool lit) {
        return ui::pictures::menuButton(b->plan().caption, b->size(), lit).toImage();
    };
    desk::PictureButton* before = nullptr;
    for (const char* name : {"Picture2", "Picture3", "Picture5", "Picture4", "Picture1"}) {
        desk::PictureButton* b = m.button(QString::fromLatin1(name));
        QTest::mouseMove(b, b->rect().center());
        QTRY_COMPARE(lit(m), QString::fromLatin1(name));
        QVERIFY2(b->pixmap().toImage() == plate(b, true), name);
        if (before)
            QVERIFY2(before->pixmap().toImage() == plate(before, false), qPrintable(before->objectName()));
        before = b;
    }
    // The mouse leaves the buttons, as the next window should find it.
    QTest::mouseMove(&m, QPoint(5, m.height() - 5));
}

QTEST_MAIN(TestDatadesk)
#include "test_datadesk.moc"
