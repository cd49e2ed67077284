/*
 * Turns a failed rights lookup into a refusal box and a false result, and keeps a refused window
 * from running its event loop. The overloads that take a ModuleState unpack it and end in the
 * first requireRight, where the lookup and the refusal meet.
 */
#include "refusal.h"

#include "messagebox.h"
#include "rights.h"

#include <QDialog>

namespace his {

void showNoRight(QWidget* parent)
{
    ui::error(parent, QStringLiteral("该用户无此权限！"), QStringLiteral("提示"));
}

bool requireRight(QWidget* parent, db::Database& db, qint32 YH, qint32 XT, qint32 GNBH)
{
    if (CheckYH_GN(db, YH, XT, GNBH))
        return true;
    showNoRight(parent);
    return false;
}

bool requireRight(QWidget* parent, const ModuleState& state, Right function)
{
    return requireRight(parent, state.database(), state.yhnbbh, state.xtnbbh, qint32(function));
}

bool requireRight(QWidget* parent, const ModuleState& state, qint32 XT, Right function)
{
    return requireRight(parent, state.database(), state.yhnbbh, XT, qint32(function));
}

int execIfAdmitted(QDialog& window, bool admitted)
{
    if (!admitted)
        return QDialog::Rejected;
    return window.exec();
}

}  // namespace his
