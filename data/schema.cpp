/*
 * Builds the SQL that makes a new database and runs it. scripts() collects the sources, render()
 * fits them to the engine, and create() executes the result in one transaction. For a server,
 * render() adds number sequences that follow explicit keys, and grantToDesks, run afterwards by
 * the owner, gives the desks' role its rights on what was created.
 */
#include "schema.h"

#include "db.h"
#include "sqldialect.h"
#include "views.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace his::schema {

namespace {

QString quoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The seed's pwhash('...') becomes the hash itself, so that the script needs
// no function of ours inside either engine.
QString withHashes(QString sql, password::HashCost cost)
{
    // The group accepts doubled quotes, so pwhash('it''s') is taken whole; the text is undoubled
    // to it's before hashing.
    static const QRegularExpression call(QStringLiteral(R"(pwhash\('((?:[^']|'')*)'\))"));
    QRegularExpressionMatch m;
    // Matched afresh on each turn, because a replacement shifts the positions behind it. Each turn
    // removes one call, and the loop ends when none is left.
    while ((m = call.match(sql)).hasMatch()) {
        QString plain = m.captured(1);
        plain.replace(QStringLiteral("''"), QStringLiteral("'"));
        sql.replace(m.capturedStart(), m.capturedLength(), quoted(password::hash(plain, cost)));
    }
    return sql;
}

// Functions the server's rendering relies on.
const char* const kServerPrelude = R"SQL(
CREATE EXTENSION IF NOT EXISTS citext;
-- An explicit NBBH (a seed row, a carried-over row) moves the table's number
-- sequence past it, so that the next number taken is new, as the embedded
-- engine's AUTOINCREMENT does. Numbers taken are never given back.
CREATE FUNCTION his_follow_numbers() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    seq text := pg_get_serial_sequence(quote_ident(TG_TABLE_NAME), 'nbbh');
    top bigint;
    last bigint;
    called boolean;
BEGIN
    EXECUTE format('SELECT max(nbbh) FROM %I', TG_TABLE_NAME) INTO top;
    EXECUTE format('SELECT last_value, is_called FROM %s', seq) INTO last, called;
    IF top IS NOT NULL AND (top > last OR (top = last AND NOT called)) THEN
        PERFORM setval(seq, top, true);
    END IF;
    RETURN NULL;
END
$$;
)SQL";

}  // namespace

QStringList scripts(Kind kind)
{
    const QString folder = kind == Kind::DataFile ? QStringLiteral(":/schema/mdb") : QStringLiteral(":/schema/sys");
    QDir dir(folder);
    QStringList out;
    // Sorting by name fixes the order in which the scripts run, so a script that needs another's
    // tables must have the later name.
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << QString::fromUtf8(f.readAll());
    }
    // Comes last, since the views name tables that the scripts before it create.
    if (kind == Kind::DataFile)
        out << views::createScript();
    return out;
}

QString renderForServer(const QString& script, QStringList* numberedTables)
{
    return db::dialect::schemaForServer(script, numberedTables);
}

QStringList render(Kind kind, db::Database::Engine engine, password::HashCost cost)
{
    QStringList out;
    const QStringList sources = scripts(kind);
    if (engine == db::Database::Engine::Embedded) {
        for (const QString& sql : sources)
            out << withHashes(sql, cost);
        return out;
    }
    // Goes first: the citext type and the trigger function must exist before the tables and
    // triggers that use them.
    out << QString::fromUtf8(kServerPrelude);
    QStringList numbered;
    for (const QString& sql : sources)
        out << renderForServer(withHashes(sql, cost), &numbered);
    QString follow;
    for (const QString& t : numbered) {
        // Once per statement is enough, since the function looks at the table's highest number and
        // not at single rows.
        follow += QStringLiteral("CREATE TRIGGER %1_numbers AFTER INSERT ON %1 FOR EACH STATEMENT "
                                 "EXECUTE FUNCTION his_follow_numbers();\n")
                      .arg(t);
        // The seed rows were written before the trigger.
        follow += QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'nbbh'), max(nbbh)) FROM %1 "
                                 "HAVING max(nbbh) IS NOT NULL;\n")
                      .arg(t.toLower());
    }
    // Added after all scripts, when the tables and their seed rows are in place.
    out << follow;
    return out;
}

void create(const QString& location, const QString& password, Kind kind, password::HashCost cost)
{
    auto db = db::Database::open(location, password, db::Database::OpenMode::Create);
    // One transaction spans all scripts, so a failure in a late one leaves no half-made schema.
    db::Transaction t(*db);
    // The engine is asked of the open connection, so the same call serves a data file and a
    // server.
    for (const QString& sql : render(kind, db->engine(), cost))
        db->executeScript(sql);
    t.commit();
    db->close();
}

QString deskGrants(const QString& deskRole, const QString& database)
{
    const QString desk = db::Database::quoteIdentifier(deskRole);
    // The grants on all tables and sequences reach only those that exist now, so this runs after
    // create(). The default privileges cover what the executing role makes later, which is why the
    // owner must run it. Sequences need UPDATE as well, because his_follow_numbers calls setval
    // with the rights of the desk that inserts.
    return QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC;\n"
                          "REVOKE CREATE, TEMPORARY ON DATABASE %2 FROM PUBLIC;\n"
                          "GRANT CONNECT ON DATABASE %2 TO %1;\n"
                          "GRANT USAGE ON SCHEMA public TO %1;\n"
                          "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1;\n"
                          "GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1;\n"
                          "ALTER DEFAULT PRIVILEGES GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %1;\n"
                          "ALTER DEFAULT PRIVILEGES GRANT USAGE, SELECT, UPDATE ON SEQUENCES TO %1;\n")
        .arg(desk, db::Database::quoteIdentifier(database));
}

void grantToDesks(db::Database& db, const QString& deskRole)
{
    // Nothing to grant when the address names no user, or when the desks sign in as the very role
    // that is connected here and owns the tables.
    if (deskRole.isEmpty() || deskRole == db.scalar(QStringLiteral("SELECT current_user")).toString())
        return;
    db.executeScript(deskGrants(deskRole, db.scalar(QStringLiteral("SELECT current_database()")).toString()));
}

// Empty when the address carries no user name, which grantToDesks takes as nothing to do.
QString deskRole(const QString& address) { return QUrl(address).userName(); }

}  // namespace his::schema
