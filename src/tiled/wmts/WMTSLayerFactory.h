#pragma once

#include "framework/Unknown.h"
#include "platform/Layer.h"
#include "plexa/ClassIds.h"

// Makes the layer for a WMTS connection name; S_FALSE for any other object.
class WMTSLayerFactory final : public Object<ILayerFactory>
{
public:
    static constexpr ClassInfo info{L"WMTSLayerFactory", CLSID_WMTSLayerFactory, L"\"tolmPlexa.WMTSLayerFactory\"",
                                    L"\"Plexa.hlp\""};
    WMTSLayerFactory() : Object(info) {}

    HRESULT get_Name(BSTR* name) noexcept override;
    HRESULT get_Description(BSTR* description) noexcept override;
    HRESULT Reserved() noexcept override { return E_NOTIMPL; }
    HRESULT CanCreate(IUnknown* object, VARIANT_BOOL* canCreate) noexcept override;
    HRESULT Create(IUnknown* object, IEnumLayer** layers) noexcept override;
};
