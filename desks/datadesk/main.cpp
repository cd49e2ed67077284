#include "callmodule.h"
#include "datamanager.h"
#include "fontsahead.h"
#include "messagebox.h"
#include "settings.h"
#include "startfolder.h"
#include "widgets.h"

#include <QApplication>

#include <future>
#include <system_error>

// The database desk: no data file of its own, no sign-in, and several copies
// may run side by side.
int main(int argc, char** argv)
{
    // Known now, the program folder lets the settings file be read beside
    // the making of the application object.
    his::settings::fixProgramFolder();
    // Beside the application's own start: the font configuration read, which
    // the window's fonts wait for; and the current data file's place, which
    // the window shows as it first shows, read through datakeeper (its
    // library loaded, the cipher library readied, the settings file read).
    std::future<void> ahead;
    try {
        ahead = std::async(std::launch::async, [] { his::ui::readFontConfiguration(); });
    } catch (const std::system_error&) {
        // Without a thread the first font does it.
    }
    std::future<std::optional<QString>> location = his::datadesk::readLocationAhead();
    his::GuardedApplication app(argc, argv);
    if (ahead.valid())
        ahead.get();
    app.setApplicationName(QStringLiteral("datadesk"));
    his::ui::installFonts();
    his::ui::installTranslations();
    if (const QString problem = his::settings::startProblem(); !problem.isEmpty()) {
        his::ui::error(nullptr, problem);
        return 1;
    }
    his::datadesk::Manager manager;
    manager.takeLocationReadAhead(std::move(location));
    manager.show();
    manager.activateWindow();
    manager.raise();
    return app.exec();
}
