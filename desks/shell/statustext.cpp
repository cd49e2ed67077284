/*
 * Builds the status-bar strings purely from the values passed in.
 */
#include "statustext.h"

#include "settings.h"

namespace his::desk::statustext {

QString period(int nf, int yf, int rf)
{
    // The day is printed with its sign, so -3 gives "-3日".
    return QStringLiteral("当前会计年度为%1年%2月%3日").arg(nf).arg(yf).arg(rf);
}

QString periodYearMonth(int nf, int yf)
{
    return QStringLiteral("当前会计年度为%1年度%2月份").arg(nf).arg(yf);
}

QString dataFile(const QString& recorded, const QString& fallbackName)
{
    // Only this exact spelling selects the fallback; an empty path is returned unchanged.
    if (recorded == QLatin1String("Null"))
        return settings::programFile(fallbackName);
    return recorded;
}

QString clock(const QDateTime& now)
{
    return now.toString(QStringLiteral("yyyy年MM月dd日 HH:mm"));
}

}  // namespace his::desk::statustext
