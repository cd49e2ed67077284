/*
 * Opens the ward admission windows and creates the component for a matching class id. setDB comes
 * first, since it stores the database and user in the shared state(); a list whose load() fails is
 * not shown.
 */
#include "class1.h"

#include "module1.h"
#include "yjzzybr.h"
#include "zyby.h"

namespace his::wardadmit {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showZYBRCX()
{
    zybycx dialog;
    if (dialog.load())
        dialog.exec();
}

void Class1::showZYBRDJ() { NewZYDJ(); }

void Class1::showYJZZYBRCX()
{
    yjzzybrcx dialog;
    if (dialog.load())
        dialog.exec();
}

}  // namespace his::wardadmit

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IWardAdmit::ClassId) == 0)
        return new his::wardadmit::Class1;
    return nullptr;
}
