#include "earlystart.h"

#include "settings.h"

#include <QDir>

#include <system_error>

namespace his::desk {

std::unique_ptr<InstanceLock> takeInstanceLock(const DeskConfig& config)
{
    auto lock = std::make_unique<InstanceLock>(
        QDir(settings::runtimeFolder()).filePath(config.program + QStringLiteral(".lock")));
    lock->tryLock();
    return lock;
}

EarlyStart::EarlyStart(const DeskConfig& config) : m_lock(takeInstanceLock(config))
{
    if (!m_lock->held())
        return;
    // The program's folder is worked out once here, on the main thread; the
    // open only reads it.
    settings::programFolder();
    try {
        m_opening = std::async(std::launch::async, &DatabaseOpener::openCurrent);
    } catch (const std::system_error&) {
        // No thread to be had: the frame opens the database itself.
    }
}

EarlyStart::~EarlyStart()
{
    // What was opened and never taken closes here, before the lock goes.
    takeOpened();
}

std::optional<DatabaseOpener::Outcome> EarlyStart::takeOpened()
{
    if (!m_opening.valid())
        return std::nullopt;
    return m_opening.get();
}

}  // namespace his::desk
