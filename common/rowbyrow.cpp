/*
 * Runs a callback row by row and lets pending events in between, where a handler can raise the
 * caller's stop flag.
 */
#include "rowbyrow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>

namespace his {

void writeRowByRow(int count, const bool& stop, QProgressBar* bar, int sliceMs, const std::function<void(int)>& writeRow)
{
    if (bar) {
        // The extra 1 keeps an empty result from giving range 0 to 0, which Qt draws as a busy
        // bar.
        bar->setRange(0, count + 1);
        bar->setValue(0);
    }
    QElapsedTimer slice;
    slice.start();
    for (int i = 0; i < count && !stop; ++i) {
        writeRow(i);
        if (bar)
            bar->setValue(i + 1);
        if (slice.elapsed() >= sliceMs) {
            QCoreApplication::processEvents();  // so that 取消 can act
            slice.restart();
        }
    }
}

}  // namespace his
