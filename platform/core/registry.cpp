#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <dlfcn.h>

namespace his {

IComponent::~IComponent() = default;

namespace registry {

const QList<ComponentInfo>& components()
{
    static const QList<ComponentInfo> table = {
        {QStringLiteral("64CD5E99-1F3F-11D7-8717-F21B4FCEE342"), QStringLiteral("userrights")},
        {QStringLiteral("EDC84200-2F1D-11D7-8717-D9288AEA1F43"), QStringLiteral("datakeeper")},
        {QStringLiteral("28F2C9A5-A4FD-11D7-8717-5254AB293121"), QStringLiteral("aboutbox")},
        {QStringLiteral("956066DD-8AFD-11D7-8717-5254AB293121"), QStringLiteral("hospitalbook")},
        {QStringLiteral("8787B263-2E1F-11D7-8717-CFACDA721142"), QStringLiteral("deptbook")},
        {QStringLiteral("3815C17C-2E20-11D7-8717-CFACDA721142"), QStringLiteral("doctorbook")},
        {QStringLiteral("B1A1E4D5-24DC-11D7-8717-8BEA10ED1A43"), QStringLiteral("feebook")},
        {QStringLiteral("F22E5CAA-231C-11D7-8717-E1999354CA42"), QStringLiteral("supplierbook")},
        {QStringLiteral("ACF961D6-231C-11D7-8717-E1999354CA42"), QStringLiteral("drugbook")},
        {QStringLiteral("5D3F0316-24DA-11D7-8717-8BEA10ED1A43"), QStringLiteral("clinicorders")},
        {QStringLiteral("2E8F0818-711B-11D7-8717-5254AB293121"), QStringLiteral("wardorders")},
        {QStringLiteral("C7BAB29C-72B4-11D7-8717-5254AB293121"), QStringLiteral("wardadmit")},
        {QStringLiteral("FDC81090-2225-11D7-8717-8BB439360B43"), QStringLiteral("buybook")},
        {QStringLiteral("F1E28BD5-2672-11D7-8717-92AA8A81E142"), QStringLiteral("periodclose")},
        {QStringLiteral("CFF9E614-2D72-11D7-8717-95EDF4A50842"), QStringLiteral("incomestats")},
        {QStringLiteral("6FC57C76-2CB3-11D7-8717-AF9B0F6FFB43"), QStringLiteral("drugsalestats")},
        {QStringLiteral("F0109ABC-5BD5-11D7-8717-5254AB293121"), QStringLiteral("stockstats")},
        // The system's own components outside the seventeen libraries.
        {QStringLiteral("HIS.StockInit"), QStringLiteral("StockInit")},
        {QStringLiteral("HIS.DatabaseUpgrade"), QStringLiteral("DatabaseUpgrade")},
        {QStringLiteral("HIS.PrintPreview"), QStringLiteral("PrintPreview")},
    };
    return table;
}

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

namespace {

using Factory = IComponent* (*)(const char*);

Factory factoryOf(const QString& library, QString* error)
{
    static QHash<QString, Factory> loaded;
    if (auto it = loaded.constFind(library); it != loaded.constEnd())
        return it.value();
    auto* lib = new QLibrary(QDir(moduleFolder()).filePath(QStringLiteral("lib%1.so").arg(library)));
    lib->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!lib->load()) {
        if (error)
            *error = lib->errorString();
        delete lib;
        return nullptr;
    }
    auto f = reinterpret_cast<Factory>(lib->resolve("his_create_component"));
    if (!f) {
        if (error)
            *error = QStringLiteral("%1 没有部件入口").arg(library);
        lib->unload();
        delete lib;
        return nullptr;
    }
    // The library stays loaded: objects it made may outlive any one caller.
    loaded.insert(library, f);
    return f;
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
