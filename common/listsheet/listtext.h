#pragma once

// The date texts of a list's rows, put together by hand: QDate::toString
// and QTime::fromString with a format go through the locale and the date
// parser for every cell, which costs a long list more than its read.

#include <QDate>
#include <QString>
#include <QTime>

namespace his {

// "yyyy年MM月dd日" of `date` (as QDate::toString gives it); the empty text
// for an invalid date.
QString chineseDateText(const QDate& date);
// "yyyy年MM月dd日 HH:mm".
QString chineseDateTimeText(const QDate& date, const QTime& time);
// The time of "HH:mm:ss" (two digits each, as a stored time reads); an
// invalid time for anything else.
QTime timeOfText(QStringView hhmmss);

}  // namespace his
