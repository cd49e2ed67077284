/*
 * Drives the import of reference data from a second data file through the real windows, then
 * compares whole tables of both files. A Fixture prepares a source and a filled current file.
 * FileAnswers supplies the path for the file dialog, runImport opens the choice window, and tick
 * and clickImport act in it. MessageRecorder collects the message boxes. Snapshots must be taken
 * before the import, since the tests prove their point by comparing before, source and after. The
 * answer to the file dialog must be queued before the import starts.
 */
#include "driver.h"
#include "suite.h"
#include "twips.h"
#include "upkeepsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

using namespace his;
using his::test::FileAnswers;
using his::test::OpenDesk;

namespace {

// These texts are compared whole with what the recorder collected, so a change of wording in the
// program needs the same change here.
const QString kMissing = QStringLiteral("该文件不存在！");
const QString kSame = QStringLiteral("与当前数据库相同！不能完成该操作！");
const QString kIncompatible = QStringLiteral("不是该应用程序的数据库,或数据库版本不兼容！");
const QString kPrescriptions = QStringLiteral("当前数据库不能有处方存在！请删除所有的处方后再引入数据");
const QString kReceipts = QStringLiteral("当前数据库不能有进货单存在！请删除所有的进货单后再引入数据");
const QString kDone = QStringLiteral("引入完成！");

// The tables a snapshot covers. Besides the imported ones it holds sys_volume for the setup flag,
// and M_CF and K_JHJLB, whose rows make the import refuse.
const QStringList kTables = {
    QStringLiteral("K_YPLBB"),   QStringLiteral("K_ZSXSLDWB"), QStringLiteral("K_YPZLB"),
    QStringLiteral("K_KCB"),     QStringLiteral("K_KCB_CS"),   QStringLiteral("M_MZJFXMB"),
    QStringLiteral("M_KSXXB"),   QStringLiteral("M_YSXXB"),    QStringLiteral("K_GHSB"),
    QStringLiteral("sys_volume"), QStringLiteral("M_CF"),      QStringLiteral("K_JHJLB"),
};

// Counts the databases on the connection except temp. A plain connection has just its main file,
// so 1 means that nothing is left attached.
int attachedCount(db::Database& db)
{
    int n = 0;
    db::Query q = db.query(QStringLiteral("PRAGMA database_list"));
    while (q.next())
        n += q.text(QStringLiteral("name")) != QLatin1String("temp");
    return n;
}

// Reads through a connection of its own, so it sees committed rows and nothing still pending on
// the desk's connection. A row becomes text such as "YPSL=5|YPZL_NBBH=500", which lets two files
// be compared by plain equality.
QMap<QString, QStringList> snapshot(const QString& path)
{
    auto db = db::Database::open(path, settings::databasePassword());
    QMap<QString, QStringList> out;
    for (const QString& t : kTables)
        out[t] = test::rowsOf(*db, t, {}, test::FieldNames::AsDeclared);
    return out;
}

// The source: a category, a unit and two drugs of its own with numbers far
// from the current file's, current stock that differs from the opening stock,
// a fee item, a department with its doctor and a supplier with an apostrophe.
void fillSource(const QString& path)
{
    test::ProgramFolder::makeDataFile(path);
    auto db = db::Database::open(path, settings::databasePassword());
    db::Transaction t(*db);
    db->execute(QStringLiteral("INSERT INTO K_YPLBB (NBBH, MC, GD) VALUES (40, '抗生素', NULL)"));
    db->execute(QStringLiteral("INSERT INTO K_ZSXSLDWB (NBBH, MC, GD) VALUES (80, '丸', NULL)"));
    // Drug 500 uses the category and unit inserted above. Drug 501 points to category 2 and unit
    // 1, which have to be in the new data file already. The doubled apostrophes store O'Neil's.
    db->execute(QStringLiteral(
        "INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, GG, SM) VALUES "
        "(500, 'AMXL', '阿莫西林', 123400, 'H001', 40, 80, '0.25g', 'O''Neil''s'), "
        "(501, 'GC', '甘草片', 5000, 'Z002', 2, 1, NULL, NULL)"));
    // Current stock 99 and 7 against opening stock 5 and NULL: the two tables differ for both
    // drugs, so a test can tell which one the import used.
    db->execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (500, 99), (501, 7)"));
    db->execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (500, 5, 12345), (501, NULL, 0)"));
    db->execute(QStringLiteral("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (30, 'ZLF', '治疗费')"));
    db->execute(QStringLiteral("INSERT INTO M_KSXXB (NBBH, PYM, KSMC, FZR) VALUES (70, 'NK', '内科', '王')"));
    db->execute(QStringLiteral("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (71, 'LI', '李医生', 70)"));
    db->execute(QStringLiteral("INSERT INTO K_GHSB (NBBH, PYM, MC, DZ) VALUES (90, 'ON', 'O''Neil药业', '北京')"));
    t.commit();
}

// The current data file: rows of its own in every table, setup finished.
void fillCurrent(db::Database& db)
{
    db::Transaction t(db);
    db.execute(QStringLiteral("INSERT INTO K_YPLBB (MC) VALUES ('旧类别')"));
    db.execute(QStringLiteral(
        "INSERT INTO K_YPZLB (PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH) VALUES ('JY', '旧药', 100, 'J1', 4, 1)"));
    db.execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (1, 3)"));
    db.execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (1, 3, 10)"));
    db.execute(QStringLiteral("INSERT INTO M_MZJFXMB (PYM, JFMC) VALUES ('JF', '旧收费')"));
    db.execute(QStringLiteral("INSERT INTO M_KSXXB (PYM, KSMC) VALUES ('JK', '旧科室')"));
    db.execute(QStringLiteral("INSERT INTO M_YSXXB (PYM, YSXM, M_KSXXB_NBBH) VALUES ('JS', '旧医生', 1)"));
    db.execute(QStringLiteral("INSERT INTO K_GHSB (PYM, MC) VALUES ('JG', '旧供货商')"));
    // With the flag at 1, a test can see the import put it back to 0.
    db.execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 1"));
    t.commit();
}

// Which tables each tick box replaces; the key is the number at the end of the box's name,
// CheckBox1_0 to CheckBox1_3. Drugs and their stock belong together because the stock rows refer
// to drug numbers.
const QMap<int, QStringList> kGroupTables = {
    {0, {QStringLiteral("K_YPLBB"), QStringLiteral("K_ZSXSLDWB"), QStringLiteral("K_YPZLB"), QStringLiteral("K_KCB"),
         QStringLiteral("K_KCB_CS")}},
    {1, {QStringLiteral("M_MZJFXMB")}},
    {2, {QStringLiteral("M_KSXXB"), QStringLiteral("M_YSXXB")}},
    {3, {QStringLiteral("K_GHSB")}},
};

// A program folder whose current data file is filled, and a source beside it
// whose name has an apostrophe.
struct Fixture {
    // The source is written and closed again before the current file is opened.
    Fixture()
    {
        fillSource(source);
        desk = home.open();
        fillCurrent(*desk);
    }
    // The order of the members matters: source is initialised from home, and desk, declared last,
    // is destroyed first, so its connection closes before the folder goes.
    test::DataFileFolder home;
    QString source = home.file(QStringLiteral("O'Neil的数据.yy"));
    std::unique_ptr<db::Database> desk;
};

// Runs the import as the setup desk does; `inWindow` runs on the choice
// window, which must show when `windowExpected` and must not otherwise.
// Returns whether it showed.
bool runImport(db::Database& desk, const std::function<void(QWidget*)>& inWindow, bool windowExpected = true)
{
    auto keeper = test::dataKeeper();
    keeper->setDB(desk, 3, 1);
    // With no window expected, inWindow is not called at all, so whatever a test does inside it
    // has no effect on such a row.
    if (!windowExpected) {
        test::expectNoModal([&] { keeper->ShowSJYR(); });
        return false;
    }
    // Set from inside the window's callback, so the result tells that the window really came up
    // and not merely that the call returned.
    bool shown = false;
    test::inModal([&] { keeper->ShowSJYR(); }, [&](QWidget* w) {
        shown = true;
        inWindow(w);
    }, "YRXM");
    return shown;
}

// Expects the boxes unticked: a group listed twice would be ticked and unticked again and fail the
// check. A failed QVERIFY leaves this function alone; the calling test runs on with the failure
// recorded.
void tick(QWidget* w, const QList<int>& groups)
{
    for (int g : groups) {
        auto* box = w->findChild<QCheckBox*>(QStringLiteral("CheckBox1_%1").arg(g));
        QVERIFY(box);
        // The click goes to the left edge, where the indicator is. A check box reacts on its
        // indicator and text, and the middle of a wide box may lie beyond both.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
    }
}

// The callers read the window's visibility straight after this call, so they rely on the import
// having run to its end within the click.
void clickImport(QWidget* w)
{
    auto* b = w->findChild<QPushButton*>(QStringLiteral("CommandButton1"));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace

// QtTest runs the private slots in the order declared and calls a slot named with _data first to
// get the rows for its test. Every test builds its own Fixture, so no test depends on what another
// left behind.
class TestImport : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theChoiceWindow();
    void groups_data();
    void groups();
    void refusals_data();
    void refusals();
    void aPrescriptionOrReceiptSavedMeanwhileRefusesTheImport_data();
    void aPrescriptionOrReceiptSavedMeanwhileRefusesTheImport();
    void aFailureHalfWayChangesNothing_data();
    void aFailureHalfWayChangesNothing();
    void columnsMatchByName();
    void aHospitalsWholeListsComeOver();
    void theUpkeepWindowsLabel();
};

void TestImport::theChoiceWindow()
{
    Fixture f;
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    // The callback copies what it sees into these variables and the comparisons follow after the
    // window has gone. A QCOMPARE inside the lambda would return from the lambda and not from the
    // test.
    QString title;
    QSize size;
    QStringList captions;
    QList<bool> ticked;
    QString importCaption, closeCaption;
    // Starts as true so that the last check can pass only if the callback looked for the icon.
    bool hasCloseIcon = true;
    const bool shown = runImport(*f.desk, [&](QWidget* w) {
        title = w->windowTitle();
        size = w->size();
        for (int i = 0; i < 4; ++i) {
            auto* box = w->findChild<QCheckBox*>(QStringLiteral("CheckBox1_%1").arg(i));
            // A missing box gives an empty caption and false, which the comparison below reports,
            // where using the null pointer would crash the test.
            captions << (box ? box->text() : QString());
            ticked << (box && box->isChecked());
        }
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("CommandButton1")))
            importCaption = b->text();
        if (auto* b = w->findChild<QPushButton*>(QStringLiteral("CommandButton2")))
            closeCaption = b->text();
        auto* icon = w->findChild<QWidget*>(QStringLiteral("CloseIcon"));
        // A missing icon and a hidden one count alike.
        hasCloseIcon = icon && icon->isVisible();
    });
    QVERIFY(shown);
    // The user is asked for a file exactly once, with an open dialog.
    QCOMPARE(files.asked.size(), 1);
    QCOMPARE(files.asked.first().kind, ui::FileRequest::Kind::Open);
    QCOMPARE(files.asked.first().filter, QStringLiteral("医院数据库(*.yy)"));
    QCOMPARE(title, QStringLiteral("选择引入项目"));
    QCOMPARE(size, ui::twipsSize(4530, 1950));
    QCOMPARE(captions, (QStringList{QStringLiteral("药品种类"), QStringLiteral("非处方收费项目"),
                                    QStringLiteral("科室信息 医生信息"), QStringLiteral("供货商信息")}));
    QCOMPARE(ticked, (QList<bool>{false, false, false, false}));
    QCOMPARE(importCaption, QStringLiteral("引入(A)"));
    QCOMPARE(closeCaption, QStringLiteral("关闭(ESC)"));
    QVERIFY(!hasCloseIcon);
    // Opening the choice window and leaving it without an import brings no message.
    QCOMPARE(recorder.texts(), QStringList());
}

// The row with 3 before 0 ticks the boxes out of their order on the window. The row with nothing
// ticked still expects the completion message, but unchanged tables.
void TestImport::groups_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<bool>("sourceOpenInDesk");

    QTest::newRow("nothing ticked") << QList<int>{} << false;
    QTest::newRow("drugs") << QList<int>{0} << false;
    QTest::newRow("fee items") << QList<int>{1} << false;
    QTest::newRow("departments and doctors") << QList<int>{2} << false;
    QTest::newRow("suppliers") << QList<int>{3} << false;
    QTest::newRow("suppliers and drugs") << QList<int>{3, 0} << false;
    QTest::newRow("all, source open in a desk") << QList<int>{0, 1, 2, 3} << true;
}

void TestImport::groups()
{
    QFETCH(QList<int>, ticked);
    QFETCH(bool, sourceOpenInDesk);

    Fixture f;
    // Both files are read before the import, as the later checks need the old state of the current
    // file and an untouched picture of the source.
    const auto before = snapshot(f.home.dataFilePath());
    const auto source = snapshot(f.source);
    // Declared outside the if so that the other desk holds the source open until the test ends,
    // and so during the import.
    std::unique_ptr<OpenDesk> other;
    if (sourceOpenInDesk)
        other = std::make_unique<OpenDesk>(f.source);

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    bool closed = false;
    QVERIFY(runImport(*f.desk, [&](QWidget* w) {
        tick(w, ticked);
        clickImport(w);
        closed = !w->isVisible();
    }));
    QVERIFY(closed);
    QCOMPARE(recorder.texts(), QStringList{kDone});
    QCOMPARE(recorder.shown().first().icon, ui::Icon::Information);
    QCOMPARE(recorder.shown().first().title, QStringLiteral("提示"));

    const auto after = snapshot(f.home.dataFilePath());
    // Collects the tables that must now equal the source; the rest must equal their old state. For
    // {3, 0} that is K_GHSB followed by the five drug tables.
    QStringList replaced;
    for (int g : std::as_const(ticked))
        replaced += kGroupTables.value(g);
    for (const QString& t : kTables) {
        // The setup flag in this table changes with the import and is checked on its own below.
        if (t == QLatin1String("sys_volume"))
            continue;
        if (!replaced.contains(t))
            QCOMPARE(after[t], before[t]);
        else if (t == QLatin1String("K_KCB"))
            continue;
        else
            QCOMPARE(after[t], source[t]);
    }
    // Setup begins again, unless nothing was imported.
    const qint64 flag = f.desk->scalar(QStringLiteral("SELECT SFJSCSH FROM sys_volume")).toLongLong();
    // The fixture set the flag to 1, so 1 here means untouched and 0 means that setup starts over.
    QCOMPARE(flag, ticked.isEmpty() ? 1 : 0);

    // Drug 500 must show 5 and not the source's 99, and the NULL opening stock of 501 becomes 0.
    // The join below counts 2 only if both drugs find all their partners, since an inner join
    // drops a drug that lacks one.
    if (ticked.contains(0)) {
        // The current stock is the source's opening stock, not its current stock.
        QCOMPARE(after[QStringLiteral("K_KCB")],
                 (QStringList{QStringLiteral("YPSL=5|YPZL_NBBH=500"), QStringLiteral("YPSL=0|YPZL_NBBH=501")}));
        // Every drug still finds its category, unit and stock rows.
        QCOMPARE(f.desk->scalar(QStringLiteral(
                     "SELECT count(*) FROM K_YPZLB d JOIN K_YPLBB c ON c.NBBH = d.YPLB_NBBH "
                     "JOIN K_ZSXSLDWB u ON u.NBBH = d.ZSXSLDW_NBBH JOIN K_KCB k ON k.YPZL_NBBH = d.NBBH "
                     "JOIN K_KCB_CS s ON s.YPZL_NBBH = d.NBBH")).toInt(), 2);
        // The value holds two apostrophes, which would end a string literal early if the copy
        // pasted values into SQL text.
        QCOMPARE(f.desk->scalar(QStringLiteral("SELECT SM FROM K_YPZLB WHERE NBBH = 500")).toString(),
                 QStringLiteral("O'Neil's"));
    }
    // Doctor 71 points to department 70. The name is found only if the department kept its number
    // on the way over.
    if (ticked.contains(2))
        QCOMPARE(f.desk->scalar(QStringLiteral("SELECT k.KSMC FROM M_YSXXB d JOIN M_KSXXB k "
                                               "ON k.NBBH = d.M_KSXXB_NBBH WHERE d.YSXM = '李医生'")).toString(),
                 QStringLiteral("内科"));
    // The old supplier must be gone, so the name read is that of the source's single row. The
    // trial insert changes the current file, which does no harm to the table comparisons above
    // because they used the snapshot taken earlier.
    if (ticked.contains(3)) {
        QCOMPARE(f.desk->scalar(QStringLiteral("SELECT MC FROM K_GHSB")).toString(), QStringLiteral("O'Neil药业"));
        // Numbers shown to users stay unused: a new supplier follows the highest.
        const qint64 n = f.desk->insert(QStringLiteral("K_GHSB"), {{QStringLiteral("PYM"), QStringLiteral("X")},
                                                                   {QStringLiteral("MC"), QStringLiteral("新")}});
        // The highest imported number is 90, so the next is 91.
        QCOMPARE(n, 91);
    }
    // The source is only read, and left detached.
    QCOMPARE(snapshot(f.source), source);
    QCOMPARE(attachedCount(*f.desk), 1);
}

// source: "" cancels the dialog, "missing", "current", "current by a link",
// "other version", "no database", or the prepared source; refusal: a row that
// the current file holds; close: the choice window is closed, not imported.
void TestImport::refusals_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("holding");
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("windowShown");

    QTest::newRow("cancelled file dialog") << "" << "" << false << "" << "" << false;
    QTest::newRow("missing file") << "missing" << "" << false << kMissing << "提示" << false;
    QTest::newRow("the current data file") << "current" << "" << false << kSame << "提示！" << false;
    QTest::newRow("the current data file by a link") << "link" << "" << false << kSame << "提示！" << false;
    QTest::newRow("another version") << "other version" << "" << false << kIncompatible << "提示" << false;
    QTest::newRow("no database") << "no database" << "" << false << kIncompatible << "提示" << false;
    QTest::newRow("a prescription") << "source" << "M_CF" << false << kPrescriptions << "提示" << false;
    QTest::newRow("a purchase receipt") << "source" << "K_JHJLB" << false << kReceipts << "提示" << false;
    QTest::newRow("choice closed") << "source" << "" << true << "" << "" << true;
}

void TestImport::refusals()
{
    QFETCH(QString, source);
    QFETCH(QString, holding);
    QFETCH(bool, closeWindow);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(bool, windowShown);

    Fixture f;
    // Stays empty for the cancelled dialog, as none of the branches below applies to that row.
    QString file;
    if (source == QLatin1String("missing"))
        file = f.home.file(QStringLiteral("没有.yy"));
    else if (source == QLatin1String("current"))
        file = f.home.dataFilePath();
    else if (source == QLatin1String("link")) {
        // The link has another name than the data file it leads to, so comparing the two paths as
        // text would not find them to be the same.
        file = f.home.file(QStringLiteral("别名.yy"));
        QVERIFY(QFile::link(f.home.dataFilePath(), file));
    } else if (source == QLatin1String("other version"))
        test::makeOtherVersion(file = f.home.file(QStringLiteral("旧版.yy")));
    else if (source == QLatin1String("no database"))
        test::writeBytes(file = f.home.file(QStringLiteral("文本.yy")), QByteArray("not a data file"));
    else if (source == QLatin1String("source"))
        file = f.source;
    // The blocking row goes in before the snapshot, so the comparison at the end also proves that
    // the refusal left that row in place.
    if (holding == QLatin1String("M_CF"))
        f.desk->execute(QStringLiteral("INSERT INTO M_CF (RQ) VALUES ('2004-03-01')"));
    else if (holding == QLatin1String("K_JHJLB"))
        f.desk->execute(QStringLiteral("INSERT INTO K_JHJLB (JHBH, GHS_NBBH) VALUES ('J1', 1)"));
    const auto before = snapshot(f.home.dataFilePath());

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(file);
    // Reached by the row that closes the window. All boxes are ticked first, to show that ticks
    // alone change nothing without the import button.
    const bool shown = runImport(*f.desk, [&](QWidget* w) {
        tick(w, {0, 1, 2, 3});
        if (closeWindow)
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("CommandButton2")), Qt::LeftButton);
    }, windowShown);

    QCOMPARE(shown, windowShown);
    QCOMPARE(recorder.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(recorder.shown().first().title, title);
        QCOMPARE(recorder.shown().first().icon, ui::Icon::Error);
    }
    // Whatever the reason for stopping, the current file must hold what it held before, the setup
    // flag included.
    QCOMPARE(snapshot(f.home.dataFilePath()), before);
}

// Another desk saves a prescription or a receipt while the choice window
// stands open: 引入 refuses as the window's opening does, and nothing is
// imported.
void TestImport::aPrescriptionOrReceiptSavedMeanwhileRefusesTheImport_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("message");
    QTest::newRow("a prescription") << "INSERT INTO M_CF (RQ) VALUES ('2004-03-01')" << kPrescriptions;
    QTest::newRow("a purchase receipt") << "INSERT INTO K_JHJLB (JHBH, GHS_NBBH) VALUES ('J1', 1)" << kReceipts;
}

void TestImport::aPrescriptionOrReceiptSavedMeanwhileRefusesTheImport()
{
    QFETCH(QString, saved);
    QFETCH(QString, message);
    Fixture f;
    // A second connection to the same data file stands for the other desk.
    auto other = f.home.open();
    QMap<QString, QStringList> before;
    bool closed = false;
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    QVERIFY(runImport(*f.desk, [&](QWidget* w) {
        tick(w, {0, 1, 2, 3});
        // Saved only now, with the window already open, so the check made at its opening has
        // passed and the one behind the import button has to catch the row.
        other->execute(saved);
        // Taken after the other desk's save; an earlier snapshot would lack the new row and the
        // final comparison would fail.
        before = snapshot(f.home.dataFilePath());
        clickImport(w);
        closed = !w->isVisible();
    }));
    QCOMPARE(recorder.texts(), QStringList{message});
    QCOMPARE(recorder.shown().first().icon, ui::Icon::Error);
    // The window closes on a refusal too, not just after a finished import.
    QVERIFY(closed);
    QCOMPARE(snapshot(f.home.dataFilePath()), before);
    // The desk goes on using this connection, so a transaction left open would take in its later
    // work.
    QCOMPARE(f.desk->transactionDepth(), 0);
}

// A failure in the last group leaves the groups before it as they were too,
// and shows the engine's message.
void TestImport::aFailureHalfWayChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("a trigger refuses the suppliers") << "trigger" << "不能引入供货商";
    QTest::newRow("the source lacks a column") << "column" << "no such column: src.M_KSXXB_NBBH";
    QTest::newRow("the source lacks a table") << "table" << "no such table: K_GHSB";
}

void TestImport::aFailureHalfWayChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    Fixture f;
    if (fault == QLatin1String("trigger")) {
        // RAISE(ABORT) fails the first insert into K_GHSB. The other three groups have been ticked
        // as well, so their changes have to be undone with it.
        f.desk->execute(QStringLiteral("CREATE TRIGGER refuse AFTER INSERT ON K_GHSB "
                                       "BEGIN SELECT RAISE(ABORT, '不能引入供货商'); END"));
    } else {
        // This connection ends with the else block, so the altered source is closed again before
        // the import opens it.
        auto src = db::Database::open(f.source, settings::databasePassword());
        if (fault == QLatin1String("column")) {
            // The new table has no M_KSXXB_NBBH and no rows. Naming a column that does not exist
            // fails even then, when the statement is prepared.
            src->execute(QStringLiteral("DROP TABLE M_YSXXB"));
            src->execute(QStringLiteral("CREATE TABLE M_YSXXB (NBBH INTEGER PRIMARY KEY, PYM TEXT, YSXM TEXT)"));
        } else {
            src->execute(QStringLiteral("DROP TABLE K_GHSB"));
        }
    }
    const auto before = snapshot(f.home.dataFilePath());

    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    QVERIFY(runImport(*f.desk, [&](QWidget* w) {
        tick(w, {0, 1, 2, 3});
        clickImport(w);
    }));

    QCOMPARE(recorder.texts(), QStringList{test::databaseFailed(message)});
    QCOMPARE(recorder.shown().first().title, QStringLiteral("错误"));
    QCOMPARE(recorder.shown().first().icon, ui::Icon::Error);
    QCOMPARE(snapshot(f.home.dataFilePath()), before);
    // The engine refuses to detach a database inside a transaction, so the rollback has to come
    // before the detach for both of these checks to hold.
    QCOMPARE(f.desk->transactionDepth(), 0);
    QCOMPARE(attachedCount(*f.desk), 1);
}

// A source table whose columns stand in another order still puts every value
// in its own field.
void TestImport::columnsMatchByName()
{
    Fixture f;
    {
        // The inner block closes the source before the import reads it.
        auto src = db::Database::open(f.source, settings::databasePassword());
        // The columns run from SM back to NBBH, so a copy by position would put the remark where
        // the number belongs.
        src->execute(QStringLiteral("DROP TABLE K_GHSB"));
        src->execute(QStringLiteral("CREATE TABLE K_GHSB (SM TEXT, YZBM TEXT, SJ TEXT, CZ TEXT, DH TEXT, DZ TEXT, "
                                    "FZRXM TEXT, MC TEXT, PYM TEXT, NBBH INTEGER PRIMARY KEY)"));
        // The insert names no columns, so the values follow the new order. Most of them are the
        // name of their own field, which makes a misplaced one easy to spot in a failure.
        src->execute(QStringLiteral("INSERT INTO K_GHSB VALUES ('说明', '100000', '手机', '传真', '电话', '地址', "
                                    "'负责人', '名称', 'MC', 12)"));
    }
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    QVERIFY(runImport(*f.desk, [&](QWidget* w) {
        tick(w, {3});
        clickImport(w);
    }));
    QCOMPARE(recorder.texts(), QStringList{kDone});
    // One expected row for the whole table, so this also fails if the old supplier is still there.
    QCOMPARE(snapshot(f.home.dataFilePath())[QStringLiteral("K_GHSB")],
             QStringList{QStringLiteral("CZ=传真|DH=电话|DZ=地址|FZRXM=负责人|MC=名称|NBBH=12|PYM=MC|SJ=手机|SM=说明|"
                                        "YZBM=100000")});
}

// The upkeep window's label 数据引入 runs the same import.
// Lists of a real hospital's length come over whole: hundreds of drugs
// with their stock, fee items, doctors and suppliers, more rows of each than
// one statement of the engine takes values for.
void TestImport::aHospitalsWholeListsComeOver()
{
    Fixture f;
    {
        auto db = db::Database::open(f.source, settings::databasePassword());
        // One transaction for the 2400 inserts, six for each number, spares the engine a commit
        // for every row.
        db::Transaction t(*db);
        for (int n = 1000; n < 1400; ++n) {
            // Category 40, unit 80 and, further down, department 70 come from fillSource, so the
            // new rows have their partners.
            db->execute(QStringLiteral("INSERT INTO K_YPZLB (NBBH, PYM, YPMC, XSJG, PZWH, YPLB_NBBH, ZSXSLDW_NBBH, GG, SM) "
                                       "VALUES (?, ?, ?, 1000, ?, 40, 80, '1g', '说明')"),
                        {n, QStringLiteral("Y%1").arg(n), QStringLiteral("药品%1").arg(n), QStringLiteral("H%1").arg(n)});
            db->execute(QStringLiteral("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 3)"), {n});
            // The opening stock runs from 0 to 6 while the current stock above is 3 throughout.
            // Over the 400 drugs that makes 1203 against 1200, so the sums compared at the end
            // tell the two apart.
            db->execute(QStringLiteral("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, ?, 500)"), {n, n % 7});
            db->execute(QStringLiteral("INSERT INTO M_MZJFXMB (NBBH, PYM, JFMC) VALUES (?, ?, ?)"),
                        {n, QStringLiteral("F%1").arg(n), QStringLiteral("收费%1").arg(n)});
            db->execute(QStringLiteral("INSERT INTO M_YSXXB (NBBH, PYM, YSXM, M_KSXXB_NBBH) VALUES (?, ?, ?, 70)"),
                        {n, QStringLiteral("D%1").arg(n), QStringLiteral("医生%1").arg(n)});
            // The widest table here: 400 rows of 10 fields make 4000 values.
            db->execute(QStringLiteral("INSERT INTO K_GHSB (NBBH, PYM, MC, FZRXM, DZ, DH, CZ, SJ, YZBM, SM) "
                                       "VALUES (?, ?, ?, '负责人', '地址', '电话', '传真', '手机', '100000', '说明')"),
                        {n, QStringLiteral("G%1").arg(n), QStringLiteral("供货商%1").arg(n)});
        }
        t.commit();
    }
    const auto source = snapshot(f.source);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    QVERIFY(runImport(*f.desk, [&](QWidget* w) {
        tick(w, {0, 1, 2, 3});
        clickImport(w);
    }));
    QCOMPARE(recorder.texts(), QStringList{kDone});
    const auto after = snapshot(f.home.dataFilePath());
    for (const QString& t : kTables) {
        // These two are not plain copies: one has the setup flag reset, the other is built from
        // the opening stock.
        if (t == QLatin1String("sys_volume") || t == QLatin1String("K_KCB"))
            continue;
        // The count is compared first, so that missing rows are reported as a number before the
        // long lists are compared.
        QCOMPARE(after[t].size(), source[t].size());
        QCOMPARE(after[t], source[t]);
    }
    // The 400 new drugs and the fixture's 500 and 501.
    QCOMPARE(f.desk->scalar(QStringLiteral("SELECT count(*) FROM K_YPZLB")).toInt(), 402);
    QCOMPARE(f.desk->scalar(QStringLiteral("SELECT sum(YPSL) FROM K_KCB WHERE YPZL_NBBH >= 1000")).toInt(),
             f.desk->scalar(QStringLiteral("SELECT sum(YPSL) FROM K_KCB_CS WHERE YPZL_NBBH >= 1000")).toInt());
}

void TestImport::theUpkeepWindowsLabel()
{
    Fixture f;
    const auto source = snapshot(f.source);
    test::MessageRecorder recorder;
    FileAnswers files;
    files.answer(f.source);
    bool choiceShown = false;
    bool upkeepStillOpen = false;
    // showSJKWH does not return while its window is open, so what is to happen in the window has
    // to be registered beforehand.
    test::onModal([&](QWidget* upkeep) {
        // Closes the upkeep window however the callback ends; left open, it would keep showSJKWH
        // from returning.
        auto done = qScopeGuard([upkeep] { upkeep->close(); });
        // Registered before the click for the same reason: the click returns only when the choice
        // window has closed.
        test::onModal([&](QWidget* w) {
            choiceShown = w->objectName() == QLatin1String("YRXM");
            tick(w, {2});
            clickImport(w);
        }, "YRXM");
        QTest::mouseClick(upkeep->findChild<QLabel*>(QStringLiteral("Label1_1")), Qt::LeftButton);
        // Read before the guard closes the window, so it shows that the import alone did not close
        // it.
        upkeepStillOpen = upkeep->isVisible();
    });
    auto keeper = test::dataKeeper();
    keeper->setDB(*f.desk, 3, 1);
    keeper->showSJKWH();

    QVERIFY(choiceShown);
    QVERIFY(upkeepStillOpen);
    QCOMPARE(recorder.texts(), QStringList{kDone});
    const auto after = snapshot(f.home.dataFilePath());
    // Only departments and doctors were ticked, so these two tables must match the source.
    QCOMPARE(after[QStringLiteral("M_KSXXB")], source[QStringLiteral("M_KSXXB")]);
    QCOMPARE(after[QStringLiteral("M_YSXXB")], source[QStringLiteral("M_YSXXB")]);
    QCOMPARE(f.desk->scalar(QStringLiteral("SELECT SFJSCSH FROM sys_volume")).toInt(), 0);
}

// Supplies main() for this test program. The moc file is included after it because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestImport)
#include "test_import.moc"
