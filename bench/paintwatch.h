#pragma once

// Watches an X server from outside the programs it shows: every top-level
// window made on it gets a damage watch, and the first drawing into a
// window is its first paint. The programs watched carry nothing of it.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

struct xcb_connection_t;

namespace his::bench {

// Seconds on the monotonic clock (the clock the watch reports in).
double monotonicNow();

struct FirstPaint {
    double at = 0;   // monotonicNow() when the server had the first drawing
    QString title;   // the window's title
    QSize size;
};

class PaintWatch {
public:
    // Connects to `display` (":N"); throws std::runtime_error when it cannot,
    // or when the server has no damage extension.
    explicit PaintWatch(const QByteArray& display);
    ~PaintWatch();
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Waits for the first paint of a top-level window titled `title`. None
    // when `child` ends first (then reaped, and `ended` set) or
    // `timeoutSeconds` pass; `seen` lists the titles of the other windows
    // that painted meanwhile.
    std::optional<FirstPaint> waitFor(const QString& title, pid_t child, double timeoutSeconds, QStringList& seen,
                                      bool& ended);

private:
    void watchWindow(quint32 window);
    QString titleOf(quint32 window);
    QSize sizeOf(quint32 window);

    xcb_connection_t* m_c = nullptr;
    quint32 m_root = 0;
    quint8 m_damageOpcode = 0;
    quint8 m_damageEvent = 0;
    quint32 m_utf8 = 0, m_netWmName = 0;
};

}  // namespace his::bench
