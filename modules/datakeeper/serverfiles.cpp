#include "serverfiles.h"

#include "db.h"
#include "module1.h"
#include "password.h"
#include "schema.h"
#include "settings.h"

#include <QFileInfo>
#include <QUrl>

namespace his::datakeeper {

namespace {

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

QString inUseText(const QString& address)
{
    return QStringLiteral("数据库 %1 正在被使用或不能访问。").arg(address);
}

// The database an address names, in one spelling: the host and database
// name in the server's letter case and the default port written out. Who
// signs in does not change which database it is.
QString normalAddress(const QString& address)
{
    QUrl url(address.trimmed());
    if (!url.isValid())
        return address;
    return QStringLiteral("%1:%2/%3").arg(url.host().toLower()).arg(url.port(5432)).arg(url.path().mid(1).toLower());
}

// Makes the database named by `address` through the server's maintenance
// database, which every server has.
void createOnServer(const QString& address)
{
    QUrl url(address);
    const QString name = url.path().mid(1).toLower();
    url.setPath(QStringLiteral("/postgres"));
    auto maintenance = db::Database::open(url.toString(), settings::databasePassword());
    maintenance->execute(QStringLiteral("CREATE DATABASE %1").arg(db::Database::quoteIdentifier(name)));
}

}  // namespace

bool isServer(const QString& location) { return db::Database::isServerAddress(location); }

bool locationExists(const QString& location)
{
    if (!isServer(location))
        return QFileInfo::exists(location);
    try {
        db::Database::open(location, settings::databasePassword(), db::Database::OpenMode::ReadOnly);
        return true;
    } catch (const db::DbError& e) {
        // Held by a compaction: it is there.
        return e.busy();
    }
}

bool sameDatabase(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (isServer(a) != isServer(b))
        return false;
    if (isServer(a))
        return normalAddress(a) == normalAddress(b);
    return sameFile(a, b);
}

bool serverDatabaseHasTables(const QString& address)
{
    try {
        auto db = db::Database::open(address, settings::databasePassword(), db::Database::OpenMode::ReadOnly);
        return db->exists(
            QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema()"));
    } catch (const db::DbError&) {
        return false;
    }
}

bool makeServerDatabase(const QString& address, QString* why)
{
    const QString password = settings::databasePassword();
    std::unique_ptr<db::Database> db;
    try {
        db = db::Database::open(address, password);
    } catch (const db::DbError& first) {
        if (first.busy()) {
            setWhy(why, inUseText(address));
            return false;
        }
        try {
            createOnServer(address);
            db = db::Database::open(address, password);
        } catch (const db::DbError& e) {
            setWhy(why, QStringLiteral("%1\n%2").arg(first.engineMessage(), e.engineMessage()));
            return false;
        }
    }
    try {
        if (!db->takeExclusiveUse()) {
            setWhy(why, inUseText(address));
            return false;
        }
        const bool replacing = db->exists(
            QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema()"));
        db::Transaction t(*db);
        if (replacing)
            db->executeScript(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"));
        for (const QString& sql :
             schema::render(schema::Kind::DataFile, db::Database::Engine::Server, password::HashCost::configured()))
            db->executeScript(sql);
        t.commit();
        db->releaseExclusiveUse();
    } catch (const db::DbError& e) {
        setWhy(why, e.engineMessage());
        return false;
    }
    return true;
}

Compaction compactServerDatabase(const QString& address, QString* why)
{
    try {
        auto db = db::Database::open(address, settings::databasePassword());
        if (!db->takeExclusiveUse()) {
            setWhy(why, inUseText(address));
            return Compaction::Failed;
        }
        // The whole of every table rewritten without the space of deleted
        // rows, as the data file's compaction does.
        db->execute(QStringLiteral("VACUUM (FULL, ANALYZE)"));
        db->releaseExclusiveUse();
    } catch (const db::DbError& e) {
        setWhy(why, e.engineMessage());
        return Compaction::Failed;
    }
    return Compaction::Done;
}

}  // namespace his::datakeeper
