#include "module1.h"

#include "period.h"

namespace his::periodclose {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

Kjq afterYJ(const Kjq& p)
{
    Kjq n = p;
    if (p.yf == 12) {
        n.nf = p.nf + 1;
        n.yf = 1;
    } else {
        n.yf = p.yf + 1;
    }
    // Closed before the month end: the new month goes on from the day after.
    n.rf = (p.rf >= 1 && p.rf <= 30) ? -(p.rf + 1) : 1;
    return n;
}

Kjq afterFYJ(const Kjq& p)
{
    Kjq n = p;
    if (p.yf == 1) {
        n.nf = p.nf - 1;
        n.yf = 12;
    } else {
        n.yf = p.yf - 1;
    }
    n.rf = 31;
    return n;
}

Kjq afterRJ(const Kjq& p)
{
    Kjq n = p;
    if (p.rf == 31 || p.rf == 0)
        return n;
    if (p.rf == -31)
        n.rf = 1;
    else if (p.rf < 0)
        n.rf = p.rf - 1;
    else
        n.rf = p.rf + 1;
    return n;
}

Kjq afterFRJ(const Kjq& p)
{
    Kjq n = p;
    if (p.rf == 0)
        return n;
    if (p.rf == 1)
        n.rf = -31;
    else if (p.rf == -1)
        n.rf = 31;
    else if (p.rf < 0)
        n.rf = p.rf + 1;
    else
        n.rf = p.rf - 1;
    return n;
}

QString kjqText(const Kjq& p)
{
    return QString::number(p.nf) + QStringLiteral("年度") + QString::number(p.yf) + QStringLiteral("月份") +
           QString::number(p.rf) + QStringLiteral("日");
}

Kjq currentKjq(db::Database& db)
{
    return {period::GetNF(db), period::GetYF(db), period::GetRF(db)};
}

}  // namespace his::periodclose
