#pragma once

#include "modules.h"
#include "referencepattern.h"

namespace his::deptbook {

// The departments: the window ksxx with its dialogs kszj and ksxg.
class Class1 : public modules::IDeptBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showKSXX() override;
};

const reference::ReferencePattern& pattern();

}  // namespace his::deptbook
