#include "callmodule.h"
#include "datamanager.h"
#include "messagebox.h"
#include "settings.h"
#include "widgets.h"

#include <QApplication>

// The database desk: no data file of its own, no sign-in, and several copies
// may run side by side.
int main(int argc, char** argv)
{
    his::GuardedApplication app(argc, argv);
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
