/*
 * Reads the help file whole and shows it as HTML in a modal window, or reports its path when it
 * cannot be opened.
 */
#include "help.h"

#include "messagebox.h"
#include "settings.h"

#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace his::ui {

void showHelp(QWidget* parent)
{
    const QString file = settings::programFile(QStringLiteral("deskhelp.chm"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error(parent, QStringLiteral("找不到帮助文件 %1").arg(file));
        return;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("deskhelp"));
    dialog.setWindowTitle(QStringLiteral("帮助"));
    dialog.resize(640, 480);
    auto* layout = new QVBoxLayout(&dialog);
    auto* browser = new QTextBrowser(&dialog);
    browser->setHtml(QString::fromUtf8(f.readAll()));
    layout->addWidget(browser);
    // Blocks until the window is closed, so the dialog can live on the stack; it deletes its
    // layout and browser with it.
    dialog.exec();
}

}  // namespace his::ui
