#pragma once

#include "referencelibrary.h"
#include "referencepattern.h"

namespace his::doctorbook {

// The doctors: the window ysxx with its dialogs yszj and ysxg.
class Class1 : public reference::ReferenceLibrary<modules::IDoctorBook> {
public:
    void showYSXX() override;
};

const reference::ReferencePattern& pattern();

}  // namespace his::doctorbook
