/*
 * Puts the caller's database and numbers into the library's shared state and opens the period
 * dialog, which works from that state, so setDB has to come before showYpxstj.
 */
#include "class1.h"

#include "module1.h"
#include "refusal.h"
#include "ypxstj.h"

namespace his::drugsalestats {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showYpxstj()
{
    ypxstj window;
    execIfAdmitted(window, window.load());
}

}  // namespace his::drugsalestats

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDrugSaleStats::ClassId) == 0)
        return new his::drugsalestats::Class1;
    return nullptr;
}
