// Copies a data file (made by his_gendata) into a new, empty server
// database, so that the benchmarks can run on the server:
//   his_loadserver FILE postgresql://desk@host[:port]/dbname
// The same as his_restore: the file is opened with the database password
// setting, the server database made, filled and given to the address's user
// by the database's owner (the owner settings).
#include "db.h"
#include "serverload.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace his;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || !db::Database::isServerAddress(args.at(2))) {
        std::fprintf(stderr, "usage: his_loadserver FILE postgresql://desk@host[:port]/dbname\n");
        return 2;
    }
    QElapsedTimer t;
    t.start();
    try {
        auto file = db::Database::open(args.at(1), settings::databasePassword(), db::Database::OpenMode::ReadOnly);
        for (const auto& [table, rows] : serverload::restoreIntoServer(*file, args.at(2)))
            std::printf("%-24s %10lld rows\n", qPrintable(table), rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "his_loadserver: %s\n", e.what());
        return 1;
    }
    std::printf("loaded %s into %s in %.1f s\n", qPrintable(args.at(1)), qPrintable(args.at(2)), t.elapsed() / 1000.0);
    return 0;
}
