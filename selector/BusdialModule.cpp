// The module's four entry points.
#include "BusdialIds.h"
#include "ClassFactory.h"
#include "ClassesRoot.h"
#include "ModuleLock.h"
#include "Registration.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <type_traits>

using namespace busdial;

// C linkage and default visibility let dlsym find these functions by their plain names, even when
// everything else is built hidden.
#define BUSDIAL_EXPORT extern "C" __attribute__((visibility("default")))

BUSDIAL_EXPORT HRESULT DllCanUnloadNow();
BUSDIAL_EXPORT HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** object);
BUSDIAL_EXPORT HRESULT DllRegisterServer();
BUSDIAL_EXPORT HRESULT DllUnregisterServer();

// Each declaration is pinned to the function pointer type a loader casts dlsym results to. A
// changed signature then fails to compile instead of being miscalled.
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), DllCanUnloadNowFn>);
static_assert(std::is_same_v<decltype(&DllGetClassObject), DllGetClassObjectFn>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), DllRegisterServerFn>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), DllUnregisterServerFn>);

namespace {

std::mutex factoryMutex;
std::unique_ptr<CClassFactory> factory; // made on the first request, kept until the module goes

// The module's own file, as an absolute path without links.
std::string ModulePath()
{
    Dl_info info{};
    // dladdr on one of the module's own functions names the shared object that contains it. Any
    // failure gives an empty path, which DllRegisterServer rejects.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? resolved : "";
}

} // namespace

HRESULT DllCanUnloadNow()
{
    return CModuleLock::CanUnload() ? S_OK : S_FALSE;
}

HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** object)
{
    // The out pointer is cleared first, so every later failure leaves the caller holding null.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!clsid || !iid)
        return E_POINTER;
    if (*clsid != CLSID_VtBusdial)
        return CLASS_E_CLASSNOTAVAILABLE;
    // The mutex makes simultaneous first requests create only one factory.
    std::lock_guard<std::mutex> lock(factoryMutex);
    if (!factory) {
        // The nothrow form turns an allocation failure into null and E_OUTOFMEMORY rather than an
        // exception.
        factory.reset(new (std::nothrow) CClassFactory);
        if (!factory)
            return E_OUTOFMEMORY;
    }
    return factory->QueryInterface(*iid, object);
}

HRESULT DllRegisterServer()
{
    const std::string path = ModulePath();
    CClassesRoot root;
    // Failing to find the module, lock the store or read it returns SELFREG_E_CLASS before any key
    // is touched.
    if (path.empty() || !root.Lock() || !root.Load())
        return SELFREG_E_CLASS;
    RegisterModule(root, path);
    // Changes reach the store only through Save.
    return root.Save() ? S_OK : SELFREG_E_CLASS;
}

// Unlike the platform's own, a store that cannot be read or written is reported, not ignored.
HRESULT DllUnregisterServer()
{
    CClassesRoot root;
    if (!root.Lock() || !root.Load())
        return SELFREG_E_CLASS;
    UnregisterModule(root);
    return root.Save() ? S_OK : SELFREG_E_CLASS;
}
