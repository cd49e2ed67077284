/*
 * Answers a rights question with one existence query, binding user, system and function number.
 */
#include "rights.h"

namespace his {

bool CheckYH_GN(db::Database& db, qint32 YH, qint32 XT, qint32 GNBH)
{
    return db.exists(QStringLiteral("SELECT 1 FROM sys_YH_GN_cx WHERE NBBH = ? AND XTBH = ? AND GNBH = ?"),
                     {YH, XT, GNBH});
}

}  // namespace his
