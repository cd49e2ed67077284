/*
 * Declares the component behind IWardOrders, so that callers can open the ward prescription
 * windows without knowing their classes.
 */
#pragma once

#include "modules.h"

namespace his::wardorders {

class Class1 : public modules::IWardOrders {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showCFzj(qint32 valueOfBY_NBBH) override;
    void showCFcx() override;
    void showBRSYCF(qint32 valueOfBY_NBBH) override;
    void showCFzjA() override;
    void showBRSYCF_YJZ(qint32 valueOfBY_NBBH) override;
};

}  // namespace his::wardorders
