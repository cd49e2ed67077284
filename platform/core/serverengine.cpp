// Opening a server database: the server engine stands in a library of its
// own in the program folder, loaded the first time a server database is
// opened, so that a desk on a data file loads neither it nor libpq.
#include "dbengine.h"
#include "registry.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace his::db::detail {

namespace {

using OpenServer = void (*)(const QString&, const QString&, Database::OpenMode, std::unique_ptr<Engine>&);

// The library's entry; null, and why, when it cannot be loaded. Looked for
// at each open (a server database is opened a few times in a desk's life);
// once loaded the library stays: every server engine's code is in it.
OpenServer serverEntry(QString& why)
{
    const QByteArray path =
        QFile::encodeName(QDir(registry::moduleFolder()).filePath(QStringLiteral("libhis_dbserver.so")));
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    void* entry = library ? dlsym(library, "his_open_server_engine") : nullptr;
    if (!entry)
        if (const char* error = dlerror())
            why = QString::fromLocal8Bit(error);
    return reinterpret_cast<OpenServer>(entry);
}

}  // namespace

std::unique_ptr<Engine> openServerEngine(const QString& address, const QString& password, Database::OpenMode mode)
{
    QString why;
    OpenServer open = serverEntry(why);
    if (!open)
        throw DbError(QStringLiteral("open"), QStringLiteral("找不到数据库服务器的程序库：%1").arg(why), {}, 0,
                      DbError::Cause::Failed, true);
    std::unique_ptr<Engine> engine;
    open(address, password, mode, engine);
    return engine;
}

}  // namespace his::db::detail
