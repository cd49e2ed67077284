/*
 * Reads and writes the single settings row in sys.mdb and reads the version stored in a data file.
 * Both versions pass through versionNumber, so compatible() can compare them as plain integers.
 * GetDBVolume turns a DbError into 0, while the other routines let it pass to their caller.
 */
#include "sysdb.h"

#include "db.h"
#include "settings.h"

#include <QFileInfo>
#include <QUrl>

namespace his::sysdb {

namespace {
std::unique_ptr<db::Database> openSettings()
{
    return db::Database::open(settingsPath(), settings::databasePassword());
}
}  // namespace

QString settingsPath() { return settings::programFile(QStringLiteral("sys.mdb")); }

bool compatible(qint32 dataFile, qint32 program) { return program != 0 && dataFile == program; }

qint32 versionNumber(qint64 major, qint64 minor, qint64 revision)
{
    // 1, 0, 5 gives 1005. Numbers stay distinct only while minor is below 10 and revision below
    // 100: 1.0.100 and 1.1.0 both give 1100.
    return qint32(major * 1000 + minor * 100 + revision);
}

QString versionText(qint64 major, qint64 minor, qint64 revision)
{
    // Pads the revision to two digits: 5 becomes "05", 12 stays "12".
    QString rev = QString::number(revision);
    if (revision < 10)
        rev.prepend(QLatin1Char('0'));
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(rev);
}

QString GetDBPath()
{
    auto db = openSettings();
    return db->scalar(QStringLiteral("SELECT CurrentDBPath FROM Volume LIMIT 1")).toString();
}

QString withoutPassword(const QString& location)
{
    // Plain paths return before QUrl sees them, since it could take a drive letter for a scheme.
    if (!db::Database::isServerAddress(location))
        return location;
    QUrl url(location);
    // An address without a password is returned exactly as given, not as QUrl would rewrite it.
    if (url.password().isEmpty())
        return location;
    url.setPassword({});
    return url.toString();
}

void SetDBPath(const QString& path)
{
    auto db = openSettings();
    // Declared after `db`, so the recordset is destroyed before the connection it uses.
    db::Recordset rs(*db, QStringLiteral("Volume"));
    if (rs.eof())
        throw db::DbError(QStringLiteral("SetDBPath"), QStringLiteral("sys.mdb 的 Volume 表没有记录"));
    rs.edit();
    rs.set(QStringLiteral("CurrentDBPath"), withoutPassword(path));
    rs.update();
}

qint32 GetAppVolume()
{
    auto db = openSettings();
    db::Query q = db->query(QStringLiteral("SELECT AppMajor, AppMinor, AppRevision FROM Volume LIMIT 1"));
    // Without a row the version is 0, and compatible() then rejects every data file.
    if (!q.next())
        return 0;
    return versionNumber(q.integer(QStringLiteral("AppMajor")), q.integer(QStringLiteral("AppMinor")),
                         q.integer(QStringLiteral("AppRevision")));
}

QString GetAppVolumeStr()
{
    auto db = openSettings();
    db::Query q = db->query(QStringLiteral("SELECT AppMajor, AppMinor, AppRevision FROM Volume LIMIT 1"));
    if (!q.next())
        return {};
    return versionText(q.integer(QStringLiteral("AppMajor")), q.integer(QStringLiteral("AppMinor")),
                       q.integer(QStringLiteral("AppRevision")));
}

qint32 GetDBVolume(const QString& path)
{
    // A server address is no file on disk, so the file test applies to paths only.
    if (path.isEmpty() || (!db::Database::isServerAddress(path) && !QFileInfo(path).isFile()))
        return 0;
    // Every database error ends as 0, the same answer as a missing version row, so callers cannot
    // tell the causes apart.
    try {
        // Only read: a data file is not changed, and a server database is
        // read in a read-only session.
        auto db = db::Database::open(path, settings::databasePassword(), db::Database::OpenMode::ReadOnly);
        db::Query q = db->query(
            QStringLiteral("SELECT DBMajor, DBMinor, DBRevision FROM sys_volume LIMIT 1"));
        if (!q.next())
            return 0;
        return versionNumber(q.integer(QStringLiteral("DBMajor")), q.integer(QStringLiteral("DBMinor")),
                             q.integer(QStringLiteral("DBRevision")));
    } catch (const db::DbError&) {
        return 0;
    }
}

}  // namespace his::sysdb
