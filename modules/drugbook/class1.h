/*
 * Declares the drug library's entry object, whose setDB precedes its two windows.
 */
#pragma once

#include "modules.h"

namespace his::drugbook {

class Class1 : public modules::IDrugBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showYPZLzj() override;
    void showYPZLcx() override;
};

}  // namespace his::drugbook
