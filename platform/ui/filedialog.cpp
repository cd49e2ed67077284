#include "filedialog.h"

#include "serveraddress.h"
#include "widgets.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QStyle>

namespace his::ui {

namespace {
FileResponder& responder()
{
    static FileResponder r;
    return r;
}

// Icons and type names from what a listing tells (folder or file, the
// name's suffix), never from a file's contents. To find a type by contents
// the dialog would open each file it lists, the desk's own data file among
// them, and a close of that file in the desk's process drops the engine's
// locks on it: another desk would then take the file's log for its own.
class ListingOnlyIcons final : public QAbstractFileIconProvider {
public:
    // The icons are made here, in the window's thread: the dialog asks for
    // them from a thread of its own.
    ListingOnlyIcons()
    {
        setOptions(DontUseCustomDirectoryIcons);
        QStyle* style = QApplication::style();
        m_icons[Computer] = style->standardIcon(QStyle::SP_ComputerIcon);
        m_icons[Desktop] = style->standardIcon(QStyle::SP_DesktopIcon);
        m_icons[Trashcan] = style->standardIcon(QStyle::SP_TrashIcon);
        m_icons[Network] = style->standardIcon(QStyle::SP_DriveNetIcon);
        m_icons[Drive] = style->standardIcon(QStyle::SP_DriveHDIcon);
        m_icons[Folder] = style->standardIcon(QStyle::SP_DirIcon);
        m_icons[File] = style->standardIcon(QStyle::SP_FileIcon);
    }

    QIcon icon(IconType type) const override { return m_icons[type]; }

    QIcon icon(const QFileInfo& info) const override { return m_icons[info.isDir() ? Folder : File]; }

    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }

private:
    QIcon m_icons[File + 1];
};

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
    // Always Qt's own dialog: a platform's dialog runs in the desk's process
    // too and may read the files it lists to tell their types.
    ListingOnlyIcons icons;  // outlives the dialog
    QFileDialog dialog(parent, request.caption, folder, request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&icons);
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
        // A button of ours below the dialog's fields.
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
