/*
 * Creates the preview component by its class identity, shows the sheet in it and releases it on
 * return; a failed creation is reported with the library's name and the reason.
 */
#include "printsheet.h"

#include "callmodule.h"
#include "printpreview.h"
#include "registry.h"

namespace his {

bool printSheet(QWidget* parent, SheetGrid& sheet)
{
    QString why;
    std::unique_ptr<IPrintPreview> preview =
        registry::create<IPrintPreview>(QString::fromLatin1(IPrintPreview::ClassId), &why);
    if (!preview) {
        reportUncreatable(parent, registry::libraryOf(QString::fromLatin1(IPrintPreview::ClassId)), why);
        return false;
    }
    preview->ShowPreview(sheet);
    return true;
}

}  // namespace his
