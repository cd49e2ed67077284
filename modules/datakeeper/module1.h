#pragma once

#include "modulestate.h"

// The database-upkeep library's module routines and state.
namespace his::datakeeper {

ModuleState& state();

QString GetDBPath();
void SetDBPath(const QString& path);
qint32 GetAppVolume();
QString GetAppVolumeStr();
qint32 GetDBVolume(const QString& path);

}  // namespace his::datakeeper
