#pragma once

#include <functional>

class QAbstractItemView;
class QModelIndex;

namespace his::ui {

// A list that chooses its row as clerks expect: on a click, and whenever the
// keyboard moves the current row while the list has the focus (the arrow
// keys, Home, End, Page Up and Down, and the first row taken when Tab brings
// the focus in). The row chosen by the keyboard is selected too, so that
// what the list highlights is what was chosen. A click chooses once. Call it
// once the list has its model.
void chooseOnClickOrMove(QAbstractItemView* list, std::function<void(const QModelIndex&)> choose);

}  // namespace his::ui
