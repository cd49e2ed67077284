// Screenshots of the admission library's windows over test data (not a
// CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/wardadmit_screenshot <out-folder>

#include "driver.h"
#include "sheetdriver.h"
#include "wardsupport.h"
#include "widgets.h"

#include "screenshot.h"

#include <QDir>

#include <cstdio>

using namespace his;
using namespace his::test;

// Each onModal handler is set up before the call or click that opens its window, because that call
// does not return while the window is open. The handlers therefore nest as the windows do: query,
// list, then a window over the list.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    Ward env;
    const qint64 a = env.patient(QStringLiteral("张三"), 1);
    // Raw amounts count 1/10000 yuan: deposits of 100 and -20 leave 80, against a drug line of
    // 49.4 and a fee of 20.
    env.pay(a, 1000000);
    env.pay(a, -200000);
    const qint64 cf = env.prescription(a);
    env.db->execute("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                    "VALUES (1, 'amxl', '阿莫西林胶囊', 123500, 'H001', 1, 1, '制药厂')");
    env.drug(cf, 4, 494000);
    env.db->execute("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (1, 'cw', '床位费')");
    env.fee(cf, 200000);
    env.patient(QStringLiteral("李四"));
    onModal([&](QDialog* query) {
        grab(query, "zybycx.png");
        onModal([&](QDialog* list) {
            auto* s = list->findChild<SheetGrid*>(QStringLiteral("F1Book1"));
            clickCell(s, 2, 2);
            grab(list, "zyby.png");
            onModal([&](QDialog* w) { grab(w, "zybrdj.png"); });
            click(list, "Command7");
            // Row 1 holds the headings. The active row is set again before the button, so the next
            // picture does not depend on where the last window left the selection.
            s->setActiveCell(2, 1);
            onModal([&](QDialog* w) { grab(w, "yjyj.png"); });
            click(list, "Command2");
            s->setActiveCell(3, 1);
            onModal([&](QDialog* w) { grab(w, "zybrcy.png"); });
            click(list, "Command10");
            s->setActiveCell(2, 1);
            onModal([&](QDialog* w) { grab(w, "zybrjz.png"); });
            click(list, "Command9");
        });
        click(query, "Command1");
    });
    env.module->showZYBRCX();
    // Settles the first patient directly in the data, with 60 yuan, so that the settled patients'
    // query has a row to find.
    env.db->execute("UPDATE M_BYB SET SFJZ = 1, SJZJE = 600000, JZSJ = '2003-05-10 10:00:00', JZYH_NBBH = 1 WHERE NBBH = ?", {a});
    onModal([&](QDialog* query) {
        grab(query, "yjzzybrcx.png");
        onModal([&](QDialog* list) { grab(list, "yjzzybr.png"); });
        click(query, "CommandButton1");
    });
    env.module->showYJZZYBRCX();
    return 0;
}
