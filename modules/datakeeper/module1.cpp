#include "module1.h"

#include "sysdb.h"

namespace his::datakeeper {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

QString GetDBPath() { return sysdb::GetDBPath(); }
void SetDBPath(const QString& path) { sysdb::SetDBPath(path); }
qint32 GetAppVolume() { return sysdb::GetAppVolume(); }
QString GetAppVolumeStr() { return sysdb::GetAppVolumeStr(); }
qint32 GetDBVolume(const QString& path) { return sysdb::GetDBVolume(path); }

}  // namespace his::datakeeper
