#include "module1.h"

#include "period.h"

namespace his::periodclose {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

Kjq afterYJ(const Kjq& p) { return period::after(period::Close::Month, p); }
Kjq afterFYJ(const Kjq& p) { return period::after(period::Close::ReverseMonth, p); }
Kjq afterRJ(const Kjq& p) { return period::after(period::Close::Day, p); }
Kjq afterFRJ(const Kjq& p) { return period::after(period::Close::ReverseDay, p); }

QString kjqText(const Kjq& p)
{
    return QString::number(p.nf) + QStringLiteral("年度") + QString::number(p.yf) + QStringLiteral("月份") +
           QString::number(p.rf) + QStringLiteral("日");
}

Kjq currentKjq(db::Database& db)
{
    // In one read: a close at another desk between three reads would show a
    // period that never was.
    return period::read(db);
}

}  // namespace his::periodclose
