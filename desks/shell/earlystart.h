#pragma once

#include "databaseopener.h"
#include "deskconfig.h"
#include "instancelock.h"

#include <future>
#include <memory>
#include <optional>

namespace his::desk {

// The one-instance lock of a desk program, made and tried.
std::unique_ptr<InstanceLock> takeInstanceLock(const DeskConfig& config);

// What a desk's start does before its windows exist: it takes the
// one-instance lock and, when the lock is its own, opens the current
// database on a thread of its own while the main thread makes the windows.
// The frame takes both over at its own steps (MDIForm1::load), where a
// refusal is reported as when it takes them itself; a desk that ends before
// waits for the open and closes what it opened. A second instance opens
// nothing.
class EarlyStart {
public:
    explicit EarlyStart(const DeskConfig& config);
    ~EarlyStart();
    EarlyStart(const EarlyStart&) = delete;
    EarlyStart& operator=(const EarlyStart&) = delete;

    std::unique_ptr<InstanceLock> takeLock() { return std::move(m_lock); }
    // Waits for the open begun with the lock; nothing when none was begun
    // (the lock was another's) or it was taken already.
    std::optional<DatabaseOpener::Outcome> takeOpened();

private:
    std::unique_ptr<InstanceLock> m_lock;
    std::future<DatabaseOpener::Outcome> m_opening;
};

}  // namespace his::desk
