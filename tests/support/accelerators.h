#pragma once

// Pressing the access keys of a window's buttons as a clerk does: Alt and
// the letter its caption shows in parentheses ("保存(S)" Alt+S, "关闭(ESC)"
// Alt+C).

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace his::test {

// The key a button's caption shows, or 0.
inline int captionKey(const QAbstractButton* b)
{
    static const QRegularExpression key(QStringLiteral("\\(&?([A-Za-z]+)\\)"));
    QString plain = b->text();
    plain.remove(QLatin1Char('&'));
    const QRegularExpressionMatch m = key.match(plain);
    if (!m.hasMatch())
        return 0;
    const QString letters = m.captured(1).toUpper();
    if (letters == QLatin1String("ESC"))
        return Qt::Key_C;
    return letters.size() == 1 ? Qt::Key_A + (letters.at(0).unicode() - 'A') : 0;
}

// Presses the access key of every shown and enabled button of `window` that
// has one, the closing one (ESC) last, and checks that each press clicks its
// own button and no other. A window a press opens is closed at once.
// `pressed` gets the captions pressed, in order.
inline void pressEveryAccessKey(QWidget* window, QStringList& pressed)
{
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(window) && b->isEnabled() && captionKey(b))
            buttons << b;
    }
    std::stable_sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return !a->text().contains(QLatin1String("ESC")) && b->text().contains(QLatin1String("ESC"));
    });
    QPointer<QWidget> self(window);
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [self] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != self)
            w->close();
    });
    closer.start();
    for (QAbstractButton* target : std::as_const(buttons)) {
        if (!self)
            break;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAbstractButton* b : std::as_const(buttons))
            spies.push_back(std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked));
        // The keys reach the window once it is active again after the one
        // the last press opened (as a window manager makes it).
        if (!self->isActiveWindow())
            self->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(self->isActiveWindow(), 5000);
        const QString caption = target->text();
        pressed << caption;
        // The key goes where the clerk's keys go: to the focus, or to the
        // window when nothing in it has the focus.
        QWidget* to = QApplication::focusWidget();
        if (!to || to->window() != self)
            to = self;
        QTest::keyClick(to, Qt::Key(captionKey(target)), Qt::AltModifier);
        const qsizetype at = buttons.indexOf(target);
        QTRY_VERIFY2_WITH_TIMEOUT(spies[size_t(at)]->count() == 1,
                                  qPrintable(QStringLiteral("Alt+%1 did not press %2")
                                                 .arg(QChar(captionKey(target)), caption)),
                                  2000);
        QTest::qWait(50);
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            if (i != at)
                QVERIFY2(spies[size_t(i)]->count() == 0,
                         qPrintable(QStringLiteral("the key of %1 pressed %2 too").arg(caption, buttons.at(i)->text())));
        }
    }
}

}  // namespace his::test
