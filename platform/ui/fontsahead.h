#pragma once

namespace his::ui {

// Reads the system's font configuration (its files and its font caches),
// which the program's first font would otherwise read on the main thread:
// safe on any thread and before the application object exists. It reads it
// through the configuration library the window library was loaded with, and
// does nothing where there is none.
void readFontConfiguration();

}  // namespace his::ui
