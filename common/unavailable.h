#pragma once

#include <QString>

namespace his {

// Says plainly that a function is not part of this installation yet.
void unavailable(const QString& function);

}  // namespace his
