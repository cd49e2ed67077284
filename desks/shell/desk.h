#pragma once

#include "deskconfig.h"

namespace his::desk {

// The whole life of a working desk program: start-up, menu, event loop.
int run(int argc, char** argv, const DeskConfig& config);

}  // namespace his::desk
