/*
 * Turns a class identity into a live object: the component table names the library, the module
 * folder gives its path, and the library's exported factory makes the object. entryOf remembers
 * each entry it resolves in one table shared by the threads under a mutex, so later calls for it
 * only look it up. A failed load or a missing symbol gives null and is not remembered, so the next
 * call tries again.
 */
#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace his {

IComponent::~IComponent() = default;

namespace registry {

QString libraryOf(const QString& classId)
{
    for (const ComponentInfo& c : components()) {
        if (c.classId.compare(classId, Qt::CaseInsensitive) == 0)
            return c.library;
    }
    return {};
}

QString classIdOf(const QString& library)
{
    for (const ComponentInfo& c : components()) {
        // Library names become file names on disk, so unlike class identities they are matched
        // with regard to case.
        if (c.library == library)
            return c.classId;
    }
    return {};
}

QString moduleFolder()
{
    if (qEnvironmentVariableIsSet("HIS_MODULE_PATH"))
        return qEnvironmentVariable("HIS_MODULE_PATH");
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QDir::currentPath();
}

void* entryOf(const QString& library, const char* symbol, QString* error)
{
    // Desks open databases, and so reach the server engine's library, from
    // more than one thread.
    static QMutex mutex;
    static QHash<QString, void*> found;
    const QMutexLocker lock(&mutex);
    const QString file = QDir(moduleFolder()).filePath(QStringLiteral("lib%1.so").arg(library));
    // Folder and symbol are both part of the key: another module folder or a second entry of the
    // same library is looked up afresh.
    const QString key = file + QLatin1Char(':') + QLatin1String(symbol);
    if (auto it = found.constFind(key); it != found.constEnd())
        return it.value();
    auto* lib = new QLibrary(file);
    // Lets libraries loaded later resolve their symbols against this one.
    lib->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!lib->load()) {
        if (error)
            *error = lib->errorString();
        delete lib;
        return nullptr;
    }
    void* entry = reinterpret_cast<void*>(lib->resolve(symbol));
    if (!entry) {
        if (error)
            *error = QStringLiteral("%1 没有部件入口").arg(library);
        lib->unload();
        delete lib;
        return nullptr;
    }
    // The library stays loaded: objects it made may outlive any one caller.
    found.insert(key, entry);
    return entry;
}

namespace {

using Factory = IComponent* (*)(const char*);

Factory factoryOf(const QString& library, QString* error)
{
    return reinterpret_cast<Factory>(entryOf(library, "his_create_component", error));
}

}  // namespace

std::unique_ptr<IComponent> createObject(const QString& classId, QString* error)
{
    const QString library = libraryOf(classId);
    if (library.isEmpty()) {
        if (error)
            *error = QStringLiteral("未注册的部件 %1").arg(classId);
        return nullptr;
    }
    Factory f = factoryOf(library, error);
    // The reason is already in *error, put there by entryOf.
    if (!f)
        return nullptr;
    const QByteArray id = classId.toLatin1();
    std::unique_ptr<IComponent> obj(f(id.constData()));
    if (!obj && error)
        *error = QStringLiteral("%1 不能创建 %2").arg(library, classId);
    return obj;
}

}  // namespace registry
}  // namespace his
