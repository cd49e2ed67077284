/*
 * Holds the one state object the purchase-receipt windows share and answers their questions about
 * stock, receipt numbers and totals on the connection the caller passes.
 */
#include "buymodule.h"

#include "receipt.h"
#include "vb.h"

namespace his::buybook {

const char* const kReceiptGone = "该进货单已被另一个工作台删除！\n所做的修改没有保存。";

BuyState& state()
{
    static BuyState s;
    return s;
}

QString GetLastJHBH(db::Database& db) { return receipt::lastNumber(db); }

void SetLastJHBH(db::Database& db, const QString& JHBH) { receipt::noteNumber(db, JHBH); }

qint64 GetYPKCSL(db::Database& db, qint64 YPZL_NBBH)
{
    db::Query q = db.query(QStringLiteral("SELECT YPSL FROM K_KCB WHERE YPZL_NBBH = ?"), {YPZL_NBBH});
    if (!q.next())
        return -1;
    // 2.5 gives 2 and 3.5 gives 4; a stock of 0 stays distinct from the -1 for no row.
    return vb::roundHalfEven(q.real(QStringLiteral("YPSL")));
}

bool ExistJHBH(db::Database& db, const QString& JHBH)
{
    return db.exists(QStringLiteral("SELECT 1 FROM K_JHJLB WHERE JHBH = ?"), {JHBH});
}

Money GetJHD_JE(db::Database& db, qint64 JHJL_NBBH)
{
    const QVariant sum =
        db.scalar(QStringLiteral("SELECT sum(JHJE) FROM K_JHJL_YPZLB WHERE JHJL_NBBH = ?"), {JHJL_NBBH});
    // SQL's sum over no rows is NULL, not 0.
    return sum.isNull() ? Money() : Money::fromRaw(sum.toLongLong());
}

}  // namespace his::buybook
