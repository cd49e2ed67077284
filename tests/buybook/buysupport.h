#pragma once

// A data file with suppliers and drugs in stock, the purchase-receipt library
// bound to it, and the ways into its windows.

#include "modules.h"
#include "refsupport.h"
#include "registry.h"
#include "sheetgrid.h"

#include <QComboBox>
#include <QTreeView>

namespace his::test {

struct Buy {
    Buy()
    {
        db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        db->execute("UPDATE sys_yyxx SET YYMC = '仁爱医院'");
        db->execute("UPDATE K_JHJLB_JHBH SET JHBH = 'OLD-9'");
        db->execute("INSERT INTO K_GHSB (NBBH, PYM, MC) VALUES (1, 'hb', '华北制药'), (2, 'df', '东方医药')");
        addDrug(1, "amxl", "阿莫西林胶囊", "国药准字H001", 10);
        addDrug(2, "amnt", "氨茶碱片", "国药准字H002", 100);
        addDrug(3, "vc", "维生素C片", "国药准字H003", 5);
        // User 2 holds nothing; user 3 may add, delete and query receipts.
        db->execute("INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (2, '无权用户', ''), (3, '王五', '')");
        db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT 3, NBBH FROM sys_GNB "
                    "WHERE XTBH = 1 AND GNBH IN (31, 34)");
        QString why;
        module = registry::create<modules::IBuyBook>(QString::fromLatin1(modules::IBuyBook::ClassId), &why);
        if (!module)
            qFatal("cannot create buybook: %s", qPrintable(why));
        module->setDB(*db, 1, 1);
    }
    void addDrug(int n, const char* pym, const char* name, const char* approval, int stock)
    {
        db->execute(QString("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                            "VALUES (%1, ?, ?, 0, ?, 1, 1, '制药厂')").arg(n),
                    {QString(pym), QString::fromUtf8(name), QString(approval)});
        db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)", {n, stock});
    }
    // A kept receipt with its lines (drug, quantity, amount in 1/10000 yuan),
    // written directly; the stock is raised as the line dialog does.
    qint64 addReceipt(const QString& number, const QString& date, int supplier, int user,
                      const QList<std::array<qint64, 3>>& lines = {})
    {
        const qint64 id = db->insert("K_JHJLB", {{"JHBH", number}, {"JHRQ", date}, {"GHS_NBBH", supplier},
                                                 {"NF", 2003}, {"YF", 5}, {"RF", -3}, {"YH_NBBH", user}});
        for (const auto& l : lines) {
            db->insert("K_JHJL_YPZLB", {{"JHJL_NBBH", id}, {"YPZL_NBBH", l[0]}, {"JHSL", l[1]}, {"JHJE", l[2]}});
            db->execute("UPDATE K_KCB SET YPSL = YPSL + ? WHERE YPZL_NBBH = ?", {l[1], l[0]});
        }
        return id;
    }
    // A second connection: what is committed.
    QVariant committed(const QString& sql)
    {
        auto other = folder.open();
        return other->scalar(sql);
    }
    double stock(int drug) { return db->scalar("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?", {drug}).toDouble(); }
    qint64 count(const QString& table) { return db->scalar("SELECT count(*) FROM " + table).toLongLong(); }

    ProgramFolder folder;
    std::unique_ptr<db::Database> db;
    MessageRecorder boxes;
    std::unique_ptr<modules::IBuyBook> module;
};

// Inside the line dialog: search by pinyin, choose the listed drug, type
// quantity and price, press 增加(A).
inline void enterLine(QDialog* w, const QString& code, int listRow, const QString& quantity, const QString& price)
{
    auto* search = control<QLineEdit>(w, "Text1");
    search->setText(code);
    QTest::keyClick(search, Qt::Key_Return);
    auto* list = control<QTreeView>(w, "ListView1");
    QVERIFY(listRow < list->model()->rowCount());
    clickIndex(list, list->model()->index(listRow, 1));
    type(w, "Text6", quantity);
    type(w, "Text8", price);
    click(w, "CommandButton1");
}

// On the receipt sheet: opens the line dialog and adds one line.
inline void addLine(QDialog* sheet, const QString& code, int listRow, const QString& quantity, const QString& price)
{
    inModal([&] { click(sheet, "CommandButton1"); }, [&](QDialog* w) { enterLine(w, code, listRow, quantity, price); });
}

// Opens the new-receipt header, types the number, confirms; `sheet` runs on
// the receipt sheet.
inline void withNewReceipt(modules::IBuyBook& module, const QString& number, std::function<void(QDialog*)> sheet)
{
    inModal([&] { module.showJHDzj(); }, [&](QDialog* first) {
        type(first, "Text1", number);
        onModal(sheet);
        click(first, "CommandButton1");
    });
}

inline SheetGrid* grid(QWidget* w) { return control<SheetGrid>(w, "F1Book1"); }

}  // namespace his::test
