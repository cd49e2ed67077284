// Copies a data file (made by his_gendata) into an empty server database, so
// that the benchmarks can run on the server:
//   his_loadserver FILE postgresql://host[:port]/dbname
// The server database gets the schema, then every table's rows as they are
// in the file (numbers included), and each number sequence is moved past the
// numbers carried over. Both are opened with the database password setting;
// a server that takes another password finds it in libpq's password file.
#include "db.h"
#include "serverload.h"
#include "schema.h"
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
        std::fprintf(stderr, "usage: his_loadserver FILE postgresql://host[:port]/dbname\n");
        return 2;
    }
    const QString password = settings::databasePassword();
    QElapsedTimer t;
    t.start();
    try {
        auto file = db::Database::open(args.at(1), password, db::Database::OpenMode::ReadOnly);
        schema::create(args.at(2), password, schema::Kind::DataFile);
        for (const auto& [table, rows] : datagen::copyIntoServer(*file, args.at(2), password))
            std::printf("%-24s %10lld rows\n", qPrintable(table), rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "his_loadserver: %s\n", e.what());
        return 1;
    }
    std::printf("loaded %s into %s in %.1f s\n", qPrintable(args.at(1)), qPrintable(args.at(2)), t.elapsed() / 1000.0);
    return 0;
}
