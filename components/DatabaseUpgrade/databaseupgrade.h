#pragma once

#include "modules.h"

namespace his {

// The database desk's upgrade of a data file. This release has no upgrade
// steps from any earlier version: the component tells whether a chosen data
// file already has the program's version, and says plainly when it cannot be
// upgraded. It never changes the file.
class DatabaseUpgrade : public modules::IDatabaseUpgrade {
public:
    void ShowSJKSJ() override;
};

}  // namespace his
