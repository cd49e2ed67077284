#pragma once

// The statistics and period-closing libraries driven through their windows.
#include "driver.h"
#include "modules.h"
#include "registry.h"
#include "testsupport.h"

#include <QPushButton>
#include <QtTest>

namespace statstest {

using his::test::click;
using his::test::control;
using his::test::expectNoModal;
using his::test::inModal;
using his::test::onModal;

// A data file with the signed-in user holding the given functions of one
// system (user 1, the super user, is left alone).
struct Base {
    his::test::ProgramFolder folder;
    std::unique_ptr<his::db::Database> db;
    his::test::MessageRecorder messages;

    Base() { db = folder.open(); }

    qint32 user(qint32 system, const QList<int>& functions)
    {
        static int n = 0;
        const qint64 u = db->insert("sys_YHB", {{"YHM", QStringLiteral("clerk%1").arg(++n)}, {"KL", ""}});
        for (int f : functions)
            db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT ?, NBBH FROM sys_GNB WHERE XTBH = ? AND GNBH = ?",
                        {u, system, f});
        return qint32(u);
    }
    void setPeriod(int nf, int yf, int rf) { db->execute("UPDATE sys_NYB SET NF = ?, YF = ?, RF = ?", {nf, yf, rf}); }
    void setOpening(int nf, int yf) { db->execute("UPDATE sys_CSKJQ SET CSNF = ?, CSYF = ?", {nf, yf}); }
    QList<int> period()
    {
        his::db::Query q = db->query("SELECT NF, YF, RF FROM sys_NYB");
        q.next();
        return {int(q.integer("NF")), int(q.integer("YF")), int(q.integer("RF"))};
    }
    QString last() const { return messages.texts().isEmpty() ? QString() : messages.texts().last(); }

    template <class I>
    std::unique_ptr<I> create()
    {
        QString why;
        auto m = his::registry::create<I>(QString::fromLatin1(I::ClassId), &why);
        if (!m)
            qFatal("cannot create %s: %s", I::ClassId, qPrintable(why));
        return m;
    }
};

}  // namespace statstest

namespace statstest {

// Drugs, prescriptions and their lines written straight into the data file.
struct Data : Base {
    qint64 unit = db->insert("K_ZSXSLDWB", {{"MC", "小盒"}});
    qint64 drug(const QString& name, const QString& pym, qint64 stock = 0)
    {
        const qint64 n = db->insert("K_YPZLB", {{"PYM", pym}, {"YPMC", name}, {"XSJG", 10000}, {"PZWH", "Z" + pym},
                                                {"YPLB_NBBH", 1}, {"ZSXSLDW_NBBH", unit}, {"YXQ", "2"}, {"SCDW", "厂"}});
        db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)", {n, stock});
        return n;
    }
    qint64 prescription(int nf, int yf, int rf, qint64 dept = 0, qint64 doctor = 0)
    {
        return db->insert("M_CF", {{"BY_NBBH", 0}, {"KSXX_NBBH", dept}, {"YSXX_NBBH", doctor}, {"RQ", "2003-05-01"},
                                   {"NF", nf}, {"YF", yf}, {"RF", rf}, {"YH_NBBH", 1}});
    }
    void line(qint64 cf, qint64 drug, int qty, qint64 amountRaw = 0)
    {
        db->insert("M_CF_YPZLB", {{"CF_NBBH", cf}, {"YPZL_NBBH", drug}, {"YPSL", qty}, {"YPJE", amountRaw}});
    }
    void fee(qint64 cf, qint64 item, qint64 amountRaw)
    {
        db->insert("M_CF_JFXMB", {{"CF_NBBH", cf}, {"MZJFXM_NBBH", item}, {"JE", amountRaw}});
    }
};

// Clicks the up (positive `times`) or down arrow of the spinner `spinner` in
// `w` that many times.
inline void step(QWidget* w, const QString& spinner, int times)
{
    auto* s = w->findChild<QWidget*>(spinner);
    QVERIFY(s);
    for (int i = 0; i < qAbs(times); ++i)
        QMetaObject::invokeMethod(s->findChild<QObject*>(times > 0 ? "up" : "down"), "click");
}

// The keys' walk of a period choice: the focus as its window opens, then
// after `arrow` (from 月统计 to the option wanted; none for 0) and after each
// of `tabs` presses of Tab, by control name.
inline QStringList periodTabWalk(int arrow, int tabs)
{
    QStringList walked{his::test::focusName()};
    if (arrow)
        his::test::pressKey(arrow);
    walked << his::test::focusName();
    for (int i = 0; i < tabs; ++i) {
        his::test::pressKey(Qt::Key_Tab);
        walked << his::test::focusName();
    }
    return walked;
}

// The rows of the period choices' Tab walk: from the option chosen to the
// year, the month and the day in the order they stand, then `after`, the
// window's first button.
inline void periodTabRows(const QString& after)
{
    QTest::addColumn<int>("arrow");  // from 月统计 to the option chosen
    QTest::addColumn<QStringList>("walk");
    QTest::newRow("年统计") << int(Qt::Key_Left) << QStringList{"OptionButton1_0", "UpDown1", after};
    QTest::newRow("月统计") << 0 << QStringList{"OptionButton1_1", "UpDown1", "UpDown2", after};
    QTest::newRow("日统计") << int(Qt::Key_Right) << QStringList{"OptionButton1_2", "UpDown1", "UpDown2", "UpDown3", after};
}

// A sheet whose template `name` cannot be loaded: `open` opens it and runs
// its argument in it. The fault is told once, naming the template and
// `reason`; no rows are written and the sheet stays usable: its buttons
// work, Esc closes it.
template <class Open>
void checkUnloadableTemplate(const his::test::MessageRecorder& messages, const QString& name, const QString& reason,
                             Open open)
{
    bool closed = false;
    open([&](auto* s) {
        QVERIFY2(his::test::reportsUnloadableTemplate(messages, name, reason), qPrintable(messages.texts().join('\n')));
        QCOMPARE(s->F1Book1->RowCount(), 0);
        QVERIFY(s->Picture1->isHidden());
        QVERIFY(control<QPushButton>(s, "Command1")->isEnabled());
        QVERIFY(control<QPushButton>(s, "Command2")->isEnabled());
        s->F1Book1->view()->setFocus();
        QTest::keyClick(s->F1Book1->view(), Qt::Key_Escape);
        closed = !s->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(messages.shown().size(), 1);
}

// A window that `open` opens for a user without its right never shows: the
// refusal is told instead.
template <class Open>
void checkRefusedWithoutTheRight(const his::test::MessageRecorder& messages, Open open)
{
    expectNoModal(open);
    QCOMPARE(messages.texts(), QStringList{"该用户无此权限！"});
}

}  // namespace statstest
