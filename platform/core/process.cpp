/*
 * Starts a program detached through QProcess, or hands the launch to the replacement starter when
 * one is set and returns that starter's answer.
 */
#include "process.h"

#include <QProcess>

namespace his::process {

namespace {
std::function<bool(const Launch&)>& starter()
{
    static std::function<bool(const Launch&)> s;
    return s;
}
}  // namespace

bool startDetached(const Launch& launch)
{
    if (starter())
        return starter()(launch);
    QProcess p;
    p.setProgram(launch.program);
    p.setArguments(launch.arguments);
    p.setProcessEnvironment(launch.environment);
    return p.startDetached();
}

void setStarter(std::function<bool(const Launch&)> s) { starter() = std::move(s); }

}  // namespace his::process
