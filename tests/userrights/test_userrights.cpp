/*
 * Drives the user and rights windows of the user rights library as a clerk would, by clicks, typed
 * text and ticks, and checks what the windows show and what ends up committed in the database. A
 * Desk supplies a new program folder, a connection, recorded message boxes and the library, and
 * its show() opens the user list. From there nested handlers follow the path list, name prompt,
 * rights window; a handler is set before the click that opens its window, because that click
 * returns only when the window has closed. Values seen inside the windows are copied to locals of
 * the test and checked mostly after the windows are gone. Stored results are read back through
 * further connections, so that work left uncommitted would show up as missing. Other desks are
 * played by more connections to the same folder, some of which commit or hold locks in the middle
 * of a save.
 */
#include "driver.h"
#include "module1.h"
#include "modules.h"
#include "password.h"
#include "registry.h"
#include "testsupport.h"
#include "users.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace his;

namespace {

// Compared whole with the message shown, punctuation included, so a change of the wording in the
// program has to be made here too.
const QString kNoRight = QStringLiteral("该用户无此权限！只有超级用户才能进行此操作！");

using test::click;
using test::clickCloseIcon;
using test::control;
using test::inModal;
using test::onModal;
using test::textOf;
using test::type;

// Records any modal window that shows while it lives, and closes it.
class ModalSpy {
public:
    // The timer fires inside the event loop that a modal window runs, so the spy works while the
    // test itself is stuck in the call that opened the window. It has to be made before that call.
    ModalSpy()
    {
        // A window that stays open is seen at the latest about 10 ms after the event loop gets to
        // run. A window that opens and closes between two ticks goes unrecorded.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Just the topmost modal window is taken at a tick. With windows nested, the inner one
            // is closed first and the outer one is met at a later tick.
            if (QWidget* w = QApplication::activeModalWidget()) {
                m_seen << w->objectName();
                // A modal window that is no QDialog is noted but not closed, so it would be noted
                // again at the next tick.
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
            }
        });
        m_timer.start();
    }
    // Object names in the order met. An admitted user's run is compared with a list of exactly one
    // name, so a second window would fail it too.
    QStringList seen() const { return m_seen; }

private:
    QTimer m_timer;
    QStringList m_seen;
};

// Serves both the user list and the rights window, whose trees bear the same control name. The
// keys in the two trees differ, see nodeByKey().
QTreeWidget* treeOf(QWidget* window) { return control<QTreeWidget>(window, "TreeView1"); }

// Keys are held in the item's Qt::UserRole data. In the user list they read user, user_system or
// user_system_function, in the rights window system or system_function. So "2_11_node" is function
// 11 of system 2 in the rights window, while the list has the same function for user 5 under
// "5_2_11_node".
QTreeWidgetItem* nodeByKey(QTreeWidget* tree, const QString& key)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    }
    // Callers that pass the result straight on, to keysUnder() or checkState(), rely on the node
    // being there; those unsure of it test for null first.
    return nullptr;
}

// Climbs from a system or function node to the user it belongs to. A null node gives null, which
// is what a tree without a current item passes in.
QTreeWidgetItem* yhjqxRoot(QTreeWidgetItem* node)
{
    while (node && node->parent())
        node = node->parent();
    return node;
}

// Direct children only, in the order shown: for a user its systems, for a system its functions.
// The node must not be null.
QStringList keysUnder(QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->data(0, Qt::UserRole).toString();
    // A system without functions gives an empty list, which is not the same as a system missing
    // from the tree.
    return out;
}

// The rights window's ticked function keys ("XTBH_GNBH_node").
QStringList tickedKeys(QTreeWidget* tree)
{
    // Top-level nodes are the systems; the test for a parent leaves them out, since their ticks
    // stand for no grant. The list follows the order of the tree, so expected lists must be
    // written in that order: system first, then function.
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->parent() && (*it)->checkState(0) == Qt::Checked)
            out << (*it)->data(0, Qt::UserRole).toString();
    }
    return out;
}

// Sets the state straight on the item, not by a mouse click. A missing key marks the test as
// failed, but the QVERIFY2 returns from this helper alone, so the caller still goes on to its next
// step.
void tick(QTreeWidget* tree, const QString& key, bool on)
{
    QTreeWidgetItem* node = nodeByKey(tree, key);
    QVERIFY2(node, qPrintable(key));
    node->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// A data file fresh from the empty one, the library bound to a user, and the
// message boxes answered.
struct Desk {
    // Declared first because `db` is opened from it. Members are destroyed in reverse order, so
    // the library goes before the connection, and the connection before the folder with its data.
    test::ProgramFolder home;
    std::unique_ptr<db::Database> db = home.open();
    test::MessageRecorder messages;
    // Created by class id through the registry and may be null if the class is not found; the
    // first test checks that before it uses the pointer.
    std::unique_ptr<modules::IUserRights> library =
        registry::create<modules::IUserRights>(QString::fromLatin1(modules::IUserRights::ClassId));

    // Writes a user past the windows. `kl` goes into the column as it is, so a test that later
    // checks the password has to pass password::hash() of it. `grants` are pairs of system and
    // function, e.g. {2, 11}.
    qint64 addUser(const QString& name, const QString& kl, const QList<QPair<int, int>>& grants = {})
    {
        const qint64 n = db->insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), name},
                                                                 {QStringLiteral("KL"), kl}});
        // The pair is turned into the function's own number by the SELECT. A pair that sys_GNB
        // does not have selects no row, so the grant is silently missing rather than an error.
        for (const auto& [system, function] : grants)
            db->execute(QStringLiteral("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) "
                                       "SELECT ?, NBBH FROM sys_GNB WHERE XTBH = ? AND GNBH = ?"),
                        {n, system, function});
        return n;
    }
    // Grants of a user, read on a connection of their own (committed rows only).
    QStringList grantsOf(qint64 user) const
    {
        // Results come in the rights window's key form and order, so they can be compared with the
        // same lists as tickedKeys(): a grant of function 11 in system 2 reads "2_11_node".
        auto other = home.open();
        QStringList out;
        db::Query q = other->query(QStringLiteral("SELECT XTBH, GNBH FROM sys_YH_GN_cx WHERE NBBH = ? "
                                                  "ORDER BY XTBH, GNBH"), {user});
        while (q.next())
            out << QStringLiteral("%1_%2_node").arg(q.integer(QStringLiteral("XTBH"))).arg(q.integer(QStringLiteral("GNBH")));
        return out;
    }
    // Opens a connection for the one query and drops it on return. What the desk has written but
    // not committed is not counted, and no reader is left behind to get in the way of a later
    // write.
    QVariant committed(const QString& sql, const db::Params& params = {}) const
    {
        auto other = home.open();
        return other->scalar(sql, params);
    }
    // A user who does not exist gives an empty string, so tests that expect a password also look
    // for a match and not just for a value.
    QString storedKL(qint64 user) const
    {
        return committed(QStringLiteral("SELECT KL FROM sys_YHB WHERE NBBH = ?"), {user}).toString();
    }
    qint64 userCount() const { return committed(QStringLiteral("SELECT COUNT(*) FROM sys_YHB")).toLongLong(); }

    // `user` is who sits at the desk, not the user to be edited. For an admitted user the call
    // returns when the list window has closed, so a test has to run it inside inModal() or with a
    // ModalSpy alive.
    void show(qint32 user)
    {
        library->setDB(*db, user);
        library->showYHQX();
    }
};

}  // namespace

// The test functions build a Desk of their own, so they may run alone or in another order. A
// QVERIFY or QCOMPARE in a window's handler leaves just that handler, not the test; values are
// therefore mostly carried out to locals, which start with a value that fails the check if the
// handler never got that far.
class TestUserRights : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the tests; if it fails, Qt Test runs none of them. The variable has to be set in
    // the environment of the run.
    void initTestCase() { QVERIFY(qEnvironmentVariableIsSet("HIS_BIN_DIR")); }

    // User 1 is the super user. Number 99 stands for a number without a row and 0 for no user at
    // all; both have to be turned away just like an ordinary user.
    void onlyTheSuperUserGetsIn_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("super user") << 1 << true;
        QTest::newRow("another user") << 2 << false;
        QTest::newRow("no such user") << 99 << false;
        QTest::newRow("nobody") << 0 << false;
    }
    void onlyTheSuperUserGetsIn()
    {
        QFETCH(int, user);
        QFETCH(bool, admitted);
        Desk desk;
        QVERIFY(desk.library);
        desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("x")));
        // Has to be alive before show(): for the admitted user show() does not return until
        // something closes the list window, and here that is the spy.
        ModalSpy spy;
        desk.show(user);
        if (admitted) {
            // Exactly one window, and no message, for the super user.
            QCOMPARE(spy.seen(), QStringList{QStringLiteral("yhjqx")});
            QVERIFY(desk.messages.shown().isEmpty());
        } else {
            // The refusal comes without the window having been opened first, and as a single
            // message.
            QVERIFY(spy.seen().isEmpty());
            QCOMPARE(desk.messages.texts(), QStringList{kNoRight});
            QCOMPARE(desk.messages.shown().constFirst().icon, ui::Icon::Error);
            QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("提示"));
        }
    }

    void theTreeShowsEveryUserWithEverySystemAndTheGrants()
    {
        Desk desk;
        // Grants in systems 2 and 4 but not in 1 and 3: the clerk's node must still show four
        // systems, two of them without functions below.
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), QString(), {{2, 11}, {2, 13}, {4, 71}});
        const qint64 idle = desk.addUser(QStringLiteral("idle"), QString());
        QStringList roots, clerkSystems, clerkOutpatient, clerkMaintenance, idleSystems;
        // Started at -1 because 0 is the value expected in the end; a handler that stops early
        // then fails the check instead of passing it.
        int idleFunctions = -1, superFunctions = 0;
        QString caption, selected;
        inModal([&] { desk.show(1); }, [&](QDialog* w) {
            caption = w->windowTitle();
            QTreeWidget* tree = treeOf(w);
            QVERIFY(tree);
            // Text and key are joined in one string, e.g. "clerk=2_node" for user 2, so one
            // comparison covers the name, the key and the order of the users.
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                roots << tree->topLevelItem(i)->text(0) + QLatin1Char('=') + tree->topLevelItem(i)->data(0, Qt::UserRole).toString();
            selected = tree->currentItem() ? tree->currentItem()->text(0) : QString();
            QTreeWidgetItem* c = nodeByKey(tree, QStringLiteral("%1_node").arg(clerk));
            QVERIFY(c);
            clerkSystems = keysUnder(c);
            // Needs the system's node to exist, which it must even for a system in which the clerk
            // has no grant.
            clerkOutpatient = keysUnder(nodeByKey(tree, QStringLiteral("%1_2_node").arg(clerk)));
            clerkMaintenance = keysUnder(nodeByKey(tree, QStringLiteral("%1_4_node").arg(clerk)));
            QTreeWidgetItem* i = nodeByKey(tree, QStringLiteral("%1_node").arg(idle));
            QVERIFY(i);
            idleSystems.clear();
            idleFunctions = 0;
            // Counts the functions over the idle user's systems; the names of the systems are
            // collected on the way, as this user shows them without any function below.
            for (int k = 0; k < i->childCount(); ++k) {
                idleSystems << i->child(k)->text(0);
                idleFunctions += i->child(k)->childCount();
            }
            // The super user's functions are summed over the systems. They are compared further
            // down with the number of rows in sys_GNB, that is, with every function there is.
            QTreeWidgetItem* s = nodeByKey(tree, QStringLiteral("1_node"));
            for (int k = 0; k < s->childCount(); ++k)
                superFunctions += s->child(k)->childCount();
        });
        QCOMPARE(caption, QStringLiteral("用户及权限"));
        QCOMPARE(roots, (QStringList{QStringLiteral("超级用户=1_node"), QStringLiteral("clerk=%1_node").arg(clerk),
                                     QStringLiteral("idle=%1_node").arg(idle)}));
        // Nothing was clicked, so this is the selection the window opens with. Other tests build
        // on it when they press a button without selecting a node.
        QCOMPARE(selected, QStringLiteral("超级用户"));
        QCOMPARE(clerkSystems, (QStringList{QStringLiteral("%1_1_node").arg(clerk), QStringLiteral("%1_2_node").arg(clerk),
                                            QStringLiteral("%1_3_node").arg(clerk), QStringLiteral("%1_4_node").arg(clerk)}));
        // Only granted functions appear under a system, so function 12 of system 2, which was not
        // granted, would make this list too long.
        QCOMPARE(clerkOutpatient, (QStringList{QStringLiteral("%1_2_11_node").arg(clerk), QStringLiteral("%1_2_13_node").arg(clerk)}));
        QCOMPARE(clerkMaintenance, QStringList{QStringLiteral("%1_4_71_node").arg(clerk)});
        QCOMPARE(idleSystems, (QStringList{QStringLiteral("库存管理"), QStringLiteral("门诊划价"),
                                           QStringLiteral("住院管理"), QStringLiteral("系统维护")}));
        QCOMPARE(idleFunctions, 0);
        QCOMPARE(superFunctions, desk.committed(QStringLiteral("SELECT COUNT(*) FROM sys_GNB")).toInt());
    }

    // In each row the typed name and the name to be stored are given apart. The last row has an
    // ideographic space (U+3000) before the name and a no-break space (U+00A0) after it, which
    // must go as ordinary blanks do. A row with an empty password shows that such a user can be
    // saved.
    void addingAUserStoresTheTrimmedNameThePasswordAndTheTicks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        QTest::newRow("latin, blanks around") << QStringLiteral("  Zhang San  ") << QStringLiteral("Zhang San") << QStringLiteral("Secret1");
        QTest::newRow("chinese") << QStringLiteral("张三") << QStringLiteral("张三") << QStringLiteral("口令9");
        QTest::newRow("empty password") << QStringLiteral(" li ") << QStringLiteral("li") << QString();
        QTest::newRow("ideographic and no-break blanks") << QStringLiteral("\u3000张三\u00a0") << QStringLiteral("张三") << QStringLiteral("p");
    }
    void addingAUserStoresTheTrimmedNameThePasswordAndTheTicks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // This variable does not hide the namespace of the same name where a "::" follows: there
        // C++ looks for namespaces and types only, so password::matches(password, kl) names both.
        QFETCH(QString, password);
        Desk desk;
        desk.addUser(QStringLiteral("other"), password::hash(QStringLiteral("o")));
        // Taken before the windows open. No user has been deleted on this desk, so the next number
        // is one more than the highest.
        const qint64 expected = desk.committed(QStringLiteral("SELECT MAX(NBBH) FROM sys_YHB")).toLongLong() + 1;
        QString promptCaption, shownName, rightsCaption;
        int depthInRights = -1;
        qint32 edited = 0;
        QStringList tickedAtStart, rootsAfter;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            // Waits for the prompt that the click on the list's button below will open. The same
            // pattern is nested once more for the rights window; put after its click, a handler
            // would come too late, as the window would already be blocking the test.
            onModal([&](QDialog* prompt) {
                promptCaption = prompt->windowTitle();
                type(prompt, "Text1", typed);
                onModal([&](QDialog* rights) {
                    rightsCaption = rights->windowTitle();
                    // Read while the rights window is open, the moment at which a transaction held
                    // across the clerk's typing would show as a depth above 0.
                    depthInRights = desk.db->transactionDepth();
                    shownName = textOf(rights, "Text1");
                    tickedAtStart = tickedKeys(treeOf(rights));
                    // The two boxes have to agree or the save is refused, see
                    // unequalPasswordsAreRefusedAndEmptied().
                    type(rights, "Text2", password);
                    type(rights, "Text3", password);
                    tick(treeOf(rights), QStringLiteral("2_11_node"), true);
                    tick(treeOf(rights), QStringLiteral("3_16_node"), true);
                    tick(treeOf(rights), QStringLiteral("4_node"), true);  // a system's tick grants nothing
                    click(rights, "CommandButton1");
                    // A save that succeeds closes the rights window, and then the prompt that
                    // opened it closes as well.
                    QVERIFY(!rights->isVisible());
                });
                click(prompt, "CommandButton1");
                QVERIFY(!prompt->isVisible());
                // Read after the prompt has closed: by then it must hold the number the new user
                // was stored under.
                edited = userrights::EditedUser();
            });
            click(list, "CommandButton1");
            // Read after the adding is over and while the list is still open, to see that the list
            // took in the new user without being reopened.
            QTreeWidget* tree = treeOf(list);
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                rootsAfter << tree->topLevelItem(i)->text(0);
        });
        QCOMPARE(desk.messages.texts(), QStringList{});
        QCOMPARE(promptCaption, QStringLiteral("请输入用户名"));
        QCOMPARE(rightsCaption, QStringLiteral("权限"));
        QCOMPARE(qint64(edited), expected);
        QCOMPARE(depthInRights, 0);  // nothing holds the data file while the clerk types
        QCOMPARE(shownName, stored);
        QCOMPARE(tickedAtStart, QStringList{});
        QCOMPARE(desk.committed(QStringLiteral("SELECT YHM FROM sys_YHB WHERE NBBH = ?"), {expected}).toString(), stored);
        // Two function ticks give two grants; the third tick, on system 4 itself, leaves no trace.
        QCOMPARE(desk.grantsOf(expected), (QStringList{QStringLiteral("2_11_node"), QStringLiteral("3_16_node")}));
        // The stored value must not be empty even for an empty password, and must not be the
        // password as typed. The trial with an "x" appended makes sure that matching does not
        // simply accept whatever it is given.
        const QString kl = desk.storedKL(expected);
        QVERIFY(!kl.isEmpty());
        QVERIFY(kl != password);
        QVERIFY(password::matches(password, kl));
        QVERIFY(!password::matches(password + QLatin1Char('x'), kl));
        QCOMPARE(rootsAfter, (QStringList{QStringLiteral("超级用户"), QStringLiteral("other"), stored}));
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // `boxAfter` is what the name box holds after the refusal: empty for blanks, the trimmed name
    // for a name already taken, and for a name with hidden characters the text exactly as typed.
    void theNamePromptRefusesAnEmptyOrTakenName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<bool>("selected");
        QTest::newRow("empty") << QString() << QStringLiteral("请输入用户名！") << QString() << false;
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("请输入用户名！") << QString() << false;
        QTest::newRow("super user") << QStringLiteral("超级用户") << QStringLiteral("已存在此用户！") << QStringLiteral("超级用户") << false;
        QTest::newRow("same name with blanks") << QStringLiteral(" Wang Wu ") << QStringLiteral("已存在此用户！") << QStringLiteral("Wang Wu") << false;
        // Names are compared without regard to letter case, but the box keeps the clerk's own
        // spelling.
        QTest::newRow("other letter case") << QStringLiteral("wANG wU") << QStringLiteral("已存在此用户！") << QStringLiteral("wANG wU") << false;
        // Blanks of every kind are trimmed; control and invisible characters refused.
        QTest::newRow("same name, ideographic space") << QStringLiteral("Wang Wu\u3000") << QStringLiteral("已存在此用户！") << QStringLiteral("Wang Wu") << false;
        QTest::newRow("same name, no-break space") << QStringLiteral("\u00a0Wang Wu") << QStringLiteral("已存在此用户！") << QStringLiteral("Wang Wu") << false;
        QTest::newRow("other blanks only") << QStringLiteral("\u3000\u00a0") << QStringLiteral("请输入用户名！") << QString() << false;
        // One message for the whole group. The row with a line feed at the end shows that such a
        // character is refused and not trimmed away like a blank: "Wang Wu\n" would otherwise be
        // reported as a name already taken.
        const QString hidden = QStringLiteral("'用户名'中不能有制表符、换行符或看不见的字符！");
        for (const auto& [row, text] : {std::pair{"tab", QStringLiteral("Wang\tWu")}, std::pair{"line feed", QStringLiteral("Wang Wu\n")},
                                        std::pair{"escape", QStringLiteral("\x1bWang")}, std::pair{"delete", QStringLiteral("Wang\x7f")},
                                        std::pair{"zero-width space", QStringLiteral("Wang Wu\u200b")},
                                        std::pair{"line separator", QStringLiteral("Wang\u2028Wu")}})
            QTest::newRow(row) << text << hidden << text << true;
    }
    void theNamePromptRefusesAnEmptyOrTakenName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, boxAfter);
        Desk desk;
        desk.addUser(QStringLiteral("Wang Wu"), password::hash(QString()));
        // Counts the super user and Wang Wu, so 2; a refused name must leave the count there.
        const qint64 before = desk.userCount();
        bool stayed = false, rightsShown = false;
        QString box;
        QWidget* focused = nullptr;
        QLineEdit* nameBox = nullptr;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* prompt) {
                nameBox = control<QLineEdit>(prompt, "Text1");
                type(prompt, "Text1", typed);
                // Lives through the click. Should a name be accepted by mistake, the rights window
                // opens inside click(), and the spy notes and closes it; without the spy the test
                // would hang there.
                ModalSpy spy;
                click(prompt, "CommandButton1");
                rightsShown = !spy.seen().isEmpty();
                stayed = prompt->isVisible();
                box = textOf(prompt, "Text1");
                // Read before the cancel, while the prompt still has a focus to ask for.
                focused = prompt->focusWidget();
                // Closes the prompt so that the click on the list's button can return.
                click(prompt, "CommandButton2");
            });
            click(list, "CommandButton1");
        });
        QCOMPARE(desk.messages.texts(), QStringList{message});
        QCOMPARE(desk.messages.shown().constFirst().icon, ui::Icon::Error);
        QVERIFY(stayed);
        QVERIFY(!rightsShown);
        QCOMPARE(box, boxAfter);
        // The prompt may be gone by now, so the two pointers are just compared and not followed.
        QCOMPARE(focused, static_cast<QWidget*>(nameBox));
        QCOMPARE(desk.userCount(), before);
    }

    void anEmptyNameIsSelectedATakenOneIsNot()
    {
        Desk desk;
        // `takenSelected` begins as true, the value that fails, so the second check cannot pass
        // without the handler having run.
        bool emptySelected = true, takenSelected = true;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* prompt) {
                auto* box = control<QLineEdit>(prompt, "Text1");
                type(prompt, "Text1", QStringLiteral("  "));
                click(prompt, "CommandButton1");
                // After the refusal of blanks the box is empty, so the selected text and the whole
                // text are both empty and compare equal.
                emptySelected = box->selectedText() == box->text();  // nothing left to select
                type(prompt, "Text1", QStringLiteral("超级用户"));
                // The text is selected on purpose before the click. A refusal that left the
                // selection alone would then be caught, which an unselected box could not show.
                box->selectAll();
                click(prompt, "CommandButton1");
                takenSelected = box->hasSelectedText();
                click(prompt, "CommandButton2");
            });
            click(list, "CommandButton1");
        });
        QVERIFY(emptySelected);
        QVERIFY(!takenSelected);
    }

    // The name prompt is confirmed by Enter in its box.
    void enterConfirmsTheNamePrompt()
    {
        Desk desk;
        bool rightsCame = false;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* prompt) {
                auto* box = control<QLineEdit>(prompt, "Text1");
                // Focus arrives through the event loop, so the test waits for it. The keys that
                // follow are sent to no widget in particular, which makes Qt Test give them to
                // whichever has the focus; typed too early they would miss the box.
                QTRY_VERIFY(box->hasFocus());
                QTest::keyClicks(nullptr, QStringLiteral("Temp"));
                onModal([&](QDialog* rights) {
                    rightsCame = true;
                    QCOMPARE(textOf(rights, "Text1"), QStringLiteral("Temp"));
                    click(rights, "CommandButton2");
                });
                // As with a button's click, this returns after the rights window that Enter opened
                // has been closed by its handler.
                QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
                // If Enter opened nothing, the prompt is still up; it is closed here so that the
                // test ends with a failure and does not hang.
                if (!rightsCame)
                    prompt->reject();
            });
            click(list, "CommandButton1");
        });
        QVERIFY(rightsCame);
        // The rights window was cancelled, so the super user is still the one user.
        QCOMPARE(desk.userCount(), 1);
    }

    // Two windows times three ways out: the cancel button, the picture that closes the window, and
    // the Esc key.
    void everyWayOutOfAddingButSaveLeavesNoUser_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("how");
        QTest::newRow("prompt cancel") << "prompt" << "cancel";
        QTest::newRow("prompt close picture") << "prompt" << "picture";
        QTest::newRow("prompt Esc") << "prompt" << "esc";
        QTest::newRow("rights cancel") << "rights" << "cancel";
        QTest::newRow("rights close picture") << "rights" << "picture";
        QTest::newRow("rights Esc") << "rights" << "esc";
    }
    void everyWayOutOfAddingButSaveLeavesNoUser()
    {
        QFETCH(QString, where);
        QFETCH(QString, how);
        Desk desk;
        const qint64 before = desk.userCount();
        // Counts the grants of all users, so a grant written for a user who was never stored would
        // be found as well.
        const qint64 grantsBefore = desk.committed(QStringLiteral("SELECT COUNT(*) FROM sys_YH_GN")).toLongLong();
        bool promptClosed = false;
        QStringList rootsAfter;
        // Any word other than "cancel" and "picture" means Esc, so a new way out needs a branch of
        // its own here.
        auto leave = [how](QDialog* w) {
            if (how == QLatin1String("cancel"))
                click(w, "CommandButton2");
            else if (how == QLatin1String("picture"))
                clickCloseIcon(w);
            else
                QTest::keyClick(w, Qt::Key_Escape);
        };
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* prompt) {
                type(prompt, "Text1", QStringLiteral("Temp"));
                if (where == QLatin1String("prompt")) {
                    leave(prompt);
                } else {
                    onModal([&](QDialog* rights) {
                        // The window is filled in completely, with equal passwords and a tick, so
                        // that a way out which saved by mistake would find valid work to store.
                        type(rights, "Text2", QStringLiteral("p"));
                        type(rights, "Text3", QStringLiteral("p"));
                        tick(treeOf(rights), QStringLiteral("1_11_node"), true);
                        leave(rights);
                        QVERIFY(!rights->isVisible());
                    });
                    click(prompt, "CommandButton1");
                }
                // Leaving the rights window without saving closes the prompt behind it too. The
                // prompt stays open after a name taken meanwhile, see
                // aNameTakenMeanwhileIsRefusedAtTheSave().
                promptClosed = !prompt->isVisible();
            });
            click(list, "CommandButton1");
            QTreeWidget* tree = treeOf(list);
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                rootsAfter << tree->topLevelItem(i)->text(0);
        });
        QVERIFY(promptClosed);
        QCOMPARE(desk.userCount(), before);
        QCOMPARE(desk.committed(QStringLiteral("SELECT COUNT(*) FROM sys_YH_GN")).toLongLong(), grantsBefore);
        // The list must not keep a node for the user who was given up.
        QCOMPARE(rootsAfter, QStringList{QStringLiteral("超级用户")});
        QCOMPARE(desk.db->transactionDepth(), 0);
        QVERIFY(desk.messages.shown().isEmpty());
    }

    // `matches` is the password expected to fit after the save. With both boxes left empty that is
    // still "old": an empty box on a change means no change, whereas for a new user it means an
    // empty password.
    void changingAUserSetsItsPasswordAndGrants_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("matches");
        QTest::newRow("new password") << QStringLiteral("New1") << QStringLiteral("New1");
        QTest::newRow("empty boxes keep the old one") << QString() << QStringLiteral("old");
    }
    void changingAUserSetsItsPasswordAndGrants()
    {
        QFETCH(QString, typed);
        QFETCH(QString, matches);
        Desk desk;
        // Three grants, one each in systems 1, 2 and 4. The test takes away 2_12 and adds 3_13, so
        // 1_11, 3_13 and 4_22 must remain: one removed, one added, two left alone.
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")),
                                          {{1, 11}, {2, 12}, {4, 22}});
        QString name, passwordShown, confirmShown;
        QStringList tickedAtStart;
        int depth = -1;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            // Any node of the user will do: here one of its functions.
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_2_12_node").arg(clerk)));
            onModal([&](QDialog* rights) {
                depth = desk.db->transactionDepth();
                name = textOf(rights, "Text1");
                // The password boxes open empty although a password is stored; the clerk is not
                // shown one.
                passwordShown = textOf(rights, "Text2");
                confirmShown = textOf(rights, "Text3");
                // Taken before the ticks are changed, so it shows the grants the window was opened
                // with.
                tickedAtStart = tickedKeys(treeOf(rights));
                tick(treeOf(rights), QStringLiteral("2_12_node"), false);
                tick(treeOf(rights), QStringLiteral("3_13_node"), true);
                type(rights, "Text2", typed);
                type(rights, "Text3", typed);
                click(rights, "CommandButton1");
            });
            click(list, "CommandButton2");
        });
        QVERIFY(desk.messages.shown().isEmpty());
        // As with adding, no transaction is open while the clerk works in the window.
        QCOMPARE(depth, 0);
        QCOMPARE(name, QStringLiteral("clerk"));
        QCOMPARE(passwordShown, QString());
        QCOMPARE(confirmShown, QString());
        QCOMPARE(tickedAtStart, (QStringList{QStringLiteral("1_11_node"), QStringLiteral("2_12_node"), QStringLiteral("4_22_node")}));
        QCOMPARE(desk.grantsOf(clerk), (QStringList{QStringLiteral("1_11_node"), QStringLiteral("3_13_node"), QStringLiteral("4_22_node")}));
        QVERIFY(password::matches(matches, desk.storedKL(clerk)));
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // The node chosen is a system of the clerk's without a grant in it. The window must find the
    // user from the node, whichever level was clicked.
    void aDoubleClickChangesTheUserOfTheNode()
    {
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")));
        QString name;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            QTreeWidgetItem* node = nodeByKey(tree, QStringLiteral("%1_3_node").arg(clerk));
            QVERIFY(node);
            onModal([&](QDialog* rights) {
                name = textOf(rights, "Text1");
                click(rights, "CommandButton2");
            });
            // Returns once the rights window, opened by the double click, has been cancelled by
            // the handler above.
            test::doubleClickItem(tree, node);
        });
        QCOMPARE(name, QStringLiteral("clerk"));
    }

    // "abc" and "ABC" differ in letter case alone, so passwords, unlike user names, are compared
    // with case.
    void unequalPasswordsAreRefusedAndEmptied()
    {
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")), {{1, 11}});
        bool stayed = false;
        QString p, c;
        int depth = -1;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
            onModal([&](QDialog* rights) {
                // A change of grants goes along with the bad passwords: if the save wrote the
                // grants before it compared the passwords, the last check would see 1_11 missing.
                tick(treeOf(rights), QStringLiteral("1_11_node"), false);
                type(rights, "Text2", QStringLiteral("abc"));
                type(rights, "Text3", QStringLiteral("ABC"));
                click(rights, "CommandButton1");
                stayed = rights->isVisible();
                // The refusal has to leave no transaction behind while the window stays open for
                // another try.
                depth = desk.db->transactionDepth();
                p = textOf(rights, "Text2");
                c = textOf(rights, "Text3");
                click(rights, "CommandButton2");
            });
            click(list, "CommandButton2");
        });
        // Read from the messages in full: one message for one refused save, and none from the
        // cancel.
        QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("'口令'与'确认口令'不同，\r\n请重新输入口令及确认口令")});
        QCOMPARE(desk.messages.shown().constFirst().icon, ui::Icon::Error);
        QVERIFY(stayed);
        QCOMPARE(depth, 0);
        QCOMPARE(p, QString());
        QCOMPARE(c, QString());
        // The cancel that followed wrote nothing.
        QVERIFY(password::matches(QStringLiteral("old"), desk.storedKL(clerk)));
        QCOMPARE(desk.grantsOf(clerk), QStringList{QStringLiteral("1_11_node")});
    }

    // Password, a removed grant and an added grant are all changed before the window is closed by
    // its picture, so a write of any one of them would be noticed.
    void cancellingAChangeWritesNothing()
    {
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")), {{1, 11}});
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
            onModal([&](QDialog* rights) {
                tick(treeOf(rights), QStringLiteral("1_11_node"), false);
                tick(treeOf(rights), QStringLiteral("4_51_node"), true);
                type(rights, "Text2", QStringLiteral("n"));
                type(rights, "Text3", QStringLiteral("n"));
                clickCloseIcon(rights);
            });
            click(list, "CommandButton2");
        });
        QVERIFY(password::matches(QStringLiteral("old"), desk.storedKL(clerk)));
        QCOMPARE(desk.grantsOf(clerk), QStringList{QStringLiteral("1_11_node")});
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // A user another desk deleted since the tree was filled: 修改 and 删除
    // tell the clerk so and rebuild the tree; nothing is written.
    void aUserGoneSinceTheListWasFilledIsTold_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("修改") << "CommandButton2";
        QTest::newRow("删除") << "CommandButton3";
    }
    void aUserGoneSinceTheListWasFilledIsTold()
    {
        QFETCH(QString, button);
        Desk desk;
        const qint64 gone = desk.addUser(QStringLiteral("gone"), password::hash(QString()), {{1, 11}});
        QStringList rootsAfter;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(gone)));
            // Another desk removes the user meanwhile.
            desk.home.open()->execute(QStringLiteral("DELETE FROM sys_YH_GN WHERE YH_NBBH = ?"), {gone});
            // Each statement runs on a connection of its own and is committed at once. The grants
            // went first, so no grant is left that names a missing user.
            desk.home.open()->execute(QStringLiteral("DELETE FROM sys_YHB WHERE NBBH = ?"), {gone});
            // The tree still shows the user, as it was filled before. Both buttons have to look
            // him up again and stop with a message; the rights window must not open for 修改.
            test::expectNoModal([&] { click(list, button); });
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                rootsAfter << tree->topLevelItem(i)->text(0);
        });
        QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("该用户已被另一个工作台删除！")});
        QCOMPARE(desk.messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(rootsAfter, QStringList{QStringLiteral("超级用户")});
        QCOMPARE(desk.userCount(), 1);
        // The look-up that found no user must not leave its transaction open.
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // Another desk deletes the user while this desk's 保存(S) is at work, its
    // deletion committed between this desk's finding the user and writing
    // for him: "严重错误！", the window closes, and nothing is written for the
    // user who is gone.
    void aUserDeletedDuringTheSaveGetsNothingWritten_data()
    {
        // The two rows take the save through without and with a new password, since a missing user
        // has to be noticed in either case.
        QTest::addColumn<QString>("typed");
        QTest::newRow("password boxes left empty") << QString();
        QTest::newRow("new password") << QStringLiteral("New1");
    }
    void aUserDeletedDuringTheSaveGetsNothingWritten()
    {
        QFETCH(QString, typed);
        Desk desk;
        const qint64 gone = desk.addUser(QStringLiteral("gone"), password::hash(QStringLiteral("old")), {{1, 11}});
        bool closed = false;
        QStringList messagesAtSave;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(gone)));
            onModal([&](QDialog* rights) {
                // Gives the save a grant to add, which would be left without a user if it were
                // written after the deletion.
                tick(treeOf(rights), QStringLiteral("3_13_node"), true);
                type(rights, "Text2", typed);
                type(rights, "Text3", typed);
                // Made after the typing and directly before the click. It commits at the desk's
                // next statement or lock wait, and at the latest 1.5 seconds after it was made, so
                // a database call or a long pause put in between would move the deletion ahead of
                // the save.
                test::CommitsMidway deletion(desk.home, *desk.db, [gone](db::Database& other) {
                    // An outcome other than Removed is turned into an exception, which the
                    // constructor passes on; otherwise the test would go on with a user who still
                    // exists.
                    if (users::remove(other, gone) != users::Removal::Removed)
                        throw std::runtime_error("the other desk could not delete the user");
                });
                click(rights, "CommandButton1");
                // Waits for the commit and throws if it failed, so what is read afterwards is the
                // state after the deletion for certain.
                deletion.finish();
                closed = !rights->isVisible();
                // Copied while still in the rights window's handler, so that a message the list
                // may show later is not mixed with those of the save.
                messagesAtSave = desk.messages.texts();
            });
            click(list, "CommandButton2");
        });
        QVERIFY(closed);
        QCOMPARE(messagesAtSave, QStringList{QStringLiteral("严重错误！")});
        QCOMPARE(desk.messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("提示"));
        QCOMPARE(desk.committed(QStringLiteral("SELECT COUNT(*) FROM sys_YHB WHERE NBBH = ?"), {gone}).toInt(), 0);
        // No grant for the deleted number either: neither the old 1_11 nor the newly ticked 3_13.
        QCOMPARE(desk.committed(QStringLiteral("SELECT COUNT(*) FROM sys_YH_GN WHERE YH_NBBH = ?"), {gone}).toInt(), 0);
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // Coming back to the window shows what other desks did meanwhile: a
    // user added, a user deleted; the selected user stays selected.
    void theTreeIsRebuiltWhenTheWindowIsActiveAgain()
    {
        Desk desk;
        const qint64 kept = desk.addUser(QStringLiteral("kept"), password::hash(QString()));
        const qint64 gone = desk.addUser(QStringLiteral("gone"), password::hash(QString()));
        QStringList before, after;
        QString selected;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            // Reads the tree anew at each call; it is used once before and once after the window
            // is left.
            auto roots = [tree] {
                QStringList out;
                for (int i = 0; i < tree->topLevelItemCount(); ++i)
                    out << tree->topLevelItem(i)->text(0);
                return out;
            };
            // A user in the middle of the list is selected, not the first one, so that a rebuild
            // which falls back to the first node would be noticed.
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(kept)));
            auto other = desk.home.open();
            other->insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("新来的")},
                                                     {QStringLiteral("KL"), password::hash(QString())}});
            other->execute(QStringLiteral("DELETE FROM sys_YHB WHERE NBBH = ?"), {gone});
            // Taken after the other desk's two writes: the tree must still show the old state,
            // which proves that the later change comes from the return to the window.
            before = roots();
            // The clerk works in another window, then comes back.
            QWidget elsewhere;
            elsewhere.resize(200, 100);
            elsewhere.show();
            elsewhere.activateWindow();
            // The change of the active window is reported by the window system through the event
            // loop, so both steps wait for it. Without the first wait the list might never have
            // been inactive, and its return would not count as one.
            QTRY_VERIFY(elsewhere.isActiveWindow());
            list->activateWindow();
            QTRY_VERIFY(list->isActiveWindow());
            after = roots();
            // The current item is fetched again and not kept from before, since a rebuild may have
            // replaced the items. The comparison goes by the user's name at the root.
            QTreeWidgetItem* root = yhjqxRoot(tree->currentItem());
            selected = root ? root->text(0) : QString();
        });
        QCOMPARE(before, (QStringList{QStringLiteral("超级用户"), QStringLiteral("kept"), QStringLiteral("gone")}));
        QCOMPARE(after, (QStringList{QStringLiteral("超级用户"), QStringLiteral("kept"), QStringLiteral("新来的")}));
        QCOMPARE(selected, QStringLiteral("kept"));
        QCOMPARE(desk.messages.texts(), QStringList{});
    }

    void theSuperUsersGrantsNeverChange()
    {
        Desk desk;
        const QStringList before = desk.grantsOf(1);
        // An empty list to begin with would make the comparison at the end worthless.
        QVERIFY(!before.isEmpty());
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* rights) {
                QTreeWidget* tree = treeOf(rights);
                // Takes the ticks from systems and functions alike; a save that went by the ticks
                // would leave the super user with nothing.
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    (*it)->setCheckState(0, Qt::Unchecked);
                type(rights, "Text2", QStringLiteral("Root9"));
                type(rights, "Text3", QStringLiteral("Root9"));
                click(rights, "CommandButton1");
            });
            click(list, "CommandButton2");  // the first node, the super user, is selected
        });
        QCOMPARE(desk.grantsOf(1), before);
        // The password part of the same save does take effect, so the grants are unchanged
        // although the save was carried out.
        QVERIFY(password::matches(QStringLiteral("Root9"), desk.storedKL(1)));
        QVERIFY(!password::matches(QString(), desk.storedKL(1)));
    }

    void untickingEverythingLeavesNoGrants()
    {
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QString()), {{1, 11}, {3, 21}});
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
            onModal([&](QDialog* rights) {
                QTreeWidget* t = treeOf(rights);
                // Systems are ticked while the functions are unticked, the opposite of what would
                // be granted. A save that read the systems' ticks would leave something behind.
                for (QTreeWidgetItemIterator it(t); *it; ++it)
                    (*it)->setCheckState(0, (*it)->parent() ? Qt::Unchecked : Qt::Checked);
                click(rights, "CommandButton1");
            });
            click(list, "CommandButton2");
        });
        QCOMPARE(desk.grantsOf(clerk), QStringList{});
    }

    // The engine ended the transaction at the commit: the clerk is told the
    // user was not saved, the window closes, and the user is as before.
    void aCommitTheEngineEndedClosesTheRightsWindow_data() { test::addEndedCommitRows(); }
    void aCommitTheEngineEndedClosesTheRightsWindow()
    {
        QFETCH(QString, how);
        // Made before the Desk, because the data file must be created on the small disk for the
        // full-disk case. Being declared first it is also destroyed last, after the Desk has
        // closed its files there.
        test::EndedCommit failure(how);
        // Each engine meets one of the two cases; the other one is skipped with the reason given.
        if (!failure.applies())
            QSKIP(qPrintable(failure.reason()));
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")), {{1, 11}});
        // After addUser(), which writes sys_YHB itself and would have its own commit ended on a
        // server.
        failure.arm(*desk.db, QStringLiteral("sys_YHB"));
        bool closed = false;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
            onModal([&](QDialog* rights) {
                tick(treeOf(rights), QStringLiteral("1_11_node"), false);
                type(rights, "Text2", QStringLiteral("n"));
                type(rights, "Text3", QStringLiteral("n"));
                // Drops what was recorded up to here, so that the first text checked below is the
                // answer to this save.
                desk.messages.clear();
                // Held as short as possible around the click: the strike must be in place at the
                // commit, and heal() must follow before the test goes on to use the database.
                failure.strike();
                click(rights, "CommandButton1");
                failure.heal();
                closed = !rights->isVisible();
                // Should the window stay open, it is cancelled here, so that the failed test can
                // finish instead of waiting for a window nobody closes.
                if (!closed)
                    click(rights, "CommandButton2");
            });
            click(list, "CommandButton2");
        });
        QVERIFY(closed);
        const QStringList texts = desk.messages.texts();
        // Only the start of the message is fixed here. If it does not fit, the failure prints all
        // the messages recorded, joined by "|".
        QVERIFY2(!texts.isEmpty() && texts.first().startsWith(QStringLiteral("用户没有保存")), qPrintable(texts.join('|')));
        // Read on new connections, as the desk's own one may have been ended along with the
        // transaction.
        QVERIFY(password::matches(QStringLiteral("old"), desk.storedKL(clerk)));
        QCOMPARE(desk.grantsOf(clerk), QStringList{QStringLiteral("1_11_node")});
    }

    void aFailedCommitKeepsTheRightsWindowAndItsWork()
    {
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")), {{1, 11}});
        // A check that the data file makes only at commit: any change of the
        // user's password leaves a reference to nothing until it is undone.
        if (desk.db->engine() == db::Database::Engine::Server) {
            // The trigger inserts 7 into t_child while t_parent has no row 7. The key is deferred,
            // so the UPDATE itself goes through and the error comes at COMMIT. PostgreSQL wants
            // the trigger's work in a function; the NULL it returns is ignored for an AFTER row
            // trigger.
            test::executeAsOwner(*desk.db, QStringLiteral(
                "CREATE TABLE t_parent (id INTEGER PRIMARY KEY);"
                "CREATE TABLE t_child (p INTEGER REFERENCES t_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                "CREATE FUNCTION t_kl_fn() RETURNS trigger LANGUAGE plpgsql AS $$ "
                "BEGIN INSERT INTO t_child VALUES (7); RETURN NULL; END $$;"
                "CREATE TRIGGER t_kl AFTER UPDATE OF KL ON sys_YHB FOR EACH ROW EXECUTE FUNCTION t_kl_fn();"));
        } else {
            // The same arrangement for the data file, whose triggers carry their statements in
            // their own body.
            test::executeAsOwner(*desk.db, QStringLiteral(
                "CREATE TABLE t_parent (id INTEGER PRIMARY KEY);"
                "CREATE TABLE t_child (p INTEGER REFERENCES t_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                "CREATE TRIGGER t_kl AFTER UPDATE OF KL ON sys_YHB BEGIN INSERT INTO t_child VALUES (7); END;"));
        }
        bool stayed = false;
        // -1 is a depth no connection reports, so the check for 0 depends on the handler having
        // run.
        int depth = -1;
        QString password;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
            onModal([&](QDialog* rights) {
                tick(treeOf(rights), QStringLiteral("1_11_node"), false);
                type(rights, "Text2", QStringLiteral("n"));
                type(rights, "Text3", QStringLiteral("n"));
                click(rights, "CommandButton1");
                stayed = rights->isVisible();
                // The refused commit has to be rolled back before the clerk gets the window back;
                // a transaction left open would keep other desks from writing.
                depth = desk.db->transactionDepth();
                password = textOf(rights, "Text2");
                click(rights, "CommandButton2");
            });
            click(list, "CommandButton2");
        });
        QVERIFY(stayed);
        QCOMPARE(depth, 0);
        // Unlike unequal passwords, which are emptied, the typed password survives a failed
        // commit, so the clerk can press save again.
        QCOMPARE(password, QStringLiteral("n"));
        QCOMPARE(desk.messages.shown().size(), 1);
        QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("错误"));
        // databaseFailed() with an empty text gives just our sentence and its line break. The
        // engine's text after it differs between the two engines and is left unchecked.
        QVERIFY(desk.messages.texts().constFirst().startsWith(test::databaseFailed(QString())));
        QVERIFY(password::matches(QStringLiteral("old"), desk.storedKL(clerk)));
        QCOMPARE(desk.grantsOf(clerk), QStringList{QStringLiteral("1_11_node")});
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    void otherDesksWriteWhileTheWindowsAreOpen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("name prompt") << "prompt";
        QTest::newRow("rights window of a new user") << "new";
        QTest::newRow("rights window of a change") << "change";
    }
    void otherDesksWriteWhileTheWindowsAreOpen()
    {
        QFETCH(QString, window);
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")), {{1, 11}});
        auto other = desk.home.open();
        // A write that meets a lock gives up after 50 ms. The test's own thread does the writing,
        // so a lock held by the open window could not be released while it waits.
        test::setBusyTimeout(*other, 50);
        bool wrote = false;
        auto otherDeskWrites = [&] {
            // Returns false on a failure instead of throwing, so a lock held by the window ends in
            // the check of `wrote` and not in an exception inside a handler.
            wrote = other->tryExecute(QStringLiteral("UPDATE sys_yyxx SET YYMC = '另一台'"));
        };
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            if (window == QLatin1String("change")) {
                QTreeWidget* tree = treeOf(list);
                tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
                onModal([&](QDialog* rights) {
                    // Writes first and saves afterwards, so the desk's own save also has to cope
                    // with a database that has changed while its window was open.
                    otherDeskWrites();
                    type(rights, "Text2", QStringLiteral("n"));
                    type(rights, "Text3", QStringLiteral("n"));
                    click(rights, "CommandButton1");
                });
                click(list, "CommandButton2");
                // A change goes no further; the two other rows take the way through the name
                // prompt.
                return;
            }
            onModal([&](QDialog* prompt) {
                type(prompt, "Text1", QStringLiteral("Temp"));
                if (window == QLatin1String("prompt")) {
                    otherDeskWrites();
                    click(prompt, "CommandButton2");
                    return;
                }
                onModal([&](QDialog* rights) {
                    otherDeskWrites();
                    // Saved with no password and no tick, which is enough for a new user.
                    click(rights, "CommandButton1");
                });
                click(prompt, "CommandButton1");
            });
            click(list, "CommandButton1");
        });
        QVERIFY(wrote);
        QVERIFY(desk.messages.shown().isEmpty());
        // The other desk's value must outlast the save that followed it.
        QCOMPARE(desk.committed(QStringLiteral("SELECT YYMC FROM sys_yyxx")).toString(), QStringLiteral("另一台"));
        // The super user, the clerk and Temp make 3.
        if (window == QLatin1String("new"))
            QCOMPARE(desk.userCount(), 3);
        if (window == QLatin1String("change"))
            QVERIFY(password::matches(QStringLiteral("n"), desk.storedKL(clerk)));
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    void aBusyDataFileAtTheSaveKeepsTheWindowAndItsWork_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("new user") << true;
        QTest::newRow("change") << false;
    }
    void aBusyDataFileAtTheSaveKeepsTheWindowAndItsWork()
    {
        QFETCH(bool, adding);
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QStringLiteral("old")), {{1, 11}});
        // The save gives up after 50 ms. The lock is released by this same thread after the click,
        // so waiting longer could not help.
        test::setBusyTimeout(*desk.db, 50);
        auto other = desk.home.open();
        bool stayed = false, ticked = false;
        QString typed;
        QStringList firstMessages;
        qint64 usersWhileBusy = -1;
        // Shared by both rows: it saves once under the other desk's lock and once without, from
        // the same window.
        auto inRights = [&](QDialog* rights) {
            tick(treeOf(rights), QStringLiteral("3_21_node"), true);
            type(rights, "Text2", QStringLiteral("p"));
            type(rights, "Text3", QStringLiteral("p"));
            {
                // Lives to the end of this block and is then rolled back, since commit() is not
                // called. The second save further down depends on that.
                test::HeldWriteLock held(*other);  // another desk is saving
                click(rights, "CommandButton1");
                stayed = rights->isVisible();
                // Counted through the connection that holds the lock, and before it is let go.
                usersWhileBusy = other->scalar(QStringLiteral("SELECT COUNT(*) FROM sys_YHB")).toLongLong();
            }
            // Copied before the second save, so that a message from that one could not be taken
            // for the first.
            firstMessages = desk.messages.texts();
            typed = textOf(rights, "Text2");
            // The tick, like the password, must still be there; the second save is made without
            // entering anything again.
            ticked = nodeByKey(treeOf(rights), QStringLiteral("3_21_node"))->checkState(0) == Qt::Checked;
            click(rights, "CommandButton1");  // the other desk is done: saving again succeeds
        };
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            if (adding) {
                onModal([&](QDialog* prompt) {
                    type(prompt, "Text1", QStringLiteral("Temp"));
                    onModal(inRights);
                    click(prompt, "CommandButton1");
                });
                click(list, "CommandButton1");
            } else {
                QTreeWidget* tree = treeOf(list);
                tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
                onModal(inRights);
                click(list, "CommandButton2");
            }
        });
        QCOMPARE(firstMessages, QStringList{test::kDataFileBusy});
        QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("错误"));
        // Just the one message in total, so the second save passed in silence.
        QCOMPARE(desk.messages.shown().size(), 1);
        QVERIFY(stayed);
        QCOMPARE(usersWhileBusy, 2);  // nothing half-written
        QCOMPARE(typed, QStringLiteral("p"));
        QVERIFY(ticked);
        // A new user is found by name. If he is missing the value converts to 0, which the next
        // check catches before the number is used.
        const qint64 saved = adding ? desk.committed(QStringLiteral("SELECT NBBH FROM sys_YHB WHERE YHM = 'Temp'")).toLongLong()
                                    : clerk;
        QVERIFY(saved > 0);
        QCOMPARE(desk.userCount(), adding ? 3 : 2);
        QVERIFY(password::matches(QStringLiteral("p"), desk.storedKL(saved)));
        // The change keeps the clerk's 1_11 and adds 3_21; the new user has 3_21 alone. A grant
        // written twice by the two attempts would show as a second entry.
        QCOMPARE(desk.grantsOf(saved), adding ? QStringList{QStringLiteral("3_21_node")}
                                              : (QStringList{QStringLiteral("1_11_node"), QStringLiteral("3_21_node")}));
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // Another desk adds a user of the same name (another letter case) while
    // the rights window is open, or while its save is under way after the
    // save has looked for the name: refused as a name taken before.
    void aNameTakenMeanwhileIsRefusedAtTheSave_data()
    {
        QTest::addColumn<bool>("duringTheSave");
        QTest::newRow("while the window is open") << false;
        QTest::newRow("during the save") << true;
    }
    void aNameTakenMeanwhileIsRefusedAtTheSave()
    {
        QFETCH(bool, duringTheSave);
        Desk desk;
        bool rightsClosed = false, promptStayed = false;
        QString box;
        QWidget* focused = nullptr;
        QLineEdit* nameBox = nullptr;
        // Adds the name in capitals, "TEMP" against this desk's "Temp", so the save has to find
        // the clash without regard to case. Used in both rows, on a connection of the other desk.
        const auto addTheirs = [](db::Database& d) {
            d.insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("TEMP")}});
        };
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* prompt) {
                nameBox = control<QLineEdit>(prompt, "Text1");
                type(prompt, "Text1", QStringLiteral("Temp"));
                onModal([&](QDialog* rights) {
                    // Here the row is committed before the save begins, so the save's own look for
                    // the name can find it.
                    if (!duringTheSave)
                        addTheirs(*desk.home.open());
                    tick(treeOf(rights), QStringLiteral("1_11_node"), true);
                    type(rights, "Text2", QStringLiteral("p"));
                    type(rights, "Text3", QStringLiteral("p"));
                    // An optional because one of the two rows does without it; the type cannot be
                    // copied, so emplace() builds it in place just before the click.
                    std::optional<test::CommitsMidway> other;
                    if (duringTheSave)
                        other.emplace(desk.home, *desk.db, addTheirs);
                    click(rights, "CommandButton1");
                    // Waits until the other desk's row is in, and passes on an error of its
                    // commit.
                    if (other)
                        other->finish();
                    rightsClosed = !rights->isVisible();
                });
                click(prompt, "CommandButton1");
                // The rights window closes but the prompt remains with the name and the focus in
                // the box, so the clerk can choose another name at once.
                promptStayed = prompt->isVisible();
                box = textOf(prompt, "Text1");
                focused = prompt->focusWidget();
                click(prompt, "CommandButton2");
            });
            click(list, "CommandButton1");
        });
        QCOMPARE(desk.messages.texts(), QStringList{QStringLiteral("已存在此用户！")});
        QVERIFY(rightsClosed);
        QVERIFY(promptStayed);
        QCOMPARE(box, QStringLiteral("Temp"));
        QCOMPARE(focused, static_cast<QWidget*>(nameBox));
        // The super user and the other desk's TEMP; this desk's Temp has not been stored.
        QCOMPARE(desk.userCount(), 2);
        const qint64 theirs = desk.committed(QStringLiteral("SELECT NBBH FROM sys_YHB WHERE YHM = 'TEMP'")).toLongLong();
        QVERIFY(theirs > 0);
        // The tick for 1_11 made here must not have landed on the other desk's user of that name.
        QCOMPARE(desk.grantsOf(theirs), QStringList{});
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    void aFailedCommitOfANewUserKeepsTheRightsWindow()
    {
        Desk desk;
        // A check the data file makes only at commit: every new user row
        // leaves a reference to nothing until the other desk mends it.
        if (desk.db->engine() == db::Database::Engine::Server) {
            // As in the test of a failed change, but fired by the INSERT of a user: the row goes
            // in, and the reference to the missing parent 7 is refused at COMMIT.
            test::executeAsOwner(*desk.db, QStringLiteral(
                "CREATE TABLE t_parent (id INTEGER PRIMARY KEY);"
                "CREATE TABLE t_child (p INTEGER REFERENCES t_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                "CREATE FUNCTION t_new_fn() RETURNS trigger LANGUAGE plpgsql AS $$ "
                "BEGIN INSERT INTO t_child VALUES (7); RETURN NULL; END $$;"
                "CREATE TRIGGER t_new AFTER INSERT ON sys_YHB FOR EACH ROW EXECUTE FUNCTION t_new_fn();"));
        } else {
            // The data file's form of the same trigger, without a function.
            test::executeAsOwner(*desk.db, QStringLiteral(
                "CREATE TABLE t_parent (id INTEGER PRIMARY KEY);"
                "CREATE TABLE t_child (p INTEGER REFERENCES t_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                "CREATE TRIGGER t_new AFTER INSERT ON sys_YHB BEGIN INSERT INTO t_child VALUES (7); END;"));
        }
        bool stayed = false, promptOpen = false;
        int depth = -1;
        qint64 usersAfterFailure = -1;
        QString typed;
        qint32 edited = -1;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            onModal([&](QDialog* prompt) {
                type(prompt, "Text1", QStringLiteral("Temp"));
                onModal([&](QDialog* rights) {
                    tick(treeOf(rights), QStringLiteral("2_11_node"), true);
                    type(rights, "Text2", QStringLiteral("p"));
                    type(rights, "Text3", QStringLiteral("p"));
                    click(rights, "CommandButton1");
                    stayed = rights->isVisible();
                    // Both windows must still be open: after a failed commit the clerk is not sent
                    // back to the name prompt.
                    promptOpen = prompt->isVisible();
                    depth = desk.db->transactionDepth();
                    typed = textOf(rights, "Text2");
                    // Counted on another connection: 1, the super user, so the row of the failed
                    // attempt has been undone.
                    usersAfterFailure = desk.userCount();
                    // Mended meanwhile by another desk: the same work saves.
                    desk.home.open()->execute(QStringLiteral("INSERT INTO t_parent VALUES (7)"));
                    // With parent row 7 in place the trigger's reference holds, and the same click
                    // now commits. The second attempt has to insert the user anew, as the first
                    // one was rolled back.
                    click(rights, "CommandButton1");
                });
                click(prompt, "CommandButton1");
                edited = userrights::EditedUser();
            });
            click(list, "CommandButton1");
        });
        QVERIFY(stayed);
        QVERIFY(promptOpen);
        QCOMPARE(depth, 0);
        QCOMPARE(typed, QStringLiteral("p"));
        QCOMPARE(usersAfterFailure, 1);
        QCOMPARE(desk.messages.shown().size(), 1);
        QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("错误"));
        QVERIFY(desk.messages.texts().constFirst().startsWith(test::databaseFailed(QString())));
        // Looked up by name and compared with EditedUser(), which makes no assumption about
        // whether the failed attempt used up a number.
        const qint64 saved = desk.committed(QStringLiteral("SELECT NBBH FROM sys_YHB WHERE YHM = 'Temp'")).toLongLong();
        QCOMPARE(qint64(edited), saved);
        QCOMPARE(desk.userCount(), 2);
        QVERIFY(password::matches(QStringLiteral("p"), desk.storedKL(saved)));
        QCOMPARE(desk.grantsOf(saved), QStringList{QStringLiteral("2_11_node")});
    }

    void aDeleteIsWholeOrNothing()
    {
        Desk desk;
        // Two grants to lose. They are deleted before the user's own row, which is the row the
        // trigger guards, so they come back only if both deletes share one transaction.
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QString()), {{2, 11}, {4, 21}});
        // The second of the two deletes is refused.
        test::refuseWrites(*desk.db, QStringLiteral("t_keep"), QStringLiteral("BEFORE"), QStringLiteral("DELETE"),
                           QStringLiteral("sys_YHB"), QStringLiteral("kept by a trigger"));
        QStringList roots;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(clerk)));
            click(list, "CommandButton3");
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                roots << tree->topLevelItem(i)->text(0);
        });
        // The engine's text is known here, as the trigger supplies it, so the message is compared
        // in full.
        QCOMPARE(desk.messages.texts(), QStringList{test::databaseFailed(QStringLiteral("kept by a trigger"))});
        QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("错误"));
        // The user must still stand in the tree after the failed delete.
        QCOMPARE(roots, (QStringList{QStringLiteral("超级用户"), QStringLiteral("clerk")}));
        QCOMPARE(desk.userCount(), 2);
        QCOMPARE(desk.grantsOf(clerk), (QStringList{QStringLiteral("2_11_node"), QStringLiteral("4_21_node")}));
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    // Each row of data is a script that ties the clerk to one kind of record, with :u in place of
    // his number; an empty script stands for trying to delete the super user.
    void deletingAUserInUseIsRefused_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("super user") << QString() << QStringLiteral("‘超级用户’不能删除！");
        QTest::newRow("prescription")
            << QStringLiteral("INSERT INTO M_CF (BY_NBBH, YH_NBBH) VALUES (1, :u)")
            << QStringLiteral("此操作员已有创建处方的记录！不能删除！");
        QTest::newRow("purchase receipt")
            << QStringLiteral("INSERT INTO K_JHJLB (JHBH, GHS_NBBH, YH_NBBH) VALUES ('J1', 1, :u)")
            << QStringLiteral("此操作员已有创建进货单的记录！不能删除！");
        QTest::newRow("inpatient entered")
            << QStringLiteral("INSERT INTO M_BYB (BYXM, SFZY, YH_NBBH) VALUES ('病人', 1, :u)")
            << QStringLiteral("此操作员已有创建住院病人的记录！不能删除！");
        // Entered by user 1 and settled by the clerk, so the clerk appears in JZYH_NBBH alone and
        // the message about entering an inpatient cannot come first.
        QTest::newRow("inpatient settled")
            << QStringLiteral("INSERT INTO M_BYB (BYXM, SFZY, YH_NBBH, SFJZ, JZYH_NBBH) VALUES ('病人', 1, 1, 1, :u)")
            << QStringLiteral("此操作员已有给住院病人结账的记录！不能删除！");
        QTest::newRow("deposit")
            << QStringLiteral("INSERT INTO M_BY_YJB (BY_NBBH, BCYJJE, YH_NBBH) VALUES (1, 1000000, :u)")
            << QStringLiteral("此操作员已有给住院病人预交押金的记录！不能删除！");
        // Two reasons at once must give one message, that of the prescription, so the order of the
        // tests is fixed by this row.
        QTest::newRow("prescription and deposit: the first test speaks")
            << QStringLiteral("INSERT INTO M_CF (BY_NBBH, YH_NBBH) VALUES (1, :u);"
                              "INSERT INTO M_BY_YJB (BY_NBBH, YH_NBBH) VALUES (1, :u)")
            << QStringLiteral("此操作员已有创建处方的记录！不能删除！");
    }
    void deletingAUserInUseIsRefused()
    {
        QFETCH(QString, row);
        QFETCH(QString, message);
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QString()), {{2, 11}});
        // User 1 for the empty script, the clerk otherwise.
        const qint64 target = row.isEmpty() ? 1 : clerk;
        if (!row.isEmpty()) {
            QString sql = row;
            // For a clerk with number 2, "VALUES (1, :u)" becomes "VALUES (1, 2)". Run as a script
            // because one of the rows holds two statements.
            desk.db->executeScript(sql.replace(QStringLiteral(":u"), QString::number(clerk)));
        }
        const QStringList grantsBefore = desk.grantsOf(target);
        int rootsAfter = 0;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            // A system's node is selected, so the delete too has to find the user from a node
            // below him.
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_2_node").arg(target)));
            click(list, "CommandButton3");
            rootsAfter = tree->topLevelItemCount();
        });
        QCOMPARE(desk.messages.texts(), QStringList{message});
        QCOMPARE(desk.messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(desk.messages.shown().constFirst().title, QStringLiteral("提示"));
        QCOMPARE(rootsAfter, 2);
        QCOMPARE(desk.userCount(), 2);
        // The refusal must come before the grants are touched, or they must be restored.
        QCOMPARE(desk.grantsOf(target), grantsBefore);
        QCOMPARE(desk.db->transactionDepth(), 0);
    }

    void deletingAnUnusedUserRemovesItAndItsGrants()
    {
        Desk desk;
        const qint64 clerk = desk.addUser(QStringLiteral("clerk"), password::hash(QString()), {{2, 11}, {4, 21}});
        // Has the same function 2_11 as the clerk, so a delete that went by the function and not
        // by the user would be noticed.
        const qint64 keep = desk.addUser(QStringLiteral("keep"), password::hash(QString()), {{2, 11}});
        // An outpatient row (not an inpatient) and a settled-by of 0 do not count.
        desk.db->execute(QStringLiteral("INSERT INTO M_BYB (BYXM, SFZY, YH_NBBH, JZYH_NBBH) VALUES ('门诊', 0, ?, ?)"),
                         {clerk, clerk});
        QStringList roots;
        QString selected;
        inModal([&] { desk.show(1); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            // The lowest level of the tree: pressing 删除 on a function deletes the user it belongs
            // to, not the one grant.
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_4_21_node").arg(clerk)));
            click(list, "CommandButton3");
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                roots << tree->topLevelItem(i)->text(0);
            selected = tree->currentItem() ? tree->currentItem()->text(0) : QString();
        });
        QVERIFY(desk.messages.shown().isEmpty());
        QCOMPARE(roots, (QStringList{QStringLiteral("超级用户"), QStringLiteral("keep")}));
        // With the selected user gone, the selection goes to the super user.
        QCOMPARE(selected, QStringLiteral("超级用户"));
        QCOMPARE(desk.committed(QStringLiteral("SELECT COUNT(*) FROM sys_YHB WHERE NBBH = ?"), {clerk}).toInt(), 0);
        // An empty list here is also what a missing user gives, so the row count above is checked
        // apart from it.
        QCOMPARE(desk.grantsOf(clerk), QStringList{});
        QCOMPARE(desk.grantsOf(keep), QStringList{QStringLiteral("2_11_node")});
    }

    void aRemovedUsersNumberIsNotGivenAgain()
    {
        Desk desk;
        const qint64 gone = desk.addUser(QStringLiteral("gone"), password::hash(QString()));
        // setDB() and showYHQX() are called one by one here in place of Desk::show(); the database
        // has to be set first.
        desk.library->setDB(*desk.db, 1);
        inModal([&] { desk.library->showYHQX(); }, [&](QDialog* list) {
            QTreeWidget* tree = treeOf(list);
            tree->setCurrentItem(nodeByKey(tree, QStringLiteral("%1_node").arg(gone)));
            // Deleting and adding happen in one visit to the list, without closing it in between.
            click(list, "CommandButton3");
            onModal([&](QDialog* prompt) {
                type(prompt, "Text1", QStringLiteral("gone"));  // the name is free again
                onModal([&](QDialog* rights) { click(rights, "CommandButton1"); });
                click(prompt, "CommandButton1");
            });
            click(list, "CommandButton1");
        });
        QVERIFY(desk.messages.shown().isEmpty());
        const qint64 again = desk.committed(QStringLiteral("SELECT NBBH FROM sys_YHB WHERE YHM = 'gone'")).toLongLong();
        // The deleted user had the highest number. Counting on from the highest one left would
        // give that number out again: with users 1 and 2, deleting 2 leaves 1, and 1 + 1 is 2. The
        // new number has to be greater.
        QVERIFY(again > gone);
        // Saved with both boxes empty: the new user has the empty password.
        QVERIFY(password::matches(QString(), desk.storedKL(again)));
    }
};

// Supplies main() with the application object that widgets need. The moc file included after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUserRights)
#include "test_userrights.moc"
