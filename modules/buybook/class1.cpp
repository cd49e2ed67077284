/*
 * Opens the two purchase-receipt windows for the host; setDB comes first, since both work on the
 * shared state it fills.
 */
#include "class1.h"

#include "buymodule.h"
#include "jhd_jhdxx_first.h"
#include "jhdcx.h"

namespace his::buybook {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    // Keeps a pointer, so the database must outlive the windows.
    state().module = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showJHDzj()
{
    jhd_jhdxx_first window(state());
    // A window that fails to load is not shown.
    if (window.load())
        window.exec();
}

void Class1::showJHDcx()
{
    jhdcx window(state());
    if (window.load())
        window.exec();
}

}  // namespace his::buybook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IBuyBook::ClassId) == 0)
        return new his::buybook::Class1;
    return nullptr;
}
