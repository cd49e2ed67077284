// List sheets over a fixture table of our own: the fill with its
// RowCount, count text and sums; cancel after k rows; the guards of a running
// fill; the selected-record rule on heading, data and totals rows; the
// refill on first show, after a child window and after a delete, and not on
// mere activation.

#include "driver.h"
#include "listtext.h"
#include "progresspanel.h"
#include "resultsheet.h"
#include "sheetdriver.h"
#include "sheetgrid.h"
#include "suite.h"
#include "testsupport.h"


#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace his;

namespace {

void copyTemplates(const test::ProgramFolder& pf)
{
    const QDir from(QStringLiteral(SHEET_TEMPLATES));
    for (const QString& name : from.entryList({QStringLiteral("*.vts")}, QDir::Files)) {
        const QString to = QDir(pf.file(QStringLiteral("F1BOOK"))).filePath(name);
        QFile::remove(to);
        QVERIFY(QFile::copy(from.filePath(name), to));
    }
}

void makeFixture(db::Database& db, int n)
{
    db.execute(QStringLiteral("DROP TABLE IF EXISTS T_LIST"));
    test::executeSchema(db, QStringLiteral("CREATE TABLE T_LIST (NBBH INTEGER PRIMARY KEY AUTOINCREMENT, "
                                           "MC TEXT, SL INTEGER, JE INTEGER)"));
    db::Transaction t(db);
    for (int i = 1; i <= n; ++i)
        db.execute(QStringLiteral("INSERT INTO T_LIST (MC, SL, JE) VALUES (?, ?, ?)"),
                   {QStringLiteral("阿莫西林胶囊%1").arg(i), i, Money::fromRaw(i * 15000)});
    t.commit();
}

// A list of our own: the drug list's shape over T_LIST.
class TestList : public ResultSheet {
public:
    TestList(db::Database& db, QWidget* parent = nullptr)
        : ResultSheet(setup(), parent), m_db(db)
    {
    }

    static Setup setup()
    {
        Setup s;
        s.caption = QStringLiteral("药品种类查询_显示");
        s.buttons = {{Button::Change, QStringLiteral("修改(&E)")},
                     {Button::Delete, QStringLiteral("删除(&R)")},
                     {Button::Add, QStringLiteral("增加(&A)")},
                     {Button::Print, QStringLiteral("打印(预览)(&P)")},
                     {Button::Close, QStringLiteral("关闭(&ESC)")}};
        s.popupMenu = true;
        s.cancelIsDefault = true;
        return s;
    }

    int fills = 0;
    QList<qint32> changed;
    QList<qint32> deleted;
    std::function<void(int)> hook;
    bool countRead = false;  // the bar counts the rows read, not the table
    QString where;  // a condition, as the query window makes it
    QString templateName = QStringLiteral("通用列表.vts");
    db::Params whereValues;
    int sliceMs = -1;  // the fill's time slice when set

protected:
    void fillSheet() override
    {
        ++fills;
        SheetFillPlan plan;
        plan.templateName = templateName;
        plan.sql = QStringLiteral("select * from T_LIST") + where + QStringLiteral(" order by NBBH");
        plan.params = whereValues;
        plan.writeRow = [](SheetGrid& s, int row, const db::Query& q) {
            s.setCellText(row, 2, q.text(QStringLiteral("MC")));
            s.setCellNumber(row, 3, double(q.integer(QStringLiteral("SL"))));
            s.setCellMoney(row, 4, q.money(QStringLiteral("JE")));
        };
        plan.progressMaximum = countRead ? SheetFillPlan::RowsRead
                                         : int(m_db.scalar(QStringLiteral("select count(*) from T_LIST")).toInt()) + 1;
        TotalsPlan t = TotalsPlan::plain(QStringLiteral("种药品"));
        t.labelColumn = 3;
        t.label = QStringLiteral("合计：");
        t.sumColumns = {4};
        plan.totals = t;
        if (sliceMs >= 0)
            fill().setTimeSlice(sliceMs);
        if (hook) {
            fill().setTimeSlice(0);
            fill().setSliceHook(hook);
        }
        runFill(m_db, plan);
    }
    void changeRecord(qint32 key) override { changed << key; }
    void onDelete() override
    {
        qint32 key = 0;
        if (!selectedRecord(&key)) return;
        deleted << key;
        m_db.execute(QStringLiteral("delete from T_LIST where NBBH = ?"), {key});
        refill();
    }

private:
    db::Database& m_db;
};


}  // namespace

class TestListSheet : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fillTable_data();
    void fillTable();
    void cancelAfterKRows_data();
    void cancelAfterKRows();
    void guardsWhileFilling();
    void aShortFillShowsNoPanel();
    void aLongReadShowsThePanelWhileItReads();
    void eventsRunAfterTheRead_data();
    void eventsRunAfterTheRead();
    void selectedRecordRule_data();
    void selectedRecordRule();
    void doubleClickAndPopupFollowTheRule();
    void refillAfterChildNotOnActivation();
    void deleteRefillsDirectly();
    void boundCondition();
    void closeButtonAndEsc();
    void maximisedToTheAvailableScreen();
    void headingsStayInView();
    void keysChooseRowsAfterTab();
    void buttonsAndPanel();
    void colouredTotalsRow();
    void readTransaction();
    void aReadFailingMidwayShowsNoList_data();
    void aReadFailingMidwayShowsNoList();
    void unreadableTemplateIsReported_data();
    void unreadableTemplateIsReported();
    void unreadableTemplateToldOncePerSheet();
    void dateTextsAsTheLocaleWritesThem();
    void timeOfText_data();
    void timeOfText();

private:
    std::unique_ptr<test::ProgramFolder> m_pf;
    std::unique_ptr<db::Database> m_db;
};

void TestListSheet::init()
{
    m_pf = std::make_unique<test::ProgramFolder>();
    copyTemplates(*m_pf);
    m_db = m_pf->open();
}

void TestListSheet::cleanup()
{
    his::test::finishModals();
    m_db.reset();
    m_pf.reset();
}

void TestListSheet::fillTable_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("no rows") << 0;
    QTest::newRow("one row") << 1;
    QTest::newRow("five rows") << 5;
    QTest::newRow("many rows") << 2500;
}

void TestListSheet::fillTable()
{
    QFETCH(int, n);
    makeFixture(*m_db, n);
    TestList w(*m_db);
    w.show();
    QTRY_COMPARE(w.fills, 1);  // the first show fills
    QVERIFY(!w.filling());
    SheetGrid& s = *w.F1Book1;
    const int r = n + 2;
    QCOMPARE(s.RowCount(), r);
    QCOMPARE(s.CellText(1, 2), QStringLiteral("名称"));
    QCOMPARE(s.CellText(r, 2), QStringLiteral("共%1种药品").arg(n));
    QCOMPARE(s.CellText(r, 3), QStringLiteral("合计："));
    // The fill ends on the totals row; the focus, in the sheet since the
    // fill disabled the buttons, then shows at its top, nothing chosen.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.view()));
    QCOMPARE(s.ActiveRow(), 1);
    QVERIFY(!w.selectedRecord());
    QCOMPARE(s.CellShading(r, 2), QColor(255, 255, 192));
    if (n == 0) {
        QCOMPARE(s.CellFormula(r, 4), QString());
        QVERIFY(s.CellIsNumber(r, 4));
        QCOMPARE(s.CellNumber(r, 4), 0.0);
    } else {
        QCOMPARE(s.CellFormula(r, 4), QStringLiteral("SUM(D2:D%1)").arg(r - 1));
        // 1.5 yuan times 1..n
        QCOMPARE(s.CellMoney(r, 4), Money::fromRaw(qint64(n) * (n + 1) / 2 * 15000));
        QCOMPARE(s.CellNumber(2, 1), 1.0);
        QCOMPARE(s.CellText(r - 1, 2), QStringLiteral("阿莫西林胶囊%1").arg(n));
        QCOMPARE(s.CellNumber(r - 1, 3), double(n));
    }
    QCOMPARE(w.Picture1->progressBar()->maximum(), n + 1);
    QCOMPARE(w.Picture1->progressBar()->value(), n);
    QVERIFY(w.Picture1->isHidden());
    QVERIFY(w.button(ResultSheet::Button::Change)->isEnabled());
    // The read ran in a read transaction that has ended.
    QCOMPARE(m_db->transactionDepth(), 0);
    QVERIFY(!m_db->inTransaction());
}

void TestListSheet::cancelAfterKRows_data()
{
    QTest::addColumn<int>("k");
    QTest::newRow("at once") << 0;
    QTest::newRow("after 1") << 1;
    QTest::newRow("after 7") << 7;
}

void TestListSheet::cancelAfterKRows()
{
    QFETCH(int, k);
    makeFixture(*m_db, 50);
    TestList w(*m_db);
    bool visibleDuring = false;
    w.hook = [&](int written) {
        if (written == std::max(k, 0) || (k == 0 && written == 0)) {
            visibleDuring = w.Picture1->isVisible();
            QTest::mouseClick(w.Picture1->cancelButton(), Qt::LeftButton);
        }
    };
    if (k == 0) {
        // Cancel before the first record: as the panel shows.
        connect(&w.fill(), &SheetFill::started, &w, [&] {
            visibleDuring = w.Picture1->isVisible();
            w.Picture1->cancelButton()->click();
        });
    }
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(visibleDuring);
    SheetGrid& s = *w.F1Book1;
    QCOMPARE(s.RowCount(), k + 2);
    QCOMPARE(s.CellText(k + 2, 2), QStringLiteral("共%1种药品").arg(k));
    if (k == 0)
        QCOMPARE(s.CellNumber(2, 4), 0.0);
    else
        QCOMPARE(s.CellFormula(k + 2, 4), QStringLiteral("SUM(D2:D%1)").arg(k + 1));
    QVERIFY(w.Picture1->isHidden());
    QVERIFY(!w.zd());
    QVERIFY(w.button(ResultSheet::Button::Close)->isEnabled());
    QCOMPARE(m_db->transactionDepth(), 0);
}

void TestListSheet::guardsWhileFilling()
{
    makeFixture(*m_db, 20);
    TestList w(*m_db);
    bool checked = false;
    w.hook = [&](int written) {
        if (written != 5) return;
        checked = true;
        // The buttons are off, the panel shows; the read has ended with its
        // transaction before events run.
        QVERIFY(!w.button(ResultSheet::Button::Change)->isEnabled());
        QVERIFY(!w.button(ResultSheet::Button::Close)->isEnabled());
        QVERIFY(w.Picture1->isVisible());
        QVERIFY(!m_db->inTransaction());
        // No second fill, no close, no sheet clicks.
        w.refill();
        QCOMPARE(w.fills, 1);
        w.close();
        w.reject();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        w.F1Book1->setActiveRow(3);
        QVERIFY(w.F1Book1->userInputBlocked());
        test::doubleClickCell(w.F1Book1, 2, 2);
        test::rightClickCell(w.F1Book1, 2, 2);
        QCOMPARE(w.F1Book1->ActiveRow(), 3);
        // Neither the active data row's double click nor the button changes it.
        test::doubleClickCell(w.F1Book1, 3, 2);
        w.changeClicked();
        QVERIFY(w.changed.isEmpty());
        test::rightClickCell(w.F1Book1, 3, 2);
        QVERIFY(!w.fileMenu()->isVisible());
    };
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(checked);
    QVERIFY(!w.F1Book1->userInputBlocked());
    QCOMPARE(w.F1Book1->RowCount(), 22);
    QVERIFY(w.isVisible());
}

namespace {
// Counts the paints of a widget, and those while `db` is in a transaction.
class Paints : public QObject {
public:
    explicit Paints(db::Database& db) : m_db(db) {}
    int all = 0, inTransaction = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++all;
            if (m_db.inTransaction())
                ++inTransaction;
        }
        return false;
    }

private:
    db::Database& m_db;
};
}  // namespace

// A fill that ends within its first slice shows no panel: its window paints
// the rows once, not the panel first and the rows after it.
void TestListSheet::aShortFillShowsNoPanel()
{
    makeFixture(*m_db, 5);
    TestList w(*m_db);
    w.sliceMs = 60000;
    Paints panel(*m_db);
    w.Picture1->installEventFilter(&panel);
    bool shownAtStart = true, buttonsOn = true;
    connect(&w.fill(), &SheetFill::started, &w, [&] {
        shownAtStart = w.Picture1->isVisible();
        buttonsOn = w.button(ResultSheet::Button::Close)->isEnabled();
    });
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(!shownAtStart);
    QVERIFY(!buttonsOn);  // off during the fill all the same
    QCOMPARE(panel.all, 0);
    QCOMPARE(w.F1Book1->RowCount(), 7);
    QCOMPARE(w.F1Book1->CellText(7, 2), QStringLiteral("共5种药品"));
    QCOMPARE(w.Picture1->progressBar()->maximum(), 6);
    QCOMPARE(w.Picture1->progressBar()->value(), 5);
    QVERIFY(w.Picture1->isHidden());
    QVERIFY(w.button(ResultSheet::Button::Close)->isEnabled());
}

// A read still at work once the fill has taken its first slice shows the
// panel while it reads: painted then, inside the read's transaction, with
// no event run there; hidden again at the end.
void TestListSheet::aLongReadShowsThePanelWhileItReads()
{
    makeFixture(*m_db, 5);
    TestList w(*m_db);
    w.sliceMs = 20;
    // A condition the engine takes a good while to work out.
    w.where = QStringLiteral(" where (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                             "1500000) SELECT count(*) FROM n) > 0");
    Paints panel(*m_db);
    w.Picture1->installEventFilter(&panel);
    int timers = 0, timersInTransaction = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, &w, [&] {
        ++timers;
        if (m_db->inTransaction())
            ++timersInTransaction;
    });
    tick.start(1);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(panel.inTransaction > 0);
    QCOMPARE(timersInTransaction, 0);
    QTRY_VERIFY(timers > 0);  // the timer runs, where events run
    QCOMPARE(w.F1Book1->RowCount(), 7);
    QCOMPARE(w.F1Book1->CellText(7, 2), QStringLiteral("共5种药品"));
    QVERIFY(w.Picture1->isHidden());
    QVERIFY(w.button(ResultSheet::Button::Close)->isEnabled());
    QCOMPARE(m_db->transactionDepth(), 0);
}

void TestListSheet::eventsRunAfterTheRead_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("rows");
    QTest::newRow("every row") << QString() << 30;
    QTest::newRow("a condition") << QStringLiteral(" where SL > 25") << 5;
    QTest::newRow("no row") << QStringLiteral(" where SL > 99") << 0;
}

// The rows are read to their end in the read transaction before any event
// runs: what a slice's events write is a transaction of its own, seen at once
// by another desk, and the list shows the rows of its read, counted as read.
void TestListSheet::eventsRunAfterTheRead()
{
    QFETCH(QString, where);
    QFETCH(int, rows);
    makeFixture(*m_db, 30);
    const std::unique_ptr<db::Database> other = m_pf->open();
    TestList w(*m_db);
    w.where = where;
    w.countRead = true;
    int slices = 0, seenByOther = -1, barMaximum = -1;
    bool inTransaction = true;
    w.hook = [&](int) {
        if (slices++ > 0)
            return;
        inTransaction = m_db->inTransaction();
        barMaximum = w.Picture1->progressBar()->maximum();
        m_db->execute(QStringLiteral("INSERT INTO T_LIST (MC, SL, JE) VALUES ('新药', 50, 10000)"));
        seenByOther = other->scalar(QStringLiteral("select count(*) from T_LIST where MC = '新药'")).toInt();
    };
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QCOMPARE(slices, rows);  // a slice after every row
    SheetGrid& s = *w.F1Book1;
    QCOMPARE(s.RowCount(), rows + 2);
    QCOMPARE(s.CellText(rows + 2, 2), QStringLiteral("共%1种药品").arg(rows));
    QCOMPARE(w.Picture1->progressBar()->maximum(), rows + 1);
    QCOMPARE(w.Picture1->progressBar()->value(), rows);
    if (rows > 0) {
        QVERIFY(!inTransaction);
        QCOMPARE(barMaximum, rows + 1);
        QCOMPARE(seenByOther, 1);
        QCOMPARE(s.CellText(rows + 1, 2), QStringLiteral("阿莫西林胶囊30"));
    }
    QCOMPARE(m_db->transactionDepth(), 0);
}

void TestListSheet::selectedRecordRule_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("acts");
    QTest::newRow("heading") << 1 << false;
    QTest::newRow("first data row") << 2 << true;
    QTest::newRow("last data row") << 4 << true;
    QTest::newRow("totals row") << 5 << false;
    QTest::newRow("beyond") << 6 << false;
}

void TestListSheet::selectedRecordRule()
{
    QFETCH(int, row);
    QFETCH(bool, acts);
    makeFixture(*m_db, 3);
    TestList w(*m_db);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    w.F1Book1->setActiveRow(row);
    qint32 key = -1;
    QCOMPARE(w.selectedRecord(&key), acts);
    w.changeClicked();
    QCOMPARE(w.changed, acts ? QList<qint32>{row - 1} : QList<qint32>{});
    w.F1Book1->setActiveRow(row);
    w.deleteClicked();
    QCOMPARE(w.deleted, acts ? QList<qint32>{row - 1} : QList<qint32>{});
    QCOMPARE(w.fills, acts ? 2 : 1);
    QCOMPARE(w.F1Book1->RowCount(), acts ? 4 : 5);
}

void TestListSheet::doubleClickAndPopupFollowTheRule()
{
    makeFixture(*m_db, 3);
    TestList w(*m_db);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_COMPARE(w.fills, 1);
    SheetGrid& s = *w.F1Book1;
    // Double clicks: heading, a data row, the totals row.
    test::doubleClickCell(&s, 1, 2);
    test::doubleClickCell(&s, 3, 2);
    test::doubleClickCell(&s, 5, 2);
    QCOMPARE(w.changed, QList<qint32>{2});
    // The popup "文件" on a right click; its entries follow the rule.
    test::rightClickCell(&s, 4, 3);
    QTRY_VERIFY(w.fileMenu()->isVisible());
    QCOMPARE(w.fileMenu()->title(), QStringLiteral("文件"));
    QAction* edit = w.fileMenu()->findChild<QAction*>(QStringLiteral("edit"));
    QAction* remove = w.fileMenu()->findChild<QAction*>(QStringLiteral("remove"));
    QVERIFY(edit && remove);
    QCOMPARE(edit->text(), QStringLiteral("修改"));
    QCOMPARE(remove->text(), QStringLiteral("删除"));
    edit->trigger();
    w.fileMenu()->hide();
    QCOMPARE(w.changed, (QList<qint32>{2, 3}));
    test::rightClickCell(&s, 5, 3);
    edit->trigger();
    remove->trigger();
    w.fileMenu()->hide();
    QCOMPARE(w.changed, (QList<qint32>{2, 3}));
    QVERIFY(w.deleted.isEmpty());
    test::rightClickCell(&s, 2, 3);
    remove->trigger();
    w.fileMenu()->hide();
    QCOMPARE(w.deleted, QList<qint32>{1});
    QCOMPARE(s.RowCount(), 4);
}

void TestListSheet::refillAfterChildNotOnActivation()
{
    makeFixture(*m_db, 2);
    test::MessageRecorder messages;
    TestList w(*m_db);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(w.fills, 1);
    // A message box and another window's activation do not refill.
    ui::information(&w, QStringLiteral("提示信息"));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.fills, 1);
    // A child window that adds a row: the list refills when it returns.
    QDialog child(&w);
    test::inModal([&] { w.execChild(child); }, [&](QWidget* modal) {
        m_db->execute(QStringLiteral("INSERT INTO T_LIST (MC, SL, JE) VALUES ('新药', 1, 10000)"));
        static_cast<QDialog*>(modal)->accept();
    });
    QCOMPARE(w.fills, 2);
    QCOMPARE(w.F1Book1->RowCount(), 5);
    QCOMPARE(w.F1Book1->CellText(5, 2), QStringLiteral("共3种药品"));
    w.afterChild([] {});
    QCOMPARE(w.fills, 3);
}

void TestListSheet::deleteRefillsDirectly()
{
    makeFixture(*m_db, 4);
    TestList w(*m_db);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    w.F1Book1->setActiveRow(3);
    w.deleteClicked();
    QCOMPARE(w.deleted, QList<qint32>{2});
    QCOMPARE(w.fills, 2);
    QCOMPARE(w.F1Book1->RowCount(), 5);
    QCOMPARE(w.F1Book1->CellNumber(3, 1), 3.0);
    QCOMPARE(w.F1Book1->CellText(5, 2), QStringLiteral("共3种药品"));
}

void TestListSheet::boundCondition()
{
    makeFixture(*m_db, 10);
    TestList w(*m_db);
    w.where = QStringLiteral(" where MC LIKE ? ESCAPE '\\'");
    w.whereValues = {QStringLiteral("阿莫西林胶囊1%")};
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QCOMPARE(w.F1Book1->RowCount(), 4);  // 1 and 10
    QCOMPARE(w.F1Book1->CellText(4, 2), QStringLiteral("共2种药品"));
    // The bar counts all rows, so it stops short of its end.
    QCOMPARE(w.Picture1->progressBar()->maximum(), 11);
    QCOMPARE(w.Picture1->progressBar()->value(), 2);
}

void TestListSheet::maximisedToTheAvailableScreen()
{
    makeFixture(*m_db, 1);
    TestList w(*m_db);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    // No window manager needs to maximise it: the window covers what the
    // screen leaves for windows, and its last button lies inside it.
    const QRect available = w.screen()->availableGeometry();
    QVERIFY2(w.frameGeometry().width() >= available.width() - 1 && w.height() >= available.height() - 100,
             qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(w.width()).arg(w.height()).arg(available.width()).arg(available.height())));
    QVERIFY(w.rect().contains(w.button(ResultSheet::Button::Close)->geometry()));
    QCOMPARE(w.F1Book1->y() + w.F1Book1->height(), w.height());
}

// Tabbed into after its fill, however long the list and wherever its first
// column is hidden, the list shows the focus at its top, nothing chosen; Down
// and Up then choose rows as clicks do, with the same SelectionChanged.
void TestListSheet::keysChooseRowsAfterTab()
{
    makeFixture(*m_db, 200);
    TestList w(*m_db);
    w.showNormal();
    w.resize(800, 500);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    SheetGrid& s = *w.F1Book1;
    QTableView* v = s.view();
    QVERIFY(v->isColumnHidden(0));
    int moved = 0;
    connect(&s, &SheetGrid::SelectionChanged, &w, [&] { ++moved; });
    QTest::qWait(20);
    auto focusShows = [&] {
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(v));
        const QModelIndex at = v->currentIndex();
        QVERIFY(at.isValid());
        QCOMPARE(at.row(), s.ActiveRow() - 1);
        QVERIFY(!v->isColumnHidden(at.column()));
        QVERIFY(v->selectionModel()->isSelected(at));
        QVERIFY2(v->viewport()->rect().intersects(v->visualRect(at)),
                 qPrintable(QStringLiteral("row %1 at %2").arg(at.row() + 1).arg(v->visualRect(at).top())));
    };
    // The totals row clicked, then the focus on the buttons: no record is
    // chosen.
    test::clickCell(&s, 202, 2);
    QCOMPARE(s.ActiveRow(), 202);
    QPushButton* close = w.button(ResultSheet::Button::Close);
    close->setFocus(Qt::TabFocusReason);
    moved = 0;
    QTest::keyClick(close, Qt::Key_Tab);
    focusShows();
    QCOMPARE(s.ActiveRow(), 1);
    QVERIFY(!w.selectedRecord());
    QCOMPARE(moved, 0);
    struct Step { Qt::Key key; int row; };
    const Step steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 4}, {Qt::Key_Up, 3}, {Qt::Key_PageDown, -1}};
    int expectMoved = 0;
    for (const Step& step : steps) {
        const int before = s.ActiveRow();
        QTest::keyClick(v, step.key);
        if (step.row > 0)
            QCOMPARE(s.ActiveRow(), step.row);
        else
            QVERIFY2(s.ActiveRow() > before, qPrintable(QString::number(s.ActiveRow())));
        QCOMPARE(moved, ++expectMoved);
        focusShows();
        qint32 key = 0;
        QVERIFY(w.selectedRecord(&key));
        QCOMPARE(key, s.ActiveRow() - 1);
    }
    // Left by Shift+Tab and come back to by Tab: the row chosen stays.
    const int chosen = s.ActiveRow();
    QTest::keyClick(v, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(close));
    QTest::keyClick(close, Qt::Key_Tab);
    QCOMPARE(s.ActiveRow(), chosen);
    focusShows();
    QCOMPARE(moved, expectMoved);
}

// Scrolled to the end of a long list, the sheet still shows its heading row
// at the top, as it stood at the start; rows the arrows reach never hide
// under it, and a click on it does nothing.
void TestListSheet::headingsStayInView()
{
    makeFixture(*m_db, 200);
    TestList w(*m_db);
    w.showNormal();
    w.resize(800, 500);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    SheetGrid& s = *w.F1Book1;
    QTableView* v = s.view();
    auto top = [v] {
        QTest::qWait(20);  // the scroll bars and the headings laid out
        const QRect strip(v->viewport()->geometry().topLeft(), QSize(v->viewport()->width(), v->rowHeight(0)));
        return v->grab(strip).toImage();
    };
    auto headings = [v] { return v->findChild<QTableView*>(QStringLiteral("sheetHeadings")); };
    QTest::keyClick(v, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(s.ActiveRow(), 2);
    QCOMPARE(v->verticalScrollBar()->value(), 0);
    const QImage atStart = top();
    // Until the rows scroll, the sheet's own heading row is all there is.
    QVERIFY(!headings());
    QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(s.ActiveRow(), 202);
    QVERIFY(v->verticalScrollBar()->value() > 0);
    QCOMPARE(top(), atStart);
    QVERIFY(headings() && headings()->isVisible());
    // Up through the rows: the active row always shows below the headings.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(v, Qt::Key_Up);
        const int row = s.ActiveRow() - 1;
        QVERIFY2(v->verticalScrollBar()->value() == 0 || v->rowViewportPosition(row) >= v->rowHeight(0),
                 qPrintable(QStringLiteral("row %1 at %2").arg(row + 1).arg(v->rowViewportPosition(row))));
    }
    QVERIFY(v->verticalScrollBar()->value() > 0);
    QCOMPARE(top(), atStart);
    const int active = s.ActiveRow();
    const QPoint onHeading = v->viewport()->geometry().topLeft() + QPoint(40, v->rowHeight(0) / 2);
    QWidget* under = v->childAt(onHeading);
    QVERIFY(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(v, onHeading));
    QCOMPARE(s.ActiveRow(), active);
}

void TestListSheet::closeButtonAndEsc()
{
    makeFixture(*m_db, 1);
    {
        TestList w(*m_db);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(w.fills, 1);
        w.F1Book1->view()->setFocus();
        QTest::keyClick(w.F1Book1->view(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }
    {
        TestList w(*m_db);
        w.show();
        QTRY_COMPARE(w.fills, 1);
        QTest::mouseClick(w.button(ResultSheet::Button::Close), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }
}

void TestListSheet::buttonsAndPanel()
{
    makeFixture(*m_db, 0);
    TestList w(*m_db);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QStringList captions;
    QList<QPushButton*> buttons = {w.button(ResultSheet::Button::Change), w.button(ResultSheet::Button::Delete),
                                   w.button(ResultSheet::Button::Add), w.button(ResultSheet::Button::Print),
                                   w.button(ResultSheet::Button::Close)};
    for (QPushButton* b : buttons) captions << b->text();
    // The close button underlines the C of its caption: its key is Alt+C.
    QCOMPARE(captions, QStringList({"修改(&E)", "删除(&R)", "增加(&A)", "打印(预览)(&P)", "关闭(ES&C)"}));
    QCOMPARE(w.button(ResultSheet::Button::Change)->objectName(), QStringLiteral("command4"));
    QCOMPARE(w.button(ResultSheet::Button::Close)->objectName(), QStringLiteral("Command2"));
    for (int i = 1; i < buttons.size(); ++i) QVERIFY(buttons[i]->x() > buttons[i - 1]->x());
    // Esc is Alt+C on the close button, not Alt+E.
    QCOMPARE(w.button(ResultSheet::Button::Close)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    QCOMPARE(w.button(ResultSheet::Button::Change)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
    QCOMPARE(w.F1Book1->y(), w.F1Book1->parentWidget() == &w ? w.F1Book1->y() : 0);
    QVERIFY(w.F1Book1->y() > w.button(ResultSheet::Button::Close)->geometry().bottom());
    QCOMPARE(w.F1Book1->width(), w.width());
    QCOMPARE(w.F1Book1->y() + w.F1Book1->height(), w.height());
    QCOMPARE(w.Picture1->objectName(), QStringLiteral("Picture1"));
    QCOMPARE(w.Picture1->label()->text(), QStringLiteral("数据处理中"));
    QCOMPARE(w.Picture1->cancelButton()->objectName(), QStringLiteral("Command3"));
    QVERIFY(w.Picture1->cancelButton()->isDefault());
    QVERIFY(!(w.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    w.resize(900, 600);
    QCoreApplication::processEvents();
    QCOMPARE(w.F1Book1->width(), 900);
}

void TestListSheet::colouredTotalsRow()
{
    // The supplier list's form: columns 2 to 4 shaded, white font in the
    // format kept after loading the template, the count in column 2.
    makeFixture(*m_db, 2);
    SheetGrid s;
    SheetFill fill(s);
    SheetFillPlan plan;
    plan.templateName = QStringLiteral("通用列表.vts");
    plan.sql = QStringLiteral("select * from T_LIST order by NBBH");
    plan.writeRow = [](SheetGrid& g, int row, const db::Query& q) { g.setCellText(row, 2, q.text(QStringLiteral("MC"))); };
    TotalsPlan t = TotalsPlan::coloured(QStringLiteral("个进货单位"), 2, 3);
    t.labelColumn = 3;
    t.label = QStringLiteral("金额合计：");
    plan.totals = t;
    QCOMPARE(fill.run(*m_db, plan), 2);
    QCOMPARE(s.RowCount(), 4);
    QCOMPARE(s.CellText(4, 2), QStringLiteral("共2个进货单位"));
    QCOMPARE(s.CellText(4, 3), QStringLiteral("金额合计："));
    QVERIFY(!s.CellShading(4, 1).isValid());
    QCOMPARE(s.CellShading(4, 2), QColor(0, 128, 192));
    QCOMPARE(s.CellShading(4, 3), QColor(0, 128, 192));
    QVERIFY(!s.CellShading(4, 4).isValid());
    QCOMPARE(s.CellFormat(4, 2).FontColor, QColor(255, 255, 255));
    QVERIFY(s.CellFormat(4, 2).FontBold);
    QVERIFY(s.CellFormat(4, 3).ProtectionLocked);
    QCOMPARE(s.CellFormat(3, 2).FontColor, QColor(Qt::black));
    // writeTotalsRow alone, again on the same row, with no data rows.
    s.setRowCount(2);
    writeTotalsRow(s, [] { TotalsPlan p = TotalsPlan::plain(QStringLiteral("张处方"));
                           p.sumColumns = {3, 4}; return p; }());
    QCOMPARE(s.CellText(2, 2), QStringLiteral("共0张处方"));
    QCOMPARE(s.CellNumber(2, 3), 0.0);
    QVERIFY(s.CellIsNumber(2, 4));
    QCOMPARE(s.CellShading(2, 1), QColor(255, 255, 192));
}

void TestListSheet::readTransaction()
{
    makeFixture(*m_db, 1);
    {
        db::ReadTransaction r(*m_db);
        QVERIFY(r.began());
        QVERIFY(m_db->inTransaction());
        QCOMPARE(m_db->transactionDepth(), 1);
        // A write inside is a savepoint of it and stands when the read ends.
        db::Transaction t(*m_db);
        QCOMPARE(t.level(), 1);
        m_db->execute(QStringLiteral("INSERT INTO T_LIST (MC) VALUES ('x')"));
        t.commit();
    }
    QVERIFY(!m_db->inTransaction());
    QCOMPARE(m_db->transactionDepth(), 0);
    QCOMPARE(m_db->scalar(QStringLiteral("select count(*) from T_LIST")).toInt(), 2);
    {
        db::Transaction t(*m_db);
        db::ReadTransaction r(*m_db);
        QVERIFY(!r.began());
        QCOMPARE(m_db->transactionDepth(), 1);
    }
    QVERIFY(!m_db->inTransaction());
}

void TestListSheet::aReadFailingMidwayShowsNoList_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("serverOnly");
    // Row 1500 of 3000 cannot be read: a value out of range on either
    // engine; on a server also the connection ending there.
    QTest::newRow("a value out of range")
        << " where abs(CASE WHEN NBBH = 1500 THEN -9223372036854775807 - 1 ELSE NBBH END) > 0" << false;
    QTest::newRow("the server gone")
        << " where NBBH < 1500 OR (pg_terminate_backend(pg_backend_pid()) AND (SELECT true FROM pg_sleep(5)))"
        << true;
}

// A list whose read fails partway through its rows tells the clerk so and
// shows none of the rows read before the failure, nor a totals row: nothing
// that looks like a whole list. The list opened again shows every row.
void TestListSheet::aReadFailingMidwayShowsNoList()
{
    QFETCH(QString, where);
    QFETCH(bool, serverOnly);
    if (serverOnly && !test::onServer())
        QSKIP("a data file has no connection to lose");
    makeFixture(*m_db, 3000);
    test::MessageRecorder messages;
    {
        TestList w(*m_db);
        w.where = where;
        w.show();
        QTRY_COMPARE(w.fills, 1);
        QVERIFY(!w.filling());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().title, QStringLiteral("错误"));
        SheetGrid& s = *w.F1Book1;
        QCOMPARE(s.RowCount(), 2);
        for (int r = 1; r <= s.RowCount(); ++r)
            for (int c = 1; c <= s.ColCount(); ++c)
                QVERIFY2(!s.CellText(r, c).startsWith(QStringLiteral("阿莫西林")) && !s.CellText(r, c).startsWith(u'共'),
                         qPrintable(s.CellText(r, c)));
        QVERIFY(w.Picture1->isHidden());
        QVERIFY(w.button(ResultSheet::Button::Close)->isEnabled());
    }
    messages.clear();
    TestList again(*m_db);
    again.show();
    QTRY_COMPARE(again.fills, 1);
    QVERIFY2(messages.shown().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(again.F1Book1->RowCount(), 3002);
    QCOMPARE(again.F1Book1->CellText(1501, 2), QStringLiteral("阿莫西林胶囊1500"));
    QCOMPARE(again.F1Book1->CellText(3002, 2), QStringLiteral("共3000种药品"));
}

void TestListSheet::unreadableTemplateIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");   // empty: no such file
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "没有的列表.vts" << "" << "无法打开";
    QTest::newRow("beyond the bounds") << "坏列表.vts" << "# heads\nsheet rows=2000000000\n" << "第 2 行";
    QTest::newRow("far merge") << "坏列表.vts" << "merge A1:ZZZ99999\n" << "第 1 行";
}

// A list whose template cannot be loaded says so, naming the template, and
// stays usable: no fill runs on, the buttons work, Esc closes it.
void TestListSheet::unreadableTemplateIsReported()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    m_pf->spoilTemplate(name, text.toUtf8());
    makeFixture(*m_db, 3);
    test::MessageRecorder messages;
    TestList w(*m_db);
    w.templateName = name;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(!w.filling());
    QVERIFY2(test::reportsUnloadableTemplate(messages, name, reason), qPrintable(messages.texts().join('\n')));
    QVERIFY(w.F1Book1->isEnabled() && !w.F1Book1->userInputBlocked());
    for (ResultSheet::Button b : {ResultSheet::Button::Change, ResultSheet::Button::Delete, ResultSheet::Button::Add,
                                  ResultSheet::Button::Print, ResultSheet::Button::Close})
        QVERIFY(w.button(b)->isEnabled());
    QVERIFY(w.Picture1->isHidden());
    // Nothing is selected, so change does nothing; Esc closes.
    QTest::mouseClick(w.button(ResultSheet::Button::Change), Qt::LeftButton);
    QVERIFY(w.changed.isEmpty());
    QCOMPARE(messages.shown().size(), 1);
    w.F1Book1->view()->setFocus();
    QTest::keyClick(w.F1Book1->view(), Qt::Key_Escape);
    QVERIFY(!w.isVisible());
}

// A list refilled with the same broken template does not tell it again;
// once the template has loaded in between, a broken one is told anew.
void TestListSheet::unreadableTemplateToldOncePerSheet()
{
    const QString path = QDir(m_pf->file(QStringLiteral("F1BOOK"))).filePath(QStringLiteral("通用列表.vts"));
    const QByteArray good = test::bytesOf(path);
    QVERIFY(!good.isEmpty());
    m_pf->spoilTemplate(QStringLiteral("通用列表.vts"), "merge A1:ZZZ99999\n");
    makeFixture(*m_db, 3);
    test::MessageRecorder messages;
    TestList w(*m_db);
    w.show();
    QTRY_COMPARE(w.fills, 1);
    QVERIFY(test::reportsUnloadableTemplate(messages, QStringLiteral("通用列表.vts"), QStringLiteral("第 1 行")));
    w.refill();
    QCOMPARE(w.fills, 2);
    QCOMPARE(messages.shown().size(), 1);
    QCOMPARE(w.F1Book1->RowCount(), 0);

    test::writeBytes(path, good);
    w.refill();
    QCOMPARE(messages.shown().size(), 1);
    QCOMPARE(w.F1Book1->RowCount(), 3 + 2);
    QCOMPARE(w.F1Book1->CellText(1, 2), QStringLiteral("名称"));

    m_pf->spoilTemplate(QStringLiteral("通用列表.vts"));
    w.refill();
    QCOMPARE(messages.shown().size(), 2);
    QVERIFY(messages.texts().last().contains(QStringLiteral("“通用列表.vts”无法载入")));
}

// The hand-made date texts of list rows read as QDate::toString and
// QDateTime::toString write them with the same format.
void TestListSheet::dateTextsAsTheLocaleWritesThem()
{
    QList<QDate> dates = {QDate(1, 1, 1), QDate(9, 9, 9), QDate(99, 12, 31), QDate(999, 1, 10), QDate(9999, 12, 31),
                          QDate(-5, 3, 1), QDate(10000, 1, 1), QDate(2000, 2, 29), QDate(2100, 2, 28)};
    for (QDate d(1999, 1, 1); d <= QDate(2001, 12, 31); d = d.addDays(1))
        dates << d;
    const QList<QTime> times = {QTime(0, 0), QTime(9, 5, 59), QTime(23, 59, 59), QTime(12, 30)};
    for (const QDate& d : dates) {
        QCOMPARE(chineseDateText(d), d.toString(QStringLiteral("yyyy年MM月dd日")));
        for (const QTime& t : times)
            QCOMPARE(chineseDateTimeText(d, t), QDateTime(d, t).toString(QStringLiteral("yyyy年MM月dd日 HH:mm")));
    }
    QCOMPARE(chineseDateText(QDate()), QString());
    QCOMPARE(chineseDateTimeText(QDate(), QTime(1, 2)), QString());
    QCOMPARE(chineseDateTimeText(QDate(2003, 5, 10), QTime()), QStringLiteral("2003年05月10日"));
}

void TestListSheet::timeOfText_data()
{
    QTest::addColumn<QString>("text");
    for (const char* t : {"00:00:00", "14:05:00", "23:59:59", "24:00:00", "12:60:00", "12:00:60", "9:05:00", "09:5:00",
                          "09:05", "09:05:00.5", "09-05-00", "0a:05:00", " 9:05:00", "", "+9:05:00"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

void TestListSheet::timeOfText()
{
    QFETCH(QString, text);
    const QTime expected = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    const QTime read = his::timeOfText(text);
    QCOMPARE(read.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(read, expected);
}

QTEST_MAIN(TestListSheet)
#include "test_listsheet.moc"
