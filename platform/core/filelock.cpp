#include "filelock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace his {

FileUseLock::~FileUseLock() { release(); }

namespace {
int lockFile(const QString& path, int operation)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, operation | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

bool FileUseLock::lockShared(const QString& path)
{
    release();
    m_fd = lockFile(path, LOCK_SH);
    return m_fd >= 0;
}

bool FileUseLock::lockExclusive(const QString& path)
{
    release();
    m_fd = lockFile(path, LOCK_EX);
    return m_fd >= 0;
}

void FileUseLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool FileUseLock::inUse(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!busy)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return busy;
}

}  // namespace his
