#pragma once

#include <QString>

// The settings database sys.mdb beside the programs: the current data file's
// path and the program's version. Each routine opens it, does its one read or
// write and closes it again.
namespace his::sysdb {

QString settingsPath();  // the program folder's sys.mdb

QString GetDBPath();                 // "Null" when no data file is recorded
void SetDBPath(const QString& path);
qint32 GetAppVolume();               // Major*1000 + Minor*100 + Revision
QString GetAppVolumeStr();           // "1.0.05"
// The version of the data file at `path`, or 0 when it cannot be read (no such
// file, no database of this engine, another password, no sys_volume row).
// A missing path leaves no file behind.
qint32 GetDBVolume(const QString& path);

qint32 versionNumber(qint64 major, qint64 minor, qint64 revision);
QString versionText(qint64 major, qint64 minor, qint64 revision);

}  // namespace his::sysdb
