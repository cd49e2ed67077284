// Several desks on one database at once, each on its own connection: the
// windows that hold a transaction for their whole life must not stop other
// desks' work on other rows; a write to a row a window holds waits at most
// the busy timeout and then either goes on or fails with nothing written; a
// desk that dies mid-prescription leaves nothing behind.
//
// The holding desk of some cases is this program started again as a child
// process (HIS_HOLDING_DESK): it opens a real prescription window with one
// drug line and keeps it open until told on its standard input what to do.
#include "buysupport.h"
#include "clinicsupport.h"
#include "deskconfig.h"
#include "deskfixture.h"
#include "deskstate.h"
#include "driver.h"
#include "frmlogin.h"
#include "manager.h"
#include "mdiform.h"
#include "password.h"
#include "settings.h"
#include "suite.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>

#include <csignal>
#include <iostream>
#include <unistd.h>

using namespace his;
using namespace his::test;

namespace {

// One data file (or server database) with what the prescription, admission
// and receipt windows need.
struct Hospital {
    Hospital()
    {
        auto db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        db->execute("UPDATE sys_yyxx SET YYMC = '仁爱医院'");
        db->execute("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (1, 'nk', '内科'), (2, 'wk', '外科')");
        db->execute("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (1, 'zs', '张医生', 1)");
        db->execute("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (1, 'gh', '挂号费')");
        db->execute("INSERT INTO K_GHSB (NBBH, PYM, MC) VALUES (1, 'hb', '华北制药')");
        addDrug(*db, 1, "amxl", "阿莫西林胶囊", "123500", 10);
        addDrug(*db, 2, "gmsu", "感冒素片", "20000", 100);
        addDrug(*db, 3, "vcp", "维生素C片", "10000", 50);
    }
    static void addDrug(db::Database& db, int n, const char* pym, const char* name, const char* price, int stock)
    {
        db.execute(QString("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                           "VALUES (%1, ?, ?, %2, ?, 1, 1, '制药厂')").arg(n).arg(price),
                   {QString(pym), QString::fromUtf8(name), QStringLiteral("国药准字H00%1").arg(n)});
        db.execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)", {n, stock});
        db.execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)", {n});
    }
    // What is committed, read on a connection of its own.
    qint64 committed(const QString& sql, const db::Params& p = {}) const
    {
        return folder.open()->scalar(sql, p).toLongLong();
    }
    qint64 stock(int drug) const { return committed("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?", {drug}); }

    ProgramFolder folder;
};

template <class I>
std::unique_ptr<I> library()
{
    QString why;
    auto m = registry::create<I>(QString::fromLatin1(I::ClassId), &why);
    if (!m)
        qFatal("cannot create %s: %s", I::ClassId, qPrintable(why));
    return m;
}

// One desk's connection and the libraries it calls, as a desk binds them.
struct Desk {
    explicit Desk(const Hospital& h) : db(h.folder.open())
    {
        clinic->setDB(*db, 2, 1);
        ward->setDB(*db, 3, 1);
        buy->setDB(*db, 1, 1);
    }
    std::unique_ptr<db::Database> db;
    std::unique_ptr<modules::IClinicOrders> clinic = library<modules::IClinicOrders>();
    std::unique_ptr<modules::IWardAdmit> ward = library<modules::IWardAdmit>();
    std::unique_ptr<modules::IBuyBook> buy = library<modules::IBuyBook>();
};

// A new prescription for `patient`: `sheet` runs on its sheet, inside the
// window's transaction.
void withPrescription(modules::IClinicOrders& clinic, const QString& patient, std::function<void(QDialog*)> sheet)
{
    inModal([&] { clinic.showCFzj(); }, [&](QDialog* first) {
        fillPatient(first, patient, "30");
        onModal(sheet);
        click(first, "CommandButton1");
    });
}

// The admission window: an inpatient typed in and saved.
void admit(modules::IWardAdmit& ward, const QString& name)
{
    inModal([&] { ward.showZYBRDJ(); }, [&](QDialog* w) {
        type(w, "Text2", name);
        type(w, "Text3", "40");
        type(w, "Text4", "城东路1号");
        type(w, "Text6", "3病房");
        click(w, "Command1");
    });
}

// The number of the prescription the sheet is writing, read inside its
// transaction.
qint64 openPrescription(db::Database& db) { return db.scalar("SELECT MAX(NBBH) FROM M_CF").toLongLong(); }

// ---- The holding desk (the child process) ----------------------------------

void say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// Opens a prescription with one line of HIS_HOLDING_DRUG ("code:quantity"),
// says "held <number>" and waits for "save [ms]" (pay, then save, after ms)
// or "leave" (close without saving). Every message box is said as "box ...".
int holdingDesk()
{
    const QString location = qEnvironmentVariable("HIS_HOLDING_DESK");
    const QStringList drug = qEnvironmentVariable("HIS_HOLDING_DRUG").split(QLatin1Char(':'));
    auto db = db::Database::open(location, settings::databasePassword());
    ui::setResponder([](const ui::Message& m) {
        say(QStringLiteral("box ") + m.text);
        return m.defaultAnswer;
    });
    auto clinic = library<modules::IClinicOrders>();
    clinic->setDB(*db, 2, 1);
    bool saved = false;
    withPrescription(*clinic, "持单病人", [&](QDialog* sheet) {
        drugLine(sheet, drug.value(0), 0, drug.value(1));
        say(QStringLiteral("held %1").arg(openPrescription(*db)));
        QEventLoop wait;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
            const QStringList command = QString::fromLatin1(buffer, n > 0 ? int(n) : 0).trimmed().split(QLatin1Char(' '));
            input.setEnabled(false);
            if (command.value(0) == QLatin1String("save")) {
                QTimer::singleShot(command.value(1).toInt(), [&] {
                    payCash(sheet);
                    click(sheet, "Command3");
                    saved = !sheet->isVisible();
                    wait.quit();
                });
            } else {
                wait.quit();
            }
        });
        wait.exec();
    });
    say(saved ? QStringLiteral("saved") : QStringLiteral("left"));
    return 0;
}

// The parent's side of a holding desk.
class HoldingDesk {
public:
    HoldingDesk(const Hospital& h, const QString& drug)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HIS_HOLDING_DESK"), h.folder.dataLocation());
        env.insert(QStringLiteral("HIS_HOLDING_DRUG"), drug);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {});
        const QString held = line(QStringLiteral("held "));
        prescription = held.mid(5).toLongLong();
    }
    ~HoldingDesk()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    void send(const QByteArray& command) { m_process.write(command + '\n'); m_process.waitForBytesWritten(); }
    // The next line starting with `prefix`; the other lines are kept.
    QString line(const QString& prefix, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QString l = QString::fromUtf8(m_process.readLine()).trimmed();
                said << l;
                if (l.startsWith(prefix))
                    return l;
            }
            if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine())
                break;
            m_process.waitForReadyRead(100);
        }
        qWarning("the holding desk did not say \"%s\" (said: %s)", qPrintable(prefix), qPrintable(said.join(" / ")));
        return {};
    }
    bool finished()
    {
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(20000);
        if (!ended || m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            qWarning("the holding desk ended badly (ended %d, status %d, code %d; said: %s)", ended,
                     int(m_process.exitStatus()), m_process.exitCode(), qPrintable(said.join(" / ")));
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // As a desk that dies: no rollback, no goodbye to the server.
    void killHard()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }

    qint64 prescription = 0;
    QStringList said;

private:
    QProcess m_process;
};

}  // namespace

class TestTwoDesks : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void othersWorkWhileAPrescriptionIsOpen();
    void sameDrugWaitsAndGoesOnAfterTheCommit();
    void sameDrugBusyAfterTheTimeoutWritesNothing();
    void aKilledDeskLeavesNothingBehind();
    void aUserAddedAtOneDeskSignsInAtTheOther();
};

void TestTwoDesks::othersWorkWhileAPrescriptionIsOpen()
{
    if (!onServer())
        QSKIP("the data file has one writer at a time: every other desk's save waits for the open window");
    Hospital h;
    HoldingDesk holder(h, "amx:2");
    QVERIFY(holder.prescription > 0);
    Desk b(h);
    MessageRecorder boxes;
    // The holding desk never lets go of its rows while this runs: any wait
    // for them would end in the busy message after this timeout.
    b.db->setBusyTimeout(1000);
    admit(*b.ward, "王五");
    withNewReceipt(*b.buy, "JH-001", [&](QDialog* receipt) {
        addLine(receipt, "vcp", 0, "5", "1.5");
        click(receipt, "CommandButton5");
    });
    bool saved = false;
    withPrescription(*b.clinic, "李四", [&](QDialog* other) {
        drugLine(other, "gms", 0, "3");
        payCash(other);
        click(other, "Command3");
        saved = !other->isVisible();
    });
    QCOMPARE(boxes.texts(), QStringList{});
    QVERIFY(saved);
    // All committed while the other desk's window is still open.
    QCOMPARE(h.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '王五' AND SFZY = 1"), 1);
    QCOMPARE(h.committed("SELECT count(*) FROM K_JHJLB WHERE JHBH = 'JH-001'"), 1);
    QCOMPARE(h.stock(3), 55);
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF_YPZLB WHERE YPZL_NBBH = 2 AND YPSL = 3"), 1);
    QCOMPARE(h.stock(2), 97);
    QCOMPARE(h.stock(1), 10);
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF WHERE NBBH = ?", {holder.prescription}), 0);
    holder.send("save 0");
    QVERIFY(!holder.line("saved").isEmpty());
    QVERIFY(holder.finished());
    QCOMPARE(h.stock(1), 8);
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF"), 2);
}

void TestTwoDesks::sameDrugWaitsAndGoesOnAfterTheCommit()
{
    Hospital h;
    HoldingDesk holder(h, "amx:2");
    QVERIFY(holder.prescription > 0);
    Desk b(h);
    MessageRecorder boxes;
    QElapsedTimer t;
    t.start();
    holder.send("save 400");
    bool saved = false;
    qint64 mine = 0;
    withPrescription(*b.clinic, "李四", [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "3");
        mine = openPrescription(*b.db);
        QCOMPARE(sheetRows(control<SheetGrid>(sheet, "F1Book1"), 3).value(0).section(QLatin1Char('|'), 1),
                 QStringLiteral("阿莫西林胶囊|3"));
        payCash(sheet);
        click(sheet, "Command3");
        saved = !sheet->isVisible();
    });
    // On a data file the window waited for the other desk's commit; on a
    // server the open line holds no stock row, and nothing waits for it.
    if (!onServer())
        QVERIFY2(t.elapsed() >= 350, qPrintable(QString::number(t.elapsed())));
    QVERIFY(saved);
    QCOMPARE(boxes.texts(), QStringList{});
    QVERIFY(!holder.line("saved").isEmpty());
    QVERIFY(holder.finished());
    QVERIFY(mine != holder.prescription);
    QCOMPARE(h.stock(1), 5);
    QCOMPARE(h.committed("SELECT YPSL FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = 1", {holder.prescription}), 2);
    QCOMPARE(h.committed("SELECT YPSL FROM M_CF_YPZLB WHERE CF_NBBH = ? AND YPZL_NBBH = 1", {mine}), 3);
}

void TestTwoDesks::sameDrugBusyAfterTheTimeoutWritesNothing()
{
    Hospital h;
    HoldingDesk holder(h, "amx:2");
    QVERIFY(holder.prescription > 0);
    Desk b(h);
    MessageRecorder boxes;
    // On a server the line must not wait at all: a long timeout shows a
    // wait for it plainly, however slow the machine is.
    b.db->setBusyTimeout(onServer() ? 5000 : 300);
    if (onServer()) {
        // The other desk's open line writes no stock row: this desk's line of
        // the same drug goes in at once, and its save takes its units.
        bool saved = false;
        withPrescription(*b.clinic, "李四", [&](QDialog* sheet) {
            const qint64 mine = openPrescription(*b.db);
            QElapsedTimer t;
            t.start();
            drugLine(sheet, "amx", 0, "3");
            QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(boxes.texts(), QStringList{});
            QCOMPARE(b.db->scalar("SELECT count(*) FROM M_CF_YPZLB WHERE CF_NBBH = ?", {mine}).toLongLong(), 1);
            drugLine(sheet, "gms", 0, "4");
            payCash(sheet);
            click(sheet, "Command3");
            saved = !sheet->isVisible();
        });
        QVERIFY(saved);
        QCOMPARE(boxes.texts(), QStringList{});
        QCOMPARE(h.committed("SELECT count(*) FROM M_CF_YPZLB WHERE YPZL_NBBH = 2 AND YPSL = 4"), 1);
        QCOMPARE(h.stock(2), 96);
        QCOMPARE(h.stock(1), 7);
        holder.send("leave");
        QVERIFY(!holder.line("left").isEmpty());
        QVERIFY(holder.finished());
        QCOMPARE(h.stock(1), 7);
        QCOMPARE(h.committed("SELECT count(*) FROM M_CF WHERE NBBH = ?", {holder.prescription}), 0);
        return;
    } else {
        // On a data file the holding window has the whole file: this window
        // cannot even begin, says so and stays to be tried again.
        bool stayed = false;
        onModal([&](QDialog* first) {
            fillPatient(first, "李四", "30");
            QElapsedTimer t;
            t.start();
            click(first, "CommandButton1");
            QVERIFY2(t.elapsed() >= 250, qPrintable(QString::number(t.elapsed())));
            stayed = first->isVisible();
        });
        b.clinic->showCFzj();
        QVERIFY(stayed);
        QCOMPARE(boxes.texts(), QStringList{kDataFileBusy});
        QCOMPARE(h.committed("SELECT count(*) FROM M_BYB WHERE BYXM = '李四'"), 0);
    }
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF_YPZLB WHERE YPZL_NBBH = 1"), 0);
    QCOMPARE(h.stock(1), 10);
    holder.send("leave");
    QVERIFY(!holder.line("left").isEmpty());
    QVERIFY(holder.finished());
    QCOMPARE(h.stock(1), 10);
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF WHERE NBBH = ?", {holder.prescription}), 0);
}

void TestTwoDesks::aKilledDeskLeavesNothingBehind()
{
    Hospital h;
    const qint64 before = h.committed("SELECT count(*) FROM M_BYB");
    HoldingDesk holder(h, "amx:4");
    QVERIFY(holder.prescription > 0);
    holder.killHard();
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF"), 0);
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF_YPZLB"), 0);
    QCOMPARE(h.committed("SELECT count(*) FROM M_BYB"), before);
    QCOMPARE(h.stock(1), 10);
    // Nothing is left holding the drug's stock row: the next desk's line
    // goes through at once.
    Desk b(h);
    MessageRecorder boxes;
    b.db->setBusyTimeout(2000);
    qint64 mine = 0;
    withPrescription(*b.clinic, "李四", [&](QDialog* sheet) {
        drugLine(sheet, "amx", 0, "4");
        mine = openPrescription(*b.db);
        payCash(sheet);
        click(sheet, "Command3");
    });
    QCOMPARE(boxes.texts(), QStringList{});
    QCOMPARE(h.stock(1), 6);
    QCOMPARE(h.committed("SELECT count(*) FROM M_CF"), 1);
    // A number once shown is never given again.
    if (onServer())
        QVERIFY2(mine > holder.prescription, qPrintable(QStringLiteral("%1 after %2").arg(mine).arg(holder.prescription)));
}

void TestTwoDesks::aUserAddedAtOneDeskSignsInAtTheOther()
{
    Hospital h;
    // Desk a: a whole clinic desk, signed in as the super user.
    desk::state().data.database = h.folder.open();
    desk::state().YH = 1;
    desk::MDIForm1 frame(desk::clinicdesk());
    auto* menu = new desk::Manager(frame);
    frame.setCentralWidget(menu);
    menu->load();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Desk b: the user window on a connection of its own.
    auto b = h.folder.open();
    auto rights = library<modules::IUserRights>();
    rights->setDB(*b, 1);
    MessageRecorder boxes;
    inModal([&] { rights->showYHQX(); }, [&](QDialog* list) {
        onModal([&](QDialog* prompt) {
            type(prompt, "Text1", "赵六");
            onModal([&](QDialog* grants) {
                type(grants, "Text2", "Zhao-6");
                type(grants, "Text3", "Zhao-6");
                click(grants, "CommandButton1");
            });
            click(prompt, "CommandButton1");
        });
        click(list, "CommandButton1");
    });
    QCOMPARE(boxes.texts(), QStringList{});
    const qint64 added = h.committed("SELECT NBBH FROM sys_YHB WHERE YHM = '赵六'");
    QVERIFY(added > 1);

    QStringList listed;
    onModal([&](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>(QStringLiteral("Combo1"));
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        QVERIFY(combo && box);
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        combo->setCurrentIndex(combo->findText(QStringLiteral("赵六")));
        QTest::keyClicks(box, QStringLiteral("Zhao-6"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    desk::PictureButton* again = menu->button(QStringLiteral("Picture5"));
    QVERIFY(again);
    QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
    QVERIFY2(listed.contains(QStringLiteral("赵六")), qPrintable(listed.join(QLatin1Char(','))));
    QCOMPARE(qint64(desk::state().YH), added);
    QCOMPARE(boxes.texts(), QStringList{});
    endDesk();
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("HIS_HOLDING_DESK"))
        return holdingDesk();
    TestTwoDesks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_twodesks.moc"
