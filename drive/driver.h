#pragma once

// Driving real windows from a test: acting inside the next modal window,
// reaching controls by their object names, and clicking items of lists where
// they are drawn, as a clerk's mouse does.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "suite.h"

#include <functional>
#include <source_location>
#include <type_traits>

namespace his::test {

// A list window is ready once its fill has run and none is running; other
// windows are ready as soon as they show. Either way the window has become
// the active one, so that the focus, the keys and the shortcuts reach it as
// they reach a clerk's window.
inline bool modalReady(QWidget* modal)
{
    const QVariant ready = modal->property("listReady");
    return (!ready.isValid() || ready.toBool()) && modal->isActiveWindow();
}

// How long a test waits for a window it expects, from the moment it arms the
// wait; long enough for a loaded machine, short of CTest's limit.
inline constexpr int kModalWaitMs = 15000;

// The window a test expects: its object name when the test names it (another
// window coming instead fails the test), and how long it may take.
struct Expected {
    Expected() = default;
    Expected(int ms) : timeoutMs(ms) {}
    Expected(const char* name, int ms = kModalWaitMs) : window(QString::fromUtf8(name)), timeoutMs(ms) {}
    Expected(const QString& name, int ms = kModalWaitMs) : window(name), timeoutMs(ms) {}
    QString window;
    int timeoutMs = kModalWaitMs;
};

// Fails the current test with `message`, reported at `where`.
void fail(const QString& message, const std::source_location& where = std::source_location::current());

namespace detail {
void armModal(std::function<void(QWidget*)> body, const Expected& expected, const std::source_location& where);
// The number the next wait armed gets; waits are numbered in arming order.
int nextWait();
// Fails the test for each wait numbered `first` or later whose window has
// not come, and ends it.
void settleFrom(int first, const std::source_location& where);
}

// Runs `body` on the next modal window to show (not the one active now) and
// then closes that window, so that a failed check inside the body never
// leaves a window waiting. The test fails, at the line that armed the wait,
// when the window does not come: when its time runs out, when the test arms
// the wait for a further window first, or when the test ends (its suite's
// cleanup checks). A failed check in the body fails the test that armed it;
// the wait never outlives that test. The body takes a QDialog* (the window
// must be a dialog) or a QWidget*.
template <class Body>
void onModal(Body&& body, const Expected& expected = {},
             const std::source_location& where = std::source_location::current())
{
    if constexpr (std::is_invocable_v<Body&, QWidget*>) {
        detail::armModal(std::function<void(QWidget*)>(std::forward<Body>(body)), expected, where);
    } else {
        static_assert(std::is_invocable_v<Body&, QDialog*>, "the body of onModal takes a QDialog* or a QWidget*");
        detail::armModal(
            [b = std::function<void(QDialog*)>(std::forward<Body>(body)), where](QWidget* w) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog) {
                    fail(QStringLiteral("the modal window %1 is no dialog").arg(w->objectName()), where);
                    return;
                }
                b(dialog);
            },
            expected, where);
    }
}

// Opens a window with `open` (which shows it with exec()) and acts in it with
// `body`, as onModal does; but the window must come while `open` runs, and
// so must each window the body waits for in turn: the test fails when `open`
// has returned without them, and no wait outlives this call, so the body
// may use the caller's locals. Returns whether the body ran to its end.
template <class Body>
bool inModal(const std::function<void()>& open, Body&& body, const Expected& expected = {},
             const std::source_location& where = std::source_location::current())
{
    bool ended = false;
    const int first = detail::nextWait();
    if constexpr (std::is_invocable_v<Body&, QWidget*>) {
        onModal([&](QWidget* w) {
            body(w);
            ended = true;
        }, expected, where);
    } else {
        onModal([&](QDialog* w) {
            body(w);
            ended = true;
        }, expected, where);
    }
    open();
    detail::settleFrom(first, where);
    if (!ended && !QTest::currentTestFailed())
        fail(QStringLiteral("the window came but its body did not run to its end"), where);
    return ended;
}

// Runs `open` (which shows its windows with exec()) and fails the test when a
// modal window showed while it ran; such a window is closed at once.
void expectNoModal(const std::function<void()>& open,
                   const std::source_location& where = std::source_location::current());

// The named control of a window; fails the test when it is missing.
template <class T>
T* control(QWidget* window, const QString& name, const std::source_location& where = std::source_location::current())
{
    if (!window) {
        fail(QStringLiteral("no window to find the control %1 in").arg(name), where);
        return nullptr;
    }
    T* c = window->findChild<T*>(name);
    if (!c)
        fail(QStringLiteral("no control %1 of type %2 in the window %3")
                 .arg(name, QString::fromLatin1(T::staticMetaObject.className()), window->objectName()),
             where);
    return c;
}

// A key as the clerk presses it: to the widget with the focus. Fails the
// test when nothing has the focus.
inline void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const std::source_location& where = std::source_location::current())
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        fail(QStringLiteral("nothing has the focus to take the key"), where);
        return;
    }
    QTest::keyClick(focus, Qt::Key(key), modifiers);
}

// The object name of the widget with the focus; empty when none has it.
inline QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// The mouse moving over `w` (at 5, 5 of it), as the window system tells it.
inline void moveMouseOver(QWidget* w)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void click(QWidget* window, const QString& button,
                  const std::source_location& where = std::source_location::current())
{
    if (auto* b = control<QAbstractButton>(window, button, where))
        b->click();
}

inline void type(QWidget* window, const QString& box, const QString& text,
                 const std::source_location& where = std::source_location::current())
{
    if (auto* e = control<QLineEdit>(window, box, where))
        e->setText(text);
}

// Chooses the item of a combo box by its text.
inline void chooseCombo(QWidget* w, const QString& name, const QString& text,
                        const std::source_location& where = std::source_location::current())
{
    auto* c = control<QComboBox>(w, name, where);
    if (!c)
        return;
    const int i = c->findText(text);
    if (i < 0) {
        fail(QStringLiteral("the combo box %1 has no item %2").arg(name, text), where);
        return;
    }
    c->setCurrentIndex(i);
}

inline QString textOf(QWidget* window, const QString& box,
                      const std::source_location& where = std::source_location::current())
{
    auto* e = control<QLineEdit>(window, box, where);
    return e ? e->text() : QStringLiteral("<no box>");
}

// Text arriving from an input method, as a clerk typing Chinese sends it:
// the composition first, then its commit.
inline void commitInput(QWidget* box, const QString& text)
{
    QInputMethodEvent compose(text, {});
    QApplication::sendEvent(box, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

// The centre of the item at `index` in the view's viewport, scrolled into
// sight first (its parents opened, in a tree).
inline QPoint itemCentre(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    if (!index.isValid() || !r.isValid() || !view->viewport()->rect().contains(r.center()))
        qWarning("itemCentre: the item (%d, %d) is not on screen", index.row(), index.column());
    return r.center();
}

// A click of the mouse on the item at `index`, where it is drawn.
inline void clickIndex(QAbstractItemView* view, const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY2(index.isValid(), "clickIndex: no such item");
    const QPoint at = itemCentre(view, index);
    QVERIFY2(view->viewport()->rect().contains(at), "clickIndex: the item is not on screen");
    QTest::mouseClick(view->viewport(), button, {}, at);
}

// A double click on the item at `index`: the first click, then the press
// that the window system reports as the double click, and its release.
inline void doubleClickIndex(QAbstractItemView* view, const QModelIndex& index)
{
    clickIndex(view, index);
    if (QTest::currentTestFailed())
        return;
    const QPoint at = itemCentre(view, index);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

// The same on an item of a tree or list, in `column`.
inline void clickItem(QTreeWidget* tree, QTreeWidgetItem* item, int column = 0)
{
    QVERIFY2(tree && item, "clickItem: no such item");
    clickIndex(tree, tree->indexFromItem(item, column));
}

inline void doubleClickItem(QTreeWidget* tree, QTreeWidgetItem* item, int column = 0)
{
    QVERIFY2(tree && item, "doubleClickItem: no such item");
    doubleClickIndex(tree, tree->indexFromItem(item, column));
}

// A click where the borderless window draws its close picture: it lands on
// whatever is drawn there, which must be the picture.
inline void clickCloseIcon(QWidget* window)
{
    auto* icon = control<QWidget>(window, QStringLiteral("CloseIcon"));
    if (!icon)
        return;
    QVERIFY2(icon->isVisible(), "the close picture is not shown");
    const QPoint at = icon->mapTo(window, icon->rect().center());
    QWidget* hit = window->childAt(at);
    QVERIFY2(hit == icon, "something else is drawn over the close picture");
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
}

}  // namespace his::test
