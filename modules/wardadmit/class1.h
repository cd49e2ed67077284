/*
 * Declares the ward admission component, whose show calls open windows that work on what setDB
 * stored.
 */
#pragma once

#include "modules.h"

namespace his::wardadmit {

class Class1 : public modules::IWardAdmit {
public:
    void setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh) override;
    void showZYBRCX() override;
    void showZYBRDJ() override;
    void showYJZZYBRCX() override;
};

}  // namespace his::wardadmit
