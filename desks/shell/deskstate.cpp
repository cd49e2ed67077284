/*
 * Holds the process's single DeskState, made at the first call of state(), and the routines that
 * work on its user and data file.
 */
#include "deskstate.h"

#include "period.h"

namespace his::desk {

DeskState& state()
{
    static DeskState s;
    return s;
}

db::Database& DeskState::database() const
{
    if (!hasDatabase())
        throw db::DbError(QStringLiteral("desk"), QStringLiteral("数据库没有打开"));
    return *data.database;
}

QString GetYHM() { return period::GetYHM(state().database(), state().YH); }

bool GetSFJSCSH() { return period::GetSFJSCSH(state().database()); }

void NameSessionUser() noexcept
{
    // GetYHM runs a query and may throw; an exception leaving a noexcept function would end the
    // program.
    try {
        if (state().hasDatabase())
            state().database().setSessionUser(QStringLiteral("#%1 %2").arg(state().YH).arg(GetYHM()));
    } catch (...) {
    }
}

void CloseDB() noexcept
{
    DeskState& s = state();
    if (s.data.database)
        s.data.database->close();
    s.data.database.reset();
    // Dropped last, so the lock is still held while the database closes.
    s.data.lock.reset();
}

}  // namespace his::desk
