#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace his::process {

struct Launch {
    QString program;     // full path
    QStringList arguments;
    QProcessEnvironment environment;  // the environment of the new program
};

// Starts another program without waiting for it, never through a shell.
// Tests replace the starter to see what would have been started.
bool startDetached(const Launch& launch);
void setStarter(std::function<bool(const Launch&)> starter);  // empty: really start

}  // namespace his::process
