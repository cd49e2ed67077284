#include "desk.h"

#include "callmodule.h"
#include "mdiform.h"
#include "messagebox.h"
#include "settings.h"
#include "widgets.h"

#include <QApplication>
#include <QScreen>

namespace his::desk {

int run(int argc, char** argv, const DeskConfig& config)
{
    GuardedApplication app(argc, argv);
    app.setApplicationName(config.program);
    ui::installFonts();
    ui::installTranslations();
    // A setting that cannot be read as written is never replaced by another value.
    if (const QString problem = settings::startProblem(); !problem.isEmpty()) {
        ui::error(nullptr, problem);
        return 1;
    }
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
