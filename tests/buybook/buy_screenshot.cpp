// Screenshots of the purchase-receipt windows over test data (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/buy_screenshot <out-folder>

#include "buysupport.h"
#include "widgets.h"

#include "screenshot.h"

#include <QDir>

#include <cstdio>

using namespace his;
using namespace his::test;

// Walks the purchase-receipt windows over the Buy test data and saves an image at each stop: first
// the new-receipt header, the line dialog, the header edit and the finished sheet, then the query
// window and its list. Handlers are nested as the windows are, and each is registered with onModal
// before the call that opens its window. The translations, fonts and output folder must be set
// before the first window shows.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    Buy env;
    // Gives the query list an older receipt: 1000000 in 1/10000 yuan is 100 yuan, so 20 units at 5
    // yuan.
    env.addReceipt(QStringLiteral("JH-0001"), QStringLiteral("2003-05-02"), 2, 3, {{2, 20, 1000000}});
    onModal([&](QDialog* first) {
        type(first, "Text1", QStringLiteral("JH-0002"));
        grab(first, "jhd_jhdxx_first.png");
        onModal([&](QDialog* sheet) {
            onModal([&](QDialog* w) {
                enterLine(w, QStringLiteral("amx"), 0, QStringLiteral("30"), QStringLiteral("2.5"));
                auto* list = w->findChild<QTreeView*>(QStringLiteral("ListView1"));
                clickIndex(list, list->model()->index(1, 1));
                type(w, "Text6", QStringLiteral("12"));
                type(w, "Text8", QStringLiteral("0.85"));
                type(w, "Text9", QStringLiteral("20030401"));
                grab(w, "jhd_zjyp.png");
                click(w, "CommandButton1");
            });
            click(sheet, "CommandButton1");
            onModal([&](QDialog* w) { grab(w, "jhd_jhdxx.png"); });
            click(sheet, "CommandButton3");
            grab(sheet, "jhd.png");
            click(sheet, "CommandButton5");
        });
        click(first, "CommandButton1");
    });
    env.module->showJHDzj();
    onModal([&](QDialog* q) {
        grab(q, "jhdcx.png");
        onModal([&](QDialog* list) { grab(list, "jhdcx_xs.png"); });
        click(q, "CommandButton1");
    });
    env.module->showJHDcx();
    return 0;
}
