#include "desk.h"

#include "callmodule.h"
#include "earlystart.h"
#include "fontsahead.h"
#include "handover.h"
#include "mdiform.h"
#include "messagebox.h"
#include "settings.h"
#include "startfolder.h"
#include "widgets.h"

#include <QApplication>
#include <QScreen>

#include <future>
#include <system_error>

namespace his::desk {

int run(int argc, char** argv, const DeskConfig& config)
{
    // Known now, the program folder lets the database open beside the
    // making of the application object.
    settings::fixProgramFolder();
    // What the windows need before any of them, read beside the application's
    // own start: the font configuration. The cipher library is readied by the
    // database's open on its own thread (below), which the main thread does
    // not wait for until the frame takes the open over.
    std::future<void> ahead;
    try {
        ahead = std::async(std::launch::async, [] { ui::readFontConfiguration(); });
    } catch (const std::system_error&) {
        // Without a thread the first font does it.
    }
    // A setting that cannot be read as written is never replaced by another value.
    const QString problem = settings::startProblem();
    // The lock is taken and the database opens beside the making of the
    // application object and the windows; the frame takes it over at its
    // step of the start.
    std::optional<EarlyStart> early;
    if (problem.isEmpty())
        early.emplace(config);
    GuardedApplication app(argc, argv);
    if (ahead.valid())
        ahead.get();
    // The setup desk's hand-over is checked as soon as its database is open.
    if (early && config.setupDesk) {
        if (const std::optional<qint32> user = MDIForm1::handedOverUser(app.arguments().mid(1)))
            early->checkHandOver(*user, qEnvironmentVariable(handover::TokenVariable));
    }
    app.setApplicationName(config.program);
    ui::installFonts();
    ui::installTranslations();
    if (!problem.isEmpty()) {
        ui::error(nullptr, problem);
        return 1;
    }
    MDIForm1 frame(config);
    if (frame.load(app.arguments().mid(1), &*early) != MDIForm1::Start::Running)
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
