/*
 * Declares the component class that implements ISupplierBook by way of the library's state and
 * windows.
 */
#pragma once

#include "modules.h"

namespace his::supplierbook {

class Class1 : public modules::ISupplierBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showGHSzj() override;
    void showGHScx() override;
};

}  // namespace his::supplierbook
