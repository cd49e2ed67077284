/*
 * Declares the component that gives the host the data file's path and volume numbers and starts
 * the upkeep operations. setDB comes before the operations that use the module's database, because
 * it supplies the connection.
 */
#pragma once

#include "modules.h"

namespace his::datakeeper {

class Class1 : public modules::IDataKeeper {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showSJKWH() override;
    QString GetCurrentDatabasePath() override;
    void SetCurrentDatabasePath(const QString& dbPath) override;
    qint16 GetCurrentDatabaseVolume() override;
    qint16 GetCurrentAppVolume() override;
    QString GetCurrentAppVolumeStr() override;
    void ShowSJBF() override;
    void ShowSJYR() override;
    void ShowXZSJK() override;
    void ShowXJSJK() override;
    void ShowZLSJK() override;
};

}  // namespace his::datakeeper
