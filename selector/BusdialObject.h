// One selector control as the host sees it: the panel behind IVtBusdial and IPersistState.
#pragma once

#include "BusdialIds.h"

#include <QPointer>

class VtBusdial;

class CBusdialObject final : public busdial::IVtBusdial, public busdial::IPersistState {
public:
    CBusdialObject();
    CBusdialObject(const CBusdialObject&) = delete;
    CBusdialObject& operator=(const CBusdialObject&) = delete;

    busdial::HRESULT QueryInterface(const busdial::Guid& iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    QWidget* Window() override;

    busdial::HRESULT Load(const void* data, std::size_t size) override;
    busdial::HRESULT Save(void* data, std::size_t size) override;

private:
    ~CBusdialObject();

    std::uint32_t references = 0; // used on one thread only
    QPointer<VtBusdial> panel;
};
