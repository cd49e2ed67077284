#include "schema.h"

#include "db.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace his::schema {

namespace {

void pwhashFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1) {
        sqlite3_result_error(ctx, "pwhash takes one argument", -1);
        return;
    }
    const auto* cost = static_cast<const password::HashCost*>(sqlite3_user_data(ctx));
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString hashed = password::hash(QString::fromUtf8(text ? text : ""), *cost);
    const QByteArray utf8 = hashed.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

}  // namespace

QStringList scripts(Kind kind)
{
    const QString folder = kind == Kind::DataFile ? QStringLiteral(":/schema/mdb") : QStringLiteral(":/schema/sys");
    QDir dir(folder);
    QStringList out;
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << QString::fromUtf8(f.readAll());
    }
    return out;
}

void create(const QString& path, const QString& password, Kind kind, password::HashCost cost)
{
    auto db = db::Database::open(path, password, db::Database::OpenMode::Create);
    sqlite3_create_function(db->handle(), "pwhash", 1, SQLITE_UTF8, &cost, pwhashFunction, nullptr, nullptr);
    db::Transaction t(*db);
    for (const QString& sql : scripts(kind))
        db->executeScript(sql);
    t.commit();
    sqlite3_create_function(db->handle(), "pwhash", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
    db->close();
}

}  // namespace his::schema
