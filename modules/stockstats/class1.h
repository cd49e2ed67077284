/*
 * Declares the stock statistics component that a host drives through the IStockStats interface.
 */
#pragma once

#include "modules.h"

namespace his::stockstats {

class Class1 : public modules::IStockStats {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showKCTJ() override;
};

}  // namespace his::stockstats
