#pragma once

#include "db.h"

namespace his {

// What setDB hands a library: kept once per library per process, read by
// every window and routine of that library.
struct ModuleState {
    db::Database* db = nullptr;
    qint32 xtnbbh = 0;  // the system under which the windows check rights
    qint32 yhnbbh = 0;  // the signed-in user

    db::Database& database() const
    {
        if (!db)
            throw db::DbError(QStringLiteral("setDB"), QStringLiteral("没有打开的数据库"));
        return *db;
    }
};

}  // namespace his
