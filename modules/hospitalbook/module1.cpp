/*
 * Keeps the library's one state and reads the hospital's name from the first row of sys_yyxx.
 */
#include "module1.h"

namespace his::hospitalbook {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

QString firstRowOrder(db::Database& db)
{
    // Ordering by a column the table lacks would make the query fail.
    return db.columns(QStringLiteral("sys_yyxx")).contains(QLatin1String("NBBH"), Qt::CaseInsensitive)
        ? QStringLiteral(" ORDER BY NBBH")
        : QString();
}

QString GetYYMC(db::Database& db)
{
    return db.scalar(QStringLiteral("SELECT YYMC FROM sys_yyxx%1 LIMIT 1").arg(firstRowOrder(db))).toString();
}

}  // namespace his::hospitalbook
