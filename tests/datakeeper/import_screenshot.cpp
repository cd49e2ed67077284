// A screenshot of the choice of groups to import (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/import_screenshot <out-folder>

#include "driver.h"
#include "upkeepsupport.h"
#include "widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>

#include <cstdio>

using namespace his;

// Grabs the modal window that ShowSJYR opens, with two of its check boxes ticked, and saves it as
// yrxm.png in the folder given as first argument, or in the current one. The file answer and the
// modal handler are registered before ShowSJYR, which needs both while it runs.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    test::ProgramFolder home;
    const QString source = home.file(QStringLiteral("来源.yy"));
    test::ProgramFolder::makeDataFile(source);
    auto desk = home.open();
    test::FileAnswers files;
    files.answer(source);
    test::onModal([&](QWidget* w) {
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox1_0"))->setChecked(true);
        w->findChild<QCheckBox*>(QStringLiteral("CheckBox1_2"))->setChecked(true);
        // Lets the events of the two ticks run before the window is grabbed.
        QApplication::processEvents();
        const QString path = QDir(out).filePath(QStringLiteral("yrxm.png"));
        std::printf("%s %s\n", w->grab().save(path) ? "wrote" : "could not write", qPrintable(path));
        w->close();
    });
    auto keeper = test::dataKeeper();
    keeper->setDB(*desk, 3, 1);
    // Returns only after the handler above has closed the window.
    keeper->ShowSJYR();
    return 0;
}
