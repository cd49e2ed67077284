/*
 * Finds the recorded database, or makes and records a first one, then opens it and returns
 * connection and lock together as an Outcome. openCurrent does the work without touching a window
 * or a member, so it can run on another thread; takeOutcome then shows the error or keeps the
 * database in m_open. GetCurrentDatabase hands that on to the desk.
 */
#include "databaseopener.h"

#include "messagebox.h"
#include "settings.h"
#include "sysdb.h"

#include <QFile>
#include <QFileInfo>

namespace his {

namespace {

DatabaseOpener::Outcome fail(const QString& text)
{
    DatabaseOpener::Outcome outcome;
    outcome.error = text;
    return outcome;
}

DatabaseOpener::Outcome openCurrentOrThrow()
{
    QString path;
    QString password;
    try {
        password = settings::databasePassword();
        path = sysdb::GetDBPath();
    } catch (const settings::SettingsError& e) {
        return fail(e.text());
    } catch (const db::DbError& e) {
        return fail(QStringLiteral("不能读取设置数据库 %1：%2").arg(sysdb::settingsPath(), e.engineMessage()));
    }
    if (path.isEmpty() || path == QLatin1String("Null")) {
        path = settings::programFile(QStringLiteral("db1.yy"));
        if (!QFileInfo::exists(path)) {
            const QString empty = settings::programFile(QStringLiteral("mdb"));
            if (!QFile::copy(empty, path))
                return fail(QStringLiteral("不能由空数据库 %1 建立数据库 %2").arg(empty, path));
            // QFile::copy carries the source's permissions over, so a read-only empty file would
            // otherwise give a database nobody can write.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        try {
            // Recorded only once the file is there: a failed copy leaves no path behind that leads
            // nowhere.
            sysdb::SetDBPath(path);
        } catch (const db::DbError& e) {
            return fail(QStringLiteral("不能记录当前数据库：%1").arg(e.engineMessage()));
        }
    }
    // A server database is marked in use by the connection itself (its
    // shared advisory lock); a data file by the file's use lock.
    const bool server = db::Database::isServerAddress(path);
    if (!server && !QFileInfo(path).isFile())
        return fail(QStringLiteral("当前数据库 %1 不存在！").arg(path));
    std::unique_ptr<FileUseLock> lock;
    // Told apart by file: the desk's other threads open and close files as
    // this one opens the database.
    FileUseLock::OpenFiles before;
    if (!server) {
        lock = std::make_unique<FileUseLock>();
        if (!lock->lockShared(path))
            return fail(QStringLiteral("数据库 %1 正在整理或不能访问，请稍后再试。").arg(path));
        // Must be read before Database::open, because onFileOpenedSince compares against it to
        // find the file that the open added.
        before = FileUseLock::openFiles();
    }
    DatabaseOpener::Outcome opened;
    try {
        opened.open.database = db::Database::open(path, password);
    } catch (const db::DbError& e) {
        if (e.busy())
            return fail(e.engineMessage());
        return fail(QStringLiteral("不能打开数据库 %1：%2").arg(path, e.engineMessage()));
    }
    // Replaced between the lock and the open: the lock would mark another file.
    if (lock && !lock->onFileOpenedSince(before))
        return fail(QStringLiteral("数据库 %1 在打开时被替换，请再试一次。").arg(path));
    // Until this move the lock is a local declared before `opened`, so on a failure above the
    // connection goes first and the lock after it.
    opened.open.lock = std::move(lock);
    return opened;
}

}  // namespace

DatabaseOpener::Outcome DatabaseOpener::openCurrent()
{
    try {
        return openCurrentOrThrow();
    } catch (...) {
        // An exception must not leave a thread's function, so it travels inside the outcome until
        // takeOutcome throws it again on the caller's side.
        Outcome outcome;
        outcome.exception = std::current_exception();
        return outcome;
    }
}

bool DatabaseOpener::takeOutcome(Outcome outcome)
{
    m_open = {};
    m_error.clear();
    if (outcome.exception)
        std::rethrow_exception(outcome.exception);
    if (!outcome.error.isEmpty()) {
        m_error = outcome.error;
        ui::error(m_parent, m_error, QStringLiteral("打开数据库"));
        return false;
    }
    m_open = std::move(outcome.open);
    return true;
}

bool DatabaseOpener::OpenCurrentDatabase() { return takeOutcome(openCurrent()); }

// Ownership moves to the caller, so a second call without a new open returns empty pointers.
OpenDataFile DatabaseOpener::GetCurrentDatabase() { return std::move(m_open); }

}  // namespace his
