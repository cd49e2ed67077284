#pragma once

#include <QDateTime>
#include <QString>

// The texts of the desks' four status-bar panels.
namespace his::desk::statustext {

// "当前会计年度为2003年5月-3日", or without the day "当前会计年度为2003年度5月份".
QString period(int nf, int yf, int rf);
QString periodYearMonth(int nf, int yf);
// The recorded path, or the program folder's fallback file when it is "Null".
QString dataFile(const QString& recorded, const QString& fallbackName);
// "2026年12月16日 09:05"
QString clock(const QDateTime& now);

}  // namespace his::desk::statustext
