#pragma once

#include "databaseopener.h"
#include "deskconfig.h"
#include "instancelock.h"

#include <QString>

#include <exception>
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
    // Whether the open begun with the lock is still running (not yet
    // ended, nor taken).
    bool stillOpening() const;

    // The setup desk's hand-over (the user its command line names and the
    // proof handed beside it) is checked, and the proof used up, on the
    // open's thread as soon as the database is open, while the frame is
    // made. Nothing is checked where no open was begun or it was taken.
    void checkHandOver(qint32 user, const QString& proof);
    // After takeOpened: whether the proof of `user` was accepted, where that
    // very user and proof were checked beside the open; nothing where they
    // were not (the frame checks them itself). Throws what the check threw.
    std::optional<bool> handOverChecked(qint32 user, const QString& proof) const;

private:
    struct HandOver {
        qint32 user = 0;
        QString proof;
        std::optional<bool> accepted;  // written on the open's thread
        std::exception_ptr failure;
    };

    std::unique_ptr<InstanceLock> m_lock;
    std::future<DatabaseOpener::Outcome> m_opening;
    std::optional<HandOver> m_handOver;
};

}  // namespace his::desk
