#pragma once

#include <functional>

class QProgressBar;

namespace his {

// The rows a statistics sheet has read, written one after the other:
// `writeRow` runs for the rows 0 to count - 1 until the last one or until
// `stop` turns true (the sheet's 取消 sets it). `bar`, when there is one,
// ranges over the rows and 1 and counts each row written; pending events run
// about every `sliceMs` milliseconds, so that 取消 can act.
void writeRowByRow(int count, const bool& stop, QProgressBar* bar, int sliceMs, const std::function<void(int)>& writeRow);

}  // namespace his
