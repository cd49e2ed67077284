#include "filelock.h"

#include <QFile>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

QSet<int> FileUseLock::openDescriptors()
{
    QSet<int> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return out;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && fd != own)
            out.insert(int(fd));
    }
    ::closedir(dir);
    return out;
}

bool FileUseLock::onFileOpenedSince(const QSet<int>& before) const
{
    struct stat locked {};
    if (m_fd < 0 || ::fstat(m_fd, &locked) != 0)
        return false;
    const QSet<int> now = openDescriptors();
    for (int fd : now) {
        if (fd == m_fd || before.contains(fd))
            continue;
        struct stat s {};
        if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_dev == locked.st_dev && s.st_ino == locked.st_ino)
            return true;
    }
    return false;
}

}  // namespace his
