#pragma once

#include "referencelibrary.h"
#include "referencepattern.h"

namespace his::deptbook {

// The departments: the window ksxx with its dialogs kszj and ksxg.
class Class1 : public reference::ReferenceLibrary<modules::IDeptBook> {
public:
    void showKSXX() override;
};

const reference::ReferencePattern& pattern();

}  // namespace his::deptbook
