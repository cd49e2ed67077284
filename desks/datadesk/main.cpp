#include "callmodule.h"
#include "datamanager.h"
#include "engineready.h"
#include "fontsahead.h"
#include "messagebox.h"
#include "modules.h"
#include "registry.h"
#include "settings.h"
#include "widgets.h"

#include <QApplication>

#include <future>
#include <system_error>

// The database desk: no data file of its own, no sign-in, and several copies
// may run side by side.
int main(int argc, char** argv)
{
    // Beside the application's own start: the font configuration read, the
    // cipher library readied for the settings file the window reads, and the
    // library it reads it through loaded (a library that cannot be loaded is
    // reported when the window asks for it, as before).
    std::future<void> ahead;
    try {
        ahead = std::async(std::launch::async, [] {
            his::ui::readFontConfiguration();
            his::db::readyEmbeddedEngine();
            his::registry::entryOf(his::registry::libraryOf(QString::fromLatin1(his::modules::IDataKeeper::ClassId)),
                                   "his_create_component");
        });
    } catch (const std::system_error&) {
        // Without a thread the first font and the first open do it.
    }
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
    manager.show();
    manager.activateWindow();
    manager.raise();
    return app.exec();
}
