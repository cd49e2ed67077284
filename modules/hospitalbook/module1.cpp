#include "module1.h"

namespace his::hospitalbook {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

QString GetYYMC(db::Database& db)
{
    return db.scalar(QStringLiteral("SELECT YYMC FROM sys_yyxx LIMIT 1")).toString();
}

}  // namespace his::hospitalbook
