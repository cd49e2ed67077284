/*
 * Declares the component class behind IUserRights, which stores the connection and opens one
 * window.
 */
#pragma once

#include "modules.h"

namespace his::userrights {

class Class1 : public modules::IUserRights {
public:
    void setDB(modules::Database& dbTmp, qint32 YHnbbh) override;
    void showYHQX() override;
};

}  // namespace his::userrights
