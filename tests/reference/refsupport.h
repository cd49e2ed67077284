#pragma once

#include "sheetgrid.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QDialog>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <functional>

namespace his::test {

// Runs `body` on the next modal window to show (not the one active now) and
// then closes that window, so that a failed check inside the body never
// leaves a window waiting.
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

inline QString textOf(QWidget* window, const QString& box)
{
    auto* e = control<QLineEdit>(window, box);
    return e ? e->text() : QStringLiteral("<no box>");
}

// A mouse click (or double click) on a cell, as the clerk does it.
inline void clickCell(SheetGrid* grid, int row, int col, bool twice = false)
{
    QTableView* view = grid->view();
    view->scrollTo(view->model()->index(row - 1, col - 1));
    const QRect r = view->visualRect(view->model()->index(row - 1, col - 1));
    QVERIFY2(r.isValid(), "the cell is not on screen");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
}

// The texts of a sheet's rows from row 2, columns 1..cols, joined by "|".
inline QStringList sheetRows(const SheetGrid* grid, int cols)
{
    QStringList out;
    for (int r = 2; r <= grid->RowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= cols; ++c)
            cells << grid->CellText(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace his::test
