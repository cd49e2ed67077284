#pragma once

#include <QString>

// The settings database sys.mdb beside the programs: the current data file's
// path and the program's version. Each routine opens it, does its one read or
// write and closes it again.
namespace his::sysdb {

QString settingsPath();  // the program folder's sys.mdb

QString GetDBPath();                 // "Null" when no data file is recorded
// Records the current data file's path or server address; an address is
// recorded without a password.
void SetDBPath(const QString& path);
// A server address without the password it may carry; a path as it is.
QString withoutPassword(const QString& location);
qint32 GetAppVolume();               // Major*1000 + Minor*100 + Revision
QString GetAppVolumeStr();           // "1.0.05"
// The version of the data file or server database at `path`, or 0 when it
// cannot be read (no such file or database, no database of this engine,
// another password, no sys_volume row). It is only read: nothing in it or
// beside it changes, and a missing path leaves no file behind.
qint32 GetDBVolume(const QString& path);

// True when a data file of version `dataFile` is one for the program of
// version `program`: equal numbers, and never when the program's is 0 (no
// version recorded), which every unreadable file also has.
bool compatible(qint32 dataFile, qint32 program);

qint32 versionNumber(qint64 major, qint64 minor, qint64 revision);
QString versionText(qint64 major, qint64 minor, qint64 revision);

}  // namespace his::sysdb
