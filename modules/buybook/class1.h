/*
 * Declares the component that takes the database first and then shows either purchase-receipt
 * window.
 */
#pragma once

#include "modules.h"

namespace his::buybook {

class Class1 : public modules::IBuyBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showJHDzj() override;
    void showJHDcx() override;
};

}  // namespace his::buybook
