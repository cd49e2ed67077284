#pragma once

#include <QDateTime>

#include <functional>

namespace his::clock {

// The present date and time, local. Tests set a fake clock.
QDateTime now();
QDate today();
void setSource(std::function<QDateTime()> source);  // empty: the real clock

}  // namespace his::clock
