#include "filedialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace his::ui {

namespace {
FileResponder& responder()
{
    static FileResponder r;
    return r;
}
}  // namespace

QString chooseFile(QWidget* parent, const FileRequest& request)
{
    if (responder())
        return responder()(request);
    // A folder that is not there (a documents folder never made) opens its
    // nearest existing parent, with the file name left empty.
    QString folder = request.folder;
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).absolutePath();
        folder = up == folder ? QString() : up;
    }
    QFileDialog dialog(parent, request.caption, folder, request.filter);
    dialog.setAcceptMode(request.kind == FileRequest::Kind::Save ? QFileDialog::AcceptSave
                                                                 : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileRequest::Kind::Save ? QFileDialog::AnyFile
                                                               : QFileDialog::ExistingFile);
    // The system asks its own question before overwriting.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void setFileResponder(FileResponder r) { responder() = std::move(r); }

}  // namespace his::ui
