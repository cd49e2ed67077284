#include "driver.h"
#include "frmabout.h"
#include "settings.h"
#include "modules.h"
#include "registry.h"
#include "suite.h"
#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QtTest>

using namespace his;

namespace {
void click(QWidget* w, const char* name)
{
    auto* target = w->findChild<QLabel*>(QString::fromLatin1(name));
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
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
        sys->execute(QStringLiteral("UPDATE Volume SET AppMajor = 1, AppMinor = 0, AppRevision = 5"));
        sys->close();
        auto about = registry::create<modules::IAboutBox>(QString::fromLatin1(modules::IAboutBox::ClassId));
        QVERIFY(about);
        QString version;
        int shown = 0;
        test::onModal([&](QWidget* w) {
            version = w->findChild<QLabel*>(QStringLiteral("Label1"))->text();
            shown = aboutbox::pictureNumber();
            click(w, "Image2");
        });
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
        aboutbox::pictureNumber() = picture;
        aboutbox::frmAbout window;
        const QImage image = window.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage();
        QCOMPARE(image.size(), QSize(400, 300));
        // The title is white on a blue ground that is nowhere near white.
        int whiteAtTheEdge = 0;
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
            stillOpen = w->isVisible();
            click(w, "Image1");  // the picture closes it
        });
        QVERIFY(stillOpen);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("此时系统信息不可用")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::None);
    }

    void theSystemInformationToolIsFoundThroughTheRegistry()
    {
        test::ProgramFolder home;
        QSettings s(home.file(QStringLiteral("registry.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Shared Tools/MSINFO/PATH"),
                   QStringLiteral("/usr/bin/msinfo"));
        s.sync();
        test::LaunchRecorder launches;
        test::MessageRecorder messages;
        aboutbox::frmAbout window;
        window.StartSysInfo();
        QCOMPARE(launches.launched().size(), 1);
        QCOMPARE(launches.launched().constFirst().program, QStringLiteral("/usr/bin/msinfo"));
        QVERIFY(messages.shown().isEmpty());
    }
};

QTEST_MAIN(TestAboutBox)
#include "test_aboutbox.moc"
