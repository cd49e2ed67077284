/*
 * Declares the component that opens the About box, with one method for each desk's picture.
 */
#pragma once

#include "modules.h"

namespace his::aboutbox {

class Class1 : public modules::IAboutBox {
public:
    void ShowAboutCSH() override;
    void ShowAboutKCGL() override;
    void ShowAboutMZHJ() override;
    void ShowAboutZYGL() override;
    void ShowAboutXTWH() override;
};

}  // namespace his::aboutbox
