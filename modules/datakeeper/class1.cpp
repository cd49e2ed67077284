/*
 * Passes the host's calls on to the module's routines and to the upkeep window, all working on the
 * state that setDB fills. That state keeps only a pointer to the database, which must therefore
 * outlive its use here.
 */
#include "class1.h"

#include "module1.h"
#include "sjkwh.h"

namespace his::datakeeper {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

QString Class1::GetCurrentDatabasePath() { return GetDBPath(); }
void Class1::SetCurrentDatabasePath(const QString& dbPath) { SetDBPath(dbPath); }
// Narrowed from qint32, so the volume has to stay within 32767.
qint16 Class1::GetCurrentDatabaseVolume() { return qint16(GetDBVolume(GetDBPath())); }
qint16 Class1::GetCurrentAppVolume() { return qint16(GetAppVolume()); }
QString Class1::GetCurrentAppVolumeStr() { return GetAppVolumeStr(); }

// Each upkeep member loads the hidden upkeep window, runs its one operation
// and unloads the window again.
void Class1::showSJKWH()
{
    sjkwh w;
    w.exec();
}

void Class1::ShowSJBF()
{
    // The operation runs without exec(), so the window itself is not opened as a dialog.
    sjkwh w;
    w.SJBF();
}

void Class1::ShowSJYR()
{
    sjkwh w;
    w.SJYR();
}

void Class1::ShowXZSJK()
{
    sjkwh w;
    w.XZSJK();
}

void Class1::ShowXJSJK()
{
    sjkwh w;
    w.XJSJK();
}

void Class1::ShowZLSJK()
{
    sjkwh w;
    w.ZLSJK();
}

}  // namespace his::datakeeper

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDataKeeper::ClassId) == 0)
        return new his::datakeeper::Class1;
    return nullptr;
}
