// Opening a server database: the server engine stands in a library of its
// own in the program folder, loaded the first time a server database is
// opened, so that a desk on a data file loads neither it nor libpq.
#include "dbengine.h"
#include "registry.h"

namespace his::db::detail {

namespace {

using OpenServer = void (*)(const QString&, const QString&, Database::OpenMode, std::unique_ptr<Engine>&);

}  // namespace

std::unique_ptr<Engine> openServerEngine(const QString& address, const QString& password, Database::OpenMode mode)
{
    QString why;
    auto open =
        reinterpret_cast<OpenServer>(registry::entryOf(QStringLiteral("his_dbserver"), "his_open_server_engine", &why));
    if (!open)
        throw DbError(QStringLiteral("open"), QStringLiteral("找不到数据库服务器的程序库：%1").arg(why), {}, 0,
                      DbError::Cause::Failed, true);
    std::unique_ptr<Engine> engine;
    open(address, password, mode, engine);
    return engine;
}

}  // namespace his::db::detail
