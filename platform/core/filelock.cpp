#include "filelock.h"

#include <QFile>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace his {

FileUseLock::~FileUseLock() { release(); }

namespace {

// The bytes of the use lock: far beyond any data file's end (locks reach
// past it) and away from the engine's lock bytes at 1 GiB. A desk holds a
// read lock on the first; a program that rewrites the file holds one on the
// second. Each takes its own byte and then looks for the other's (and a
// rewriter for another rewriter's): of two that meet, neither goes on. Read
// locks only, so that a read-only descriptor serves, as for the engine.
constexpr off_t kDeskByte = off_t(1) << 52;
constexpr off_t kRewriterByte = kDeskByte + 1;

bool setLock(int fd, short type, off_t byte)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    fl.l_pid = 0;  // required of open-file-description locks
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Whether another open file description holds a lock on `byte`.
bool heldElsewhere(int fd, off_t byte)
{
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

void unlockAll(int fd)
{
    setLock(fd, F_UNLCK, kDeskByte);
    setLock(fd, F_UNLCK, kRewriterByte);
}

// Descriptors opened here on files the process still had open elsewhere.
std::mutex& setAsideMutex()
{
    static std::mutex m;
    return m;
}
std::vector<int>& setAside()
{
    static std::vector<int> fds;
    return fds;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a descriptor of this process other than those in `except` is on the file.
bool otherDescriptorOn(const struct stat& file, const QSet<int>& except)
{
    for (int fd : FileUseLock::openDescriptors()) {
        if (except.contains(fd))
            continue;
        struct stat s {};
        if (::fstat(fd, &s) == 0 && sameFile(s, file))
            return true;
    }
    return false;
}

QSet<int> setAsideSet()
{
    const std::vector<int>& fds = setAside();
    return QSet<int>(fds.begin(), fds.end());
}

// Closes the descriptors set aside whose files have no other descriptor left.
void closeSetAside()
{
    std::vector<int>& fds = setAside();
    for (auto it = fds.begin(); it != fds.end();) {
        struct stat s {};
        QSet<int> except = setAsideSet();
        if (::fstat(*it, &s) != 0 || !otherDescriptorOn(s, except)) {
            ::close(*it);
            it = fds.erase(it);
        } else {
            ++it;
        }
    }
}

// Closes `fd` of ours, unless the file is open elsewhere in the process:
// that close would take the engine's locks with it.
void closeKeepingOthersLocks(int fd)
{
    std::lock_guard guard(setAsideMutex());
    struct stat s {};
    QSet<int> except = setAsideSet();
    except.insert(fd);
    if (::fstat(fd, &s) == 0 && otherDescriptorOn(s, except)) {
        unlockAll(fd);
        setAside().push_back(fd);
    } else {
        ::close(fd);
    }
    closeSetAside();
}

enum class Use { Desk, Rewriter };

int lockFile(const QString& path, Use use)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const off_t mine = use == Use::Desk ? kDeskByte : kRewriterByte;
    bool ok = setLock(fd, F_RDLCK, mine) && !heldElsewhere(fd, kRewriterByte);
    if (ok && use == Use::Rewriter)
        ok = !heldElsewhere(fd, kDeskByte);
    if (!ok) {
        unlockAll(fd);
        closeKeepingOthersLocks(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool FileUseLock::lockShared(const QString& path)
{
    release();
    m_fd = lockFile(path, Use::Desk);
    return m_fd >= 0;
}

bool FileUseLock::lockExclusive(const QString& path)
{
    release();
    m_fd = lockFile(path, Use::Rewriter);
    return m_fd >= 0;
}

void FileUseLock::release()
{
    if (m_fd >= 0) {
        unlockAll(m_fd);
        closeKeepingOthersLocks(m_fd);
        m_fd = -1;
    }
}

bool FileUseLock::inUse(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = heldElsewhere(fd, kDeskByte) || heldElsewhere(fd, kRewriterByte);
    closeKeepingOthersLocks(fd);
    return busy;
}

bool FileUseLock::openInThisProcess(const QString& path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    std::lock_guard guard(setAsideMutex());
    return otherDescriptorOn(file, setAsideSet());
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

FileUseLock::OpenFiles FileUseLock::openFiles()
{
    OpenFiles out;
    for (int fd : openDescriptors()) {
        struct stat s {};
        if (::fstat(fd, &s) == 0)
            out.insert(fd, {quint64(s.st_dev), quint64(s.st_ino)});
    }
    return out;
}

bool FileUseLock::onFileOpenedSince(const OpenFiles& before) const
{
    struct stat locked {};
    if (m_fd < 0 || ::fstat(m_fd, &locked) != 0)
        return false;
    const QPair<quint64, quint64> lockedFile{quint64(locked.st_dev), quint64(locked.st_ino)};
    for (int fd : openDescriptors()) {
        if (fd == m_fd)
            continue;
        struct stat s {};
        if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode))
            continue;
        const QPair<quint64, quint64> file{quint64(s.st_dev), quint64(s.st_ino)};
        if (file == lockedFile && before.value(fd) != lockedFile)
            return true;
    }
    return false;
}

}  // namespace his
