#pragma once

#include "modulestate.h"

#include <QList>

// The database-upkeep library's module routines and state.
namespace his::datakeeper {

ModuleState& state();

QString GetDBPath();
void SetDBPath(const QString& path);
qint32 GetAppVolume();
QString GetAppVolumeStr();
qint32 GetDBVolume(const QString& path);

// True when the table of the module's database has no row.
bool IsTableEmpty(const QString& table);

// The groups of reference data that an import can take from another data
// file, by the index of their check box.
enum ImportGroup { Drugs = 0, FeeItems = 1, DepartmentsAndDoctors = 2, Suppliers = 3 };

// Replaces the tables of each group in `groups` (in the order given) in the
// module's database by the rows of the data file at `sourcePath`, every field
// and NBBH included, and puts the data file back into setup. The current
// stock becomes the source's opening stock. Everything happens in one
// transaction: on a DbError the module's database is as it was. The data
// file takes an import only while it has no prescription and no purchase
// receipt: tested again in the import's transaction, with the saves of both
// held back until it ends, and nothing imported when one is there.
enum class Imported { Done, Prescriptions, Receipts };
Imported ImportFromDB(const QString& sourcePath, const QList<int>& groups);
// The refusals of an import into a data file with prescriptions or receipts.
QString prescriptionsRefusal();
QString receiptsRefusal();

// True when `a` and `b` name the same existing file.
bool sameFile(const QString& a, const QString& b);

}  // namespace his::datakeeper
