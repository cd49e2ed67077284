#include "module1.h"

#include "period.h"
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

// Values sent in one statement while a table is copied: as many rows as
// their values stay within what the data file's engine takes in one
// statement (999; the server takes more).
constexpr int kValuesPerStatement = 999;

// Writes `rows` (each with a value per column) into the table, many rows a
// statement.
class RowWriter {
public:
    RowWriter(db::Database& db, const QString& table, const QStringList& columns)
        : m_db(db), m_table(db::Database::quoteIdentifier(table)), m_columns(columns.size())
    {
        QStringList names;
        for (const QString& c : columns)
            names << db::Database::quoteIdentifier(c);
        m_names = names.join(QStringLiteral(", "));
        QStringList marks(m_columns, QStringLiteral("?"));
        m_row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        m_perStatement = qMax(1, kValuesPerStatement / qMax(1, m_columns));
    }

    void add(const db::Params& row)
    {
        m_values << row;
        if (++m_pending == m_perStatement)
            flush();
    }

    void flush()
    {
        if (m_pending == 0)
            return;
        QStringList rows(m_pending, m_row);
        m_db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(m_table, m_names, rows.join(QLatin1Char(','))),
                     m_values);
        m_values.clear();
        m_pending = 0;
    }

private:
    db::Database& m_db;
    QString m_table;
    int m_columns;
    QString m_names;
    QString m_row;
    int m_perStatement;
    int m_pending = 0;
    db::Params m_values;
};

// The columns of the current database's table (every field, NBBH included).
QStringList currentColumns(db::Database& db, const QString& table)
{
    const QStringList out = db.columns(table);
    if (out.isEmpty())
        throw db::DbError(QStringLiteral("import"), QStringLiteral("no such table: %1").arg(table));
    return out;
}

// Deletes every row of the table and copies the source's rows into it,
// column by column of the current database's table.
void replaceTable(db::Database& db, db::Database& source, const QString& table)
{
    const QStringList columns = currentColumns(db, table);
    // Qualified names: the embedded engine would read a quoted name that the
    // source lacks as a text constant and copy it into every row.
    QStringList names;
    for (const QString& c : columns)
        names << QStringLiteral("src.") + db::Database::quoteIdentifier(c);
    db.execute(QStringLiteral("DELETE FROM %1").arg(db::Database::quoteIdentifier(table)));
    db::Query q = source.query(QStringLiteral("SELECT %1 FROM %2 AS src ORDER BY 1")
                                   .arg(names.join(QStringLiteral(", ")), db::Database::quoteIdentifier(table)));
    RowWriter out(db, table, columns);
    while (q.next()) {
        db::Params row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row << q.value(i);
        out.add(row);
    }
    out.flush();
}

// The current stock starts as the source's opening stock (a Null quantity
// counts as 0).
void replaceCurrentStock(db::Database& db, db::Database& source)
{
    db.execute(QStringLiteral("DELETE FROM K_KCB"));
    db::Query q = source.query(QStringLiteral("SELECT YPZL_NBBH, YPSL FROM K_KCB_CS ORDER BY YPZL_NBBH"));
    const QStringList columns{QStringLiteral("YPZL_NBBH"), QStringLiteral("YPSL")};
    RowWriter out(db, QStringLiteral("K_KCB"), columns);
    while (q.next())
        out.add({q.value(0), q.isNull(QStringLiteral("YPSL")) ? QVariant(qint64(0)) : q.value(1)});
    out.flush();
}

void replaceGroup(db::Database& db, db::Database& source, int group)
{
    switch (group) {
    case Drugs:
        replaceTable(db, source, QStringLiteral("K_YPLBB"));
        replaceTable(db, source, QStringLiteral("K_ZSXSLDWB"));
        replaceTable(db, source, QStringLiteral("K_YPZLB"));
        replaceCurrentStock(db, source);
        replaceTable(db, source, QStringLiteral("K_KCB_CS"));
        break;
    case FeeItems:
        replaceTable(db, source, QStringLiteral("M_MZJFXMB"));
        break;
    case DepartmentsAndDoctors:
        replaceTable(db, source, QStringLiteral("M_KSXXB"));
        replaceTable(db, source, QStringLiteral("M_YSXXB"));
        break;
    case Suppliers:
        replaceTable(db, source, QStringLiteral("K_GHSB"));
        break;
    }
}

}  // namespace

QString prescriptionsRefusal() { return QStringLiteral("当前数据库不能有处方存在！请删除所有的处方后再引入数据"); }

QString receiptsRefusal() { return QStringLiteral("当前数据库不能有进货单存在！请删除所有的进货单后再引入数据"); }

Imported ImportFromDB(const QString& sourcePath, const QList<int>& groups)
{
    db::Database& db = state().database();
    // The source, a data file or a server database, is only read, in one
    // read transaction so that its tables agree with each other.
    auto source = db::Database::open(sourcePath, settings::databasePassword(), db::Database::OpenMode::ReadOnly);
    db::ReadTransaction reading(*source);
    db::Transaction t(db);
    // Other desks may have saved a prescription or a receipt since the
    // window looked. Every such save stamps its period under a share lock
    // of the period's row: held for update, a save under way has ended
    // before the tests and none ends until the import has.
    period::held(db);
    if (!IsTableEmpty(QStringLiteral("M_CF")))
        return Imported::Prescriptions;
    if (!IsTableEmpty(QStringLiteral("K_JHJLB")))
        return Imported::Receipts;
    for (int group : groups)
        replaceGroup(db, *source, group);
    db.execute(QStringLiteral("UPDATE sys_volume SET SFJSCSH = 0"));
    t.commit();
    return Imported::Done;
}

}  // namespace his::datakeeper
