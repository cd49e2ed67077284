#include "instancelock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace his::desk {

InstanceLock::~InstanceLock()
{
    // The file stays: removing it would let a desk starting at this moment
    // lock a new file of the same name while another still holds the old one.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    // Close-on-exec: a program the desk starts (the setup desk) must not
    // carry this desk's lock with it.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A lock of the open file description, not of the process: a second
    // descriptor on the file is refused even in the same program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

}  // namespace his::desk
