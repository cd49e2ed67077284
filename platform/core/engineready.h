#pragma once

namespace his::db {

// Makes the data files' engine and its cipher library ready: their one-time
// start (the library's configuration and algorithms, its random source, the
// engine's own set-up), which the first open of a file would otherwise do
// and wait for. Safe on any thread, at any time, more than once: a program
// calls it on a thread of its own as it starts, beside its other work.
void readyEmbeddedEngine();

}  // namespace his::db
