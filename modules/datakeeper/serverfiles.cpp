#include "serverfiles.h"

#include "db.h"
#include "module1.h"
#include "password.h"
#include "schema.h"
#include "settings.h"
#include "sysdb.h"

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

// The database's owner's connection to `address` (the owner settings): the
// upkeep makes, replaces and compacts, which the desks' role may not.
std::unique_ptr<db::Database> openAsOwner(const QString& address)
{
    return db::Database::open(settings::ownerAddress(address), settings::databaseOwnerPassword());
}

// What the clerk reads when the owner cannot do what the upkeep needs: our
// sentence, then the server's own text as a detail.
QString ownerRefusedText(const QString& address, const QString& detail)
{
    return QStringLiteral("数据库所有者 %1 不能登录数据库 %2，或没有所需的权限。请检查数据库所有者的设置"
                          "（HIS_DB_OWNER、HIS_DB_OWNER_PASSWORD，或 his.ini 的 database/owner、"
                          "database/owner_password）。\n%3")
        .arg(settings::databaseOwner(), sysdb::withoutPassword(address), detail);
}

bool hasTables(db::Database& db)
{
    return db.exists(QStringLiteral("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema()"));
}

// Makes the database named by `address` through the server's maintenance
// database, which every server has, as the owner.
void createOnServer(const QString& address)
{
    QUrl url(address);
    const QString name = url.path().mid(1).toLower();
    url.setPath(QStringLiteral("/postgres"));
    openAsOwner(url.toString())->execute(QStringLiteral("CREATE DATABASE %1").arg(db::Database::quoteIdentifier(name)));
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
        // The catalog, not what the desks' role may read: tables of another
        // program count too.
        return hasTables(*openAsOwner(address));
    } catch (const db::DbError&) {
        return false;
    }
}

bool makeServerDatabase(const QString& address, QString* why)
{
    std::unique_ptr<db::Database> db;
    try {
        db = openAsOwner(address);
    } catch (const db::DbError& first) {
        if (first.busy()) {
            setWhy(why, inUseText(address));
            return false;
        }
        try {
            createOnServer(address);
            db = openAsOwner(address);
        } catch (const db::DbError& e) {
            setWhy(why, ownerRefusedText(address, QStringLiteral("%1\n%2").arg(first.engineMessage(), e.engineMessage())));
            return false;
        }
    }
    try {
        if (!db->takeExclusiveUse()) {
            setWhy(why, inUseText(address));
            return false;
        }
        const bool replacing = hasTables(*db);
        db::Transaction t(*db);
        if (replacing)
            db->executeScript(QStringLiteral("DROP SCHEMA public CASCADE; CREATE SCHEMA public;"));
        for (const QString& sql :
             schema::render(schema::Kind::DataFile, db::Database::Engine::Server, password::HashCost::configured()))
            db->executeScript(sql);
        // The desks sign in as the address's user.
        schema::grantToDesks(*db, schema::deskRole(address));
        t.commit();
        db->releaseExclusiveUse();
    } catch (const db::DbError& e) {
        setWhy(why, QStringLiteral("不能在数据库 %1 中建立表，数据库未作任何改动。\n%2")
                        .arg(sysdb::withoutPassword(address), e.engineMessage()));
        return false;
    }
    return true;
}

Compaction compactServerDatabase(const QString& address, QString* why)
{
    std::unique_ptr<db::Database> db;
    try {
        db = openAsOwner(address);
    } catch (const db::DbError& e) {
        setWhy(why, e.busy() ? inUseText(address) : ownerRefusedText(address, e.engineMessage()));
        return Compaction::Failed;
    }
    try {
        if (!db->takeExclusiveUse()) {
            setWhy(why, inUseText(address));
            return Compaction::Failed;
        }
        // The whole of every table rewritten without the space of deleted
        // rows, as the data file's compaction does.
        db->execute(QStringLiteral("VACUUM (FULL, ANALYZE)"));
        db->releaseExclusiveUse();
    } catch (const db::DbError& e) {
        setWhy(why, QStringLiteral("数据库 %1 整理失败。\n%2").arg(sysdb::withoutPassword(address), e.engineMessage()));
        return Compaction::Failed;
    }
    return Compaction::Done;
}

}  // namespace his::datakeeper
