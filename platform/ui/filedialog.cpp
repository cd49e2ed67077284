#include "filedialog.h"

#include "serveraddress.h"
#include "widgets.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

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
    QString server;
    if (request.allowServer) {
        // Qt's own dialog, which takes a button of ours below its fields.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
        auto* button = makeButton(QStringLiteral("服务器数据库(S)..."), &dialog, QStringLiteral("ServerButton"));
        if (grid)
            grid->addWidget(button, grid->rowCount(), 0, 1, grid->columnCount());
        QObject::connect(button, &QPushButton::clicked, &dialog, [&] {
            ServerAddressDialog ask(&dialog);
            if (ask.exec() == QDialog::Accepted && !ask.address().isEmpty()) {
                server = ask.address();
                dialog.reject();
            }
        });
    }
    const int answer = dialog.exec();
    if (!server.isEmpty())
        return server;
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void setFileResponder(FileResponder r) { responder() = std::move(r); }

}  // namespace his::ui
