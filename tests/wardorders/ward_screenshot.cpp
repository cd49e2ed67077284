// Screenshots of the inpatient prescription windows over test data (not a
// CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/ward_screenshot <out-folder>

#include "wardsupport.h"
#include "widgets.h"

#include "screenshot.h"

#include <QDir>

#include <cstdio>

using namespace his;
using namespace his::test;

// Fills a ward data file with one inpatient and one prescription, then walks three chains of modal
// dialogs, saving a picture of each. A handler is registered with onModal before the call that
// opens its dialog, so the nesting of the lambdas mirrors the nesting of the windows.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    Ward env;
    // Without a received amount the inpatient stays unsettled (SFJZ 0), which the picker needs in
    // order to list him.
    const qint64 p = env.inpatient("王五", "3病房");
    env.deposit(p, "500");
    const qint64 cf = env.prescription(p);
    // Drug and fee come to 30.0 (24.7 + 5.3), covered by the deposit of 500.
    env.drug(cf, 1, 2, "24.7");
    env.fee(cf, 2, "5.3");
    onModal([&](QDialog* w) {
        grab(w, "zybr.png");
        onModal([&](QDialog* first) {
            grab(first, "zy_cf_cfxx_first.png");
            onModal([&](QDialog* sheet) {
                grab(sheet, "zy_cf.png");
                onModal([&](QDialog* d) { grab(d, "zy_cf_cfxx.png"); });
                QMetaObject::invokeMethod(sheet->findChild<QAbstractButton*>("Command1"), "click");
                QApplication::processEvents();
            });
            first->findChild<QAbstractButton*>("CommandButton1")->click();
        });
        auto* g = w->findChild<SheetGrid*>("F1Book1");
        // Row 1 is the heading, so row 2 is the sole inpatient.
        clickCell(g, 2, 2, true);
    });
    env.ward->showCFzjA();
    onModal([&](QDialog* list) {
        grab(list, "gbrsycf.png");
        onModal([&](QDialog* sheet) {
            onModal([&](QDialog* d) { grab(d, "zy_cf_zldy.png"); });
            sheet->findChild<QAbstractButton*>("Command4")->click();
        });
        auto* g = list->findChild<SheetGrid*>("F1Book1");
        clickCell(g, 2, 2, true);
        // Registered only after the row click, whose own dialogs would otherwise meet this
        // handler.
        onModal([&](QDialog* d) { grab(d, "cf_hbdy.png"); });
        list->findChild<QAbstractButton*>("Command1")->click();
    });
    env.ward->showBRSYCF(qint32(p));
    onModal([&](QDialog* q) {
        grab(q, "zy_cfcx.png");
        onModal([&](QDialog* l) { grab(l, "zy_cfcx_xs.png"); });
        q->findChild<QAbstractButton*>("CommandButton1")->click();
    });
    env.ward->showCFcx();
    return 0;
}
