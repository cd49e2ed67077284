/*
 * Shows an information box naming the function, without an owner window.
 */
#include "unavailable.h"

#include "messagebox.h"

namespace his {

void unavailable(const QString& function)
{
    ui::information(nullptr, QStringLiteral("“%1”功能尚未提供。").arg(function));
}

}  // namespace his
