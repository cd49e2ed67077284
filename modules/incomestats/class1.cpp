/*
 * Puts the caller's database and numbers into the shared state and opens the income window, which
 * is shown through execIfAdmitted; setDB has to precede showYJ.
 */
#include "class1.h"

#include "module1.h"
#include "refusal.h"
#include "srtj.h"

namespace his::incomestats {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showYJ()
{
    SRTJ window;
    execIfAdmitted(window, window.load());
}

}  // namespace his::incomestats

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IIncomeStats::ClassId) == 0)
        return new his::incomestats::Class1;
    return nullptr;
}
