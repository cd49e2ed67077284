/*
 * Entry object of the drug library: setDB fills the module state that the windows read, so it has
 * to be called before either show member.
 */
#include "class1.h"

#include "callmodule.h"
#include "module1.h"
#include "ypzlcx.h"
#include "ypzldialog.h"

namespace his::drugbook {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    // Only the address is kept, so the caller's database must outlive its use here.
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showYPZLzj()
{
    YpzlDialog ypzlzj(YpzlDialog::Mode::Add);
    if (ypzlzj.load())
        ypzlzj.exec();
}

void Class1::showYPZLcx()
{
    guarded(nullptr, [] {
        ypzlcx window(state().database());
        if (window.load())
            window.exec();
    });
}

}  // namespace his::drugbook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::IDrugBook::ClassId) == 0)
        return new his::drugbook::Class1;
    return nullptr;
}
