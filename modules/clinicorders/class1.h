/*
 * Declares the component through which the host sets the database and opens the prescription
 * windows.
 */
#pragma once

#include "modules.h"

namespace his::clinicorders {

class Class1 : public modules::IClinicOrders {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showCFzj() override;
    void showCFcx() override;
};

}  // namespace his::clinicorders
