#pragma once

#include "framework/Unknown.h"
#include "layer/LayerFactory.h"
#include "plexa/ClassIds.h"

// Makes the layer for a WMTS connection name; S_FALSE for any other object.
class WMTSLayerFactory final : public Object<MapServerLayerFactory>
{
public:
    static constexpr ClassInfo info{L"WMTSLayerFactory", CLSID_WMTSLayerFactory, L"\"tolmPlexa.WMTSLayerFactory\"",
                                    L"\"Plexa.hlp\""};
    WMTSLayerFactory() : Object(info) {}

    HRESULT CanCreate(IUnknown* object, VARIANT_BOOL* canCreate) noexcept override;
    HRESULT Create(IUnknown* object, IEnumLayer** layers) noexcept override;
};
