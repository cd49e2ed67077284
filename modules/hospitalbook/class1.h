/*
 * Declares the entry object through which callers reach the hospital's details and its name.
 */
#pragma once

#include "modules.h"

namespace his::hospitalbook {

class Class1 : public modules::IHospitalBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showYYXX() override;
    QString GetYYMC() override;
};

}  // namespace his::hospitalbook
