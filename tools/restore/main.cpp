// Brings a backup (the data file that 数据备份 writes) into a new, empty
// database on a server.
//
//   his_restore BACKUP postgresql://desk@host[:port]/dbname
//
// The backup is opened with the database password setting (HIS_DB_PASSWORD,
// else database/password in his.ini). The server database is made, filled
// and given to the address's user, the desks' role, by the database's owner
// (HIS_DB_OWNER and HIS_DB_OWNER_PASSWORD, else database/owner and
// database/owner_password in his.ini, else libpq's password file): the
// database is made when the server has none of that name; one that holds any
// table, or that a desk has open, is refused. Everything happens in one
// transaction, so a failure leaves the database empty; every number the
// desks take afterwards follows the highest restored.
#include "db.h"
#include "serverload.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <iostream>

using namespace his;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || !db::Database::isServerAddress(args.at(2))) {
        std::cerr << "用法：his_restore 备份文件 postgresql://工作台用户@主机[:端口]/数据库名" << std::endl;
        return 2;
    }
    const QString backup = args.at(1);
    if (!QFileInfo(backup).isFile()) {
        std::cerr << QStringLiteral("备份文件 %1 不存在。").arg(backup).toStdString() << std::endl;
        return 1;
    }
    try {
        auto file = db::Database::open(backup, settings::databasePassword(), db::Database::OpenMode::ReadOnly);
        qint64 total = 0;
        const serverload::Copied copied = serverload::restoreIntoServer(*file, args.at(2));
        for (const auto& [table, rows] : copied)
            total += rows;
        std::cout << QStringLiteral("已将 %1 恢复到 %2：%3 个表，%4 行。")
                         .arg(backup, args.at(2))
                         .arg(copied.size())
                         .arg(total)
                         .toStdString()
                  << std::endl;
    } catch (const serverload::LoadError& e) {
        std::cerr << e.text().toStdString() << std::endl;
        return 1;
    } catch (const settings::SettingsError& e) {
        std::cerr << e.text().toStdString() << std::endl;
        return 1;
    } catch (const db::DbError& e) {
        std::cerr << QStringLiteral("备份文件 %1 不能打开（不是数据文件，或数据库密码设置不对）。\n%2")
                         .arg(backup, e.engineMessage())
                         .toStdString()
                  << std::endl;
        return 1;
    }
    return 0;
}
