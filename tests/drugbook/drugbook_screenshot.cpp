// Screenshots of the drug catalogue's windows over test data (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin HIS_DB_PASSWORD=x tests/drugbook_screenshot <out-folder>
//
// writes ypzlcx.png (the query), ypzlcx_xs.png (the list), ypzlzj.png (adding),
// yplb.png (the category pick list), ypzlxg.png (changing).

#include "drugsupport.h"
#include "resultsheet.h"
#include "searchbuilder.h"
#include "sheetgrid.h"
#include "widgets.h"

#include <QComboBox>
#include "screenshot.h"

#include <QDir>

#include <cstdio>

using namespace his;
using namespace his::test;

namespace {
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    // Locals are destroyed in reverse order, so the library goes before the database it was given,
    // and the database before its folder.
    test::ProgramFolder home;
    auto db = home.open();
    test::MessageRecorder messages;
    // Prices are whole ten-thousandths of a yuan: 125000 is 12.5 yuan and 35000 is 3.5.
    const struct { const char* name; const char* pzwh; qint64 price; int category, unit; } drugs[] = {
        {"阿莫西林胶囊", "国药准字H13023964", 125000, 1, 2}, {"复方甘草片", "国药准字H21022436", 35000, 1, 1},
        {"板蓝根颗粒", "国药准字Z44021940", 158000, 2, 6}, {"维生素C注射液", "国药准字H42020837", 8000, 1, 3}};
    for (const auto& d : drugs) {
        const qint64 n = db->insert("K_YPZLB", {{"PYM", "PY"}, {"YPMC", QString::fromUtf8(d.name)}, {"XSJG", d.price},
                                                {"PZWH", QString::fromUtf8(d.pzwh)}, {"YPLB_NBBH", d.category},
                                                {"ZSXSLDW_NBBH", d.unit}, {"YXQ", "2"}, {"SCDW", "华北制药股份有限公司"}});
        // The rows are written without the adding window, so both stock rows have to be inserted
        // here. The quantity follows the key: drug 1 gets 40, drug 2 gets 80.
        db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)", {n, n * 40});
        db->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)", {n});
    }
    auto library = registry::create<modules::IDrugBook>(QString::fromLatin1(modules::IDrugBook::ClassId));
    if (!library)
        return 1;
    library->setDB(*db, 1, 1);

    // The handlers are nested in the order in which the windows open. Each is registered before
    // the click that opens its window, since that click returns once the window has closed.
    drugtest::onModal([&](QDialog* q) {
        auto* builder = qobject_cast<search::SearchBuilder*>(q);
        builder->Combo1(0)->setCurrentIndex(builder->Combo1(0)->findText(QStringLiteral("药品名称")));
        builder->Combo3(0)->setCurrentIndex(1);
        builder->Combo1(1)->setCurrentIndex(builder->Combo1(1)->findText(QStringLiteral("药品类别")));
        builder->Combo2(0)->setCurrentIndex(1);
        grab(q, "ypzlcx.png");
        // Both rows go back to the empty field after the picture, so the list opens with all four
        // drugs.
        builder->Combo1(0)->setCurrentIndex(0);
        builder->Combo1(1)->setCurrentIndex(0);
        drugtest::onModal([&](QDialog* l) {
            auto* list = qobject_cast<ResultSheet*>(l);
            list->resize(1100, 500);
            // Gives the list time to fill and paint before it is grabbed.
            QTest::qWait(300);
            grab(l, "ypzlcx_xs.png");
            drugtest::onModal([&](QDialog* zj) {
                drugtest::onModal([&](QDialog* yplb) { grab(yplb, "yplb.png"); });
                grab(zj, "ypzlzj.png");
                drugtest::click(zj, "Command3");
            });
            drugtest::click(l, "Command6");
            QTest::qWait(200);
            drugtest::onModal([&](QDialog* xg) { grab(xg, "ypzlxg.png"); });
            // Row 1 is the heading, so row 2 is the first drug.
            list->F1Book1->setActiveRow(2);
            list->changeClicked();
        });
        drugtest::click(q, "CommandButton1");
    });
    // Everything registered above runs inside this call.
    library->showYPZLcx();
    return 0;
}
