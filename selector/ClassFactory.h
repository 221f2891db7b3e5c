// The class factory of VtBusdial. The module keeps one for its whole life, so references only
// count and never destroy it.
#pragma once

#include "ObjectModel.h"

#include <atomic>

class CClassFactory final : public busdial::IClassFactory {
public:
    CClassFactory() = default;
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;
    ~CClassFactory() = default;

    busdial::HRESULT QueryInterface(const busdial::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    busdial::HRESULT CreateInstance(busdial::IUnknown* outer, const busdial::Guid& iid, void** object) override;
    busdial::HRESULT LockServer(std::int32_t lock) override;

private:
    std::atomic<std::uint32_t> references{1}; // the module's own
};
