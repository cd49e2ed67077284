#pragma once

class QWidget;

namespace his::ui {

// Opens the programs' help file deskhelp.chm from the program folder (what F1
// does in the working desks).
void showHelp(QWidget* parent);

}  // namespace his::ui
