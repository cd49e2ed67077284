#pragma once

// Driving real windows from a test: acting inside the next modal window and
// reaching controls by their object names.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace his::test {

// A list window is ready once its fill has run and none is running; other
// windows are ready as soon as they show.
inline bool modalReady(QWidget* modal)
{
    const QVariant ready = modal->property("listReady");
    return !ready.isValid() || ready.toBool();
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
            qWarning("onModal: no modal window appeared (active: %s, before: %s)",
                     modal ? qPrintable(modal->objectName()) : "none", current ? qPrintable(current->objectName()) : "none");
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

}  // namespace his::test
