/*
 * Carries the rows of an embedded data file into a PostgreSQL database, table by table, with COPY
 * over a raw libpq connection. Both entry points end in copyRows(), which orders the tables by
 * their foreign keys, empties them and streams each one; the restoring entry first sees that the
 * database exists, is empty and is unused, then lays down schema and grants. All writing of rows
 * happens between one BEGIN and one COMMIT on a Connection, so a LoadError thrown in between
 * closes the session and the server rolls everything back. ANALYZE follows once the commit is
 * through.
 */
#include "serverload.h"

#include "dbengine.h"
#include "schema.h"
#include "settings.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

namespace his::serverload {

namespace {

// Returns an open connection that the caller must finish, which Connection does. On failure the
// handle is finished here before the throw.
PGconn* connectTo(const QString& address, const QString& password)
{
    // The address is read as a URL: the path "/his" gives the database name "his", and a missing
    // port gives 5432.
    const QUrl url(address);
    // These arrays stay as named locals because `values` holds bare pointers into them, and the
    // second attempt reads them again.
    const QByteArray host = url.host().toUtf8(), db = url.path().mid(1).toUtf8(),
                     user = url.userName().toUtf8(), port = QByteArray::number(url.port(5432)),
                     pw = password.toUtf8();
    // TLS as the desks' settings ask: when it is required, the server's
    // certificate verified against the root certificate and its name.
    const bool tls = settings::serverTlsRequired();
    const QByteArray root = tls ? QFile::encodeName(settings::serverRootCertificate()) : QByteArray();
    const char* keys[] = {"host", "port", "dbname", "user", "client_encoding", "sslmode",
                          "sslrootcert", "channel_binding", "password", nullptr};
    // Runs parallel to `keys`; libpq passes over an entry whose value is null. The password must
    // stay at index 8, which the retry below clears.
    const char* values[] = {host.constData(), port.constData(), db.constData(),
                            user.isEmpty() ? nullptr : user.constData(), "UTF8", tls ? "verify-full" : "prefer",
                            tls ? root.constData() : nullptr, tls ? "require" : nullptr, pw.constData(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    // Retried only when the server asked for a password; an unreachable host is not tried twice.
    if (PQstatus(c) != CONNECTION_OK && PQconnectionUsedPassword(c)) {
        // As the desks do: without a password the server takes, libpq's own
        // password file (or PGPASSWORD).
        PQfinish(c);
        values[8] = nullptr;
        c = PQconnectdbParams(keys, values, 0);
    }
    // An empty processor keeps the server's notices off stderr, where libpq writes them by
    // default.
    if (PQstatus(c) == CONNECTION_OK)
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    if (PQstatus(c) != CONNECTION_OK) {
        // Copied out first: the message belongs to the connection and is gone after PQfinish.
        const QString detail = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQfinish(c);
        throw LoadError(QStringLiteral("不能以 %1 的身份登录数据库 %2。\n%3")
                            .arg(QString::fromUtf8(user), QString::fromUtf8(db), detail));
    }
    return c;
}

// Sole owner of a libpq connection. Ending the session is also the rollback: a transaction still
// open when an exception unwinds past this object is dropped by the server. Copying is barred
// because two owners would finish the same handle.
struct Connection {
    explicit Connection(PGconn* c) : conn(c) {}
    ~Connection() { PQfinish(conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    PGconn* conn;
};

// Runs `sql`, which may hold several statements; PQexec gives back the last result, or the one
// that failed. Rows are accepted besides `expected`, so that a SELECT called for its effect, such
// as setval, passes too. The COPY caller expects PGRES_COPY_IN instead.
void run(PGconn* c, const QByteArray& sql, ExecStatusType expected = PGRES_COMMAND_OK)
{
    PGresult* r = PQexec(c, sql.constData());
    const ExecStatusType st = PQresultStatus(r);
    // Taken before PQclear, which frees the text.
    const QByteArray message = PQresultErrorMessage(r);
    PQclear(r);
    if (st != expected && st != PGRES_TUPLES_OK)
        throw LoadError(QStringLiteral("服务器数据库的操作失败，数据库未作任何改动。\n%1: %2")
                            .arg(QString::fromUtf8(sql.left(200)), QString::fromUtf8(message).trimmed()));
}

// The first value of the first row of `sql`'s answer, as text.
QString textOf(PGconn* c, const QByteArray& sql)
{
    PGresult* r = PQexec(c, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    // No row and an SQL null both come out as an empty string, since PQgetvalue gives "" for null.
    // The search for other sessions in restoreIntoServer() relies on this.
    const QString value = ok && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    const QByteArray message = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok)
        throw LoadError(QStringLiteral("服务器数据库的操作失败，数据库未作任何改动。\n%1").arg(QString::fromUtf8(message).trimmed()));
    return value;
}

// One value in COPY's text form.
void appendValue(QByteArray& out, const QVariant& v)
{
    // Null needs its own mark, because an empty field is read by COPY as an empty string.
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out += QByteArray::number(v.toLongLong());
        return;
    // With the default six digits 1234567.5 would be written as 1.23457e+06 and lose its end.
    case QMetaType::Double:
        // The shortest text that reads back as the same number.
        out += QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest).toUtf8();
        return;
    case QMetaType::QByteArray:
        // Two backslashes go out: COPY's unescaping takes one away, and the bytea input then sees
        // its hex form. The bytes 01 FF are sent as \\x01ff and read as \x01ff.
        out += "\\\\x" + v.toByteArray().toHex();
        return;
    default:
        break;
    }
    // Tab and newline separate fields and rows in this form and the backslash starts an escape, so
    // they must not appear bare in a value. Going byte by byte is sound for UTF-8, as each byte of
    // a multi-byte character is 0x80 or above.
    for (const char ch : v.toString().toUtf8()) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
}

// Streams one table and returns its number of rows. Columns are matched by lowered name, so the
// server's own column order does not matter, but value i of the SELECT * must belong to entry i of
// `columns`.
qint64 copyTable(db::Database& file, PGconn* server, const QString& table)
{
    const QStringList columns = file.columns(table);
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + c.toLower() + QLatin1Char('"');
    // From here until PQputCopyEnd the connection is in copy mode and takes only copy data.
    run(server, QStringLiteral("COPY \"%1\" (%2) FROM STDIN").arg(table.toLower(), quoted.join(QLatin1Char(','))).toUtf8(),
        PGRES_COPY_IN);
    db::Query q = file.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
    QByteArray buffer;
    qint64 rows = 0;
    auto flush = [&] {
        if (PQputCopyData(server, buffer.constData(), int(buffer.size())) != 1)
            throw LoadError(QString::fromUtf8(PQerrorMessage(server)));
        buffer.clear();
    };
    while (q.next()) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i)
                buffer += '\t';
            appendValue(buffer, q.value(i));
        }
        buffer += '\n';
        ++rows;
        // Sent on once past 1 MiB (1 << 20 = 1048576 bytes), so memory holds about that much plus
        // one row, however large the table.
        if (buffer.size() > (1 << 20))
            flush();
    }
    // Sends the remainder; for a table without rows this is an empty piece and the COPY ends with
    // 0 rows.
    flush();
    if (PQputCopyEnd(server, nullptr) != 1)
        throw LoadError(QString::fromUtf8(PQerrorMessage(server)));
    // The server's verdict on the rows comes only now: a value of the wrong type or a broken
    // constraint shows in this result, not in the puts above.
    PGresult* r = PQgetResult(server);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QByteArray message = PQresultErrorMessage(r);
    PQclear(r);
    // The command counts as finished for libpq only when PQgetResult has returned null.
    while ((r = PQgetResult(server)))
        PQclear(r);
    if (!ok)
        throw LoadError(QStringLiteral("表 %1 的行不能写入服务器数据库，数据库未作任何改动。\n%2")
                            .arg(table, QString::fromUtf8(message).trimmed()));
    return rows;
}

// Also serves as the check that `file` is an embedded data file; restoreIntoServer() calls it once
// for that refusal alone.
QStringList tablesOf(db::Database& file)
{
    if (file.engine() != db::Database::Engine::Embedded)
        throw LoadError(QStringLiteral("只能由数据文件（数据备份写出的文件）恢复。"));
    QStringList tables;
    // The name pattern leaves out SQLite's internal tables, such as sqlite_sequence.
    db::Query q = file.query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
    while (q.next())
        tables << q.value(0).toString();
    return tables;
}

// `tables` with every table that another references before it, as the
// server's foreign keys say.
QStringList referencedFirst(PGconn* server, const QStringList& tables)
{
    QHash<QString, QSet<QString>> needs;  // a table, lowered, with the tables it references
    // A table that references itself is left out, as it could never come before itself.
    PGresult* r = PQexec(server, "SELECT conrelid::regclass::text, confrelid::regclass::text FROM pg_constraint "
                                 "WHERE contype = 'f' AND conrelid <> confrelid");
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        // regclass text puts quotes around names that need them; these are removed so that the
        // names compare with the lowered table names.
        for (int i = 0; i < PQntuples(r); ++i)
            needs[QString::fromUtf8(PQgetvalue(r, i, 0)).remove(QLatin1Char('"')).toLower()]
                << QString::fromUtf8(PQgetvalue(r, i, 1)).remove(QLatin1Char('"')).toLower();
    }
    PQclear(r);
    QStringList out;
    QSet<QString> placed;
    QStringList left = tables;
    // Each pass places the tables whose references are placed already or are not in the list at
    // all. With A referencing B and the order A, B, the first pass puts A off and places B, and
    // the second places A.
    while (!left.isEmpty()) {
        QStringList later;
        for (const QString& t : std::as_const(left)) {
            bool ready = true;
            for (const QString& n : needs.value(t.toLower()))
                ready = ready && (placed.contains(n) || n == t.toLower()
                                  || !std::any_of(left.cbegin(), left.cend(),
                                                  [&](const QString& o) { return o.toLower() == n; }));
            if (ready) {
                out << t;
                placed << t.toLower();
            } else {
                later << t;
            }
        }
        // A pass that placed nothing would repeat for ever, so the rest is appended in its present
        // order.
        if (later.size() == left.size()) {  // a cycle: as they are
            out << later;
            break;
        }
        left = later;
    }
    return out;
}

// Inside the caller's transaction: every table emptied, then filled with
// the file's rows, its number sequence past the numbers carried over.
Copied copyRows(db::Database& file, PGconn* server)
{
    Copied copied;
    const QStringList tables = referencedFirst(server, tablesOf(file));
    // A backup of another schema is refused before anything is written.
    QSet<QString> onServer;
    {
        // If this query fails the set stays empty, and the first table of the file is then
        // refused.
        PGresult* r = PQexec(server, "SELECT tablename FROM pg_tables WHERE schemaname = current_schema()");
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
            onServer << QString::fromUtf8(PQgetvalue(r, i, 0));
        PQclear(r);
    }
    for (const QString& table : tables) {
        if (!onServer.contains(table.toLower()))
            throw LoadError(QStringLiteral("备份中的表 %1 在服务器数据库的表中没有：备份不是本程序这一版本的数据文件，"
                                           "数据库未作任何改动。")
                                .arg(table));
    }
    // One TRUNCATE names them all, because PostgreSQL refuses to truncate a table that is
    // referenced by another one outside the same command.
    QStringList lowered;
    for (const QString& table : tables)
        lowered << QLatin1Char('"') + table.toLower() + QLatin1Char('"');
    // The file's rows replace the seed rows.
    run(server, QStringLiteral("TRUNCATE %1").arg(lowered.join(QLatin1Char(','))).toUtf8());
    // The order from referencedFirst() matters here: a foreign key that is not deferred is checked
    // at the end of its own COPY, when the referenced rows must be present.
    for (const QString& table : tables) {
        copied.append({table, copyTable(file, server, table)});
        // If the highest number carried over is 57, setval makes the next one 58. For an empty
        // table HAVING yields no row, so its sequence stays where it was. A column without a
        // sequence gives null, on which setval does nothing.
        if (file.columns(table).contains(QLatin1String("NBBH"), Qt::CaseInsensitive))
            run(server, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'nbbh'), max(nbbh)) FROM \"%1\" "
                                       "HAVING max(nbbh) IS NOT NULL")
                            .arg(table.toLower())
                            .toUtf8());
    }
    return copied;
}

// The planner's statistics of the tables copied (the owner's own; the
// server's catalogs are its superuser's).
void analyze(PGconn* server, const Copied& copied)
{
    QStringList tables;
    for (const auto& [table, rows] : copied)
        tables << QLatin1Char('"') + table.toLower() + QLatin1Char('"');
    // ANALYZE without a table list would go over the whole database, hence the test for an empty
    // list.
    if (!tables.isEmpty())
        run(server, QStringLiteral("ANALYZE %1").arg(tables.join(QLatin1Char(','))).toUtf8());
}

}  // namespace

Copied copyIntoServer(db::Database& file, const QString& address, const QString& password)
{
    Connection server(connectTo(address, password));
    run(server.conn, "BEGIN");
    Copied copied = copyRows(file, server.conn);
    run(server.conn, "COMMIT");
    analyze(server.conn, copied);
    return copied;
}

Copied restoreIntoServer(db::Database& file, const QString& address)
{
    // `address` names the desks' role, but tables must be made and owned by the owner, so the
    // sign-ins below use the owner's address.
    const QString owner = settings::ownerAddress(address);
    const QString password = settings::databaseOwnerPassword();
    const QString name = QUrl(address).path().mid(1);
    const QString shown = QStringLiteral("%1:%2/%3").arg(QUrl(address).host()).arg(QUrl(address).port(5432)).arg(name);
    const QString openText = QStringLiteral("数据库 %1 有工作台或其他程序正在使用，不能恢复。请先关闭所有工作台。").arg(shown);
    // The file is read as it stood at one moment, also while a desk still
    // has it open and commits: every table of the same moment.
    db::ReadTransaction reading(file);
    // Called only for its refusal of a file that is not embedded, before the server is touched.
    tablesOf(file);
    // A connection through the database layer holds the desks' use lock for
    // the whole restore: no desk opens the database meanwhile.
    std::unique_ptr<db::Database> guard;
    try {
        guard = db::Database::open(owner, password, db::Database::OpenMode::Create);
    } catch (const db::DbError& first) {
        if (first.busy())
            throw LoadError(openText);
        // A failure in the "create" step means the database was reached but holds something
        // already. Other failures fall through to the attempt to make it.
        if (first.operation() == QLatin1String("create"))
            throw LoadError(QStringLiteral("数据库 %1 不是空的：只能恢复到一个新的或空的数据库中，数据库未作任何改动。").arg(shown));
        try {
            // CREATE DATABASE needs a session in some database that exists, so it is sent through
            // `postgres`; the guard is then opened again on the new one.
            QUrl maintenance(owner);
            maintenance.setPath(QStringLiteral("/postgres"));
            db::Database::open(maintenance.toString(), password)
                ->execute(QStringLiteral("CREATE DATABASE %1").arg(db::Database::quoteIdentifier(name)));
            guard = db::Database::open(owner, password, db::Database::OpenMode::Create);
        } catch (const db::DbError& e) {
            throw LoadError(QStringLiteral("数据库所有者 %1 不能登录或建立数据库 %2。请检查数据库所有者的设置"
                                           "（HIS_DB_OWNER、HIS_DB_OWNER_PASSWORD，或 his.ini 的 database/owner、"
                                           "database/owner_password）。\n%3\n%4")
                                .arg(settings::databaseOwner(), shown, first.engineMessage(), e.engineMessage()));
        }
    }
    if (!guard->takeExclusiveUse())
        throw LoadError(openText);
    // The guard is a session of its own on the same database and must not be counted as a stranger
    // below.
    const QString guardPid = guard->scalar(QStringLiteral("SELECT pg_backend_pid()")).toString();

    // A second, raw connection does the writing, while the guard only holds the lock.
    Connection server(connectTo(owner, password));
    run(server.conn, "BEGIN");
    // string_agg skips nulls, so a session without a user name is turned into '?' to be counted.
    // With no other session the answer is null, which textOf() gives as empty.
    const QString others = textOf(server.conn, QStringLiteral(
        "SELECT string_agg(DISTINCT coalesce(usename, '?'), ', ') FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid() AND pid <> %1").arg(guardPid).toUtf8());
    if (!others.isEmpty())
        throw LoadError(openText + QStringLiteral("\n（%1）").arg(others));
    // In the server's words as the layer gives them, as a database made new
    // gets them: the views' quoted names as every statement names them.
    for (const QString& sql :
         schema::render(schema::Kind::DataFile, db::Database::Engine::Server, password::HashCost::minimal()))
        run(server.conn, db::detail::serverStatement(sql).toUtf8());
    // Granted inside the same transaction, after the tables exist. An address without a user, or
    // with the owner as its user, needs no grants.
    const QString desk = schema::deskRole(address);
    if (!desk.isEmpty() && desk != textOf(server.conn, "SELECT current_user"))
        run(server.conn, schema::deskGrants(desk, textOf(server.conn, "SELECT current_database()")).toUtf8());
    Copied copied = copyRows(file, server.conn);
    run(server.conn, "COMMIT");
    analyze(server.conn, copied);
    // Given up only after commit and ANALYZE, so desks stay out until the data is complete.
    guard->releaseExclusiveUse();
    return copied;
}

}  // namespace his::serverload
