// The object model between the selector module and its host, the part of the platform's component
// model that this pair needs:
// - Every object answers IUnknown: QueryInterface hands out another interface of the same object
//   (adding a reference), AddRef and Release count references; the last Release destroys it.
// - The module exports DllGetClassObject, which gives a class factory for a class id. The
//   factory's CreateInstance makes a control; LockServer keeps the module loaded.
// - A control answers IVtBusdial, whose Window() is the control's widget. Its properties are Qt
//   properties; the widget's meta-object is the dispatch interface: class info "DispId <n>" names
//   the property with dispatch id n, "HelpString <property>" gives its help string.
// - IPersistState loads and saves the control's saved state (kSavedStateSize bytes).
// Interfaces are used on the thread that made them. Status values are those of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QWidget;

namespace busdial {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
inline constexpr HRESULT SELFREG_E_TYPELIB = HRESULT(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = HRESULT(0x80040201u);
inline constexpr HRESULT RPC_E_WRONG_THREAD = HRESULT(0x8001010Eu);

constexpr bool Succeeded(HRESULT status) { return status >= 0; }

struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

// The registry form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
std::string GuidToString(const Guid& guid);

inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IPersistState{0x1302550B, 0x90D7, 0x45E0, {0xB7, 0x14, 0x87, 0x69, 0xAC, 0x8E, 0xF4, 0x99}};

// Only Release destroys an object, so the destructors are not part of the interfaces.
struct IUnknown {
    virtual HRESULT QueryInterface(const Guid& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    // outer must be null: the module's objects do not take part in aggregation.
    virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** object) = 0;
    // A non-zero lock keeps the module loaded; each lock needs its unlock.
    virtual HRESULT LockServer(std::int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IVtBusdial : IUnknown {
    // The control's widget; null once something other than Release has destroyed it.
    virtual QWidget* Window() = 0;

protected:
    ~IVtBusdial() = default;
};

// Saved state: three little-endian 32-bit words, the version (768), then width and height in
// hundredths of a millimetre. A newer version is refused with E_FAIL.
inline constexpr std::size_t kSavedStateSize = 12;
inline constexpr std::uint32_t kSavedStateVersion = 768;

struct IPersistState : IUnknown {
    virtual HRESULT Load(const void* data, std::size_t size) = 0;
    virtual HRESULT Save(void* data, std::size_t size) = 0;

protected:
    ~IPersistState() = default;
};

// The module's entry points, resolved by name.
using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** object);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

} // namespace busdial
