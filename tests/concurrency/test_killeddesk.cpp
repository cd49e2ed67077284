// A desk killed at any moment keeps every prescription it reported saved,
// whole, and leaves none half written.
//
// The desk is this program started again (HIS_SAVING_DESK): it opens the
// current database as a desk does and saves prescriptions through the real
// window, one after another, each with two drug lines, and says "saved N"
// for every one the window reported saved. The test kills it (SIGKILL) at a
// random moment, several times over on the same data, and after each kill
// reads what the data holds.
#include "clinicsupport.h"
#include "databaseopener.h"
#include "settings.h"
#include "suite.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <iostream>

using namespace his;
using namespace his::test;

namespace {

constexpr int kStock = 100000;

void say(const QString& line) { std::cout << line.toStdString() << std::endl; }

// ---- the saving desk (the child process) ----------------------------------

int savingDesk()
{
    int boxes = 0;
    ui::setResponder([&](const ui::Message& m) {
        ++boxes;
        say(QStringLiteral("box ") + QString(m.text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return m.defaultAnswer;
    });
    DatabaseOpener opener;
    if (!opener.OpenCurrentDatabase())
        return 1;
    OpenDataFile desk = opener.GetCurrentDatabase();
    QString why;
    auto clinic = registry::create<modules::IClinicOrders>(QString::fromLatin1(modules::IClinicOrders::ClassId), &why);
    if (!clinic)
        qFatal("cannot create clinicorders: %s", qPrintable(why));
    clinic->setDB(*desk.database, 2, 1);
    for (int n = 1;; ++n) {
        qint64 number = 0;
        bool saved = false;
        inModal([&] { clinic->showCFzj(); }, [&](QDialog* first) {
            fillPatient(first, QStringLiteral("病人%1").arg(n), QStringLiteral("30"));
            onModal([&](QDialog* sheet) {
                drugLine(sheet, QStringLiteral("amx"), 0, QStringLiteral("1"));
                drugLine(sheet, QStringLiteral("gms"), 0, QStringLiteral("2"));
                number = desk.database->scalar(QStringLiteral("SELECT MAX(NBBH) FROM M_CF")).toLongLong();
                payCash(sheet);
                const int before = boxes;
                click(sheet, "Command3");
                // Saved: the sheet closed without a word.
                saved = !sheet->isVisible() && boxes == before;
            });
            click(first, "CommandButton1");
        });
        if (!saved)
            return 2;
        say(QStringLiteral("saved %1").arg(number));
    }
}

// ---- the test's side ------------------------------------------------------

struct Hospital {
    Hospital()
    {
        auto db = folder.open();
        db->execute("UPDATE sys_NYB SET NF = 2003, YF = 5, RF = -3");
        db->execute("INSERT INTO M_KSXXB (NBBH, PYM, KSMC) VALUES (1, 'nk', '内科')");
        db->execute("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (1, 'zs', '张医生', 1)");
        addDrug(*db, 1, "amxl", "阿莫西林胶囊", "123500");
        addDrug(*db, 2, "gmsu", "感冒素片", "20000");
    }
    static void addDrug(db::Database& db, int n, const char* pym, const char* name, const char* price)
    {
        db.execute(QString("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, SCDW) "
                           "VALUES (%1, ?, ?, %2, ?, 1, 1, '制药厂')").arg(n).arg(price),
                   {QString(pym), QString::fromUtf8(name), QStringLiteral("国药准字H00%1").arg(n)});
        db.execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, ?)", {n, kStock});
        db.execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)", {n});
    }
    ProgramFolder folder;
};

// One run of the saving desk, killed `afterMs` after its first save.
QList<qint64> runAndKill(int afterMs, QString* trouble)
{
    QProcess desk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HIS_SAVING_DESK"), QStringLiteral("1"));
    desk.setProcessEnvironment(env);
    desk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desk.start(QCoreApplication::applicationFilePath(), {});
    QList<qint64> saved;
    QStringList said;
    auto readLines = [&] {
        while (desk.canReadLine()) {
            const QString line = QString::fromUtf8(desk.readLine()).trimmed();
            said << line;
            if (line.startsWith(QLatin1String("saved ")))
                saved << line.mid(6).toLongLong();
        }
    };
    QElapsedTimer t;
    t.start();
    while (saved.isEmpty() && desk.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        desk.waitForReadyRead(50);
        readLines();
    }
    if (saved.isEmpty()) {
        *trouble = QStringLiteral("the desk saved nothing: ") + said.join(QLatin1String(" / "));
        desk.kill();
        desk.waitForFinished();
        return saved;
    }
    t.restart();
    while (t.elapsed() < afterMs && desk.state() != QProcess::NotRunning) {
        desk.waitForReadyRead(qMax<qint64>(1, afterMs - t.elapsed()));
        readLines();
    }
    if (desk.state() == QProcess::NotRunning)
        *trouble = QStringLiteral("the desk ended by itself: ") + said.join(QLatin1String(" / "));
    ::kill(pid_t(desk.processId()), SIGKILL);
    desk.waitForFinished(10000);
    // What it said before it died is still in the pipe.
    desk.waitForReadyRead(100);
    readLines();
    for (const QString& line : std::as_const(said)) {
        if (line.startsWith(QLatin1String("box ")))
            *trouble = QStringLiteral("the desk showed a message: ") + line;
    }
    return saved;
}

}  // namespace

class TestKilledDesk : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void aDataFileSyncsEveryCommitToItsLog();
    void everySavedPrescriptionSurvivesAKill();
};

// What the durability rests on: a desk's connection to a data file logs
// ahead (WAL) and syncs the log at every commit (synchronous FULL = 2).
void TestKilledDesk::aDataFileSyncsEveryCommitToItsLog()
{
    ProgramFolder home(ProgramFolder::DataFile::RecordedFile);
    DatabaseOpener opener;
    QVERIFY2(opener.OpenCurrentDatabase(), qPrintable(opener.lastError()));
    OpenDataFile desk = opener.GetCurrentDatabase();
    QCOMPARE(desk.database->scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
    QCOMPARE(desk.database->scalar("PRAGMA synchronous").toInt(), 2);
    // So is the connection of every other writer of a data file.
    auto other = db::Database::open(home.dataFilePath(), settings::databasePassword());
    QCOMPARE(other->scalar("PRAGMA synchronous").toInt(), 2);
}

void TestKilledDesk::everySavedPrescriptionSurvivesAKill()
{
    Hospital h;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("kill moments from seed %u", seed);
    QList<qint64> reported;
    for (int round = 0; round < 6; ++round) {
        const int afterMs = int(random.bounded(1500));
        QString trouble;
        reported << runAndKill(afterMs, &trouble);
        QVERIFY2(trouble.isEmpty(), qPrintable(trouble));

        auto db = h.folder.open();
        // Every prescription it reported saved is there ...
        for (qint64 number : std::as_const(reported))
            QVERIFY2(db->exists("SELECT 1 FROM M_CF WHERE NBBH = ?", {number}),
                     qPrintable(QStringLiteral("prescription %1, reported saved, is gone (round %2, %3 ms)")
                                    .arg(number).arg(round).arg(afterMs)));
        // ... and every one there is whole: its two lines, its stock taken.
        const qint64 prescriptions = db->scalar("SELECT count(*) FROM M_CF").toLongLong();
        QVERIFY(prescriptions >= reported.size());
        QCOMPARE(db->scalar("SELECT count(*) FROM M_CF c WHERE "
                            "(SELECT count(*) FROM M_CF_YPZLB l WHERE l.CF_NBBH = c.NBBH AND l.YPZL_NBBH = 1 AND l.YPSL = 1) = 1 "
                            "AND (SELECT count(*) FROM M_CF_YPZLB l WHERE l.CF_NBBH = c.NBBH AND l.YPZL_NBBH = 2 AND l.YPSL = 2) = 1")
                     .toLongLong(),
                 prescriptions);
        QCOMPARE(db->scalar("SELECT count(*) FROM M_CF_YPZLB").toLongLong(), 2 * prescriptions);
        QCOMPARE(db->scalar("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 1").toLongLong(), kStock - prescriptions);
        QCOMPARE(db->scalar("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = 2").toLongLong(), kStock - 2 * prescriptions);
    }
    qInfo("%lld prescriptions reported saved over six kills", qint64(reported.size()));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("HIS_SAVING_DESK"))
        return savingDesk();
    TestKilledDesk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_killeddesk.moc"
