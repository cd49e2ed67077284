/*
 * Previews a sheet on A4 with 15 mm margins, turned the way the sheet asks. The dialog keeps
 * asking for pages through paintRequested, and paintSheet draws the sheet afresh on the printer it
 * is handed, so a changed page setup shows at once.
 */
#include "printpreview.h"

#include "sheetgrid.h"
#include "sheetprint.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

namespace his {

namespace {

class PrintPreview final : public IPrintPreview {
public:
    void ShowPreview(SheetGrid& sheet) override
    {
        // Declared before the dialog, which works on this printer by pointer and so must be
        // destroyed first.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(sheet.landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        if (!sheet.printTitle().isEmpty())
            printer.setDocName(sheet.printTitle());
        QPrintPreviewDialog dialog(&printer, sheet.window());
        dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
        dialog.setWindowTitle(QStringLiteral("打印预览"));
        // Maximised; where no window manager maximises, as large as the screen.
        if (QScreen* screen = sheet.screen())
            dialog.setGeometry(screen->availableGeometry());
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
        // Connected before exec(), which asks for the first pages. Capturing the sheet by
        // reference holds because exec() returns only when the dialog is closed.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&sheet](QPrinter* p) { paintSheet(sheet, *p); });
        dialog.exec();
    }
};

}  // namespace

}  // namespace his

HIS_EXPORT_COMPONENTS
{
    if (qstrcmp(classId, his::IPrintPreview::ClassId) == 0)
        return new his::PrintPreview;
    return nullptr;
}
