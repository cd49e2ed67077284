/*
 * Declares the period-closing component that a host drives through the IPeriodClose interface.
 */
#pragma once

#include "modules.h"

namespace his::periodclose {

class Class1 : public modules::IPeriodClose {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showYJFS() override;
    void showRJFS() override;
};

}  // namespace his::periodclose
