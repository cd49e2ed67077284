#pragma once

#include "db.h"
#include "filelock.h"
#include "modules.h"
#include "registry.h"
#include "settings.h"
#include "testsupport.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace his::test {

// A program folder whose current data file is db1.yy on either engine: the
// upkeep of data files themselves (the server's counterparts are tested on
// server databases of their own).
struct DataFileFolder : ProgramFolder {
    DataFileFolder() : ProgramFolder(DataFile::RecordedFile) {}
};

// A running desk with a data file open: its use lock and its connection.
struct OpenDesk {
    explicit OpenDesk(const QString& path)
    {
        if (!lock.lockShared(path))
            qFatal("the desk could not lock %s", qPrintable(path));
        db = db::Database::open(path, settings::databasePassword());
    }
    FileUseLock lock;
    std::unique_ptr<db::Database> db;
};

inline std::unique_ptr<modules::IDataKeeper> dataKeeper()
{
    QString why;
    auto keeper = registry::create<modules::IDataKeeper>(QString::fromLatin1(modules::IDataKeeper::ClassId), &why);
    if (!keeper)
        qFatal("datakeeper: %s", qPrintable(why));
    return keeper;
}

// Departments named 科室1, 科室2 ... with a long note each.
inline void addDepartments(db::Database& db, int from, int count)
{
    db::Transaction t(db);
    for (int i = from; i < from + count; ++i)
        db.insert(QStringLiteral("M_KSXXB"), {{QStringLiteral("PYM"), QStringLiteral("KS%1").arg(i)},
                                              {QStringLiteral("KSMC"), QStringLiteral("科室%1").arg(i)},
                                              {QStringLiteral("FZR"), QString(200, QLatin1Char('x'))}});
    t.commit();
}

inline QStringList departments(const QString& path)
{
    auto db = db::Database::open(path, settings::databasePassword());
    QStringList out;
    db::Query q = db->query(QStringLiteral("SELECT NBBH, KSMC FROM M_KSXXB ORDER BY NBBH"));
    while (q.next())
        out << QStringLiteral("%1:%2").arg(q.integer(QStringLiteral("NBBH"))).arg(q.text(QStringLiteral("KSMC")));
    return out;
}

inline QString recordedPath()
{
    auto sys = db::Database::open(settings::programFile(QStringLiteral("sys.mdb")), settings::databasePassword());
    return sys->scalar(QStringLiteral("SELECT CurrentDBPath FROM Volume")).toString();
}

// A data file of this engine and password whose version is not the program's.
inline void makeOtherVersion(const QString& path)
{
    ProgramFolder::makeDataFile(path);
    auto db = db::Database::open(path, settings::databasePassword());
    db->execute(QStringLiteral("UPDATE sys_volume SET DBRevision = DBRevision + 1"));
}

// How rowsOf names the fields: as the table declares them, or folded to
// lower case as the server folds them, so that the text is the same on
// either engine.
enum class FieldNames { AsDeclared, LowerCase };

// Every row of a table (those `where` keeps), each field by its name, the
// fields in the order of their names and the rows in the order of the first
// column.
inline QStringList rowsOf(db::Database& db, const QString& table, const QString& where = {},
                          FieldNames naming = FieldNames::LowerCase)
{
    QStringList names = db.columns(table);
    if (naming == FieldNames::LowerCase) {
        for (QString& n : names)
            n = n.toLower();
    }
    names.sort();
    QStringList out;
    db::Query q = db.query(QStringLiteral("SELECT * FROM %1 %2 ORDER BY 1").arg(table, where));
    while (q.next()) {
        QStringList fields;
        for (const QString& n : std::as_const(names)) {
            const QVariant v = q.value(n);
            fields << n + QLatin1Char('=') + (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace his::test
