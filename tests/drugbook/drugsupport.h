#pragma once

#include "modules.h"
#include "registry.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace drugtest {

// Runs `body` on the next modal window to show (not the one active now), then
// closes that window if the body left it open.
inline void onModal(std::function<void(QDialog*)> body, int timeoutMs = 5000)
{
    QPointer<QWidget> current = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool fresh = modal && modal->isVisible() && modal != current;
        if (!fresh && elapsed->elapsed() <= timeoutMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete elapsed;
        if (!fresh) {
            qWarning("no modal window appeared");
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        QVERIFY(dialog);
        body(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

template <class T>
T* control(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(w->objectName()));
    return c;
}

inline void click(QWidget* w, const QString& name)
{
    auto* b = control<QAbstractButton>(w, name);
    QVERIFY(b);
    b->click();
}

inline void type(QWidget* w, const QString& name, const QString& text)
{
    auto* e = control<QLineEdit>(w, name);
    QVERIFY(e);
    e->setText(text);
}

inline QString textOf(QWidget* w, const QString& name)
{
    auto* e = control<QLineEdit>(w, name);
    return e ? e->text() : QStringLiteral("<none>");
}

}  // namespace drugtest
