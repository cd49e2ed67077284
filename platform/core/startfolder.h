#pragma once

namespace his::settings {

// Fixes the program folder of settings::programFolder() for the rest of the
// run: the running program's own folder, as the application object gives
// it, but known before that object exists and read alike from any thread
// (HIS_HOME still comes first). A desk program calls it first thing, before
// it starts a thread, so that it can open its database while the
// application object is being made.
void fixProgramFolder();

}  // namespace his::settings
