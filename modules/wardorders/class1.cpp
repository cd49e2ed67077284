/*
 * Forwards each call of the IWardOrders interface to the window or function that does the work, on
 * state stored by setDB.
 */
#include "class1.h"

#include "module1.h"
#include "zybr.h"
#include "zycfcx.h"

namespace his::wardorders {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    // Only the address of dbTmp is kept, so the database must outlive the calls that follow.
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showCFzj(qint32 valueOfBY_NBBH) { showCFzjOfBY(valueOfBY_NBBH); }

void Class1::showCFcx()
{
    zycfcx window(wardState());
    if (window.load())
        window.exec();
}

// The qualifier picks the free function; without it the method would call itself.
void Class1::showBRSYCF(qint32 valueOfBY_NBBH) { wardorders::showBRSYCF(valueOfBY_NBBH); }

void Class1::showCFzjA()
{
    zybr window(wardState());
    if (window.load())
        window.exec();
}

void Class1::showBRSYCF_YJZ(qint32 valueOfBY_NBBH) { wardorders::showBRSYCF_YJZ(valueOfBY_NBBH); }

}  // namespace his::wardorders

// An unknown class id gives null.
HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IWardOrders::ClassId) == 0)
        return new his::wardorders::Class1;
    return nullptr;
}
