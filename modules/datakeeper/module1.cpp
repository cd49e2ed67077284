#include "module1.h"

#include "settings.h"
#include "sysdb.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace his::datakeeper {

ModuleState& state()
{
    static ModuleState s;
    return s;
}

QString GetDBPath() { return sysdb::GetDBPath(); }
void SetDBPath(const QString& path) { sysdb::SetDBPath(path); }
qint32 GetAppVolume() { return sysdb::GetAppVolume(); }
QString GetAppVolumeStr() { return sysdb::GetAppVolumeStr(); }
qint32 GetDBVolume(const QString& path) { return sysdb::GetDBVolume(path); }

bool IsTableEmpty(const QString& table)
{
    return !state().database().exists(
        QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(db::Database::quoteIdentifier(table)));
}

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

const QString kSource = QStringLiteral("his_import");

// The source data file attached to the module's connection for as long as
// the import runs. The file is named and keyed by bound values.
class AttachedSource {
public:
    AttachedSource(db::Database& db, const QString& path) : m_db(db)
    {
        // Every data file has 4 KiB pages; an attached file takes the
        // engine's default page size, so the default is set for the attach
        // only and put back at once.
        const QVariant oldDefault = db.scalar(QStringLiteral("PRAGMA cipher_default_page_size"));
        db.execute(QStringLiteral("PRAGMA cipher_default_page_size = 4096"));
        try {
            db.execute(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(kSource),
                       {path, settings::databasePassword()});
        } catch (...) {
            restoreDefault(oldDefault);
            throw;
        }
        restoreDefault(oldDefault);
    }
    ~AttachedSource() { m_db.tryExecute(QStringLiteral("DETACH DATABASE %1").arg(kSource)); }
    AttachedSource(const AttachedSource&) = delete;
    AttachedSource& operator=(const AttachedSource&) = delete;

private:
    void restoreDefault(const QVariant& oldDefault)
    {
        if (!oldDefault.isNull())
            m_db.tryExecute(QStringLiteral("PRAGMA cipher_default_page_size = %1").arg(oldDefault.toInt()));
    }
    db::Database& m_db;
};

// The columns of the current data file's table, quoted, each with `prefix`.
QStringList mainColumns(db::Database& db, const QString& table, const QString& prefix = {})
{
    QStringList out;
    db::Query q = db.query(QStringLiteral("PRAGMA main.table_info(%1)").arg(db::Database::quoteIdentifier(table)));
    while (q.next())
        out << prefix + db::Database::quoteIdentifier(q.text(QStringLiteral("name")));
    if (out.isEmpty())
        throw db::DbError(QStringLiteral("import"), QStringLiteral("no such table: main.%1").arg(table));
    return out;
}

// Deletes every row of the table and copies the source's rows into it,
// column by column of the current data file's table.
void replaceTable(db::Database& db, const QString& table)
{
    const QString name = db::Database::quoteIdentifier(table);
    const QString columns = mainColumns(db, table).join(QStringLiteral(", "));
    // Qualified names: the engine would read a quoted name that the source
    // lacks as a text constant and copy it into every row.
    const QString sourceColumns = mainColumns(db, table, QStringLiteral("src.")).join(QStringLiteral(", "));
    db.execute(QStringLiteral("DELETE FROM main.%1").arg(name));
    db.execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4.%1 AS src")
                   .arg(name, columns, sourceColumns, kSource));
}

// The current stock starts as the source's opening stock (a Null quantity
// counts as 0).
void replaceCurrentStock(db::Database& db)
{
    db.execute(QStringLiteral("DELETE FROM main.K_KCB"));
    db.execute(QStringLiteral("INSERT INTO main.K_KCB (YPZL_NBBH, YPSL) "
                              "SELECT YPZL_NBBH, IFNULL(YPSL, 0) FROM %1.K_KCB_CS")
                   .arg(kSource));
}

void replaceGroup(db::Database& db, int group)
{
    switch (group) {
    case Drugs:
        replaceTable(db, QStringLiteral("K_YPLBB"));
        replaceTable(db, QStringLiteral("K_ZSXSLDWB"));
        replaceTable(db, QStringLiteral("K_YPZLB"));
        replaceCurrentStock(db);
        replaceTable(db, QStringLiteral("K_KCB_CS"));
        break;
    case FeeItems:
        replaceTable(db, QStringLiteral("M_MZJFXMB"));
        break;
    case DepartmentsAndDoctors:
        replaceTable(db, QStringLiteral("M_KSXXB"));
        replaceTable(db, QStringLiteral("M_YSXXB"));
        break;
    case Suppliers:
        replaceTable(db, QStringLiteral("K_GHSB"));
        break;
    }
}

}  // namespace

void ImportFromDB(const QString& sourcePath, const QList<int>& groups)
{
    db::Database& db = state().database();
    // ATTACH is refused inside a transaction: attach first, then begin.
    AttachedSource source(db, sourcePath);
    db::Transaction t(db);
    for (int group : groups)
        replaceGroup(db, group);
    db.execute(QStringLiteral("UPDATE main.sys_volume SET SFJSCSH = 0"));
    t.commit();
}

}  // namespace his::datakeeper
