/*
 * Opens the two prescription windows on the database and user that setDB stored, so setDB must
 * come first. A window whose load() returns false is never shown.
 */
#include "class1.h"

#include "cf_cfxx_first.h"
#include "module1.h"
#include "cfcx.h"

namespace his::clinicorders {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showCFzj()
{
    prescription::cf_cfxx_first window(cfState());
    if (window.load())
        window.exec();
}

void Class1::showCFcx()
{
    prescription::cfcx window(cfState());
    if (window.load())
        window.exec();
}

}  // namespace his::clinicorders

// Each call makes a new object, but all share one module state.
HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IClinicOrders::ClassId) == 0)
        return new his::clinicorders::Class1;
    return nullptr;
}
