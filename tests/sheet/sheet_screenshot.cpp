// Screenshots of a filled list of our own test data (not a CTest test):
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
//       HIS_BIN_DIR=<build>/bin tests/sheet_screenshot <out-folder>
//
// writes list.png (the filled list), filling.png (the progress panel during a
// fill), sheet.pdf (the list's printout) and preview.png (the print preview);
// then money-end.png and money-preview.png: the end of a list of 10,000 money
// rows (the prescription list's template) with its totals row, on the screen
// and on the last page of the print preview.

#include "progresspanel.h"
#include "resultsheet.h"
#include "printpreview.h"
#include "registry.h"
#include "sheetgrid.h"
#include "sheetprint.h"
#include "testsupport.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

#include <cstdio>

using namespace his;

namespace {

class DrugList : public ResultSheet {
public:
    explicit DrugList(db::Database& db) : ResultSheet(setup(), nullptr), m_db(db) {}
    static Setup setup()
    {
        Setup s;
        s.caption = QStringLiteral("药品种类查询_显示");
        s.buttons = {{Button::Change, QStringLiteral("修改(&E)")},
                     {Button::Delete, QStringLiteral("删除(&R)")},
                     {Button::Add, QStringLiteral("增加(&A)")},
                     {Button::Print, QStringLiteral("打印(预览)(&P)")},
                     {Button::Close, QStringLiteral("关闭(&ESC)")}};
        s.cancelIsDefault = true;
        return s;
    }
    std::function<void(int)> hook;
    int sliceMs = 50;

protected:
    void fillSheet() override
    {
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("测试药品列表.vts");
        plan.sql = QStringLiteral("select * from T_YP order by NBBH");
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
            s.setCellText(row, 2, q.text(QStringLiteral("PYM")));
            s.setCellText(row, 3, q.text(QStringLiteral("MC")));
            s.setCellText(row, 4, q.text(QStringLiteral("GG")));
            s.setCellText(row, 5, q.text(QStringLiteral("DW")));
            s.setCellNumber(row, 6, double(q.integer(QStringLiteral("SL"))));
            s.setCellMoney(row, 7, q.money(QStringLiteral("DJ")));
            s.setCellFormula(row, 8, QStringLiteral("F%1*G%1").arg(row));
        };
        plan.progressMaximum = m_db.scalar(QStringLiteral("select count(*) from T_YP")).toInt() + 1;
        TotalsPlan t = TotalsPlan::plain(QStringLiteral("种药品"));
        t.labelColumn = 7;
        t.label = QStringLiteral("合计：");
        t.sumColumns = {8};
        plan.totals = t;
        fill().setTimeSlice(sliceMs);
        fill().setSliceHook(hook);
        runFill(m_db, plan);
    }

private:
    db::Database& m_db;
};

// 10,000 prescriptions' totals and amounts received: 0.35, 0.1, 19.99 and
// negative amounts, whose binary sums drift.
class MoneyList : public ResultSheet {
public:
    explicit MoneyList(db::Database& db) : ResultSheet(DrugList::setup(), nullptr), m_db(db) {}

protected:
    void fillSheet() override
    {
        SheetFillPlan plan;
        plan.templateName = QStringLiteral("处方查询.vts");
        plan.sql = QStringLiteral("select * from T_CF order by NBBH");
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
            s.setCellText(row, 2, q.text(QStringLiteral("XM")));
            s.setCellMoney(row, 9, q.money(QStringLiteral("JE")));
            s.setCellMoney(row, 10, q.money(QStringLiteral("SFJE")));
        };
        TotalsPlan t = TotalsPlan::plain(QStringLiteral("张处方"));
        t.labelColumn = 8;
        t.label = QStringLiteral("合计：");
        t.sumColumns = {9, 10};
        plan.totals = t;
        runFill(m_db, plan);
    }

private:
    db::Database& m_db;
};

void makeMoneyData(db::Database& db, int rows, Money* total, Money* received)
{
    db.execute(QStringLiteral("CREATE TABLE T_CF (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, XM TEXT, JE INTEGER, SFJE INTEGER)"));
    static const qint64 amounts[] = {3500, 1000, 199900, -700, 100, -125000, 3500};
    db::Transaction t(db);
    for (int i = 0; i < rows; ++i) {
        const Money je = Money::fromRaw(amounts[i % 7]);
        const Money sf = Money::fromRaw(amounts[(i + 3) % 7] / 2);
        *total += je;
        *received += sf;
        db.execute(QStringLiteral("INSERT INTO T_CF (XM, JE, SFJE) VALUES (?,?,?)"),
                   {QStringLiteral("病员%1").arg(i + 1), je, sf});
    }
    t.commit();
}

void makeData(db::Database& db, int rows)
{
    db.execute(QStringLiteral("CREATE TABLE T_YP (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, PYM TEXT, MC TEXT, "
                              "GG TEXT, DW TEXT, SL INTEGER, DJ INTEGER)"));
    const QStringList names = {QStringLiteral("阿莫西林胶囊"), QStringLiteral("复方甘草片"),
                               QStringLiteral("板蓝根颗粒"), QStringLiteral("葡萄糖注射液"),
                               QStringLiteral("维生素C片"), QStringLiteral("布洛芬缓释胶囊"),
                               QStringLiteral("头孢克肟分散片"), QStringLiteral("清开灵口服液")};
    const QStringList codes = {"AMXLJN", "FFGCP", "BLGKL", "PTTZSY", "WSSCP", "BLFHSJN", "TBKWFSP", "QKLKFY"};
    const QStringList packings = {QStringLiteral("0.25g*24粒"), QStringLiteral("100片/瓶"), QStringLiteral("10g*20袋"),
                               QStringLiteral("250ml:12.5g"), QStringLiteral("0.1g*100片"), QStringLiteral("0.3g*20粒"),
                               QStringLiteral("0.1g*6片"), QStringLiteral("10ml*6支")};
    const QStringList units = {QStringLiteral("盒"), QStringLiteral("瓶"), QStringLiteral("包"), QStringLiteral("袋"),
                               QStringLiteral("瓶"), QStringLiteral("盒"), QStringLiteral("盒"), QStringLiteral("盒")};
    db::Transaction t(db);
    for (int i = 0; i < rows; ++i) {
        const int k = i % names.size();
        db.execute(QStringLiteral("INSERT INTO T_YP (PYM, MC, GG, DW, SL, DJ) VALUES (?,?,?,?,?,?)"),
                   {codes[k], names[k] + (i >= names.size() ? QString::number(i / names.size() + 1) : QString()),
                    packings[k], units[k], (i * 37) % 500, Money::fromRaw(15000 + (i * 7919) % 400000)});
    }
    t.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ui::installFonts();
    ui::installTranslations();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    test::ProgramFolder folder;
    const QDir from(QStringLiteral(SHEET_TEMPLATES));
    for (const QString& name : from.entryList({QStringLiteral("*.vts")}, QDir::Files))
        QFile::copy(from.filePath(name), QDir(folder.file(QStringLiteral("F1BOOK"))).filePath(name));
    QFile::copy(QStringLiteral(SYSTEM_TEMPLATES "/处方查询.vts"),
                QDir(folder.file(QStringLiteral("F1BOOK"))).filePath(QStringLiteral("处方查询.vts")));
    auto db = folder.open();
    makeData(*db, 40);
    db->execute(QStringLiteral("CREATE TABLE T_BIG AS SELECT * FROM T_YP"));

    // The money list: its end on the screen and its last printed page.
    Money total, received;
    makeMoneyData(*db, 10000, &total, &received);
    auto moneyList = [&] {
        MoneyList m(*db);
        m.resize(1100, 700);
        m.show();
        while (m.F1Book1->RowCount() < 10002 || m.filling()) QApplication::processEvents();
        m.F1Book1->view()->scrollToBottom();
        QApplication::processEvents();
        m.grab().save(QDir(out).filePath(QStringLiteral("money-end.png")));
        const int t = m.F1Book1->RowCount();
        std::printf("money rows %d: totals %s %s, expected %s %s\n", t - 2, qPrintable(m.F1Book1->CellText(t, 9)),
                    qPrintable(m.F1Book1->CellText(t, 10)), qPrintable(total.toString()), qPrintable(received.toString()));
        QTimer::singleShot(800, &app, [&] {
            if (auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
                if (auto* pw = d->findChild<QPrintPreviewWidget*>()) {
                    pw->setZoomFactor(1.6);
                    pw->setCurrentPage(pw->pageCount());
                }
                QTimer::singleShot(500, d, [d, out] {
                    d->grab().save(QDir(out).filePath(QStringLiteral("money-preview.png")));
                    d->reject();
                });
            }
        });
        QString why;
        if (auto p = registry::create<IPrintPreview>(QString::fromLatin1(IPrintPreview::ClassId), &why))
            p->ShowPreview(*m.F1Book1);
        m.done(0);
    };

    DrugList w(*db);
    w.resize(1100, 700);
    bool shotDuring = false;
    // A slow first fill (events every row), grabbed while the panel shows.
    w.sliceMs = 0;
    w.hook = [&](int written) {
        if (written == 20 && !shotDuring) {
            shotDuring = true;
            w.grab().save(QDir(out).filePath(QStringLiteral("filling.png")));
        }
    };
    w.show();
    QTimer::singleShot(1500, &app, [&] {
        w.grab().save(QDir(out).filePath(QStringLiteral("list.png")));
        w.F1Book1->view()->scrollToBottom();
        QApplication::processEvents();
        w.grab().save(QDir(out).filePath(QStringLiteral("list-end.png")));
        // The printout.
        QPdfWriter pdf(QDir(out).filePath(QStringLiteral("sheet.pdf")));
        pdf.setResolution(150);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        const int pages = paintSheet(*w.F1Book1, pdf);
        std::printf("rows %d, pages %d\n", w.F1Book1->RowCount(), pages);
        // The preview through the component.
        QTimer::singleShot(800, &app, [&] {
            if (auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
                d->grab().save(QDir(out).filePath(QStringLiteral("preview.png")));
                d->reject();
            }
        });
        QString why;
        if (auto p = registry::create<IPrintPreview>(QString::fromLatin1(IPrintPreview::ClassId), &why))
            p->ShowPreview(*w.F1Book1);
        else
            std::printf("no preview: %s\n", qPrintable(why));
        w.done(0);
        moneyList();
        app.quit();
    });
    return app.exec();
}
