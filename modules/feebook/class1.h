#pragma once

#include "modules.h"
#include "referencepattern.h"

namespace his::feebook {

// The outpatient fee items: the window mzjfxm with its dialogs mzjfxmzj and
// mzjfxmxg.
class Class1 : public modules::IFeeBook {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showMZJFXM() override;
};

const reference::ReferencePattern& pattern();

}  // namespace his::feebook
