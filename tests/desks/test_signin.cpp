/*
 * Tests signing in, the lock screen and the change of password by running their real windows over
 * a test data file. SignedInDesk adds a second user and puts the database into the shared state(),
 * where the windows look up users and where a successful sign-in leaves its mark in YH. Each modal
 * window blocks its caller, so the user's part is written as a handler registered or passed in
 * beforehand. The handler notes what it sees in local variables, and the case checks these after
 * the window has closed, together with the recorded messages and the stored password.
 */
#include "deskfixture.h"

#include "cxdl.h"
#include "driver.h"
#include "ggkl.h"
#include "password.h"
#include "suite.h"
#include "users.h"

#include <QCloseEvent>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QWindow>

#include <optional>
#include <stdexcept>

using namespace his;
using namespace his::desk;

namespace {

// A desk's state over a test data file with a second user, 王五 ("Secret1").
struct SignedInDesk {
    // Destroyed after the destructor body has run, so endDesk() is called while the data file's
    // folder still exists.
    test::ProgramFolder home;
    qint32 clerk = 0;
    SignedInDesk()
    {
        state().data.database = home.open();
        // The value insert() returns is kept as the user's number: the cases compare YH with it
        // and use it as NBBH in their SQL. Only the hash of the password is stored.
        clerk = qint32(state().database().insert(
            QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("王五")},
                                        {QStringLiteral("KL"), password::hash(QStringLiteral("Secret1"))}}));
    }
    ~SignedInDesk() { test::endDesk(); }
    // Returns the stored hash, not a password. Compare it with an earlier reading to show that
    // nothing was written, or pass it to password::matches to test a password.
    QString storedKL(qint32 user) const
    {
        return state().database().scalar(QStringLiteral("SELECT KL FROM sys_YHB WHERE NBBH = ?"), {user}).toString();
    }
};

// Looks up a control that must exist. A wrong name or type ends the whole test program with the
// name printed, instead of handing a null pointer to the handler.
template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

}  // namespace

class TestSignIn : public his::test::Suite {
    Q_OBJECT
private Q_SLOTS:
    void enterSignsInWithTheRightPassword()
    {
        SignedInDesk desk;
        frmLogin login(nullptr);
        // Has to come before signIn(), which blocks until the sign-in window is answered.
        test::signInWhenAsked(QStringLiteral("王五"), QStringLiteral("Secret1"));
        QVERIFY(login.signIn());
        QVERIFY(login.LoginSucceeded);
        QCOMPARE(state().YH, desk.clerk);
    }

    void escCancelsAndKeepsTheUser()
    {
        SignedInDesk desk;
        // Starts from a user other than 王五, so that a cancelled sign-in which still changed YH
        // would be noticed.
        state().YH = 1;
        frmLogin login(nullptr);
        test::signInWhenAsked(QStringLiteral("王五"), QString());
        QVERIFY(!login.signIn());
        QCOMPARE(state().YH, 1);
    }

    void aWrongPasswordIsRefusedAndTheWindowStays()
    {
        SignedInDesk desk;
        test::MessageRecorder messages;
        frmLogin login(nullptr);
        bool stillOpen = false;
        QString selected;
        test::onModal([&](QWidget* w) {
            auto* combo = child<QComboBox>(w, "Combo1");
            auto* box = child<QLineEdit>(w, "txtPassword");
            combo->setCurrentIndex(combo->findText(QStringLiteral("王五")));
            // Differs from the stored password only in its first letter, so it is refused only if
            // the comparison respects letter case.
            box->setText(QStringLiteral("secret1"));  // another letter case
            QTest::keyClick(box, Qt::Key_Return);
            stillOpen = w->isVisible();
            // The refused text must be left selected, so that the next typing replaces it.
            selected = box->selectedText();
            // The right one now.
            box->setText(QStringLiteral("Secret1"));
            child<QPushButton>(w, "cmdOK")->click();
        });
        // One call of signIn() spans both attempts: it returns only after the second, and with
        // true.
        QVERIFY(login.signIn());
        QVERIFY(stillOpen);
        QCOMPARE(selected, QStringLiteral("secret1"));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("无效的密码，请重试!")});
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("登录"));
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::None);
    }

    void aUserRowThatVanishedFailsTheSignIn()
    {
        SignedInDesk desk;
        test::MessageRecorder messages;
        frmLogin login(nullptr);
        test::onModal([&](QWidget* w) {
            auto* combo = child<QComboBox>(w, "Combo1");
            combo->setCurrentIndex(combo->findText(QStringLiteral("王五")));
            // The row goes after the list was filled and 王五 chosen, so the window holds an entry
            // for which the table has no user any more.
            state().database().execute(QStringLiteral("DELETE FROM sys_YHB WHERE NBBH = ?"), {desk.clerk});
            child<QPushButton>(w, "cmdOK")->click();
        });
        // The handler clicks once and does not close the window, so signIn() must give up by
        // itself here, unlike after a wrong password.
        QVERIFY(!login.signIn());
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("严重错误！")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
    }

    // Readied ahead while the database opens (its window made, its first
    // paint done off the screen, still hidden), the sign-in window paints
    // on the screen what one not readied paints, lists the users and signs
    // one in.
    void aWindowReadiedAheadShowsAsOneNotReadied()
    {
        SignedInDesk desk;
        const auto shownPixels = [](QWidget* w) {
            // A window that is not yet exposed has nothing on the screen to grab. The events still
            // pending are then processed, so that outstanding painting is done first.
            if (!QTest::qWaitForWindowExposed(w))
                qFatal("the sign-in window was never exposed");
            QCoreApplication::processEvents();
            // Grabs the screen and not the widget, because rendering the widget anew would hide a
            // fault in what was really shown.
            return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
        };
        QImage plain, readied;
        {
            // The block destroys this window before the readied one is made, so the two are not on
            // the screen together.
            frmLogin login(nullptr);
            test::inModal([&] { login.signIn(); }, [&](QWidget* w) {
                plain = shownPixels(w);
                QTest::keyClick(w, Qt::Key_Escape);
            });
        }
        frmLogin login(nullptr);
        // Both steps come before signIn(), and neither may show the window.
        login.readyFonts();
        login.readyFirstShowing();
        QVERIFY(!login.isVisible());
        // The native window must already exist, which proves that the work was done ahead, yet
        // must not be on the screen.
        QVERIFY(login.windowHandle() && !login.windowHandle()->isExposed());
        QStringList users;
        test::inModal([&] { QVERIFY(login.signIn()); }, [&](QWidget* w) {
            readied = shownPixels(w);
            auto* combo = child<QComboBox>(w, "Combo1");
            for (int i = 0; i < combo->count(); ++i)
                users << combo->itemText(i);
            // Entry 1 is 王五, as the list of users checked below shows.
            combo->setCurrentIndex(1);
            QTest::keyClicks(child<QLineEdit>(w, "txtPassword"), QStringLiteral("Secret1"));
            // Return goes to whatever has the focus, not to a named control, so this also needs
            // the readied window to have taken the focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QVERIFY(!plain.isNull());
        // Sizes are compared first, so that a window of another size is reported as such and not
        // merely as different pixels.
        QCOMPARE(readied.size(), plain.size());
        QVERIFY(readied == plain);
        QCOMPARE(users, (QStringList{QStringLiteral("超级用户"), QStringLiteral("王五")}));
        QCOMPARE(state().YH, desk.clerk);
    }

    // The window is made with the window system where it shows, in the
    // middle of the screen. Made elsewhere and moved as it maps, a window
    // manager may go on reporting it where it was made, and a message box
    // over it (无效的密码) then opens in the corner of the screen.
    void theWindowIsMadeWhereItShows_data()
    {
        QTest::addColumn<bool>("readiedAhead");
        QTest::newRow("made as it first shows") << false;
        QTest::newRow("readied ahead") << true;
    }
    void theWindowIsMadeWhereItShows()
    {
        QFETCH(bool, readiedAhead);
        SignedInDesk desk;
        frmLogin login(nullptr);
        // Notes where the login window stands at the moment its native surface is created. The
        // optional tells a surface that was not seen at all from one made at (0, 0).
        struct MadeAt : QObject {
            QWidget* window = nullptr;
            std::optional<QPoint> at;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::PlatformSurface && o == window->windowHandle()
                    && static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType()
                           == QPlatformSurfaceEvent::SurfaceCreated)
                    at = window->windowHandle()->geometry().topLeft();
                // Returning false lets the event go on to its receiver, so watching changes
                // nothing.
                return false;
            }
        } made;
        made.window = &login;
        // The filter sits on the application because the window's handle does not exist yet. It
        // must be in place before readyFirstShowing(), which would otherwise create the surface
        // unseen.
        qApp->installEventFilter(&made);
        if (readiedAhead)
            login.readyFirstShowing();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QPoint shownAt;
        test::inModal([&] { login.signIn(); }, [&](QWidget* w) {
            shownAt = w->windowHandle()->geometry().topLeft();
            // The window is dragged aside; its next showing starts in the
            // middle again.
            w->move(w->pos() + QPoint(40, 30));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        // Stops watching before the second showing, so that made.at keeps the place from the first
        // one.
        qApp->removeEventFilter(&made);
        QVERIFY(made.at.has_value());
        // Centred means that the two midpoints coincide. On an available area of 1000 by 800 at
        // (0, 0), with midpoint (499, 399), a window of 300 by 200 with midpoint (149, 99) belongs
        // at (350, 300).
        QCOMPARE(*made.at, screen.center() - login.rect().center());
        QCOMPARE(shownAt, *made.at);
        test::inModal([&] { login.signIn(); }, [&](QWidget* w) {
            shownAt = w->pos();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        // Had the window kept the place it was dragged to, this would be off by (40, 30).
        QCOMPARE(shownAt, *made.at);
    }

    void theListIsReadAfreshWithTheFirstUserSelected()
    {
        SignedInDesk desk;
        frmLogin login(nullptr);
        QStringList first, second;
        test::inModal([&] { login.signIn(); }, [&](QWidget* w) {
            auto* combo = child<QComboBox>(w, "Combo1");
            for (int i = 0; i < combo->count(); ++i)
                first << combo->itemText(i);
            // Leaves the second user chosen on cancelling, so that the next showing has a
            // selection to reset.
            combo->setCurrentIndex(1);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        // The new user is added between two showings of the same window object, so a list filled
        // once at construction would lack 赵六.
        state().database().insert(QStringLiteral("sys_YHB"), {{QStringLiteral("YHM"), QStringLiteral("赵六")}});
        int selected = -1;
        test::inModal([&] { login.signIn(); }, [&](QWidget* w) {
            auto* combo = child<QComboBox>(w, "Combo1");
            for (int i = 0; i < combo->count(); ++i)
                second << combo->itemText(i);
            selected = combo->currentIndex();
            QVERIFY(child<QLineEdit>(w, "txtPassword")->text().isEmpty());
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QCOMPARE(first, (QStringList{QStringLiteral("超级用户"), QStringLiteral("王五")}));
        QCOMPARE(second, (QStringList{QStringLiteral("超级用户"), QStringLiteral("王五"), QStringLiteral("赵六")}));
        QCOMPARE(selected, 0);
    }

    void theLockScreenOpensOnlyForTheRightPassword()
    {
        SignedInDesk desk;
        // The lock screen has no list of users: it checks the password against the user in
        // state().
        state().YH = desk.clerk;
        test::MessageRecorder messages;
        cxdl screen(nullptr);
        bool openAfterWrong = false, openAfterKeys = false, openAfterClose = false;
        test::onModal([&](QWidget* w) {
            auto* box = child<QLineEdit>(w, "Text1");
            box->setText(QStringLiteral("secret1"));
            screen.returnClicked();
            // The refusal is silent. The screen stays, the box keeps its text, and the check after
            // exec() makes sure that no message appeared.
            openAfterWrong = w->isVisible() && box->text() == QLatin1String("secret1");
            // Neither Escape, nor Return in the password box, nor closing the window may get past
            // the lock.
            QTest::keyClick(box, Qt::Key_Escape);
            QTest::keyClick(box, Qt::Key_Return);
            openAfterKeys = w->isVisible();
            w->close();
            openAfterClose = w->isVisible();
            // The right password has to come last: it is what lets exec() return.
            box->setText(QStringLiteral("Secret1"));
            screen.returnClicked();
        });
        QCOMPARE(screen.exec(), int(QDialog::Accepted));
        QVERIFY(openAfterWrong);
        QVERIFY(openAfterKeys);
        QVERIFY(openAfterClose);
        QVERIFY(messages.shown().isEmpty());
    }

    // The lock screen is left from the keyboard as well: Tab from the
    // password box reaches 返回, and Enter or Space there presses it.
    void theLockScreenIsLeftFromTheKeyboard_data()
    {
        QTest::addColumn<int>("press");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void theLockScreenIsLeftFromTheKeyboard()
    {
        QFETCH(int, press);
        SignedInDesk desk;
        state().YH = desk.clerk;
        test::MessageRecorder messages;
        cxdl screen(nullptr);
        bool openAfterWrong = false;
        QString reached;
        test::onModal([&](QWidget* w) {
            auto* box = child<QLineEdit>(w, "Text1");
            // Keys sent to a null widget go to the one with the focus, so the handler waits until
            // the password box has it.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
            QTest::keyClicks(nullptr, QStringLiteral("secret1"));
            // The cast picks the overload for widgets, as a bare nullptr would fit the one for
            // windows too.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            reached = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(press));
            openAfterWrong = w->isVisible() && box->text() == QLatin1String("secret1");
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Backtab);
            // Back in the box, Ctrl+A selects the wrong password so that typing replaces it.
            // Without this the new text could be added to the old.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(nullptr, QStringLiteral("Secret1"));
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key(press));
            // A screen the keys could not leave is ended here, failing the test.
            if (w->isVisible())
                screen.finish(QDialog::Rejected);
        });
        QCOMPARE(screen.exec(), int(QDialog::Accepted));
        // The first Tab must land on the control named Image2, where both Enter and Space are
        // tried.
        QCOMPARE(reached, QStringLiteral("Image2"));
        QVERIFY(openAfterWrong);
        QVERIFY(messages.shown().isEmpty());
    }

    void theLockScreenOfAVanishedUserSaysSo()
    {
        SignedInDesk desk;
        // No row was added under this number, so the lock screen finds no user to check against.
        state().YH = 99;
        test::MessageRecorder messages;
        cxdl screen(nullptr);
        bool stillOpen = false;
        test::inModal([&] { screen.exec(); }, [&](QWidget* w) {
            screen.returnClicked();
            stillOpen = w->isVisible();
            // An ordinary close is refused by this window, so the case ends it through finish().
            screen.finish(QDialog::Rejected);
        });
        QVERIFY(stillOpen);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("严重错误！")});
    }

    void changeOfPassword_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        // An empty message column marks a change that must succeed. The last column names the box
        // that must have the focus after a refusal.
        QTest::newRow("changed") << "Secret1" << "Neu2" << "Neu2" << "" << "";
        QTest::newRow("empty new password") << "Secret1" << "" << "" << "" << "";
        QTest::newRow("old password in other case") << "secret1" << "a" << "a" << "原口令不正确！" << "Text1";
        // The repetition differs in letter case alone, which must count as different. The old
        // password is right here, so the refusal comes from the second check.
        QTest::newRow("repetition differs") << "Secret1" << "abc" << "ABC" << "'新口令'与'确认新口令'不正确！"
                                            << "Text2";
    }
    void changeOfPassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        SignedInDesk desk;
        state().YH = desk.clerk;
        const QString before = desk.storedKL(desk.clerk);
        test::MessageRecorder messages;
        ggkl dialog(nullptr);
        QString focus, selection;
        test::onModal([&](QWidget* w) {
            child<QLineEdit>(w, "Text1")->setText(oldPassword);
            child<QLineEdit>(w, "Text2")->setText(newPassword);
            child<QLineEdit>(w, "Text3")->setText(repeat);
            child<QPushButton>(w, "Command1")->click();
            // After a successful change the dialog has already closed and there is nothing to
            // note. After a refusal it is still open, and must be rejected here for exec() to
            // return.
            if (w->isVisible()) {
                focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
                if (auto* e = qobject_cast<QLineEdit*>(w->focusWidget()))
                    selection = e->selectedText();
                static_cast<QDialog*>(w)->reject();
            }
        });
        const int result = dialog.exec();
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(messages.shown().isEmpty());
            QVERIFY(password::matches(newPassword, desk.storedKL(desk.clerk)));
            // The old password must stop working, also when the new one is empty.
            QVERIFY(!password::matches(QStringLiteral("Secret1"), desk.storedKL(desk.clerk)));
        } else {
            QCOMPARE(messages.texts(), QStringList{message});
            QCOMPARE(focus, focused);
            // The whole text of the box with the focus must be selected: the old password when
            // that was wrong, otherwise the new one.
            QCOMPARE(selection, focused == QLatin1String("Text1") ? oldPassword : newPassword);
            QCOMPARE(desk.storedKL(desk.clerk), before);
        }
    }

    // Another desk deletes the signed-in user, or changes his password,
    // while 更改(R) is at work, between this desk's check of the old password
    // and its writing of the new one: the old password typed here is then no
    // longer the user's, and the change is refused as for a wrong one, with
    // nothing written.
    void aChangeMeetingAnotherDesksIsRefused_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("user deleted") << "deleted";
        QTest::newRow("password changed") << "changed";
    }
    void aChangeMeetingAnotherDesksIsRefused()
    {
        QFETCH(QString, meanwhile);
        SignedInDesk desk;
        state().YH = desk.clerk;
        test::MessageRecorder messages;
        ggkl dialog(nullptr);
        bool stayed = false;
        QString focus, selection;
        test::inModal([&] { dialog.exec(); }, [&](QWidget* w) {
            test::type(w, "Text1", QStringLiteral("Secret1"));
            test::type(w, "Text2", QStringLiteral("Neu2"));
            test::type(w, "Text3", QStringLiteral("Neu2"));
            const qint32 clerk = desk.clerk;
            // Set up before the click, so that the other desk's commit can fall inside this desk's
            // work. The callback gets its own database argument and holds copies of the two values
            // it needs.
            test::CommitsMidway other(desk.home, state().database(), [meanwhile, clerk](db::Database& db) {
                if (meanwhile == QLatin1String("changed")) {
                    db.execute(QStringLiteral("UPDATE sys_YHB SET KL = ? WHERE NBBH = ?"),
                               {password::hash(QStringLiteral("Other3")), clerk});
                } else if (users::remove(db, clerk) != users::Removal::Removed) {
                    // Throws if the deletion did not happen, since the case would then prove
                    // nothing about a vanished user.
                    throw std::runtime_error("the other desk could not delete the user");
                }
            });
            test::click(w, "Command1");
            // The other desk's part is finished before the dialog's state is read.
            other.finish();
            stayed = w->isVisible();
            focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            if (auto* e = qobject_cast<QLineEdit*>(w->focusWidget()))
                selection = e->selectedText();
        });
        QVERIFY(stayed);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("原口令不正确！")});
        QCOMPARE(messages.shown().constFirst().icon, ui::Icon::Error);
        QCOMPARE(messages.shown().constFirst().title, QStringLiteral("提示"));
        QCOMPARE(focus, QStringLiteral("Text1"));
        QCOMPARE(selection, QStringLiteral("Secret1"));
        if (meanwhile == QLatin1String("changed")) {
            // The other desk's password must survive, which shows that Neu2 was not written over
            // it.
            QVERIFY(password::matches(QStringLiteral("Other3"), desk.storedKL(desk.clerk)));
        } else {
            // The refused change must not bring the deleted row back.
            QCOMPARE(state().database().scalar(QStringLiteral("SELECT COUNT(*) FROM sys_YHB WHERE NBBH = ?"),
                                               {desk.clerk}).toInt(), 0);
        }
    }

    void anEmptyNewPasswordSignsInWithAnEmptyBox()
    {
        SignedInDesk desk;
        state().YH = desk.clerk;
        ggkl dialog(nullptr);
        test::onModal([&](QWidget* w) {
            // Only the old password is filled in. The two boxes for the new one stay empty and so
            // agree with each other.
            child<QLineEdit>(w, "Text1")->setText(QStringLiteral("Secret1"));
            child<QPushButton>(w, "Command1")->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        // Moves YH away from the clerk, so that the last comparison can hold only if the sign-in
        // set it again.
        state().YH = 1;
        frmLogin login(nullptr);
        test::signInWhenAsked(QStringLiteral("王五"), QString(""));
        QVERIFY(login.signIn());
        QCOMPARE(state().YH, desk.clerk);
    }

    void escClosesTheChangeWithoutWriting()
    {
        SignedInDesk desk;
        state().YH = desk.clerk;
        const QString before = desk.storedKL(desk.clerk);
        ggkl dialog(nullptr);
        test::onModal([&](QWidget* w) {
            // The right old password is in place, so a change started by mistake would pass the
            // first check and not be stopped there.
            child<QLineEdit>(w, "Text1")->setText(QStringLiteral("Secret1"));
            QTest::keyClick(child<QLineEdit>(w, "Text1"), Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(desk.storedKL(desk.clerk), before);
    }

    void arrowKeysWalkTheThreeBoxes()
    {
        SignedInDesk desk;
        ggkl dialog(nullptr);
        QStringList walk;
        test::inModal([&] { dialog.exec(); }, [&](QWidget* w) {
            auto* t1 = child<QLineEdit>(w, "Text1");
            // Gives the box some text, so that its selection on arrival by arrow key can be seen.
            child<QLineEdit>(w, "Text2")->setText(QStringLiteral("xy"));
            t1->setFocus();
            // The walk wraps at both ends. From Text1, three presses down give Text2, Text3 and
            // Text1 again; the first press up then goes to Text3 and the second to Text2, where
            // the selection is checked.
            for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
                QTest::keyClick(w->focusWidget(), k);
                walk << w->focusWidget()->objectName();
            }
            QCOMPARE(child<QLineEdit>(w, "Text2")->selectedText(), QStringLiteral("xy"));
            static_cast<QDialog*>(w)->reject();
        });
        QCOMPARE(walk, (QStringList{"Text2", "Text3", "Text1", "Text3", "Text2"}));
    }
};

QTEST_MAIN(TestSignIn)
#include "test_signin.moc"
