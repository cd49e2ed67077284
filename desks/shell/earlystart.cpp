#include "earlystart.h"

#include "clock.h"
#include "handover.h"
#include "settings.h"

#include <QDir>

#include <chrono>
#include <memory>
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

bool EarlyStart::stillOpening() const
{
    return m_opening.valid() && m_opening.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
}

void EarlyStart::checkHandOver(qint32 user, const QString& proof)
{
    if (!m_opening.valid() || m_handOver)
        return;
    m_handOver = HandOver{user, proof, std::nullopt, nullptr};
    auto opening = std::make_shared<std::future<DatabaseOpener::Outcome>>(std::move(m_opening));
    try {
        m_opening = std::async(std::launch::async, [this, opening] {
            DatabaseOpener::Outcome outcome = opening->get();
            if (outcome.exception || !outcome.error.isEmpty() || !outcome.open.database)
                return outcome;
            try {
                m_handOver->accepted =
                    handover::accept(*outcome.open.database, m_handOver->user, m_handOver->proof, clock::now());
            } catch (...) {
                m_handOver->failure = std::current_exception();
            }
            return outcome;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the frame checks it itself.
        m_opening = std::move(*opening);
        m_handOver.reset();
    }
}

std::optional<bool> EarlyStart::handOverChecked(qint32 user, const QString& proof) const
{
    if (!m_handOver || m_opening.valid() || m_handOver->user != user || m_handOver->proof != proof)
        return std::nullopt;
    if (m_handOver->failure)
        std::rethrow_exception(m_handOver->failure);
    return m_handOver->accepted;
}

}  // namespace his::desk
