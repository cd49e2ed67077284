#include "callmodule.h"

#include "db.h"
#include "messagebox.h"

namespace his {

bool guarded(QWidget* parent, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const db::DbError& e) {
        ui::databaseError(parent, e.engineMessage());
    }
    return false;
}

void reportUncreatable(QWidget* parent, const QString& library, const QString& reason)
{
    QString text = QStringLiteral("无法创建部件“%1”，此功能暂不能使用。").arg(library);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    ui::error(parent, text);
}

}  // namespace his
