/*
 * Declares the library's entry object, which has no data of its own.
 */
#pragma once

#include "modules.h"

namespace his::drugsalestats {

class Class1 : public modules::IDrugSaleStats {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showYpxstj() override;
};

}  // namespace his::drugsalestats
