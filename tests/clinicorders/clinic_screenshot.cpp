// Screenshots of the prescription windows over test data (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/clinic_screenshot <out-folder>

#include "clinicsupport.h"
#include "widgets.h"

#include "screenshot.h"

#include <QDir>

#include <cstdio>

using namespace his;
using namespace his::test;

// Walks the prescription windows with fixed test data and saves pictures of them along the way.
// One pass goes from the patient dialog through the prescription sheet and its sub-windows, the
// other from the query to its list. Handlers are nested and registered before the call or click
// that opens their window, which is why showCFzj and showCFcx come after the code that serves
// them. It checks nothing about the pictures and returns 0 at the end.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Fonts and translations need the application object and must be in place before the first
    // window is built.
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    Clinic env;
    onModal([&](QDialog* first) {
        fillPatient(first, QStringLiteral("张三"), QStringLiteral("30"));
        grab(first, "cf_cfxx_first.png");
        onModal([&](QDialog* sheet) {
            onModal([&](QDialog* w) {
                addDrugLine(w, QStringLiteral("amx"), 0, QStringLiteral("4"));
                // Enter in the emptied box lists every drug; the second is chosen.
                QTest::keyClick(w->findChild<QLineEdit*>(QStringLiteral("Text1")), Qt::Key_Return);
                auto* list = w->findChild<QTreeView*>(QStringLiteral("ListView1"));
                clickIndex(list, list->model()->index(1, 1));
                w->findChild<QLineEdit*>(QStringLiteral("Text5"))->setText(QStringLiteral("6"));
                grab(w, "cfzj_zjyp.png");
                click(w, "CommandButton1");
            });
            click(sheet, "Command6");
            onModal([&](QDialog* w) {
                type(w, "Text1", QStringLiteral("1.5"));
                grab(w, "mzjfd_zjjf.png");
                click(w, "CommandButton1");
            });
            click(sheet, "Command8");
            onModal([&](QDialog* w) {
                type(w, "Text3", QStringLiteral("100"));
                grab(w, "sk.png");
                click(w, "CommandButton1");
            });
            click(sheet, "Command2");
            onModal([&](QDialog* w) { grab(w, "cf_cfxx.png"); });
            click(sheet, "Command1");
            onModal([&](QDialog* w) { grab(w, "cf_zldy.png"); });
            click(sheet, "Command4");
            // Taken after the drug, fee and payment windows were worked through, so the sheet is
            // pictured in its later state.
            grab(sheet, "cf.png");
            click(sheet, "Command3");
        });
        click(first, "CommandButton1");
    });
    env.module->showCFzj();
    onModal([&](QDialog* query) {
        chooseCombo(query, "Combo1_1", QStringLiteral("科室名称"));
        grab(query, "cfcx.png");
        onModal([&](QDialog* list) {
            // Keeps the event loop running for 300 ms so the list can lay out and paint before the
            // picture.
            QTest::qWait(300);
            auto* g = list->findChild<SheetGrid*>(QStringLiteral("F1Book1"));
            clickCell(g, 2, 2);
            grab(list, "cfcx_xs.png");
        });
        click(query, "CommandButton1");
    });
    env.module->showCFcx();
    return 0;
}
