// The drug catalogue: adding and changing drugs, the pick lists, the drug
// query and the drug list, driven through the library's own windows.
#include "drugsupport.h"
#include "progresspanel.h"
#include "resultsheet.h"
#include "searchbuilder.h"
#include "sheetdriver.h"
#include "sheetgrid.h"
#include "suite.h"

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>

using namespace his;
using namespace drugtest;

namespace {

const QString kBreak = QStringLiteral("\r\n");  // drawn as a line break
// Text1..Text8: PYM, YPMC, PZWH, GG, BZ, YXQ, XSJG, SCDW.
const QStringList kValid = {"AMXL", "阿莫西林", "Z001", "0.25g", "盒装", "2", "12.5", "华北制药"};

// The surroundings of one test: a program folder with its database, the module working on that
// database and a recorder for the messages. Members are destroyed in reverse order, so the module
// goes before the database it uses and the database before its folder. Keep that order when adding
// members.
struct Env {
    test::ProgramFolder folder;
    std::unique_ptr<db::Database> db;
    std::unique_ptr<modules::IDrugBook> module;
    test::MessageRecorder messages;

    Env()
    {
        db = folder.open();
        QString why;
        module = registry::create<modules::IDrugBook>(QString::fromLatin1(modules::IDrugBook::ClassId), &why);
        // A constructor cannot end the test the way QVERIFY does, and the helpers below use the
        // module without testing it, so a failed creation stops the whole program with the reason.
        if (!module)
            qFatal("cannot create drugbook: %s", qPrintable(why));
        // The last argument is the user's key; user() calls setDB again to replace it.
        module->setDB(*db, 1, 1);
    }
    // Writes a drug straight into the tables, past the checks of the adding window, so a test can
    // store what that window would refuse, such as category 99. The price is in ten-thousandths of
    // a yuan: 125000 is 12.5. The key is returned, and the first drug of a new Env gets key 1,
    // which several tests count on.
    qint64 drug(const QString& name, const QString& approval, qint64 priceRaw, qint64 category = 1, qint64 unit = 1)
    {
        const qint64 n = db->insert("K_YPZLB", {{"PYM", "PY"}, {"YPMC", name}, {"XSJG", priceRaw}, {"PZWH", approval},
                                                {"YPLB_NBBH", category}, {"ZSXSLDW_NBBH", unit}, {"YXQ", "2"},
                                                {"SCDW", "厂"}});
        // A drug comes with one row in each stock table, as after an addition through the window.
        // Tests that change the stock or count the rows after a deletion need them.
        db->execute("INSERT INTO K_KCB (YPZL_NBBH, YPSL) VALUES (?, 0)", {n});
        db->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (?, 0, 0)", {n});
        return n;
    }
    // Creates a user holding just the given function numbers and makes the module work for that
    // user. It has to run before the window is opened, because the user is passed to the module
    // here.
    void user(const QList<int>& functions)
    {
        const qint64 u = db->insert("sys_YHB", {{"YHM", "clerk"}, {"KL", ""}});
        // The function number is translated to its key by the SELECT. A number that sys_GNB does
        // not have selects no row, so the right is simply not granted and no error shows it.
        for (int f : functions)
            db->execute("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) SELECT ?, NBBH FROM sys_GNB WHERE XTBH = 1 AND GNBH = ?",
                        {u, f});
        module->setDB(*db, 1, qint32(u));
    }
    // Returns the first value as an integer, so it also serves for reading one column, such as a
    // quantity or a category key. A null value turns into 0 and cannot be told from a real zero.
    int count(const QString& sql, const db::Params& p = {}) { return db->scalar(sql, p).toInt(); }
    // The categories' (or units') pick list opened from the adding window,
    // its last entry chosen, and its add (or rename) dialog; `body` runs on
    // that dialog.
    void pickDialog(bool units, bool renaming, std::function<void(QDialog*)> body)
    {
        // Three windows are stacked: adding window, pick list, name dialog. Each handler is
        // registered before the click that opens its window, because the click returns after that
        // window has closed.
        add([&](QDialog* zj) {
            onModal([&](QDialog* w) {
                auto* list = control<QListWidget>(w, "List1");
                // A name inserted just before the call stands last in the list, so this selects
                // the entry that the test itself made.
                list->setCurrentRow(list->count() - 1);
                onModal(body);
                click(w, renaming ? "Command2" : "Command1");
            });
            click(zj, units ? "Command4" : "Command3");
        });
    }
    // An empty string when nothing was shown, which lets a data row with an empty message mean
    // that no message is expected.
    QString last() const { return messages.texts().isEmpty() ? QString() : messages.texts().last(); }

    // Opens the adding window and runs the body on it; the call returns when the window is gone. A
    // failing QCOMPARE in the body leaves that lambda alone, not the test, so tests carry results
    // out in variables and check them again after the call.
    void add(std::function<void(QDialog*)> body)
    {
        inModal([&] { module->showYPZLzj(); }, [=](QDialog* w) {
            QCOMPARE(w->objectName(), QStringLiteral("ypzlzj"));
            QCOMPARE(w->windowTitle(), QStringLiteral("药品种类增加"));
            body(w);
        });
    }
    // The drug query: `set` arranges the rows, `list` runs in the filled list.
    void query(std::function<void(search::SearchBuilder*)> set, std::function<void(ResultSheet*)> list)
    {
        inModal([&] { module->showYPZLcx(); }, [=](QDialog* w) {
            auto* q = qobject_cast<search::SearchBuilder*>(w);
            QVERIFY(q);
            set(q);
            // Registered ahead of the click on CommandButton1, which opens the list as a second
            // modal window on top of the query.
            onModal([=](QDialog* l) {
                auto* sheet = qobject_cast<ResultSheet*>(l);
                QVERIFY(sheet);
                QCOMPARE(sheet->objectName(), QStringLiteral("ypzlcx_xs"));
                // The list fills after it has opened. Both conditions are needed: filling() alone
                // is also false before the first fill has begun, and the body would then read an
                // empty sheet.
                QTRY_VERIFY(sheet->filledOnce() && !sheet->filling());
                list(sheet);
            });
            click(w, "CommandButton1");
        });
    }
};

// Types the values into Text1, Text2 and so on in order, so index 6 of the list lands in Text7,
// the price. Empty strings are typed too, and boxes beyond the end of the list keep what they
// hold.
void fill(QWidget* w, const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i)
        type(w, QStringLiteral("Text%1").arg(i + 1), values.at(i));
}

// Sets row i of the query, counted from 0. The field comes first because choosing it decides which
// operators are offered and whether the value is typed or picked. A text missing from a combo
// gives index -1 and leaves it without a selection.
void setRow(search::SearchBuilder* q, int i, const QString& field, const QString& op, const QString& value,
            const QString& join = {})
{
    q->Combo1(i)->setCurrentIndex(q->Combo1(i)->findText(field));
    // An empty op keeps the operator that the field change has selected.
    if (!op.isEmpty())
        q->Combo3(i)->setCurrentIndex(q->Combo3(i)->findText(op));
    // isVisible() is false as long as a parent window is hidden, so the category field is also
    // recognised by its name and its value goes to the combo in either case.
    if (q->Combo4(i)->isVisible() || field == QStringLiteral("药品类别"))
        q->Combo4(i)->setCurrentIndex(q->Combo4(i)->findText(value));
    else
        q->Text1(i)->setText(value);
    // The joining word between two rows belongs to the upper one: the word before row 2 is in
    // Combo2(1). Row 0 has none before it.
    if (i > 0 && !join.isEmpty())
        q->Combo2(i - 1)->setCurrentIndex(q->Combo2(i - 1)->findText(join));
}

// Reads the drug keys from column 1 in the order shown. Row 1 is the heading and the last row
// holds the total, so three drugs give five rows and the loop reads rows 2, 3 and 4. An empty list
// has two rows and yields nothing.
QList<int> keys(ResultSheet* sheet)
{
    QList<int> out;
    for (int r = 2; r < sheet->F1Book1->RowCount(); ++r)
        out << int(sheet->F1Book1->CellNumber(r, 1));
    return out;
}

// Finds the sheet row of a drug by its key, with the same bounds as keys(). The result is -1 when
// the drug is not listed.
int rowOf(ResultSheet* sheet, qint64 drug)
{
    for (int r = 2; r < sheet->F1Book1->RowCount(); ++r)
        if (qint64(sheet->F1Book1->CellNumber(r, 1)) == drug)
            return r;
    return -1;
}

}  // namespace

// Every test builds its own Env, so no data passes from one to the next and drug keys start again
// at 1. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestDrugBook : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void theNotesTakeAtMost100CharactersFromAnInputMethod()
    {
        Env env;
        QString shown;
        env.add([&](QDialog* w) {
            control<QComboBox>(w, "Combo1")->setCurrentIndex(1);
            control<QComboBox>(w, "Combo2")->setCurrentIndex(1);
            fill(w, kValid);
            auto* notes = control<QPlainTextEdit>(w, "Text13");
            QVERIFY(notes);
            notes->setFocus();
            // The text arrives as one commit of 150 characters, as from an input method, not as
            // single key presses; the limit has to cut it to the first 100.
            test::commitInput(notes, QString(150, QChar(u'字')));
            // Read before the click, because a successful addition empties the box.
            shown = notes->toPlainText();
            click(w, "Command1");
        });
        QCOMPARE(shown, QString(100, QChar(u'字')));
        QCOMPARE(env.messages.texts(), QStringList{});
        QCOMPARE(env.db->scalar("SELECT SM FROM K_YPZLB").toString(), shown);
    }

    // Every row breaks one rule or several and names the message expected. Where several are
    // broken, the row fixes the order of the checks: with all boxes empty the missing code is
    // reported, and with two texts that are not numbers the validity comes before the price.
    void addRefused_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");
        // Copies the valid values and replaces one of them. The index counts from 0 and the boxes
        // from 1, so with(5, ...) changes Text6, the validity.
        auto with = [](int i, const QString& v) { QStringList l = kValid; l[i] = v; return l; };
        QTest::newRow("all empty") << QStringList(8, QString()) << "请输入'拼音码'";
        QTest::newRow("code of blanks") << with(0, "   ") << "请输入'拼音码'";
        QTest::newRow("no name") << with(1, "") << "请输入'药品名称'";
        QTest::newRow("no approval number") << with(2, "") << "请输入'批准文号'";
        QTest::newRow("no price") << with(6, "") << "请输入'销售价格'";
        QTest::newRow("no manufacturer") << with(7, "") << "请输入'生产单位'";
        QTest::newRow("no validity") << with(5, "") << "请输入'有效期'";
        QStringList both = with(5, "two");
        both[6] = "abc";
        QTest::newRow("validity before price") << both << "'有效期'应是数字";
        QTest::newRow("price abc") << with(6, "abc") << "'销售价格'应是数字";
        QTest::newRow("price with separator") << with(6, "1,000") << "'销售价格'应是数字";
        QTest::newRow("price zero") << with(6, "0") << "'销售价格'应大于零！";
        QTest::newRow("price negative") << with(6, "-1") << "'销售价格'应大于零！";
        // Prices keep four decimals: 0.00001 yuan is 0.1 of a ten-thousandth, which rounds to 0
        // and is refused like a typed zero.
        QTest::newRow("price rounds to zero") << with(6, "0.00001") << "'销售价格'应大于零！";
        QTest::newRow("approval number taken")
            << with(2, "Z999") << QString("已存在'批准文号'为Z999的药品" + kBreak + "请重新输入");
        // Approval numbers are compared without regard to case, while the message repeats the
        // number in the case it was typed.
        QTest::newRow("approval number taken, other case")
            << with(2, "z999") << QString("已存在'批准文号'为z999的药品" + kBreak + "请重新输入");
        // Stored trimmed, so the trimmed text is taken too.
        QTest::newRow("approval number taken, with blanks")
            << with(2, " Z999 ") << QString("已存在'批准文号'为Z999的药品" + kBreak + "请重新输入");
    }
    void addRefused()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        Env env;
        // The drug whose approval number the last three rows collide with; in the other rows it
        // shows that a refusal leaves existing data alone.
        env.drug("旧药", "Z999", 10000);
        env.add([&](QDialog* w) {
            fill(w, values);
            click(w, "Command1");
            QCOMPARE(env.last(), message);
            QCOMPARE(env.messages.shown().last().icon, ui::Icon::Error);
            if (message.startsWith("已存在"))
                QCOMPARE(textOf(w, "Text1"), values.at(0));  // nothing trimmed before this check
        });
        // One message in total: the first broken rule ends the attempt and the later checks are
        // not reported.
        QCOMPARE(env.messages.texts().size(), 1);
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 1);
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB"), 1);
    }

    // Enter walks the fields in their fixed order and ends at 增加(A); leaving
    // a taken approval number says so and checks again at the next leave.
    void addEnterOrderAndApprovalLeave()
    {
        Env env;
        env.drug("旧药", "Z999", 10000);
        env.add([&](QDialog* w) {
            // Focus moves, and the checks made on leaving a box, need an active window, so the
            // test waits for that before pressing keys.
            w->activateWindow();
            QTRY_VERIFY(w->isActiveWindow());
            const QStringList order = {"Text1", "Text2", "Text3", "Combo1", "Text4", "Text5", "Text6",
                                       "Text7", "Combo2", "Text8", "Text9", "Text10", "Text11", "Text12",
                                       "Text13", "Command1"};
            // The taken number is typed before the walk starts, so that the check is made when
            // Enter leaves Text3.
            type(w, "Text3", "Z999");
            control<QWidget>(w, "Text1")->setFocus();
            // Enter in order[i - 1] must lead to order[i]. The last round, i = 15, presses it in
            // Text13 and expects the button Command1, so plain Enter leaves the notes as well.
            for (int i = 1; i < order.size(); ++i) {
                QTest::keyClick(w->focusWidget(), Qt::Key_Return);
                QCOMPARE(w->focusWidget()->objectName(), order.at(i));
                // Arriving at Combo1 means Text3 has just been left, and exactly one message must
                // have come by then.
                if (order.at(i) == "Combo1")
                    QCOMPARE(env.messages.texts(),
                             QStringList{QString("批准文号为：Z999的药品已存在!" + kBreak + "请重新输入")});
            }
            QCOMPARE(env.messages.shown().first().title, QStringLiteral("错误"));
            // Ctrl+Enter types a line break in the notes.
            auto* notes = control<QPlainTextEdit>(w, "Text13");
            notes->setFocus();
            QTest::keyClicks(notes, "a");
            QTest::keyClick(notes, Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClicks(notes, "b");
            QCOMPARE(notes->toPlainText(), QStringLiteral("a\nb"));
            // Still taken: the next leave checks again; a free number clears it.
            control<QWidget>(w, "Text3")->setFocus();
            // Leaving Text3 with Z999 still in it gives the second message.
            control<QWidget>(w, "Text2")->setFocus();
            QCOMPARE(env.messages.texts().size(), 2);
            // With a free number, two more leaves follow and the count of messages must stay at 2.
            type(w, "Text3", "Z100");
            control<QWidget>(w, "Text3")->setFocus();
            control<QWidget>(w, "Text2")->setFocus();
            control<QWidget>(w, "Text3")->setFocus();
            control<QWidget>(w, "Text2")->setFocus();
            QCOMPARE(env.messages.texts().size(), 2);
        });
    }

    void addWithoutCategoryOrUnit_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("categories") << "K_YPLBB" << "请选择'药品类别'";
        QTest::newRow("units") << "K_ZSXSLDWB" << "请选择'最少销售量单位'";
    }
    void addWithoutCategoryOrUnit()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        Env env;
        // The table is emptied before the window opens, so its combo has nothing to select. The
        // entry texts are all valid, which lets the save get as far as the missing choice.
        env.db->execute("DELETE FROM " + table);
        env.add([&](QDialog* w) {
            fill(w, kValid);
            click(w, "Command1");
        });
        QCOMPARE(env.messages.texts(), QStringList{message});
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 0);
    }

    void addStoresDrugWithStockRows()
    {
        Env env;
        // The expected keys are taken from the combos' data, since the position of an entry in a
        // list need not equal its key.
        qint64 category = 0, unit = 0;
        env.add([&](QDialog* w) {
            auto* c = control<QComboBox>(w, "Combo1");
            auto* u = control<QComboBox>(w, "Combo2");
            QCOMPARE(c->currentIndex(), 0);
            c->setCurrentIndex(1);
            u->setCurrentIndex(2);
            category = c->currentData().toLongLong();
            unit = u->currentData().toLongLong();
            QStringList padded = kValid;
            // Blanks around the code must be gone in the stored row, which is compared with AMXL
            // below.
            padded[0] = "  AMXL ";
            padded[4] = "";  // optional, left empty
            fill(w, padded);
            // Blanks at both ends of the notes are removed, while the line break inside is kept.
            control<QPlainTextEdit>(w, "Text13")->setPlainText(" 饭后\n服用 ");
            click(w, "Command1");
            QVERIFY(env.messages.texts().isEmpty());
            QVERIFY(w->isVisible());  // stays open for the next drug
            for (int i = 1; i <= 12; ++i)
                QCOMPARE(textOf(w, QStringLiteral("Text%1").arg(i)), QString());
            QCOMPARE(control<QPlainTextEdit>(w, "Text13")->toPlainText(), QString());
            // The texts are emptied for the next drug, but category and unit stay selected.
            QCOMPARE(c->currentIndex(), 1);
            QCOMPARE(u->currentIndex(), 2);
            // The next drug; the approval number now taken is refused.
            fill(w, kValid);
            // The same values again: the approval number saved a moment ago must already count as
            // taken, although the window was not reopened.
            click(w, "Command1");
            QCOMPARE(env.last(), QString("已存在'批准文号'为Z001的药品" + kBreak + "请重新输入"));
        });
        db::Query q = env.db->query("SELECT * FROM K_YPZLB");
        QVERIFY(q.next());
        const qint64 drug = q.integer("NBBH");
        QCOMPARE(q.text("PYM"), QStringLiteral("AMXL"));
        QCOMPARE(q.text("YPMC"), QStringLiteral("阿莫西林"));
        // 12.5 yuan is stored as 12.5 × 10000 = 125000.
        QCOMPARE(q.integer("XSJG"), qint64(125000));
        QCOMPARE(q.integer("YPLB_NBBH"), category);
        QCOMPARE(q.integer("ZSXSLDW_NBBH"), unit);
        QCOMPARE(q.text("YXQ"), QStringLiteral("2"));
        // Optional boxes left empty are stored as empty strings, not as null. BZ was typed as an
        // empty text and DZ is not among the values filled in.
        QVERIFY(!q.isNull("BZ") && !q.isNull("DZ"));
        QCOMPARE(q.text("BZ"), QString());
        QCOMPARE(q.text("SM"), QStringLiteral("饭后\n服用"));
        // There is exactly one drug, so the refused second attempt has written nothing.
        QVERIFY(!q.next());
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = ? AND YPSL = 0", {drug}), 1);
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB_CS WHERE YPZL_NBBH = ? AND YPSL = 0 AND YPDJ = 0", {drug}), 1);
        // The drug shows in the view at once with its stock, unit and category.
        db::Query v = env.db->query("SELECT * FROM K_YPZLB_CX WHERE \"K_YPZLB.NBBH\" = ?", {drug});
        // The column names of this view contain the table name and a dot, so they are quoted as a
        // whole in the statement and used in that form for reading.
        QVERIFY(v.next());
        QCOMPARE(v.integer("K_KCB.YPSL"), qint64(0));
        QCOMPARE(v.text("K_ZSXSLDWB.MC"),
                 env.db->scalar("SELECT MC FROM K_ZSXSLDWB WHERE NBBH = ?", {unit}).toString());
        QCOMPARE(v.text("K_YPLBB.MC"), env.db->scalar("SELECT MC FROM K_YPLBB WHERE NBBH = ?", {category}).toString());
    }

    void addWithAnEntryDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("units");
        QTest::newRow("its category") << false;
        QTest::newRow("its unit") << true;
    }
    // The category (unit) chosen is deleted at another desk, where no drug
    // named it yet, before 增加(A): the add is refused, nothing is written,
    // the entry is gone from the list and the typed entry stays; once
    // another is chosen, the drug is added.
    void addWithAnEntryDeletedElsewhere()
    {
        QFETCH(bool, units);
        Env env;
        const QString table = units ? QStringLiteral("K_ZSXSLDWB") : QStringLiteral("K_YPLBB");
        // Inserted for this test, so no drug refers to it and the other desk is free to delete it.
        const qint64 entry = env.db->insert(table, {{"MC", units ? QStringLiteral("丸") : QStringLiteral("抗菌素")}});
        qint64 chosenAfter = 0;
        env.add([&](QDialog* w) {
            auto* list = control<QComboBox>(w, units ? "Combo2" : "Combo1");
            auto* other = control<QComboBox>(w, units ? "Combo1" : "Combo2");
            list->setCurrentIndex(list->findData(entry));
            // An index above 0 shows that the entry was found and is not just the entry selected
            // by default.
            QVERIFY(list->currentIndex() > 0);
            other->setCurrentIndex(1);
            fill(w, kValid);
            // A second connection to the same database plays the other desk. The deletion comes
            // after the window has loaded its lists, so the combo still offers the entry when the
            // save begins.
            auto desk = env.folder.open();
            desk->execute(QString("DELETE FROM %1 WHERE NBBH = ?").arg(table), {entry});
            click(w, "Command1");
            QCOMPARE(env.messages.texts(), QStringList{units ? QStringLiteral("该单位已被另一个工作台删除！")
                                                             : QStringLiteral("该类别已被另一个工作台删除！")});
            QCOMPARE(env.messages.shown().last().title, QStringLiteral("提示"));
            QVERIFY(w->isVisible());
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林"));
            QCOMPARE(list->findData(entry), -1);
            // Nothing is selected in place of the vanished entry. If another one slid in
            // unnoticed, the next click would store the drug under a category or unit that nobody
            // chose.
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(other->currentIndex(), 1);
            QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 0);
            // With no selection left, the second attempt ends in the ordinary request to choose.
            click(w, "Command1");
            QCOMPARE(env.last(), units ? QStringLiteral("请选择'最少销售量单位'") : QStringLiteral("请选择'药品类别'"));
            list->setCurrentIndex(0);
            chosenAfter = list->currentData().toLongLong();
            click(w, "Command1");
            // Still the two earlier messages: the third attempt went through without one, and the
            // emptied name box confirms the save.
            QCOMPARE(env.messages.texts().size(), 2);
            QCOMPARE(textOf(w, "Text2"), QString());
        });
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 1);
        // The stored key must be that of the entry chosen afterwards, not the deleted one.
        QCOMPARE(env.count(QString("SELECT count(*) FROM K_YPZLB WHERE %1 = ?").arg(units ? "ZSXSLDW_NBBH" : "YPLB_NBBH"),
                           {chosenAfter}),
                 1);
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB"), 1);
    }

    // A stock row that cannot be written leaves no drug behind and the
    // entry in the window.
    void addFailureWritesNothing()
    {
        Env env;
        // The first drug gets key 1, and this row already occupies that key in K_KCB_CS. The stock
        // row of the new drug therefore cannot be written, and the whole addition has to be
        // undone.
        env.db->execute("INSERT INTO K_KCB_CS (YPZL_NBBH, YPSL, YPDJ) VALUES (1, 5, 0)");
        env.add([&](QDialog* w) {
            fill(w, kValid);
            click(w, "Command1");
            QCOMPARE(env.messages.shown().size(), 1);
            QCOMPARE(env.messages.shown().last().title, QStringLiteral("错误"));
            QCOMPARE(textOf(w, "Text2"), QStringLiteral("阿莫西林"));
        });
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 0);
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB"), 0);
        // Reads the quantity, not a number of rows: the 5 put there beforehand must be untouched.
        QCOMPARE(env.count("SELECT YPSL FROM K_KCB_CS WHERE YPZL_NBBH = 1"), 5);
    }

    void rightsRefuseBeforeShowing_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("add without 11") << 0;
        QTest::newRow("query without 14") << 1;
    }
    void rightsRefuseBeforeShowing()
    {
        QFETCH(int, which);
        Env env;
        // The user holds other rights but lacks the one needed: 13 and 14 when adding needs 11,
        // and 11 and 13 when the query needs 14. The refusal therefore concerns that single right,
        // not a user without rights.
        env.user(which == 0 ? QList<int>{13, 14} : QList<int>{11, 13});
        // The refusal has to come before the window is created, so no modal window may appear
        // during the call.
        expectNoModal([&] {
            if (which == 0)
                env.module->showYPZLzj();
            else
                env.module->showYPZLcx();
        });
        QCOMPARE(env.messages.texts(), QStringList{"该用户无此权限！"});
        QCOMPARE(env.messages.shown().first().icon, ui::Icon::Error);
    }

    void queryDefaultsAndFieldChange()
    {
        Env env;
        inModal([&] { env.module->showYPZLcx(); }, [&](QDialog* w) {
            auto* q = qobject_cast<search::SearchBuilder*>(w);
            QVERIFY(q);
            QCOMPARE(w->windowTitle(), QStringLiteral("药品种类查询"));
            QCOMPARE(q->Combo1(0)->currentText(), QStringLiteral("拼音码"));
            QCOMPARE(q->Combo3(0)->currentText(), QStringLiteral("等于"));
            QCOMPARE(q->Combo3(0)->count(), 2);
            // Rows 1 to 5 start with the empty field and offer no operators. Six rows have five
            // joining words between them, hence the index i - 1.
            for (int i = 1; i < 6; ++i) {
                QCOMPARE(q->Combo1(i)->currentText(), QStringLiteral("空"));
                QCOMPARE(q->Combo3(i)->count(), 0);
                QCOMPARE(q->Combo2(i - 1)->currentText(), QStringLiteral("和"));
            }
            // Row 0 has a field and an operator but no value, and that yields no condition at all.
            QVERIFY(q->MakeSearchString().isEmpty());
            q->Text1(0)->setText("12");
            setRow(q, 0, "销售价格", "", "12");
            QCOMPARE(q->Text1(0)->text(), QStringLiteral("12"));  // kept
            QCOMPARE(q->Combo3(0)->count(), 5);
            setRow(q, 0, "药品类别", "等于", "中成药");
            // isVisibleTo asks whether the control would show inside its window, which does not
            // depend on the window itself being on screen.
            QVERIFY(q->Combo4(0)->isVisibleTo(w) && !q->Text1(0)->isVisibleTo(w));
            QCOMPARE(q->Combo3(0)->count(), 1);
            const search::SearchCondition c = q->MakeSearchString();
            // The category is picked by name, but the condition compares the key: the name is
            // looked up and its key is bound as the parameter.
            QCOMPARE(c.where, QStringLiteral("WHERE \"YPLB_NBBH\" = ?"));
            QCOMPARE(c.params, (db::Params{env.db->scalar("SELECT NBBH FROM K_YPLBB WHERE MC = '中成药'")}));
            // Choosing the empty field clears the value and brings the text box back in place of
            // the combo.
            q->Combo1(0)->setCurrentIndex(0);  // 空
            QCOMPARE(q->Text1(0)->text(), QString());
            QVERIFY(q->Text1(0)->isVisibleTo(w));
            // Name like, or a price above 12.5 yuan: the price is scaled and bound.
            setRow(q, 1, "药品名称", "好像", "阿莫", "或");
            // Row 0 has the empty field now, so the condition begins with row 1 and the joining
            // word before that row is left out. The one before row 2 becomes the "or" in the
            // middle.
            setRow(q, 2, "销售价格", "大于", "12.5", "或");
            const search::SearchCondition two = q->MakeSearchString();
            QCOMPARE(two.where, QStringLiteral("WHERE \"YPMC\" LIKE ? ESCAPE '\\' or \"XSJG\" > ?"));
            // "Like" means "begins with", so % is added at the end only. The price is bound as
            // 12.5 × 10000 = 125000, the form in which it is stored.
            QCOMPARE(two.params, (db::Params{"阿莫%", qlonglong(125000)}));
        });
    }

    // The expected keys refer to the four drugs of listFill(), created in this order: 1 costs
    // 12.5, 2 costs 8, 3 costs 20 and 4 costs 5. Drug 2 alone has stock, 7 pieces, and drug 4
    // alone is in category 2.
    void listFill_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("no condition") << "拼音码" << "等于" << "" << QList<int>{1, 2, 3, 4};
        QTest::newRow("name begins") << "药品名称" << "好像" << "阿莫" << QList<int>{1, 2};
        QTest::newRow("name equal") << "药品名称" << "等于" << "阿莫西林" << QList<int>{1};
        QTest::newRow("apostrophe") << "药品名称" << "等于" << "O'Neil片" << QList<int>{3};
        // The percent sign typed by the user stands for itself: the search finds the name that
        // begins with 100%, and no wildcard is meant.
        QTest::newRow("percent literal") << "药品名称" << "好像" << "100%" << QList<int>{4};
        QTest::newRow("nothing") << "药品名称" << "等于" << "无此药" << QList<int>{};
        QTest::newRow("price above") << "销售价格" << "大于" << "10" << QList<int>{1, 3};
        // A price that is not a number drops the condition, so all four drugs are listed.
        QTest::newRow("price not a number") << "销售价格" << "大于" << "ten" << QList<int>{1, 2, 3, 4};
        // A typed price is compared as typed, never rounded to the stored four decimals first.
        QTest::newRow("price below a fraction more") << "销售价格" << "小于" << "12.50001" << QList<int>{1, 2, 4};
        // Rounded to four decimals, 12.49999 would become 12.5 and drug 1 would be found as well.
        // Compared as typed, 12.5 is above the limit and drugs 2 and 4 remain.
        QTest::newRow("price at most a fraction less") << "销售价格" << "小于等于" << "12.49999" << QList<int>{2, 4};
        QTest::newRow("price above a fraction less") << "销售价格" << "大于" << "12.49999" << QList<int>{1, 3};
        QTest::newRow("price at least a fraction more") << "销售价格" << "大于等于" << "12.50001" << QList<int>{3};
        // No stored price can have a fifth decimal, so nothing equals this value; rounding would
        // wrongly find drug 1.
        QTest::newRow("price equal to a fraction") << "销售价格" << "等于" << "12.50001" << QList<int>{};
        // Zeros at the end do not count as extra decimals: 12.500000 equals 12.5.
        QTest::newRow("price equal, trailing zeros") << "销售价格" << "等于" << "12.500000" << QList<int>{1};
        // A limit just below zero, which all prices exceed.
        QTest::newRow("price above a negative fraction") << "销售价格" << "大于" << "-0.00001" << QList<int>{1, 2, 3, 4};
        QTest::newRow("stock at least") << "库存数量" << "大于等于" << "5" << QList<int>{2};
        QTest::newRow("category") << "药品类别" << "等于" << "中成药" << QList<int>{4};
    }
    void listFill()
    {
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QList<int>, found);
        Env env;
        // The order of these calls fixes the keys 1 to 4 that the data rows expect.
        env.drug("阿莫西林", "Z1", 125000);
        env.drug("阿莫西林胶囊", "Z2", 80000);
        env.drug("O'Neil片", "Z3", 200000);
        env.drug("100%纯", "Z4", 50000, 2);
        env.db->execute("UPDATE K_KCB SET YPSL = 7 WHERE YPZL_NBBH = 2");
        env.query([&](search::SearchBuilder* q) { setRow(q, 0, field, op, value); },
                  [&](ResultSheet* sheet) {
                      QCOMPARE(sheet->windowTitle(), QStringLiteral("药品种类查询_显示"));
                      QCOMPARE(keys(sheet), found);
                      SheetGrid* s = sheet->F1Book1;
                      const int total = s->RowCount();
                      // One heading, one row for each drug and one row for the total: four drugs
                      // give six rows, and an empty result gives two.
                      QCOMPARE(total, 2 + int(found.size()));
                      QCOMPARE(s->CellText(total, 2), QStringLiteral("共%1种药品").arg(found.size()));
                      QCOMPARE(sheet->Picture1->progressBar()->maximum(), 5);
                      // The cells are checked in the rows where drug 1 is among the results. Its
                      // price shows as 12.5, without the zeros of the stored decimals, and unit
                      // and category show as names, not keys.
                      if (found.contains(1)) {
                          const int r = rowOf(sheet, 1);
                          QCOMPARE(s->CellText(r, 2), QStringLiteral("阿莫西林"));
                          QCOMPARE(s->CellNumber(r, 3), 0.0);
                          QCOMPARE(s->CellText(r, 4), QStringLiteral("片"));
                          QCOMPARE(s->CellText(r, 5), QStringLiteral("12.5"));
                          QCOMPARE(s->CellText(r, 6), QStringLiteral("西药"));
                          QCOMPARE(s->CellText(r, 7), QStringLiteral("Z1"));
                          QCOMPARE(s->CellText(r, 8), QStringLiteral("厂"));
                      }
                  });
        QVERIFY(env.messages.texts().isEmpty());
    }

    // A price beyond what money can hold is refused with a message; the
    // list does not open with every drug.
    void priceOutOfRangeRefused()
    {
        Env env;
        env.drug("甲", "Z1", 10000);
        // Starts as false, so the test also fails if the handler does not reach the line that sets
        // it.
        bool stillOpen = false;
        inModal([&] { env.module->showYPZLcx(); }, [&](QDialog* w) {
            auto* q = qobject_cast<search::SearchBuilder*>(w);
            QVERIFY(q);
            // Twenty nines are more than a 64-bit integer holds, even before the price is
            // multiplied by 10000.
            setRow(q, 0, "销售价格", "大于", "99999999999999999999");
            expectNoModal([&] { click(w, "CommandButton1"); });
            stillOpen = w->isVisible();
            // The focus goes to the value box of the row at fault, ready for a correction.
            QCOMPARE(w->focusWidget(), q->Text1(0));
        });
        QVERIFY(stillOpen);
        QCOMPARE(env.messages.texts(), QStringList{"'销售价格'的数值超出范围！"});
        QCOMPARE(env.messages.shown().first().icon, ui::Icon::Error);
    }

    // A field whose column the view does not have yields no condition and says so.
    void unknownFieldRefused()
    {
        Env env;
        env.drug("甲", "Z1", 10000);
        env.drug("乙", "Z2", 10000);
        // The query takes the column of each search field from this table. Row 2 belongs to the
        // drug name and now holds a text that is no column of the view. The condition on it is
        // dropped, so both drugs are listed although one name was asked for.
        env.db->execute("UPDATE sys_ypzlcx SET zdm = 'YPMC) or (1=1' WHERE BH = 2");
        env.query([&](search::SearchBuilder* q) { setRow(q, 0, "药品名称", "等于", "甲"); },
                  [&](ResultSheet* sheet) { QCOMPARE(keys(sheet), (QList<int>{1, 2})); });
        QVERIFY(env.messages.texts().contains("严重错误！"));
    }

    // Says which records refer to the drug, how the question is answered and which refusal
    // follows. With both kinds of record present, the receipt is the one reported.
    void deleteDrug_data()
    {
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<bool>("prescription");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("message");
        const QString r = "存在该药品的进货记录，\r\n请先删除该药品的进货记录，再进行此操作！";
        const QString p = "存在该药品的处方，\r\n请先删除该药品的处方，再进行此操作！";
        QTest::newRow("free") << false << false << true << "";
        QTest::newRow("cancelled") << false << false << false << "";
        QTest::newRow("receipt line") << true << false << true << r;
        QTest::newRow("prescription line") << false << true << true << p;
        QTest::newRow("both: receipt first") << true << true << true << r;
    }
    void deleteDrug()
    {
        QFETCH(bool, receipt);
        QFETCH(bool, prescription);
        QFETCH(bool, confirm);
        QFETCH(QString, message);
        Env env;
        // A second drug that has to survive in all cases, which shows that the deletion takes the
        // selected row and no other.
        env.drug("甲", "Z1", 10000);
        const qint64 drug = env.drug("乙", "Z2", 10000);
        if (receipt)
            env.db->execute("INSERT INTO K_JHJL_YPZLB (JHJL_NBBH, YPZL_NBBH, JHSL) VALUES (1, ?, 3)", {drug});
        if (prescription)
            env.db->execute("INSERT INTO M_CF_YPZLB (CF_NBBH, YPZL_NBBH, YPSL) VALUES (1, ?, 3)", {drug});
        // The answer is set before the list opens, because the question is put and answered inside
        // deleteClicked().
        env.messages.answerNext(confirm ? ui::Answer::Ok : ui::Answer::Cancel);
        // The drug goes only if nothing refers to it and the question was confirmed.
        const bool gone = message.isEmpty() && confirm;
        env.query([&](search::SearchBuilder* q) { q->Combo1(0)->setCurrentIndex(0); },
                  [&](ResultSheet* sheet) {
                      sheet->F1Book1->setActiveRow(rowOf(sheet, drug));
                      sheet->deleteClicked();
                      // A deletion fills the list again, and reading the rows during that fill
                      // would give a partial result.
                      QTRY_VERIFY(!sheet->filling());
                      QCOMPARE(keys(sheet), (gone ? QList<int>{1} : QList<int>{1, 2}));
                  });
        const ui::Message& ask = env.messages.shown().first();
        QCOMPARE(ask.text, QStringLiteral("确实要删除药品名称为'乙'的药品"));
        QCOMPARE(ask.buttons, ui::Buttons::OkCancel);
        QCOMPARE(ask.icon, ui::Icon::None);
        // The question comes first and the references are looked up after the confirmation, so a
        // refused deletion shows two messages: the question and the refusal.
        QCOMPARE(env.messages.shown().size(), (message.isEmpty() ? 1 : 2));
        if (!message.isEmpty())
            QCOMPARE(env.last(), message);
        const int left = gone ? 0 : 1;
        // The drug and its two stock rows go together or stay together; the same number is
        // expected in all three tables.
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB WHERE NBBH = ?", {drug}), left);
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = ?", {drug}), left);
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB_CS WHERE YPZL_NBBH = ?", {drug}), left);
    }

    void deleteNeedsRightAndDataRow()
    {
        Env env;
        env.drug("甲", "Z1", 10000);
        // A user who may open the query but lacks the right to delete.
        env.user({11, 14});
        env.query([&](search::SearchBuilder*) {},
                  [&](ResultSheet* sheet) {
                      sheet->F1Book1->setActiveRow(1);  // the heading: the right is tested first
                      sheet->deleteClicked();
                      QCOMPARE(env.messages.texts(), QStringList{"该用户无此权限！"});
                  });
        // A second Env with its own folder and the default user, who holds the right.
        Env held;
        held.drug("甲", "Z1", 10000);
        held.query([&](search::SearchBuilder*) {},
                   [&](ResultSheet* sheet) {
                       // Neither the heading nor the total row stands for a drug, so a deletion
                       // there ends without a question and without a message.
                       for (int row : {1, sheet->F1Book1->RowCount()}) {
                           sheet->F1Book1->setActiveRow(row);
                           sheet->deleteClicked();
                       }
                   });
        QVERIFY(held.messages.texts().isEmpty());
        QCOMPARE(held.count("SELECT count(*) FROM K_YPZLB"), 1);
    }

    // box is the number of the text box that gets the value. An empty message means that the
    // change is saved; otherwise it is refused with that message.
    void changeDrug_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("unchanged") << 2 << "Z1" << "";
        // The drug being changed is left out of the search for a taken number, so writing its own
        // number in another case is no duplicate.
        QTest::newRow("own approval number, other case") << 3 << "z1" << "";
        QTest::newRow("another drug's approval number")
            << 3 << "Z2" << QString("已存在'批准文号'为Z2的药品" + kBreak + "请重新输入");
        QTest::newRow("another drug's approval number with a blank")
            << 3 << "Z2 " << QString("已存在'批准文号'为Z2的药品" + kBreak + "请重新输入");
        QTest::newRow("own approval number with a blank") << 3 << "Z1 " << "";
        QTest::newRow("price zero") << 7 << "0" << "'销售价格'应大于零！";
        QTest::newRow("no name") << 2 << "  " << "请输入'药品名称'";
        QTest::newRow("price text") << 7 << "12元" << "'销售价格'应是数字";
    }
    void changeDrug()
    {
        QFETCH(int, box);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Env env;
        // Category 2 and unit 3 differ from the first entries, so the window must have loaded them
        // from the drug and not kept a default.
        const qint64 drug = env.drug("甲", "Z1", 125000, 2, 3);
        env.drug("乙", "Z2", 10000);
        env.query([&](search::SearchBuilder* q) { q->Combo1(0)->setCurrentIndex(0); },
                  [&](ResultSheet* sheet) {
                      onModal([&](QDialog* w) {
                          QCOMPARE(w->objectName(), QStringLiteral("ypzlxg"));
                          QCOMPARE(w->windowTitle(), QStringLiteral("药品种类修改"));
                          QCOMPARE(textOf(w, "Text2"), QStringLiteral("甲"));
                          QCOMPARE(textOf(w, "Text7"), QStringLiteral("12.5"));
                          // BZ was not set when the drug was inserted and shows as an empty box.
                          QCOMPARE(textOf(w, "Text5"), QString());
                          QCOMPARE(control<QComboBox>(w, "Combo1")->currentData().toLongLong(), qint64(2));
                          QCOMPARE(control<QComboBox>(w, "Combo2")->currentData().toLongLong(), qint64(3));
                          type(w, QStringLiteral("Text%1").arg(box), value);
                          // The manufacturer is changed in every row. It shows afterwards whether
                          // anything was written, and its blanks have to be removed on saving.
                          type(w, "Text8", " 新厂 ");
                          click(w, "Command1");
                          // The window closes after a successful change and stays open with the
                          // entry after a refusal.
                          QCOMPARE(w->isVisible(), !message.isEmpty());
                      });
                      sheet->F1Book1->setActiveRow(rowOf(sheet, drug));
                      sheet->changeClicked();
                      // The list is filled again after the change window has closed, so the new
                      // manufacturer can be read from it once that is done.
                      QTRY_VERIFY(!sheet->filling());
                      if (message.isEmpty())
                          QCOMPARE(sheet->F1Book1->CellText(rowOf(sheet, drug), 8), QStringLiteral("新厂"));
                  });
        QCOMPARE(env.last(), message);
        const QString maker = env.db->scalar("SELECT SCDW FROM K_YPZLB WHERE NBBH = ?", {drug}).toString();
        // A refused change writes none of the boxes, not even the manufacturer, which was valid.
        QCOMPARE(maker, message.isEmpty() ? QStringLiteral("新厂") : QStringLiteral("厂"));
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB WHERE YPZL_NBBH = ?", {drug}), 1);
    }

    // Another desk deletes the drug while its change window is open: 修改(E)
    // says that the row no longer exists and the window closes.
    void changeOfAVanishedDrug()
    {
        Env env;
        const qint64 drug = env.drug("甲", "Z1", 10000);
        env.drug("乙", "Z2", 10000);
        // Starts as true, so the test fails if the handler never runs.
        bool open = true;
        QList<int> after;
        env.query([&](search::SearchBuilder*) {},
                  [&](ResultSheet* sheet) {
                      onModal([&](QDialog* w) {
                          // The other desk removes the stock rows together with the drug, after
                          // the change window has already loaded it.
                          auto other = env.folder.open();
                          other->execute("DELETE FROM K_KCB WHERE YPZL_NBBH = ?", {drug});
                          other->execute("DELETE FROM K_KCB_CS WHERE YPZL_NBBH = ?", {drug});
                          other->execute("DELETE FROM K_YPZLB WHERE NBBH = ?", {drug});
                          type(w, "Text2", "甲新");
                          click(w, "Command1");
                          open = w->isVisible();
                      });
                      sheet->F1Book1->setActiveRow(rowOf(sheet, drug));
                      sheet->changeClicked();
                      QTRY_VERIFY(!sheet->filling());
                      after = keys(sheet);
                  });
        QCOMPARE(env.messages.texts(), QStringList{"严重错误！不能找到此记录"});
        QCOMPARE(env.messages.shown().first().title, QStringLiteral("错误"));
        QVERIFY(!open);
        // The list is filled again although nothing was saved, so the vanished drug no longer
        // appears in it.
        QCOMPARE(after, QList<int>{2});
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 1);
    }

    void changeDrugWithoutKnownCategory()
    {
        Env env;
        // No category has key 99, so the window finds no entry to select. It must leave the combo
        // empty and not offer the first category as if it were the drug's own.
        const qint64 drug = env.drug("甲", "Z1", 10000, 99);
        env.query([&](search::SearchBuilder*) {},
                  [&](ResultSheet* sheet) {
                      onModal([&](QDialog* w) {
                          auto* c = control<QComboBox>(w, "Combo1");
                          QCOMPARE(c->currentIndex(), -1);
                          click(w, "Command1");
                          QCOMPARE(env.last(), QStringLiteral("请选择'药品类别'"));
                          c->setCurrentIndex(0);
                          click(w, "Command1");
                          QVERIFY(!w->isVisible());
                      });
                      sheet->F1Book1->setActiveRow(rowOf(sheet, drug));
                      sheet->changeClicked();
                  });
        // Reads the stored category key, not a number of rows: the first entry of the list has key
        // 1.
        QCOMPARE(env.count("SELECT YPLB_NBBH FROM K_YPZLB WHERE NBBH = ?", {drug}), 1);
    }

    // Another desk saves the name while this desk's save in a pick list is
    // under way, after the window has looked for it: refused as a name found
    // before, on an addition and on a renaming, and nothing is written.
    void aPickNameSavedMeanwhileIsRefused_data()
    {
        QTest::addColumn<bool>("units");
        QTest::addColumn<bool>("renaming");
        QTest::newRow("category, add") << false << false;
        QTest::newRow("category, rename") << false << true;
        QTest::newRow("unit, add") << true << false;
        QTest::newRow("unit, rename") << true << true;
    }
    void aPickNameSavedMeanwhileIsRefused()
    {
        QFETCH(bool, units);
        QFETCH(bool, renaming);
        Env env;
        const QString table = units ? QStringLiteral("K_ZSXSLDWB") : QStringLiteral("K_YPLBB");
        // Inserted last, and therefore the entry that pickDialog selects for the renaming.
        const qint64 mine = env.db->insert(table, {{"MC", QStringLiteral("甲")}});
        const int before = env.count("SELECT count(*) FROM " + table);
        bool stayed = false;
        QString box;
        env.pickDialog(units, renaming, [&](QDialog* e) {  // renaming 甲, the last added
            type(e, "Text1", "Oral");
            // The insertion is made by a second connection while this desk's save is running. The
            // name was still free when the dialog looked, so the conflict appears during the write
            // itself. Oral and ORAL count as the same name.
            test::CommitsMidway other(env.folder, *env.db,
                                      [&](db::Database& d) { d.insert(table, {{"MC", QStringLiteral("ORAL")}}); });
            click(e, "Command1");
            // Ends the other desk's part before the results are read.
            other.finish();
            stayed = e->isVisible();
            box = textOf(e, "Text1");
        });
        QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("您输入的名称已重复！")});
        QVERIFY(stayed);
        QCOMPARE(box, QStringLiteral("Oral"));
        // The one additional row is the ORAL of the other desk.
        QCOMPARE(env.count("SELECT count(*) FROM " + table), before + 1);
        QCOMPARE(env.db->scalar("SELECT MC FROM " + table + " WHERE NBBH = ?", {mine}).toString(), QStringLiteral("甲"));
        // After a refusal no transaction may stay open; the next save of this connection would
        // otherwise run inside it.
        QCOMPARE(env.db->transactionDepth(), 0);
    }

    // Another desk deletes the entry while this desk's renaming of it is
    // under way: told as an entry not found, and nothing is written.
    void aRenamedEntryDeletedMeanwhileIsTold_data()
    {
        QTest::addColumn<bool>("units");
        QTest::newRow("category") << false;
        QTest::newRow("unit") << true;
    }
    void aRenamedEntryDeletedMeanwhileIsTold()
    {
        QFETCH(bool, units);
        Env env;
        const QString table = units ? QStringLiteral("K_ZSXSLDWB") : QStringLiteral("K_YPLBB");
        const qint64 mine = env.db->insert(table, {{"MC", QStringLiteral("甲")}});
        bool closed = false;
        env.pickDialog(units, true, [&](QDialog* e) {  // renaming 甲, the last added
            type(e, "Text1", "乙");
            // The entry still exists when the dialog opens and is deleted during the save, so the
            // update finds no row to change.
            test::CommitsMidway other(env.folder, *env.db, [&](db::Database& d) {
                d.execute("DELETE FROM " + table + " WHERE NBBH = ?", {mine});
            });
            click(e, "Command1");
            other.finish();
            // Unlike a repeated name, which leaves the dialog open for another try, a vanished
            // entry closes it, since there is nothing left to rename.
            closed = !e->isVisible();
        });
        QCOMPARE(env.messages.texts(), QStringList{QStringLiteral("严重错误！")});
        QVERIFY(closed);
        // Covers both ways of going wrong: the deleted row coming back and a new row appearing
        // under the new name.
        QCOMPARE(env.count("SELECT count(*) FROM " + table + " WHERE NBBH = ? OR MC = '乙'", {mine}), 0);
        QCOMPARE(env.db->transactionDepth(), 0);
    }

    // Another desk saves a drug of the approval number while this desk's
    // save is under way, after the window has looked for it: refused as a
    // number found before, on an addition and on a change.
    void anApprovalNumberSavedMeanwhileIsRefused_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("add") << true;
        QTest::newRow("change") << false;
    }
    void anApprovalNumberSavedMeanwhileIsRefused()
    {
        QFETCH(bool, adding);
        Env env;
        const qint64 mine = env.drug("甲", "Z1", 10000);
        bool stayed = false;
        // One handler for both windows: the adding window needs a complete entry, while in the
        // change window the drug is loaded and a new approval number is enough.
        auto save = [&](QDialog* w) {
            if (adding) {
                control<QComboBox>(w, "Combo1")->setCurrentIndex(1);
                control<QComboBox>(w, "Combo2")->setCurrentIndex(1);
                fill(w, kValid);
            } else {
                type(w, "Text3", "Z001");
            }
            // The other desk stores z001 in lower case and this desk saves Z001, so the collision
            // also depends on case being ignored during the write. No stock rows are written here,
            // which matters for the count of K_KCB below.
            test::CommitsMidway other(env.folder, *env.db, [](db::Database& d) {
                d.insert("K_YPZLB", {{"PYM", "PY"}, {"YPMC", QStringLiteral("乙")}, {"XSJG", 20000}, {"PZWH", "z001"},
                                     {"YPLB_NBBH", 1}, {"ZSXSLDW_NBBH", 1}, {"YXQ", "2"}, {"SCDW", QStringLiteral("厂")}});
            });
            click(w, "Command1");
            other.finish();
            stayed = w->isVisible();
        };
        if (adding) {
            env.add(save);
        } else {
            env.query([&](search::SearchBuilder* q) { q->Combo1(0)->setCurrentIndex(0); }, [&](ResultSheet* sheet) {
                onModal(save);
                // The change window is opened here from a cell in the drug's row, not through
                // changeClicked() as in the other tests.
                test::clickCell(sheet->F1Book1, rowOf(sheet, mine), 3, true);
                QTRY_VERIFY(!sheet->filling());
            });
        }
        QCOMPARE(env.messages.texts(), QStringList{QString("已存在'批准文号'为Z001的药品" + kBreak + "请重新输入")});
        QVERIFY(stayed);
        // The drug created at the start and the one of the other desk; this desk has added none.
        QCOMPARE(env.count("SELECT count(*) FROM K_YPZLB"), 2);
        QCOMPARE(env.db->scalar("SELECT PZWH FROM K_YPZLB WHERE NBBH = ?", {mine}).toString(), QStringLiteral("Z1"));
        // The single stock row belongs to the first drug. A second one would be left over from the
        // refused addition.
        QCOMPARE(env.count("SELECT count(*) FROM K_KCB"), 1);
        QCOMPARE(env.db->transactionDepth(), 0);
    }

    void categoryPickList()
    {
        Env env;
        env.add([&](QDialog* zj) {
            auto* combo = control<QComboBox>(zj, "Combo1");
            combo->setCurrentIndex(1);  // 中成药, remembered across the editor
            onModal([&](QDialog* w) {
                QCOMPARE(w->objectName(), QStringLiteral("yplb"));
                auto* list = control<QListWidget>(w, "List1");
                // The asterisk marks a built-in entry in the list. It is not part of the stored
                // name, as the renaming dialog and the last check of this test show.
                QCOMPARE(list->item(0)->text(), QStringLiteral("*西药"));
                // Built-in entries are never deleted.
                click(w, "Command3");
                QCOMPARE(env.last(), QStringLiteral("该项不能删除！"));
                onModal([&](QDialog* a) {
                    QCOMPARE(a->objectName(), QStringLiteral("yplb_A"));
                    QCOMPARE(a->windowTitle(), QStringLiteral("药品类别增加"));
                    click(a, "Command1");
                    QCOMPARE(env.last(), QStringLiteral("请输入药品类别名称！"));
                    type(a, "Text1", "中成药");
                    click(a, "Command1");
                    QCOMPARE(env.last(), QStringLiteral("您输入的名称已重复！"));
                    type(a, "Text1", "抗生素");
                    click(a, "Command1");
                    // The list behind the dialog already shows and selects the new entry while the
                    // dialog stays open with an empty box for the next name.
                    QCOMPARE(list->currentItem()->text(), QStringLiteral("抗生素"));
                    QCOMPARE(textOf(a, "Text1"), QString());
                });
                click(w, "Command1");
                // Closing the add dialog moves the selection back to the first entry, so the new
                // one has to be selected again before it can be deleted.
                QCOMPARE(list->currentRow(), 0);  // categories: the first after the add dialog
                const qint64 entry = env.db->scalar("SELECT NBBH FROM K_YPLBB WHERE MC = '抗生素'").toLongLong();
                // A drug that uses the new category and thereby blocks its deletion.
                const qint64 drug = env.drug("甲", "Z1", 10000, entry);
                list->setCurrentRow(list->count() - 1);
                click(w, "Command3");
                QCOMPARE(env.last(), QStringLiteral("存在使用该类别的药品！\r\n请先删除该药品再进行此操作"));
                // The refusal also moves the selection to the first entry.
                QCOMPARE(list->currentRow(), 0);
                // Renaming: a built-in entry keeps its name.
                list->setCurrentRow(0);
                onModal([&](QDialog* e) {
                    QCOMPARE(e->objectName(), QStringLiteral("yplb_E"));
                    QCOMPARE(textOf(e, "Text1"), QStringLiteral("西药"));
                    type(e, "Text1", "洋药");
                    click(e, "Command1");
                    // For a built-in entry the dialog closes although the new name is refused.
                    QVERIFY(!e->isVisible());
                });
                click(w, "Command2");
                QCOMPARE(env.last(), QStringLiteral("该项不能修改！"));
                QCOMPARE(list->item(0)->text(), QStringLiteral("*西药"));
                // An ordinary entry takes a new name.
                list->setCurrentRow(list->count() - 1);
                onModal([&](QDialog* e) {
                    type(e, "Text1", "抗菌药");
                    click(e, "Command1");
                });
                click(w, "Command2");
                QCOMPARE(list->item(list->count() - 1)->text(), QStringLiteral("抗菌药"));
                // A renaming keeps the entry selected, unlike an addition or a deletion, which
                // return to the first one.
                QCOMPARE(list->currentRow(), list->count() - 1);
                // No drug uses it any more: deleted at once, without a question.
                env.db->execute("UPDATE K_YPZLB SET YPLB_NBBH = 1 WHERE NBBH = ?", {drug});
                const int before = list->count();
                list->setCurrentRow(before - 1);
                // The messages so far are counted, because earlier steps have left some; the
                // deletion must not add another.
                const int shown = env.messages.shown().size();
                click(w, "Command3");
                QCOMPARE(env.messages.shown().size(), shown);
                QCOMPARE(list->count(), before - 1);
                QCOMPARE(list->currentRow(), 0);
            });
            click(zj, "Command3");
            // The category chosen before the editor was opened is still selected, even though
            // entries were added, renamed and deleted in the meantime.
            QCOMPARE(combo->currentText(), QStringLiteral("中成药"));
        });
        QCOMPARE(env.count("SELECT count(*) FROM K_YPLBB WHERE MC = '西药'"), 1);
    }

    // The small buttons beside the category and the unit list follow their
    // list in the Tab order and open its pick list on Enter or Space, in the
    // adding and the changing window alike; Enter on the list itself still
    // walks on to the next field, past the button.
    void pickListButtonsWorkFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("next");  // the field after the list
        QTest::addColumn<int>("press");
        QTest::addColumn<QString>("editor");
        QTest::newRow("adding, category, Enter")
            << false << "Combo1" << "Command3" << "Text4" << int(Qt::Key_Return) << "yplb";
        QTest::newRow("adding, unit, Space")
            << false << "Combo2" << "Command4" << "Text8" << int(Qt::Key_Space) << "zsxsldw";
        QTest::newRow("changing, category, Space")
            << true << "Combo1" << "Command3" << "Text4" << int(Qt::Key_Space) << "yplb";
        QTest::newRow("changing, unit, keypad Enter")
            << true << "Combo2" << "Command4" << "Text8" << int(Qt::Key_Enter) << "zsxsldw";
    }
    void pickListButtonsWorkFromTheKeyboard()
    {
        QFETCH(bool, change);
        QFETCH(QString, list);
        QFETCH(QString, button);
        QFETCH(QString, next);
        QFETCH(int, press);
        QFETCH(QString, editor);
        Env env;
        const qint64 drug = env.drug("甲", "Z1", 125000, 2, 3);
        QStringList walked;
        QString opened, focusAfter, enterOnList;
        // Runs on either window and stores what it saw in the variables above. They are compared
        // at the end of the test, so a check that fails here leaves them empty and the test fails
        // there too.
        auto body = [&](QDialog* w) {
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            control<QWidget>(w, list)->setFocus(Qt::TabFocusReason);
            // From the list, Tab reaches the button, a second Tab the next field, and Shift+Tab
            // returns to the button. The focus then rests where the next key press is needed.
            for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}) {
                test::pressKey(key);
                walked << test::focusName();
            }
            // Records the name of the window that opens. It has to be registered before the key
            // press, which returns after the pick list has closed.
            onModal([&](QDialog* e) { opened = e->objectName(); });
            test::pressKey(press);
            // The window manager makes the window active again once the pick
            // list closes; this platform leaves that to the test.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTRY_COMPARE(test::focusName(), button);
            focusAfter = test::focusName();
            control<QWidget>(w, list)->setFocus(Qt::TabFocusReason);
            // Enter on the list skips the button, so the name read next is that of the following
            // field.
            test::pressKey(Qt::Key_Return);
            enterOnList = test::focusName();
        };
        if (!change) {
            env.add(body);
        } else {
            // The empty field in row 0 gives no condition, so the list shows the drug created
            // above.
            env.query([&](search::SearchBuilder* q) { q->Combo1(0)->setCurrentIndex(0); },
                      [&](ResultSheet* sheet) {
                          onModal([&](QDialog* w) {
                              QCOMPARE(w->objectName(), QStringLiteral("ypzlxg"));
                              body(w);
                          });
                          sheet->F1Book1->setActiveRow(rowOf(sheet, drug));
                          sheet->changeClicked();
                          QTRY_VERIFY(!sheet->filling());
                      });
        }
        QCOMPARE(walked, (QStringList{button, next, button}));
        QCOMPARE(opened, editor);
        QCOMPARE(focusAfter, button);
        QCOMPARE(enterOnList, next);
    }

    void unitPickList()
    {
        Env env;
        env.add([&](QDialog* zj) {
            auto* combo = control<QComboBox>(zj, "Combo2");
            onModal([&](QDialog* w) {
                QCOMPARE(w->objectName(), QStringLiteral("zsxsldw"));
                auto* list = control<QListWidget>(w, "List1");
                onModal([&](QDialog* a) {
                    QCOMPARE(a->windowTitle(), QStringLiteral("最少销售量单位增加"));
                    click(a, "Command1");
                    QCOMPARE(env.last(), QStringLiteral("请输入名称！"));
                    type(a, "Text1", "西药");  // a category's name is a free unit name
                    click(a, "Command1");
                    // The dialog is still open after the first addition, so a second unit can be
                    // entered at once.
                    type(a, "Text1", "丸");
                    click(a, "Command1");
                });
                click(w, "Command1");
                // After the add dialog has closed, the last unit stays selected, while the
                // category list goes back to its first entry. The deletion below relies on this,
                // as it selects nothing itself.
                QCOMPARE(list->currentItem()->text(), QStringLiteral("丸"));  // units: the last
                // The selected unit in use by a drug cannot go.
                const qint64 unit = env.db->scalar("SELECT NBBH FROM K_ZSXSLDWB WHERE MC = '丸'").toLongLong();
                // Uses the new unit, so the deletion has to be refused and the unit remains.
                env.drug("甲", "Z1", 10000, 1, unit);
                click(w, "Command3");
                QCOMPARE(env.last(), QStringLiteral("存在使用该单位的药品！\r\n请先删除该药品再进行此操作"));
            });
            click(zj, "Command4");
            QCOMPARE(combo->currentIndex(), 0);
            // The two units added here are included, so the list started with seven. Nothing was
            // removed, as the only deletion was refused.
            QCOMPARE(combo->count(), 9);
        });
    }
};

QTEST_MAIN(TestDrugBook)
#include "test_drugbook.moc"
