#include "users.h"

namespace his::users {

void hold(db::Database& db, qint64 user)
{
    if (!holdIfThere(db, user))
        throw Refused(goneText());
}

bool holdIfThere(db::Database& db, qint64 user)
{
    db::Query q = db.queryLocked(QStringLiteral("SELECT NBBH FROM sys_YHB WHERE NBBH = ?"), {user},
                                 db::Database::Lock::KeyShare);
    return q.next();
}

bool saveRights(db::Database& db, qint64 user, const Rights& rights)
{
    if (!holdIfThere(db, user))
        return false;
    if (rights.keepPassword) {
        // Only a user who has no password yet gets the empty one. The row is
        // written in either case: that write takes the user's row from every
        // other save of his rights until this transaction ends, so the grants
        // below are rewritten by one save at a time, each over the grants the
        // one before it committed.
        db.execute(QStringLiteral("UPDATE sys_YHB SET KL = CASE WHEN KL IS NULL OR KL = '' THEN ? ELSE KL END "
                                  "WHERE NBBH = ?"),
                   {rights.kl, user});
    } else {
        db.execute(QStringLiteral("UPDATE sys_YHB SET KL = ? WHERE NBBH = ?"), {rights.kl, user});
    }
    if (user == SuperUser)
        return true;
    db.execute(QStringLiteral("DELETE FROM sys_YH_GN WHERE YH_NBBH = ?"), {user});
    for (const qint64 function : rights.functions)
        db.execute(QStringLiteral("INSERT INTO sys_YH_GN (YH_NBBH, GN_NBBH) VALUES (?, ?)"), {user, function});
    return true;
}

bool changePassword(db::Database& db, qint64 user, const QString& checkedKL, const QString& newKL)
{
    db.execute(QStringLiteral("UPDATE sys_YHB SET KL = ? WHERE NBBH = ? AND KL = ?"), {newKL, user, checkedKL});
    return db.rowsAffected() > 0;
}

QString goneText()
{
    return QStringLiteral("当前操作员已被另一个工作台删除！本次操作没有完成，请重新登录。");
}

Removal remove(db::Database& db, qint64 user)
{
    if (user == SuperUser)
        return Removal::SuperUser;
    db::Transaction t(db);
    try {
        db::Query q = db.queryLocked(QStringLiteral("SELECT NBBH FROM sys_YHB WHERE NBBH = ?"), {user},
                                     db::Database::Lock::Update);
        if (!q.next())
            return Removal::Gone;
    } catch (const db::DbError& e) {
        // Only a window holding the user's row keeps this lock from coming.
        if (!e.busy() || e.transactionEnded())
            throw;
        return Removal::InUse;
    }
    const struct {
        const char* sql;
        Removal refused;
    } tests[] = {
        {"SELECT 1 FROM M_CF WHERE YH_NBBH = ?", Removal::InPrescriptions},
        {"SELECT 1 FROM K_JHJLB WHERE YH_NBBH = ?", Removal::InReceipts},
        {"SELECT 1 FROM M_BYB WHERE SFZY = 1 AND YH_NBBH = ?", Removal::CreatedInpatients},
        {"SELECT 1 FROM M_BYB WHERE SFZY = 1 AND JZYH_NBBH = ?", Removal::SettledInpatients},
        {"SELECT 1 FROM M_BY_YJB WHERE YH_NBBH = ?", Removal::Deposits},
    };
    for (const auto& test : tests)
        if (db.exists(QString::fromLatin1(test.sql), {user}))
            return test.refused;
    db.execute(QStringLiteral("DELETE FROM sys_YH_GN WHERE YH_NBBH = ?"), {user});
    db.execute(QStringLiteral("DELETE FROM sys_YHB WHERE NBBH = ?"), {user});
    t.commit();
    return Removal::Removed;
}

QString refusal(Removal r)
{
    switch (r) {
    case Removal::Removed:
    case Removal::Gone: return {};
    case Removal::SuperUser: return QStringLiteral("‘超级用户’不能删除！");
    case Removal::InUse: return QStringLiteral("此操作员正在另一个工作台上录入尚未保存的记录！不能删除！");
    case Removal::InPrescriptions: return QStringLiteral("此操作员已有创建处方的记录！不能删除！");
    case Removal::InReceipts: return QStringLiteral("此操作员已有创建进货单的记录！不能删除！");
    case Removal::CreatedInpatients: return QStringLiteral("此操作员已有创建住院病人的记录！不能删除！");
    case Removal::SettledInpatients: return QStringLiteral("此操作员已有给住院病人结账的记录！不能删除！");
    case Removal::Deposits: return QStringLiteral("此操作员已有给住院病人预交押金的记录！不能删除！");
    }
    return {};
}

}  // namespace his::users
