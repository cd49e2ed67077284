#pragma once

#include "referencelibrary.h"
#include "referencepattern.h"

namespace his::feebook {

// The outpatient fee items: the window mzjfxm with its dialogs mzjfxmzj and
// mzjfxmxg.
class Class1 : public reference::ReferenceLibrary<modules::IFeeBook> {
public:
    void showMZJFXM() override;
};

const reference::ReferencePattern& pattern();

}  // namespace his::feebook
