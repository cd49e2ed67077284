#pragma once

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>

namespace his {

// An advisory lock on a data file that tells other programs it is in use.
// Every desk that opens a data file holds a shared lock on it for as long as it
// has it open; the upkeep operations that compact or overwrite a file first
// ask whether anyone holds one.
//
// It is an open-file-description lock (F_OFD_SETLK) on one byte far past the
// bytes the engine locks, so it neither meets the engine's own locks nor
// goes with them. The engine's locks are per process: the kernel drops them
// at any close() of the same file in the process. So a descriptor that this
// class opened on a file the process also has open elsewhere is never
// closed while that other descriptor is open; it is set aside, unlocked, and
// closed once the file's last other descriptor is gone (as the engine does
// with its own).
class FileUseLock {
public:
    FileUseLock() = default;
    ~FileUseLock();
    FileUseLock(const FileUseLock&) = delete;
    FileUseLock& operator=(const FileUseLock&) = delete;

    bool lockShared(const QString& path);
    // The lock of a program that rewrites the file: refused while anyone
    // holds one, and while it is held no desk opens the file.
    bool lockExclusive(const QString& path);
    void release();
    bool held() const { return m_fd >= 0; }

    // True when some program holds a lock on the file (false for a missing file).
    static bool inUse(const QString& path);

    // True when this process has `path` open on some descriptor (the engine's
    // connection, a lock): then nothing of the process may open and close it.
    static bool openInThisProcess(const QString& path);

    // The lock is taken on a path, and the file at that path may be replaced
    // before the engine opens it. These tell whether the engine opened the
    // file that is locked: take the descriptors this process has open before
    // the engine's open, and ask afterwards whether one it added is on it.
    // Descriptors are told apart by the files they were on, as the process's
    // other threads open and close files meanwhile: a number closed and given
    // again to the locked file counts as opened since.
    static QSet<int> openDescriptors();
    using OpenFiles = QHash<int, QPair<quint64, quint64>>;  // descriptor: device, inode
    static OpenFiles openFiles();
    bool onFileOpenedSince(const OpenFiles& before) const;

private:
    int m_fd = -1;
};

}  // namespace his
