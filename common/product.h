#pragma once

#include <QString>

namespace his {

// The system's name, in every desk's caption and on the About pictures.
inline QString productName() { return QStringLiteral("Corvanth医院管理系统"); }

}  // namespace his
