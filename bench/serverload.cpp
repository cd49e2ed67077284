/*
 * Replaces the contents of a server database with the rows of a local data file. copyIntoServer()
 * lists the file's tables, empties their namesakes on the server and streams each table through
 * COPY, all in one transaction on one connection. Rows are turned into COPY's text form value by
 * value and sent in blocks. A failure is thrown as an exception, and closing the connection then
 * makes the server drop the unfinished transaction.
 */
#include "serverload.h"

#include <QUrl>

#include <libpq-fe.h>

#include <stdexcept>

namespace his::datagen {

namespace {

// The caller owns the connection and must finish it. The client encoding is fixed to UTF8 because
// appendValue() writes text in that form.
PGconn* connectTo(const QString& address, const QString& password)
{
    const QUrl url(address);
    const QByteArray host = url.host().toUtf8(), db = url.path().mid(1).toUtf8(),
                     user = url.userName().toUtf8(), port = QByteArray::number(url.port(5432)),
                     pw = password.toUtf8();
    const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", nullptr};
    const char* values[] = {host.constData(), port.constData(), db.constData(),
                            user.isEmpty() ? nullptr : user.constData(), pw.constData(), "UTF8", nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    // Only a failed attempt in which the server asked for a password is tried again; an
    // unreachable host goes straight to the error below.
    if (PQstatus(c) != CONNECTION_OK && PQconnectionUsedPassword(c)) {
        // As the desks do: without a password the server takes, libpq's own
        // password file (or PGPASSWORD).
        PQfinish(c);
        values[4] = nullptr;
        // Moves the encoding into the password's slot and ends the list one place earlier, so that
        // no password is passed at all.
        keys[4] = "client_encoding";
        values[4] = "UTF8";
        keys[5] = nullptr;
        c = PQconnectdbParams(keys, values, 0);
    }
    if (PQstatus(c) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(c));
    return c;
}

// Rows are accepted besides the expected status, since the setval call is a SELECT. The message is
// copied before the result that holds it is cleared.
void run(PGconn* c, const QByteArray& sql, ExecStatusType expected = PGRES_COMMAND_OK)
{
    PGresult* r = PQexec(c, sql.constData());
    const ExecStatusType st = PQresultStatus(r);
    const QByteArray message = PQresultErrorMessage(r);
    PQclear(r);
    if (st != expected && st != PGRES_TUPLES_OK)
        throw std::runtime_error((sql.left(200) + ": " + message).toStdString());
}

// One value in COPY's text form.
void appendValue(QByteArray& out, const QVariant& v)
{
    // An unescaped \N is null, while an empty string is written as nothing between two tabs. A
    // text that really reads \N goes out as \\N.
    if (!v.isValid() || v.isNull()) {
        out += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
        // 17 significant digits bring any double back unchanged: 0.1 is sent as
        // 0.10000000000000001.
        out += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    case QMetaType::QByteArray:
        // COPY strips one backslash, so the bytes 01 AB go out as \\x01ab and reach the column as
        // \x01ab, the hex form of bytea.
        out += "\\\\x" + v.toByteArray().toHex();
        return;
    default:
        break;
    }
    // Tab and newline separate columns and rows, so inside a value they must be escaped, and the
    // backslash with them.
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

// Copies one table and returns its row count. The column list names the file's columns in lower
// case, so the server's table may order its own differently; the values follow SELECT *, whose
// order must be that of columns().
qint64 copyTable(db::Database& file, PGconn* server, const QString& table)
{
    const QStringList columns = file.columns(table);
    QStringList quoted;
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + c.toLower() + QLatin1Char('"');
    run(server, QStringLiteral("COPY \"%1\" (%2) FROM STDIN").arg(table.toLower(), quoted.join(QLatin1Char(','))).toUtf8(),
        PGRES_COPY_IN);
    db::Query q = file.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
    QByteArray buffer;
    qint64 rows = 0;
    auto flush = [&] {
        if (PQputCopyData(server, buffer.constData(), int(buffer.size())) != 1)
            throw std::runtime_error(PQerrorMessage(server));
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
        // Sends whenever more than 1 MiB has gathered, which bounds the memory for large tables
        // and keeps the size well within an int.
        if (buffer.size() > (1 << 20))
            flush();
    }
    flush();
    if (PQputCopyEnd(server, nullptr) != 1)
        throw std::runtime_error(PQerrorMessage(server));
    // A bad row shows only here, after the end of the data. The results must then be read until
    // null before the connection takes another command.
    PGresult* r = PQgetResult(server);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QByteArray message = PQresultErrorMessage(r);
    PQclear(r);
    while ((r = PQgetResult(server)))
        PQclear(r);
    if (!ok)
        throw std::runtime_error((table + QStringLiteral(": ")).toStdString() + message.toStdString());
    return rows;
}

}  // namespace

QList<QPair<QString, qint64>> copyIntoServer(db::Database& file, const QString& address, const QString& password)
{
    QList<QPair<QString, qint64>> copied;
    PGconn* server = connectTo(address, password);
    try {
        QStringList tables;
        {
            db::Query q = file.query(QStringLiteral(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"));
            while (q.next())
                tables << q.value(0).toString();
        }
        QStringList lowered;
        for (const QString& table : tables)
            lowered << QLatin1Char('"') + table.toLower() + QLatin1Char('"');
        run(server, "BEGIN");
        // The file's rows replace the seed rows; references are as the file has them.
        run(server, "SET LOCAL session_replication_role = replica");
        // One statement for all tables, because the server refuses to truncate a table that is
        // referenced by another one not in the list.
        run(server, QStringLiteral("TRUNCATE %1").arg(lowered.join(QLatin1Char(','))).toUtf8());
        for (const QString& table : tables) {
            copied.append({table, copyTable(file, server, table)});
            // The copied numbers bypass the sequence. With 1200 as the highest, setval makes the
            // next number 1201; an empty table yields no row and leaves its sequence alone.
            if (file.columns(table).contains(QLatin1String("NBBH"), Qt::CaseInsensitive))
                run(server, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'nbbh'), max(nbbh)) FROM \"%1\" "
                                           "HAVING max(nbbh) IS NOT NULL")
                                .arg(table.toLower())
                                .toUtf8());
        }
        run(server, "COMMIT");
        // Refreshes the planner's statistics, which would otherwise still describe the tables
        // before the load.
        run(server, "ANALYZE");
    } catch (...) {
        PQfinish(server);
        throw;
    }
    PQfinish(server);
    return copied;
}

}  // namespace his::datagen
