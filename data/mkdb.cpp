// Makes the empty data file and the settings database for the program folder:
//   his_mkdb mdb|sys OUTPUT
// The files are encrypted with the database password setting. OUTPUT may be
// an empty server database (postgresql://desk@host[:port]/dbname), which gets
// the empty data file's schema and seed rows: made by the database's owner
// (the owner settings), its rows and sequences given to the address's user,
// the desks' role.
#include "schema.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args.at(1) != QLatin1String("mdb") && args.at(1) != QLatin1String("sys"))) {
        std::fprintf(stderr, "usage: his_mkdb mdb|sys OUTPUT\n");
        return 2;
    }
    const QString out = args.at(2);
    const bool server = his::db::Database::isServerAddress(out);
    if (!server) {
        QFile::remove(out);
        QFile::remove(out + QStringLiteral("-wal"));
        QFile::remove(out + QStringLiteral("-shm"));
    }
    try {
        const auto kind = args.at(1) == QLatin1String("mdb") ? his::schema::Kind::DataFile : his::schema::Kind::Settings;
        if (server) {
            const QString owner = his::settings::ownerAddress(out);
            const QString password = his::settings::databaseOwnerPassword();
            his::schema::create(owner, password, kind);
            his::schema::grantToDesks(*his::db::Database::open(owner, password), his::schema::deskRole(out));
        } else {
            his::schema::create(out, his::settings::databasePassword(), kind);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "his_mkdb: %s\n", e.what());
        if (!server)
            QFile::remove(out);
        return 1;
    }
    return 0;
}
