#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace his {

// The base of every module object and component that the registry creates.
class IComponent {
public:
    virtual ~IComponent();
};

struct ComponentInfo {
    QString classId;   // the class identity
    QString library;   // the library's deliverable name, e.g. "datakeeper"
};

// Creates module objects by class identity. Each library is a shared library
// in the module folder exporting `his_create_component`; it is loaded on first
// use and stays loaded for the rest of the run.
namespace registry {

// The table the build makes from each library's declaration of its class
// identity (his_declare_component beside the library's target).
const QList<ComponentInfo>& components();
QString libraryOf(const QString& classId);
QString classIdOf(const QString& library);

// The folder the libraries are loaded from: HIS_MODULE_PATH, else the folder
// this core library was loaded from (the program folder of an install).
QString moduleFolder();

// The entry `symbol` of the library `library` (its deliverable name, e.g.
// "datakeeper") in the module folder, loaded on first use and kept for the
// rest of the run; null with the reason in *error.
void* entryOf(const QString& library, const char* symbol, QString* error = nullptr);

// The new object, or null with the reason in *error.
std::unique_ptr<IComponent> createObject(const QString& classId, QString* error = nullptr);

template <class Interface>
std::unique_ptr<Interface> create(const QString& classId, QString* error = nullptr)
{
    std::unique_ptr<IComponent> obj = createObject(classId, error);
    if (!obj)
        return nullptr;
    if (auto* typed = dynamic_cast<Interface*>(obj.get())) {
        obj.release();
        return std::unique_ptr<Interface>(typed);
    }
    if (error)
        *error = QStringLiteral("部件 %1 不提供所需的接口").arg(libraryOf(classId));
    return nullptr;
}

}  // namespace registry
}  // namespace his

// What a library exports: creates its object for the class identity, or null.
#define HIS_EXPORT_COMPONENTS extern "C" __attribute__((visibility("default"))) his::IComponent* his_create_component(const char* classId)
