/*
 * Puts the caller's database into the shared state, which the details window and the name lookup
 * both read, so setDB comes first; the window opens only after a successful load.
 */
#include "class1.h"

#include "module1.h"
#include "yyxx.h"

namespace his::hospitalbook {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showYYXX()
{
    yyxx window;
    if (window.load())
        window.exec();
}

QString Class1::GetYYMC() { return hospitalbook::GetYYMC(state().database()); }

}  // namespace his::hospitalbook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IHospitalBook::ClassId) == 0)
        return new his::hospitalbook::Class1;
    return nullptr;
}
