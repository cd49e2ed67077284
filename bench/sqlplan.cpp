// Prints how this engine plans and how long it takes to read each statement
// given, on a data file (encrypted with the database password setting):
//   his_sqlplan FILE "SQL" ["SQL"...]
// Parameters are not bound (use literals). A statement that begins with "!"
// is executed instead (the file is then opened for writing).
#include "db.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: his_sqlplan FILE SQL...\n");
        return 2;
    }
    try {
        bool writes = false;
        for (int i = 2; i < args.size(); ++i)
            writes = writes || args.at(i).startsWith(QLatin1Char('!'));
        auto db = his::db::Database::open(args.at(1), his::settings::databasePassword(),
                                          writes ? his::db::Database::OpenMode::ReadWrite
                                                 : his::db::Database::OpenMode::ReadOnly);
        for (int i = 2; i < args.size(); ++i) {
            const QString sql = args.at(i);
            if (sql.startsWith(QLatin1Char('!'))) {
                db->executeScript(sql.mid(1));
                std::printf("executed %s\n", qPrintable(sql.mid(1, 60)));
                continue;
            }
            std::printf("%s\n", qPrintable(sql));
            auto plan = db->query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (plan.next())
                std::printf("  %s\n", qPrintable(plan.value(3).toString()));
            QElapsedTimer t;
            t.start();
            auto q = db->query(sql);
            qint64 rows = 0;
            QString first;
            while (q.next()) {
                if (rows == 0)
                    for (int c = 0; c < q.columnCount() && c < 6; ++c)
                        first += q.value(c).toString() + QLatin1Char(' ');
                ++rows;
            }
            std::printf("  %lld rows in %.1f ms; first: %s\n", rows, t.nsecsElapsed() / 1e6, qPrintable(first));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "his_sqlplan: %s\n", e.what());
        return 1;
    }
    return 0;
}
