// Screenshots of the users-and-rights windows over test data (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/userrights_screenshot <out-folder>
//
// writes yhjqx.png (users and rights), qsryhm.png (the name prompt) and
// yh.png (the rights window of a clerk).

#include "driver.h"
#include "module1.h"
#include "modules.h"
#include "password.h"
#include "registry.h"
#include "testsupport.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include "screenshot.h"

#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace his;
using namespace his::test;

namespace {


// The name must be that of a button below w: the result of findChild is used without a null test.
// The click runs the button's handler directly, so a button that opens a modal window holds this
// call until that window is closed.
void click(QWidget* w, const char* name) { w->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    test::ProgramFolder home;
    auto db = home.open();
    test::MessageRecorder messages;
    // The insert gives back the new row's NBBH, which ties the granted rights below to this clerk.
    const qint64 clerk = db->insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("收费员王芳")},
                                                               {QStringLiteral("KL"), password::hash(QStringLiteral("x"))}});
    // One row per function of system 2 goes in, so the clerk's rights window has grants to show.
    db->execute(QStringLiteral("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT ?, NBBH FROM sys_GNB WHERE XTBH = 2"),
                {clerk});
    db->insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("药房李明")}});

    auto library = registry::create<modules::IUserRights>(QString::fromLatin1(modules::IUserRights::ClassId));
    if (!library) {
        std::printf("userrights cannot be created\n");
        return 1;
    }
    library->setDB(*db, 1);
    // Set up before showYHQX, whose modal window holds the call: the pictures are taken and the
    // buttons pressed from inside it.
    test::onModal([&](QWidget* list) {
        auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        tree->expandItem(tree->topLevelItem(1));
        // Indexes count from 0, so this is the second group's second branch. Both levels are
        // opened first, so that the selected leaf shows in the picture.
        tree->expandItem(tree->topLevelItem(1)->child(1));
        tree->setCurrentItem(tree->topLevelItem(1)->child(1)->child(0));
        grab(list, "yhjqx.png");
        test::onModal([&](QWidget* rights) {
            rights->findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("abc"));
            grab(rights, "yh.png");
            click(rights, "CommandButton2");
        });
        click(list, "CommandButton2");
        // Each inner handler is set just before the click that opens its window, as the click
        // returns after that window has closed.
        test::onModal([&](QWidget* prompt) {
            prompt->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("护士张三"));
            grab(prompt, "qsryhm.png");
            click(prompt, "CommandButton2");
        });
        click(list, "CommandButton1");
        click(list, "CommandButton4");
    });
    library->showYHQX();
    return 0;
}
