#pragma once

// A data file with departments, doctors, fee items and drugs in stock, the
// outpatient-prescription library bound to it, and the ways into its windows.

#include "modules.h"
#include "prescriptionsteps.h"
#include "refsupport.h"
#include "registry.h"
#include "sheetgrid.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeView>

#include <functional>

namespace his::test {

struct Clinic {
    Clinic()
    {
        db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        db->execute("UPDATE sys_yyxx SET YYMC = '仁爱医院'");
        db->execute("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (1, 'nk', '内科'), (2, 'wk', '外科'), (3, 'ek', '儿科')");
        db->execute("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES "
                    "(1, 'zs', '张医生', 1), (2, 'ls', '李医生', 1), (3, 'ww', '王医生', 3)");
        db->execute("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (1, 'gh', '挂号费'), (2, 'zl', '治疗费'), (3, 'hy', '化验费')");
        addDrug(1, "amxl", "阿莫西林胶囊", "123500", "国药准字H001", 10);   // 12.35 yuan a unit
        addDrug(2, "gmsu", "感冒素片", "33333", "国药准字H002", 100);       // 3.3333
        addDrug(3, "vc", "维生素C片", "0", "国药准字H003", 5);               // free
        // A user without any grant.
        db->execute("INSERT INTO sys_YHB (NBBH, YHM, KL) VALUES (2, '无权用户', '')");
        QString why;
        module = registry::create<modules::IClinicOrders>(QString::fromLatin1(modules::IClinicOrders::ClassId), &why);
        if (!module)
            qFatal("cannot create clinicorders: %s", qPrintable(why));
        module->setDB(*db, 2, 1);
    }
    void addDrug(int n, const char* pym, const char* name, const char* price, const char* approval, int stock)
    {
        db->execute(QString("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                            "VALUES (%1, ?, ?, %2, ?, 1, 1, '制药厂')").arg(n).arg(price),
                    {QString(pym), QString::fromUtf8(name), QString(approval)});
        db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)", {n, stock});
        db->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)", {n});
    }
    // A second connection: what is committed.
    qint64 committed(const QString& sql)
    {
        auto other = folder.open();
        return other->scalar(sql).toLongLong();
    }
    qint64 stock(int drug) { return db->scalar("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?", {drug}).toLongLong(); }
    qint64 count(const QString& table) { return db->scalar("SELECT count(*) FROM " + table).toLongLong(); }

    ProgramFolder folder;
    std::unique_ptr<db::Database> db;
    MessageRecorder boxes;
    std::unique_ptr<modules::IClinicOrders> module;
};

// Opens the new-prescription dialog, enters a patient and confirms; `sheet`
// runs on the prescription sheet, which must come.
inline void withSheet(Clinic& env, std::function<void(QDialog*)> sheet, const QString& name = "张三",
                      const QString& age = "30")
{
    inModal([&] { env.module->showCFzj(); }, [&](QDialog* first) {
        fillPatient(first, name, age);
        onModal(sheet);
        click(first, "CommandButton1");
    });
}

// The value label of the sheet's header.
inline QString headerValue(QWidget* sheet, const QString& field)
{
    auto* l = control<QLabel>(sheet, field);
    return l ? l->text() : QStringLiteral("<none>");
}

// The stock the drug dialog shows for the first drug that `code` finds: what
// is stored less what the open prescription's lines take, which the save
// takes. -1 when the dialog never shows it.
inline int shownStock(QDialog* sheet, const QString& code)
{
    int shown = -1;
    onModal([&](QDialog* w) {
        auto* search = control<QLineEdit>(w, "Text1");
        search->setText(code);
        QTest::keyClick(search, Qt::Key_Return);
        auto* list = control<QTreeView>(w, "ListView1");
        QVERIFY(list->model()->rowCount() > 0);
        clickIndex(list, list->model()->index(0, 1));
        const QString caption = control<QLabel>(w, "Label_KC")->text();
        const QString unit = textOf(w, "Text6");
        QVERIFY(caption.startsWith(QStringLiteral("库存数量为")) && caption.endsWith(unit));
        shown = caption.mid(5, caption.size() - 5 - unit.size()).toInt();
        w->reject();
    });
    click(sheet, "Command6");
    return shown;
}

}  // namespace his::test
