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
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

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

// Runs `body` on the next modal window to show (not the one active now) and
// then closes that window, so that a failed check inside the body never
// leaves a window waiting.
inline void onModal(std::function<void(QDialog*)> body, int timeoutMs = 15000)
{
    QPointer<QWidget> current = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool fresh = modal && modal->isVisible() && modal != current && modalReady(modal);
        if (!fresh && elapsed->elapsed() <= timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (!fresh) {
            qWarning("onModal: no modal window appeared and became active (modal: %s%s, before: %s)",
                     modal ? qPrintable(modal->objectName()) : "none",
                     modal && !modal->isActiveWindow() ? ", not active" : "",
                     current ? qPrintable(current->objectName()) : "none");
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        QVERIFY2(dialog, "the modal window is no dialog");
        body(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

// The named control of a window; fails the test when it is missing.
template <class T>
T* control(QWidget* window, const QString& name)
{
    T* c = window->findChild<T*>(name);
    if (!c)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(window->objectName()));
    return c;
}

inline void click(QWidget* window, const QString& button)
{
    auto* b = control<QAbstractButton>(window, button);
    QVERIFY(b);
    b->click();
}

inline void type(QWidget* window, const QString& box, const QString& text)
{
    auto* e = control<QLineEdit>(window, box);
    QVERIFY(e);
    e->setText(text);
}

// Chooses the item of a combo box by its text.
inline void chooseCombo(QWidget* w, const QString& name, const QString& text)
{
    auto* c = control<QComboBox>(w, name);
    QVERIFY(c);
    const int i = c->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    c->setCurrentIndex(i);
}

inline QString textOf(QWidget* window, const QString& box)
{
    auto* e = control<QLineEdit>(window, box);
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
    QVERIFY(icon);
    QVERIFY2(icon->isVisible(), "the close picture is not shown");
    const QPoint at = icon->mapTo(window, icon->rect().center());
    QWidget* hit = window->childAt(at);
    QVERIFY2(hit == icon, "something else is drawn over the close picture");
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
}

}  // namespace his::test
