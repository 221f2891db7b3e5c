/*
 * A reference-counted object that owns one VtBusdial panel. Construction creates the panel and
 * counts the object in CModuleLock; destruction deletes the panel and uncounts it. The count
 * starts at zero, so the creator must AddRef, and the Release that reaches zero deletes the
 * object. Load and Save exchange a fixed-size little-endian block: a version word, then width and
 * height in HIMETRIC at offsets 4 and 8, converted to and from pixels with the panel's logical
 * DPI.
 */
#include "BusdialObject.h"

#include "ModuleLock.h"
#include "VtBusdial.h"


using namespace busdial;

namespace {

constexpr std::int64_t kHimetricPerInch = 2540;

// Assembles the word least significant byte first, whatever the host's byte order.
std::uint32_t ReadWord(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void WriteWord(unsigned char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Rounds to the nearest pixel. For example, 1000 at 96 dpi gives (96000 + 1270) / 2540 = 38.
std::int64_t ToPixels(std::uint32_t himetric, int dpi)
{
    return (std::int64_t(himetric) * dpi + kHimetricPerInch / 2) / kHimetricPerInch;
}

std::uint32_t ToHimetric(int pixels, int dpi)
{
    // Rounds to the nearest unit. For example, 106 pixels at 96 dpi gives (269240 + 48) / 96 =
    // 2805.
    return std::uint32_t((std::int64_t(pixels) * kHimetricPerInch + dpi / 2) / dpi);
}

} // namespace

CBusdialObject::CBusdialObject() : panel(new VtBusdial)
{
    CModuleLock::AddObject();
}

CBusdialObject::~CBusdialObject()
{
    // When a parent has already destroyed the panel, the QPointer is null and the delete does
    // nothing.
    delete panel.data();
    CModuleLock::RemoveObject();
}

HRESULT CBusdialObject::QueryInterface(const Guid& iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IUnknown maps to the IVtBusdial base, so every identity query returns the same pointer.
    if (iid == IID_IUnknown || iid == IID_IVtBusdial)
        *object = static_cast<IVtBusdial*>(this);
    else if (iid == IID_IPersistState)
        *object = static_cast<IPersistState*>(this);
    else
        *object = nullptr;
    if (!*object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

std::uint32_t CBusdialObject::AddRef()
{
    return ++references;
}

std::uint32_t CBusdialObject::Release()
{
    const std::uint32_t left = --references;
    // The destructor is private, so this is the only way the object is destroyed.
    if (left == 0)
        delete this;
    return left;
}

QWidget* CBusdialObject::Window()
{
    return panel.data();
}

HRESULT CBusdialObject::Load(const void* data, std::size_t size)
{
    if (!data)
        return E_POINTER;
    if (size < kSavedStateSize || !panel)
        return E_FAIL;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Blocks with an older or equal version are accepted; newer ones are refused.
    if (ReadWord(bytes) > kSavedStateVersion)
        return E_FAIL;
    const std::int64_t width = ToPixels(ReadWord(bytes + 4), panel->logicalDpiX());
    const std::int64_t height = ToPixels(ReadWord(bytes + 8), panel->logicalDpiY());
    // The HIMETRIC words are unsigned, so only the upper bound needs checking before narrowing to
    // int.
    if (width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX)
        return E_INVALIDARG;
    panel->resize(int(width), int(height));
    return S_OK;
}

HRESULT CBusdialObject::Save(void* data, std::size_t size)
{
    if (!data)
        return E_POINTER;
    if (size < kSavedStateSize || !panel)
        return E_FAIL;
    auto* bytes = static_cast<unsigned char*>(data);
    WriteWord(bytes, kSavedStateVersion);
    WriteWord(bytes + 4, ToHimetric(panel->width(), panel->logicalDpiX()));
    WriteWord(bytes + 8, ToHimetric(panel->height(), panel->logicalDpiY()));
    return S_OK;
}
