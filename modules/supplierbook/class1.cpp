/*
 * Opens the supplier windows for the host program. setDB fills the state() that the windows read,
 * so it has to run before either show method, and a window is executed only when its load()
 * returns true.
 */
#include "class1.h"

#include "ghscx.h"
#include "ghsdialog.h"
#include "module1.h"

namespace his::supplierbook {

void Class1::setDB(modules::Database& dbTmp, qint32 XTnbbh, qint32 YHnbbh)
{
    state() = {&dbTmp, XTnbbh, YHnbbh};
}

void Class1::showGHSzj()
{
    GhsDialog ghszj(GhsDialog::Mode::Add);
    if (ghszj.load())
        ghszj.exec();
}

void Class1::showGHScx()
{
    ghscx window;
    if (window.load())
        window.exec();
}

}  // namespace his::supplierbook

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::modules::ISupplierBook::ClassId) == 0)
        return new his::supplierbook::Class1;
    return nullptr;
}
