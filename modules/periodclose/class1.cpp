/*
 * Puts the database and the two numbers from the host into the module's shared state, from which
 * the close windows work, so setDB() must be called before either show method.
 */
#include "class1.h"

#include "closewindows.h"
#include "module1.h"

namespace his::periodclose {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showYJFS()
{
    CloseChooser yjfs(CloseChooser::Kind::Month);
    yjfs.exec();
}

void Class1::showRJFS()
{
    CloseChooser rjfs(CloseChooser::Kind::Day);
    rjfs.exec();
}

}  // namespace his::periodclose

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IPeriodClose::ClassId) == 0)
        return new his::periodclose::Class1;
    return nullptr;
}
