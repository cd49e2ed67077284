/*
 * Declares the entry object through which callers open the income statistics.
 */
#pragma once

#include "modules.h"

namespace his::incomestats {

class Class1 : public modules::IIncomeStats {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showYJ() override;
};

}  // namespace his::incomestats
