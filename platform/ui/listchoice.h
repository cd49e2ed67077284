#pragma once

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace his::ui {

// A list that chooses its item as clerks expect: on a click, and whenever the
// keyboard moves the current item while the list has the focus (the arrow
// keys, Home, End, Page Up and Down, and the first item taken when Tab brings
// the focus in). The item chosen by the keyboard is selected too, so that
// what the list highlights is what was chosen. A click chooses once.
void chooseOnClickOrMove(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> choose);

}  // namespace his::ui
