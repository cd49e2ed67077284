#include "class1.h"

#include "module1.h"
#include "unavailable.h"

namespace his::datakeeper {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

QString Class1::GetCurrentDatabasePath() { return GetDBPath(); }
void Class1::SetCurrentDatabasePath(const QString& dbPath) { SetDBPath(dbPath); }
qint16 Class1::GetCurrentDatabaseVolume() { return qint16(GetDBVolume(GetDBPath())); }
qint16 Class1::GetCurrentAppVolume() { return qint16(GetAppVolume()); }
QString Class1::GetCurrentAppVolumeStr() { return GetAppVolumeStr(); }

void Class1::showSJKWH() { unavailable(QStringLiteral("数据库维护")); }
void Class1::ShowSJBF() { unavailable(QStringLiteral("数据库备份")); }
void Class1::ShowSJYR() { unavailable(QStringLiteral("数据引入")); }
void Class1::ShowXZSJK() { unavailable(QStringLiteral("选择数据库")); }
void Class1::ShowXJSJK() { unavailable(QStringLiteral("新建数据库")); }
void Class1::ShowZLSJK() { unavailable(QStringLiteral("整理数据库")); }

}  // namespace his::datakeeper

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDataKeeper::ClassId) == 0)
        return new his::datakeeper::Class1;
    return nullptr;
}
