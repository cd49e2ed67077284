#pragma once

#include "modules.h"
#include "referencepattern.h"

namespace his::doctorbook {

// The doctors: the window ysxx with its dialogs yszj and ysxg.
class Class1 : public modules::IDoctorBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showYSXX() override;
};

const reference::ReferencePattern& pattern();

}  // namespace his::doctorbook
