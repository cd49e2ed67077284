/*
 * Writes dates and times as fixed-width texts digit by digit, and reads a stored time back the
 * same way. chineseDateTimeText() extends the text chineseDateText() gives.
 */
#include "listtext.h"

namespace his {

namespace {

// Holds for n from 0 to 99 only: 7 gives "07".
void twoDigits(QString& out, int n)
{
    out += QChar(u'0' + n / 10);
    out += QChar(u'0' + n % 10);
}

int digit(QChar c) { return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1; }

}  // namespace

QString chineseDateText(const QDate& date)
{
    if (!date.isValid())
        return QString();
    const int year = date.year();
    // Other years do not fit the four digits written below.
    if (year < 1 || year > 9999)
        return date.toString(QStringLiteral("yyyy年MM月dd日"));
    QString out;
    out.reserve(11);
    // 2024 is written as 20 and 24.
    twoDigits(out, year / 100);
    twoDigits(out, year % 100);
    out += u'年';
    twoDigits(out, date.month());
    out += u'月';
    twoDigits(out, date.day());
    out += u'日';
    return out;
}

QString chineseDateTimeText(const QDate& date, const QTime& time)
{
    QString out = chineseDateText(date);
    // A valid date with an invalid time gives the date alone.
    if (out.isEmpty() || !time.isValid())
        return out;
    out += u' ';
    twoDigits(out, time.hour());
    out += u':';
    twoDigits(out, time.minute());
    return out;
}

QTime timeOfText(QStringView s)
{
    if (s.size() != 8 || s[2] != u':' || s[5] != u':')
        return QTime();
    int part[3];
    for (int k = 0; k < 3; ++k) {
        // The parts start at 0, 3 and 6, past the colons at 2 and 5.
        const int hi = digit(s[3 * k]), lo = digit(s[3 * k + 1]);
        if (hi < 0 || lo < 0)
            return QTime();
        part[k] = hi * 10 + lo;
    }
    // "25:00:00" passes the digit tests and is refused here.
    return QTime::isValid(part[0], part[1], part[2]) ? QTime(part[0], part[1], part[2]) : QTime();
}

}  // namespace his
