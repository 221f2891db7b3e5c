#include "SelectorModule.h"

#include "BusdialIds.h"
#include "ClassesRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

using namespace busdial;

namespace {

QString Status(HRESULT status)
{
    return QStringLiteral("0x%1").arg(quint32(status), 8, 16, QLatin1Char('0'));
}

// The module stays loaded for the life of the process: controls made from it may outlive any
// one caller, and nothing here can tell when the last of them is gone.
IVtBusdial* CreateFrom(const QString& path, QString* reason)
{
    QLibrary library(path);
    if (!library.load()) {
        *reason = library.errorString();
        return nullptr;
    }
    const auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(library.resolve("DllGetClassObject"));
    if (!getClassObject) {
        *reason = path + QStringLiteral(": no DllGetClassObject");
        return nullptr;
    }
    void* object = nullptr;
    HRESULT status = getClassObject(&CLSID_VtBusdial, &IID_IClassFactory, &object);
    if (!Succeeded(status)) {
        *reason = path + QStringLiteral(": DllGetClassObject failed with ") + Status(status);
        return nullptr;
    }
    auto* factory = static_cast<IClassFactory*>(object);
    object = nullptr;
    status = factory->CreateInstance(nullptr, IID_IVtBusdial, &object);
    factory->Release();
    if (!Succeeded(status)) {
        *reason = path + QStringLiteral(": CreateInstance failed with ") + Status(status);
        return nullptr;
    }
    return static_cast<IVtBusdial*>(object);
}

} // namespace

QStringList SelectorModuleCandidates()
{
    QStringList modules;
    CClassesRoot root;
    const std::string serverKey = "CLSID\\" + GuidToString(CLSID_VtBusdial) + "\\InprocServer32";
    if (root.Load()) {
        const QString registered = QString::fromStdString(root.GetValue(serverKey).value_or(""));
        // Only an absolute path: a bare name would be looked for in the current folder or
        // wherever the loader searches.
        if (QDir::isAbsolutePath(registered))
            modules << registered;
    }
    modules << QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kModuleFileName);
    modules << QStringLiteral(BUSDIAL_BUILD_DIR "/") + QLatin1String(kModuleFileName);
    modules.removeDuplicates();
    return modules;
}

IVtBusdial* CreateSelectorObject(const QStringList& modules, QStringList* reasons)
{
    for (const QString& path : modules) {
        QString reason;
        if (IVtBusdial* control = CreateFrom(path, &reason))
            return control;
        if (reasons)
            reasons->append(reason);
    }
    return nullptr;
}
