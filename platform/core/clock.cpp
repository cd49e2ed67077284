/*
 * Reads the local time through one replaceable source, so today(), derived from now(), follows a
 * fake clock too.
 */
#include "clock.h"

namespace his::clock {

namespace {
std::function<QDateTime()>& source()
{
    static std::function<QDateTime()> s;
    return s;
}
}  // namespace

QDateTime now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

QDate today() { return now().date(); }

void setSource(std::function<QDateTime()> s) { source() = std::move(s); }

}  // namespace his::clock
