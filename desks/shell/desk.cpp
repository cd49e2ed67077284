#include "desk.h"

#include "callmodule.h"
#include "mdiform.h"
#include "widgets.h"

#include <QApplication>
#include <QScreen>

namespace his::desk {

int run(int argc, char** argv, const DeskConfig& config)
{
    GuardedApplication app(argc, argv);
    app.setApplicationName(config.program);
    ui::installFonts();
    MDIForm1 frame(config);
    if (frame.load(app.arguments().mid(1)) != MDIForm1::Start::Running)
        return 0;
    // Maximised; without a window manager (a bare X server) take the screen too.
    if (auto* screen = QGuiApplication::primaryScreen())
        frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
    frame.activateWindow();
    frame.raise();
    return app.exec();
}

}  // namespace his::desk
