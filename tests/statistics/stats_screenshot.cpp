// Screenshots of the statistics and period-closing windows over test data
// (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb
//       HIS_BIN_DIR=<build>/bin HIS_DB_PASSWORD=x tests/stats_screenshot <out-folder>
//   (one command line)
#include "statsupport.h"

#include "widgets.h"

#include "screenshot.h"

#include <QDir>
#include <QLabel>

#include <cstdio>

using namespace his;
using namespace his::test;
using namespace statstest;

namespace {

// Grabs the next modal window and the one it opens with `button`.
void chain(const QString& first, const char* button, const QString& second, std::function<void(QDialog*)> before = {})
{
    // Captured by value because the handler runs after chain() has returned, when the caller's
    // temporary strings are gone. The window opens only when the caller invokes its show method
    // next.
    onModal([=](QDialog* w) {
        if (before)
            before(w);
        grab(w, first + QStringLiteral(".png"));
        if (!button)
            return;
        // The handler for the second window is registered before the click, since that click opens
        // the window modally and does not return until it closes.
        onModal([=](QDialog* l) { grab(l, second + QStringLiteral(".png")); });
        // Some windows use a QLabel as a button, so the named child is tested for that first and
        // gets a real mouse click.
        if (auto* label = qobject_cast<QLabel*>(w->findChild<QWidget*>(QLatin1String(button))))
            QTest::mouseClick(label, Qt::LeftButton);
        else
            click(w, QLatin1String(button));
    });
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    setScreenshotFolder(argc, argv);
    Data d;
    d.setOpening(2003, 1);
    d.setPeriod(2003, 5, 12);
    const qint64 dept = d.db->insert("M_KSXXB", {{"PYM", "NK"}, {"KSMC", "内科"}});
    const qint64 doc = d.db->insert("M_YSXXB", {{"PYM", "WANG"}, {"YSXM", "王医生"}, {"M_KSXXB_NBBH", dept}});
    const qint64 fee = d.db->insert("M_MZJFXMB", {{"PYM", "GH"}, {"JFMC", "挂号费"}});
    const qint64 a = d.drug("阿莫西林胶囊", "AMXL", 40), b = d.drug("板蓝根颗粒", "BLG", 12);
    d.db->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 100, 20000)", {a});
    // Lies in month 5 of 2003, the current period set above, so windows that open on the current
    // month find it.
    const qint64 p = d.prescription(2003, 5, 3, dept, doc);
    // Amounts are whole numbers of ten-thousandths: 35000 is 3.5 and 15800 is 1.58.
    d.line(p, a, 2, 35000);
    d.line(p, b, 1, 15800);
    d.fee(p, fee, 10000);

    auto periodclose = d.create<modules::IPeriodClose>();
    // user() grants the listed functions of system 4, the same system number that setDB() gets.
    periodclose->setDB(*d.db, 4, d.user(4, {51, 52, 71, 72}));
    chain("yjfs", "CommandButton1", "YJ");
    periodclose->showYJFS();
    chain("rjfs", "CommandButton1", "RJ");
    periodclose->showRJFS();

    auto sales = d.create<modules::IDrugSaleStats>();
    sales->setDB(*d.db, 2, d.user(2, {12}));
    chain("ypxstj", "CommandButton1", "xs");
    sales->showYpxstj();

    auto income = d.create<modules::IIncomeStats>();
    income->setDB(*d.db, 1, d.user(1, {62}));
    // Written out instead of using chain() because two choosers are opened in turn from the same
    // window, each with its handler registered just before its label is clicked.
    onModal([&](QDialog* w) {
        grab(w, "SRTJ" + QStringLiteral(".png"));
        chain("mzys", "CommandButton1", "mzyssrtj");
        QTest::mouseClick(w->findChild<QLabel*>("Label1_1"), Qt::LeftButton);
        chain("mzks", nullptr, {});
        QTest::mouseClick(w->findChild<QLabel*>("Label1_0"), Qt::LeftButton);
    });
    income->showYJ();

    auto stock = d.create<modules::IStockStats>();
    // User 1 is the super user, so no rights are inserted for it.
    stock->setDB(*d.db, 1, 1);
    chain("kctj_tjtj", "CommandButton1", "kctj_xs");
    stock->showKCTJ();
    return 0;
}
