#pragma once

#include <QString>

namespace his::desk {

// One copy of a desk program at a time: an exclusive lock on a file of the
// runtime folder, held through an open descriptor for as long as the desk
// runs. The kernel lets go of it when the program ends, however it ends, so
// a file left behind by a desk that was killed stops nobody; taking it
// writes nothing and waits for no disk. Two locks on one file refuse each
// other within one process too.
class InstanceLock {
public:
    explicit InstanceLock(QString path) : m_path(std::move(path)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another holds it, or the file cannot be made.
    bool tryLock();
    bool held() const { return m_fd >= 0; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace his::desk
