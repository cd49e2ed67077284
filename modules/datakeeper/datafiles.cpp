#include "datafiles.h"

#include "db.h"
#include "filelock.h"
#include "messagebox.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace his::datakeeper {

namespace {

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

QString inUseText(const QString& path)
{
    return QStringLiteral("文件 %1 正在被使用或不能访问。").arg(QDir::toNativeSeparators(path));
}

// A file name beside `target` for the new file while it is being written.
QString stagingName(const QString& target)
{
    const QFileInfo info(target);
    for (;;) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = info.dir().filePath(name);
        if (!QFileInfo::exists(path))
            return path;
    }
}

bool syncToDisk(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Puts the complete file `staged` in the place of `target` in one step. The
// caller holds `target` so that no desk has it open: the engine's side files
// of the old `target` belong to the old contents and go with them, once the
// new file is in place. Until then they stay, so that a failed rename leaves
// the old file with the last commits of a desk that crashed.
bool replaceWith(const QString& staged, const QString& target, QString* why)
{
    if (!syncToDisk(staged)) {
        QFile::remove(staged);
        setWhy(why, QStringLiteral("不能写入文件 %1。").arg(QDir::toNativeSeparators(staged)));
        return false;
    }
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(staged);
        setWhy(why, QStringLiteral("不能写入文件 %1。").arg(QDir::toNativeSeparators(target)));
        return false;
    }
    for (const char* side : {"-wal", "-shm"}) {
        const QString sideFile = target + QLatin1String(side);
        if (QFileInfo::exists(sideFile) && !QFile::remove(sideFile)) {
            setWhy(why, QStringLiteral("不能删除文件 %1。").arg(QDir::toNativeSeparators(sideFile)));
            return false;
        }
    }
    return true;
}

// Holds an existing `target` against every desk while it is replaced.
bool holdTarget(FileUseLock& lock, const QString& target, QString* why)
{
    if (!QFileInfo::exists(target))
        return true;
    if (!QFileInfo(target).isFile() || !lock.lockExclusive(target)) {
        setWhy(why, inUseText(target));
        return false;
    }
    return true;
}

// Holds BackUp\Tmp.yy for one compaction. The datadesks of a program folder
// compact through the one temporary file, so they take turns: a compaction
// that found another at work would delete the file the other is writing and
// write its own there, for the other to copy over its data file. The lock
// lies on a file beside it that stays, since a lock file removed and made
// again could be held by two desks at once.
bool holdCompactionTemp(FileUseLock& lock, QString* why)
{
    const QString temp = compactionTempFile();
    const QString lockFile = temp + QLatin1String(".lock");
    QFile f(lockFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        setWhy(why, QStringLiteral("不能写入文件 %1。").arg(QDir::toNativeSeparators(lockFile)));
        return false;
    }
    f.close();
    if (!lock.lockExclusive(lockFile)) {
        setWhy(why, inUseText(temp));
        return false;
    }
    return true;
}

}  // namespace

QString compactionTempFile()
{
    return QDir(settings::programFile(QStringLiteral("BackUp"))).filePath(QStringLiteral("Tmp.yy"));
}

bool backupDataFile(db::Database& source, const QString& target, QString* why)
{
    FileUseLock lock;
    if (!holdTarget(lock, target, why))
        return false;
    const QString staged = stagingName(target);
    try {
        source.exportTo(staged, settings::databasePassword());
    } catch (const db::DbError& e) {
        QFile::remove(staged);
        setWhy(why, ui::databaseErrorText(e));
        return false;
    }
    // A server database has no file whose permissions the backup could take.
    QFile::setPermissions(staged, source.engine() == db::Database::Engine::Server
                                      ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      : QFile::permissions(source.path()));
    return replaceWith(staged, target, why);
}

bool backupDataFile(const QString& source, const QString& target, QString* why)
{
    std::unique_ptr<db::Database> db;
    try {
        db = db::Database::open(source, settings::databasePassword());
    } catch (const db::DbError& e) {
        setWhy(why, e.engineMessage());
        return false;
    }
    return backupDataFile(*db, target, why);
}

bool copyEmptyDataFile(const QString& target, QString* why)
{
    const QString empty = settings::programFile(QStringLiteral("mdb"));
    FileUseLock lock;
    if (!holdTarget(lock, target, why))
        return false;
    const QString staged = stagingName(target);
    if (!QFile::copy(empty, staged)) {
        QFile::remove(staged);
        setWhy(why, QStringLiteral("不能由空数据库 %1 复制文件。").arg(QDir::toNativeSeparators(empty)));
        return false;
    }
    // The user's alone, as the data file made at the first start (not the
    // empty data file's permissions, which every user may read).
    QFile::setPermissions(staged, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return replaceWith(staged, target, why);
}

Compaction compactDataFile(const QString& path, QString* why)
{
    FileUseLock lock;
    if (!lock.lockExclusive(path)) {
        setWhy(why, inUseText(path));
        return Compaction::Failed;
    }
    const QString backupFolder = settings::programFile(QStringLiteral("BackUp"));
    if (!QFileInfo(backupFolder).isDir()) {
        setWhy(why, QStringLiteral("找不到文件夹 %1。").arg(QDir::toNativeSeparators(backupFolder)));
        return Compaction::Failed;
    }
    FileUseLock tempLock;
    if (!holdCompactionTemp(tempLock, why))
        return Compaction::Failed;
    const QString temp = compactionTempFile();
    if (QFileInfo::exists(temp) && !QFile::remove(temp)) {
        setWhy(why, QStringLiteral("不能删除文件 %1。").arg(QDir::toNativeSeparators(temp)));
        return Compaction::Failed;
    }
    try {
        const QString password = settings::databasePassword();
        auto db = db::Database::open(path, password);
        db->exportTo(temp, password);
        db->close();
    } catch (const db::DbError& e) {
        setWhy(why, ui::databaseErrorText(e));
        return Compaction::Failed;
    }
    const QString staged = stagingName(path);
    bool copied = QFile::copy(temp, staged);
    if (copied) {
        QFile::setPermissions(staged, QFile::permissions(path));
        copied = replaceWith(staged, path, why);
    } else {
        QFile::remove(staged);
    }
    QFile::remove(temp);
    return copied ? Compaction::Done : Compaction::NotCopied;
}

}  // namespace his::datakeeper
