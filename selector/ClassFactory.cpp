/*
 * Hands out CBusdialObject instances. CreateInstance refuses aggregation, requires a QApplication
 * and the caller to be on its thread, builds the object and returns the requested interface.
 * LockServer forwards to CModuleLock, which decides whether the module may unload.
 */
#include "ClassFactory.h"

#include "BusdialObject.h"
#include "ModuleLock.h"

#include <QApplication>
#include <QThread>

#include <new>

using namespace busdial;

HRESULT CClassFactory::QueryInterface(const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

std::uint32_t CClassFactory::AddRef()
{
    return ++references;
}

std::uint32_t CClassFactory::Release()
{
    return --references;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // A widget needs the application object and its thread; Qt would abort otherwise.
    const auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return E_UNEXPECTED;
    if (QThread::currentThread() != application->thread())
        return RPC_E_WRONG_THREAD;

    CBusdialObject* control = nullptr;
    try {
        // The CBusdialObject constructor also allocates the panel, so bad_alloc from either
        // allocation lands here.
        control = new CBusdialObject;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The extra reference makes a failed query destroy the new object again.
    control->AddRef();
    const HRESULT status = control->QueryInterface(iid, object);
    // After a successful query, the caller holds the only remaining reference.
    control->Release();
    return status;
}

HRESULT CClassFactory::LockServer(std::int32_t lock)
{
    if (lock)
        CModuleLock::Lock();
    else if (!CModuleLock::Unlock())
        return E_UNEXPECTED;
    return S_OK;
}
