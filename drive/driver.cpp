#include "driver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace his::test {

namespace {

// The test running now ("function/tag"), or empty outside a test (a
// benchmark drives windows too).
QByteArray currentTest()
{
    const char* function = QTest::currentTestFunction();
    if (!function)
        return {};
    QByteArray id(function);
    if (const char* tag = QTest::currentDataTag())
        id += '/' + QByteArray(tag);
    return id;
}

QString located(const std::source_location& where)
{
    QString file = QString::fromUtf8(where.file_name());
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("%1:%2").arg(file).arg(where.line());
}

QString describe(QWidget* w)
{
    if (!w)
        return QStringLiteral("none");
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (!w->windowTitle().isEmpty())
        name += QStringLiteral(" “%1”").arg(w->windowTitle());
    return name;
}

void closeWindow(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    else
        w->close();
}

int g_suites = 0;
int g_waits = 0;

// One wait for a modal window, from its arming to the end of its test.
struct Wait {
    enum State { Pending, Running, Done, Missed };
    int number = 0;
    std::function<void(QWidget*)> body;
    Expected expected;
    std::source_location where;
    QByteArray test;
    QPointer<QWidget> before;   // the modal window active when it was armed
    QPointer<QWidget> window;   // the window it took
    Wait* parent = nullptr;     // the wait whose body armed it (or adopted it)
    State state = Pending;
    QElapsedTimer since;
    std::unique_ptr<QTimer> timer;  // one each: a timer never fires inside its own slot

    QString what() const
    {
        QString s = QStringLiteral("the window");
        if (!expected.window.isEmpty())
            s += QLatin1Char(' ') + expected.window;
        return s + QStringLiteral(" expected at ") + located(where);
    }
};

struct Registry {
    std::vector<std::unique_ptr<Wait>> waits;
    Wait* running = nullptr;  // the innermost body running
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool anyPending()
{
    for (const auto& w : registry().waits)
        if (w->state == Wait::Pending)
            return true;
    return false;
}

// Whether `w` is the window of a body that runs now (an outer window that
// waits in exec() for its body to end).
bool driven(QWidget* w)
{
    for (const auto& wait : registry().waits)
        if (wait->state == Wait::Running && wait->window == w)
            return true;
    return false;
}

void miss(Wait& w, const QString& why)
{
    w.state = Wait::Missed;
    fail(QStringLiteral("%1 did not come: %2").arg(w.what(), why), w.where);
}

void take(Wait& w, QWidget* modal)
{
    auto& r = registry();
    if (!w.expected.window.isEmpty() && modal->objectName() != w.expected.window) {
        miss(w, QStringLiteral("the window %1 came instead (closed)").arg(describe(modal)));
        closeWindow(modal);
        return;
    }
    w.state = Wait::Running;
    w.window = modal;
    Wait* outer = r.running;
    r.running = &w;
    try {
        w.body(modal);
    } catch (const std::exception& e) {
        fail(QStringLiteral("in %1: %2").arg(describe(modal), QString::fromLocal8Bit(e.what())), w.where);
    } catch (...) {
        fail(QStringLiteral("in %1: an exception").arg(describe(modal)), w.where);
    }
    r.running = outer;
    // A wait its body armed whose window has not come yet may still come
    // once this window has closed (the next window of a road): it passes to
    // the outer level, where the next wait armed or the test's end checks it.
    for (const auto& c : r.waits)
        if (c->parent == &w && c->state == Wait::Pending)
            c->parent = w.parent;
    if (w.window && w.window->isVisible())
        closeWindow(w.window);
    w.state = Wait::Done;
}

void tick(Wait& w)
{
    if (w.test != currentTest()) {
        // Its test has ended without its suite's cleanup: it must never act
        // in another test.
        if (w.state == Wait::Pending)
            qWarning("onModal: %s was armed by the test %s, which has ended; it is dropped", qPrintable(w.what()),
                     w.test.constData());
        w.state = Wait::Missed;
        w.timer->stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (w.state == Wait::Pending) {
        const bool fresh = modal && modal->isVisible() && modal != w.before && modalReady(modal);
        if (fresh) {
            w.timer->stop();
            take(w, modal);
            return;
        }
        if (w.since.elapsed() <= w.expected.timeoutMs)
            return;
        const bool other = modal && modal != w.before && !driven(modal);
        miss(w, QStringLiteral("none within %1 ms (the modal window now: %2%3)")
                    .arg(w.expected.timeoutMs)
                    .arg(describe(modal), other ? QStringLiteral(", not ready or not active; closed") : QString()));
        if (other)
            closeWindow(modal);
        return;
    }
    if (w.state == Wait::Missed) {
        // The test has failed; a window that comes late, or one nobody
        // expects, is closed so that the test ends instead of waiting.
        if (modal && modal->isVisible() && modal != w.before && !driven(modal) && !anyPending()) {
            qWarning("onModal: closing %s, which no test waits for", qPrintable(describe(modal)));
            closeWindow(modal);
        }
        return;
    }
    w.timer->stop();
}

}  // namespace

Suite::Suite(QObject* parent) : QObject(parent) { ++g_suites; }
Suite::~Suite() { --g_suites; }

void fail(const QString& message, const std::source_location& where)
{
    if (QTest::currentTestFunction()) {
        QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
        return;
    }
    qFatal("%s (%s)", qPrintable(message), qPrintable(located(where)));
}

void detail::armModal(std::function<void(QWidget*)> body, const Expected& expected, const std::source_location& where)
{
    auto& r = registry();
    const QByteArray test = currentTest();
    if (!test.isEmpty() && g_suites == 0)
        qFatal("onModal at %s: the test class is no his::test::Suite, so nothing would check its waits at the "
               "test's end", qPrintable(located(where)));
    if (!r.waits.empty() && r.waits.front()->test != test) {
        if (r.waits.front()->test.isEmpty() || test.isEmpty()) {
            r.waits.clear();
        } else {
            qFatal("onModal at %s: the waits of the test %s were never finished; a test class with a cleanup() "
                   "of its own must call finishModals() from it",
                   qPrintable(located(where)), r.waits.front()->test.constData());
        }
    }
    // A wait whose body has run is of no further use.
    std::erase_if(r.waits, [](const std::unique_ptr<Wait>& w) { return w->state == Wait::Done; });
    // Two waits on one level would race for the same window: the earlier
    // one's window should have come by now.
    for (const auto& w : r.waits)
        if (w->state == Wait::Pending && w->parent == r.running)
            miss(*w, QStringLiteral("a further window was expected at %1 first").arg(located(where)));

    auto w = std::make_unique<Wait>();
    w->number = g_waits++;
    w->body = std::move(body);
    w->expected = expected;
    w->where = where;
    w->test = test;
    w->before = QApplication::activeModalWidget();
    w->parent = r.running;
    w->since.start();
    w->timer = std::make_unique<QTimer>();
    w->timer->setInterval(10);
    Wait* raw = w.get();
    QObject::connect(w->timer.get(), &QTimer::timeout, [raw] { tick(*raw); });
    w->timer->start();
    r.waits.push_back(std::move(w));
}

int detail::nextWait() { return g_waits; }

void detail::settleFrom(int first, const std::source_location& where)
{
    for (const auto& w : registry().waits)
        if (w->number >= first && w->state == Wait::Pending) {
            miss(*w, QStringLiteral("the call at %1 that opens it has returned").arg(located(where)));
            w->timer->stop();
        }
}

void finishModals()
{
    auto& r = registry();
    if (r.waits.empty())
        return;
    // A wait still waiting gets the rest of its time: a window shown without
    // exec() comes with the events.
    while (anyPending() && !QTest::currentTestFailed())
        QTest::qWait(10);
    for (const auto& w : r.waits)
        if (w->state == Wait::Pending)
            miss(*w, QStringLiteral("the test ended first"));
    r.waits.clear();
}

void expectNoModal(const std::function<void()>& open, const std::source_location& where)
{
    // The windows already showing do not count, also when one of them comes
    // to the top again because the one above it closed.
    QList<QPointer<QWidget>> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before << w;
    const auto showedBefore = [&](QWidget* w) {
        return std::any_of(before.cbegin(), before.cend(), [w](const QPointer<QWidget>& b) { return b.data() == w; });
    };
    QStringList seen;
    QTimer spy;
    spy.setInterval(10);
    QObject::connect(&spy, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !showedBefore(modal) && modal->isVisible()) {
            seen << describe(modal);
            closeWindow(modal);
        }
    });
    spy.start();
    open();
    QCoreApplication::processEvents();
    spy.stop();
    if (!seen.isEmpty())
        fail(QStringLiteral("a window showed where none should: %1").arg(seen.join(QStringLiteral(", "))), where);
}

}  // namespace his::test
