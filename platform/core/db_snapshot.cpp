// A server database written into a data file: the backup of a server
// database is a data file of the embedded format, which any desk opens.
#include "dbengine.h"
#include "settings.h"

#include <QFile>
#include <QFileInfo>

namespace his::db::detail {

namespace {

QStringList tablesOf(Engine& file)
{
    QStringList out;
    auto c = file.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"),
                        {});
    while (c->next())
        out << c->value(0).toString();
    return out;
}

// The greatest number the server's sequence for the table's NBBH has given
// out, or 0.
qint64 numbersGiven(Engine& server, const QString& table)
{
    const auto seq = server.query(QStringLiteral("SELECT pg_get_serial_sequence(?, 'nbbh')"), {table.toLower()});
    if (!seq->next() || seq->value(0).isNull())
        return 0;
    // The name comes from the catalog, quoted where it needs it.
    const auto v = server.query(
        QStringLiteral("SELECT last_value, is_called FROM %1").arg(seq->value(0).toString()), {});
    if (!v->next())
        return 0;
    const qint64 last = v->value(0).toLongLong();
    return v->value(1).toLongLong() ? last : last - 1;
}

void copyTable(Engine& server, Engine& file, const QString& table)
{
    const QStringList columns = file.columns(table);
    QStringList names, marks;
    for (const QString& c : columns) {
        names << Database::quoteIdentifier(c);
        marks << QStringLiteral("?");
    }
    if (!server.hasTable(table))
        throw DbError(QStringLiteral("export"), QStringLiteral("服务器上的数据库没有表 %1").arg(table));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(Database::quoteIdentifier(table), names.join(QLatin1Char(',')),
                                    marks.join(QLatin1Char(',')));
    // Read in batches through a cursor of the snapshot's transaction, so that a
    // large table never sits whole in memory.
    server.execute(QStringLiteral("DECLARE his_backup NO SCROLL CURSOR FOR SELECT %1 FROM %2")
                       .arg(names.join(QLatin1Char(',')), Database::quoteIdentifier(table)),
                   {});
    for (;;) {
        auto rows = server.query(QStringLiteral("FETCH 2000 FROM his_backup"), {});
        int n = 0;
        while (rows->next()) {
            ++n;
            Params values;
            values.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                values << rows->value(i);
            file.execute(insert, values);
        }
        if (n == 0)
            break;
    }
    server.execute(QStringLiteral("CLOSE his_backup"), {});
    if (!columns.contains(QLatin1String("NBBH"), Qt::CaseInsensitive))
        return;
    // Numbers the server gave out (also to rows deleted or rolled back since)
    // are not given again by the copy.
    const qint64 given = numbersGiven(server, table);
    if (given <= 0)
        return;
    file.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?"), {given, table, given});
    const auto has = file.query(QStringLiteral("SELECT 1 FROM sqlite_sequence WHERE name = ?"), {table});
    if (!has->next())
        file.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {table, given});
}

}  // namespace

void copyServerToFile(Engine& server, const QString& targetPath, const QString& password)
{
    if (QFileInfo::exists(targetPath))
        throw DbError(QStringLiteral("export"), QStringLiteral("文件已存在: %1").arg(targetPath));
    // The tables come from the empty data file of this program, which has the
    // same version as the server database it backs up.
    const QString empty = settings::programFile(QStringLiteral("mdb"));
    if (!QFile::copy(empty, targetPath))
        throw DbError(QStringLiteral("export"),
                      QStringLiteral("不能由空数据库 %1 建立文件 %2").arg(empty, targetPath));
    QFile::setPermissions(targetPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto removeTarget = [&] {
        for (const char* side : {"", "-wal", "-shm", "-journal"})
            QFile::remove(targetPath + QLatin1String(side));
    };
    const bool ownSnapshot = !server.inTransaction();
    try {
        // The empty data file has the database password, which every data
        // file of the program has.
        if (password != settings::databasePassword())
            throw DbError(QStringLiteral("export"), QStringLiteral("备份只能用数据库密码加密"));
        auto file = openEmbedded(targetPath, password, Database::OpenMode::ReadWrite);
        // Rows arrive table by table, children before their parents.
        file->execute(QStringLiteral("PRAGMA foreign_keys = OFF"), {});
        // One snapshot of the whole server database: every table as it stood
        // at the first read, whatever other desks commit meanwhile.
        if (ownSnapshot)
            server.begin(Engine::Begin::Read);
        file->begin(Engine::Begin::Write);
        const QStringList tables = tablesOf(*file);
        for (const QString& t : tables)
            file->execute(QStringLiteral("DELETE FROM %1").arg(Database::quoteIdentifier(t)), {});
        for (const QString& t : tables)
            copyTable(server, *file, t);
        file->commit();
        if (ownSnapshot)
            server.commit();
        file->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {});
        file->close();
    } catch (...) {
        if (ownSnapshot && server.inTransaction())
            server.rollback();
        removeTarget();
        throw;
    }
}

}  // namespace his::db::detail
