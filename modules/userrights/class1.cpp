/*
 * Opens the user rights window. setDB has to come first, as it fills state(), with 0 for the
 * middle value that this interface does not pass; the window is executed only when load() returns
 * true.
 */
#include "class1.h"

#include "module1.h"
#include "yhjqx.h"

namespace his::userrights {

void Class1::setDB(modules::Database& dbTmp, qint32 YHnbbh)
{
    state() = {&dbTmp, 0, YHnbbh};
}

void Class1::showYHQX()
{
    yhjqx window;
    if (window.load())
        window.exec();
}

}  // namespace his::userrights

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IUserRights::ClassId) == 0)
        return new his::userrights::Class1;
    return nullptr;
}
