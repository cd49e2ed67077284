/*
 * Puts the database and the two numbers from the host into the module state that the stock sheet
 * reads, so setDB() must come before showKCTJ().
 */
#include "class1.h"

#include "kctj_tjtj.h"
#include "module1.h"

namespace his::stockstats {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showKCTJ()
{
    // The stock statistics check no right.
    kctj_tjtj window;
    window.exec();
}

}  // namespace his::stockstats

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IStockStats::ClassId) == 0)
        return new his::stockstats::Class1;
    return nullptr;
}
